// The start of the control application before any window exists: the start
// flags, the command line, the hand-over to the audio service and the single
// instance.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/win/types.h"
#include "shared/device/named_pipe_protocol_mgr.h"

using NAMEDPIPE_MGR::IPC_CMD_START_APP;
using NAMEDPIPE_MGR::START_REQUEST_SIZE;
// Characters of the request's command line before its terminator.
inline constexpr std::size_t START_REQUEST_MAX_CHARS = (START_REQUEST_SIZE - 4) / 2 - 1;
inline constexpr const char16_t* SINGLE_INSTANCE_EVENT_NAME = NAMEDPIPE_MGR::APP_INSTANCE_EVENT_NAME;

// Both texts are overwritten from SetupLayout.ini beside the program when it loads.
void ReadStartMinimizeFlags(std::u16string& bootStartMinimize, std::u16string& startMenuMinimize);
void ReadStartMinimizeFlagsFrom(const std::u16string& iniPath, std::u16string& bootStartMinimize,
                                std::u16string& startMenuMinimize);

// Index 0 is the program's path.
void LogCommandLine();
void LogArguments(const std::vector<std::u16string>& arguments);

// true when the application is to start minimised; may set g_IsIDE.
bool ParseCommandLine(const std::u16string& bootStartMinimize, const std::u16string& startMenuMinimize,
                      bool& handOver, std::u16string& switchText);
// The same on the arguments after the program's path.
bool ParseArguments(const std::vector<std::u16string>& arguments, const std::u16string& bootStartMinimize,
                    const std::u16string& startMenuMinimize, bool& handOver, std::u16string& switchText);

// The 2048-byte start request: the command, then the program's path and the
// switch text in UTF-16LE, zero-terminated. A command line longer than the
// record holds is cut to fit.
void Build_StartRequest(const std::u16string& programPath, const std::u16string& switchText,
                        BYTE (&record)[START_REQUEST_SIZE]);
void HandOverToService(const std::u16string& switchText);

// 0 this process is the only instance; 1 it must end.
int CheckSingleInstance();

void ReadMainFormUiType(std::u16string& uiType);
void ReadMainFormUiTypeFrom(const std::u16string& iniPath, std::u16string& uiType);

void SetTaskbarFlags(bool& mainFormOnTaskBar, bool& showMainForm);

// The pictures of the default skin that the SetupLayout.ini in the program
// folder names, which the first show draws; empty when the layout, the skin
// name or the skin file is missing. Logs nothing: the start logs the skin when
// it loads it. Safe on any thread. It also parses ahead (Prefetch_File) the
// files the start loads later: those documents of the program folder, every
// skin and every language of the layout.
std::vector<std::u16string> DefaultSkinPictures(const std::u16string& programFolder,
                                                const std::vector<std::u16string>& documents = {});
// Does that for the program (or for that folder) on another thread, while the
// application object is made; Prefetch then starts reading the pictures,
// while the windows are still to be made, and the skin step of the start
// finds them read (each decodes when first drawn). The documents no load took
// are freed when it ends.
class DefaultSkinReader {
public:
    explicit DefaultSkinReader(std::vector<std::u16string> documents = {});
    explicit DefaultSkinReader(std::u16string programFolder, std::vector<std::u16string> documents = {});
    ~DefaultSkinReader();
    DefaultSkinReader(const DefaultSkinReader&) = delete;
    DefaultSkinReader& operator=(const DefaultSkinReader&) = delete;
    // Once, on the user-interface thread: the count handed to the decoders.
    std::size_t Prefetch();

private:
    // Made before the thread that fills it starts.
    std::vector<std::u16string> m_Pictures;
    std::thread m_Thread;
};
