// What the audio service accepts on its pipe: one start request record that
// names the product's own control application with one of its start switches.
// Everything in the record is outside input and is checked before use.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/win/types.h"
#include "shared/device/named_pipe_protocol_mgr.h"

namespace audio_service {

using NAMEDPIPE_MGR::IPC_CMD_START_APP;
using NAMEDPIPE_MGR::START_REQUEST_SIZE;

// The program the service starts, in its program folder.
inline constexpr const char* kProgramName = "VelquinApp_x32";
inline constexpr const char16_t* kSwitchNoParam = u" -NoParam";
inline constexpr const char16_t* kSwitchMinimize = u" -MINIMIZE";

struct StartRequest {
    // The command line as carried, before its terminator.
    std::u16string commandLine;
    // The program's Windows-shaped path and the switch text after it
    // (" -NoParam", " -MINIMIZE" or empty).
    std::u16string programPath;
    std::u16string switchText;
};

// Empty when the record is a well-formed start request: exactly
// START_REQUEST_SIZE bytes, command IPC_CMD_START_APP, a command line ended by
// a 16-bit zero and only zero bytes after it. Otherwise the reason, in a few
// words. Fills request.commandLine on success.
std::string ReadStartRequest(const BYTE* data, std::size_t size, StartRequest& request);

// Empty when request.commandLine is the full path of `programFile` (compared
// as files, not as text), alone or followed by one of the two switches;
// fills programPath and switchText. Otherwise the reason; a path that holds a
// '"' is refused.
std::string CheckStartRequest(StartRequest& request, const std::filesystem::path& programFile);

// Whether a Windows-shaped path names `file` on this machine.
bool NamesFile(const std::u16string& windowsPath, const std::filesystem::path& file);

// The command line as one log line: control characters shown as \xNN.
std::string Printable(const std::u16string& text);

}  // namespace audio_service
