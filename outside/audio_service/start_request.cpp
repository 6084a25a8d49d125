/*
 * Turns the bytes of one pipe message into a checked StartRequest in two steps. ReadStartRequest
 * tests the layout and fills commandLine; CheckStartRequest then splits that line into path and
 * switch and accepts it only if the path leads to the service's own program file. Both return an
 * empty string for a good request and the reason otherwise.
 */
#include "outside/audio_service/start_request.h"

#include <system_error>

#include "platform/win/files.h"
#include "platform/win/text.h"

namespace audio_service {
namespace {

namespace fs = std::filesystem;

DWORD ReadU32(const BYTE* data) {
    // The lowest byte comes first: 34 12 00 00 gives 0x1234, which is 4660.
    return DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
}

bool EndsWith(const std::u16string& text, std::u16string_view tail) {
    // The text must be longer than the tail, so a line that is nothing but a switch is not split
    // and fails later as a path.
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "X:\..." or "X:/...": the record carries the program's full path; anything
// relative would be taken against the service's own folder.
bool IsFullPath(const std::u16string& path) {
    if (path.size() < 3 || path[1] != u':' || (path[2] != u'\\' && path[2] != u'/')) return false;
    const char16_t d = path[0];
    return (d >= u'A' && d <= u'Z') || (d >= u'a' && d <= u'z');
}

}  // namespace

std::string ReadStartRequest(const BYTE* data, std::size_t size, StartRequest& request) {
    if (size != START_REQUEST_SIZE)
        return "record of " + std::to_string(size) + " bytes, not " + std::to_string(START_REQUEST_SIZE);
    const DWORD command = ReadU32(data);
    if (command != IPC_CMD_START_APP)
        return "command " + std::to_string(command) + ", not " + std::to_string(IPC_CMD_START_APP);
    std::u16string line;
    // The text follows the four command bytes in 16-bit units, low byte first. For "C:" the units
    // lie at 4 and 6, the terminator at 8, and all bytes from 10 on must be zero.
    std::size_t offset = 4;
    for (; offset + 1 < size; offset += 2) {
        const char16_t c = char16_t(data[offset] | data[offset + 1] << 8);
        if (c == 0) break;
        line.push_back(c);
    }
    if (offset + 1 >= size) return "command line without terminator";
    for (std::size_t i = offset + 2; i < size; ++i)
        if (data[i] != 0) return "bytes after the command line's terminator";
    if (line.empty()) return "empty command line";
    request.commandLine = std::move(line);
    return {};
}

bool NamesFile(const std::u16string& windowsPath, const fs::path& file) {
    std::error_code ec;
    const fs::path mapped = win::MapPath(windowsPath);
    // equivalent asks whether both names reach the same file, so another spelling of the path
    // still matches. A missing file or an error gives false.
    return fs::is_regular_file(mapped, ec) && fs::equivalent(mapped, file, ec);
}

std::string CheckStartRequest(StartRequest& request, const fs::path& programFile) {
    const std::u16string& line = request.commandLine;
    std::u16string path = line;
    std::u16string switchText;
    for (const char16_t* candidate : {kSwitchNoParam, kSwitchMinimize}) {
        if (EndsWith(line, candidate)) {
            switchText = candidate;
            path = line.substr(0, line.size() - switchText.size());
            break;
        }
    }
    // No Windows path holds one, and no quoting could hand it on unchanged.
    if (path.find(u'"') != std::u16string::npos) return "path holds a quote";
    if (!IsFullPath(path)) return "not a full path";
    if (NamesFile(path, programFile)) {
        // The fields are filled only here, so a refused request keeps them as they were.
        request.programPath = std::move(path);
        request.switchText = std::move(switchText);
        return {};
    }
    // The program followed by something that is not one of the switches.
    for (std::size_t blank = line.rfind(u' '); blank != std::u16string::npos && blank > 0;
         blank = line.rfind(u' ', blank - 1)) {
        // This search only finds a better reason; the request is refused either way. With "-foo
        // bar" after the program, the cut before "bar" names no file, the next one before "-foo"
        // does, and " -foo bar" is reported.
        if (NamesFile(line.substr(0, blank), programFile))
            return "unknown switch \"" + Printable(line.substr(blank)) + "\"";
    }
    return "not the product's program";
}

std::string Printable(const std::u16string& text) {
    std::u16string shown;
    for (char16_t c : text) {
        if (c < 0x20 || c == 0x7F) {
            static constexpr char16_t kHex[] = u"0123456789ABCDEF";
            shown.append(u"\\x");
            // Only codes below 0x20 and 0x7F get here, so two digits are enough: a line feed
            // becomes \x0A and cannot begin a new log line.
            shown.push_back(kHex[c >> 4]);
            shown.push_back(kHex[c & 0xF]);
        } else {
            shown.push_back(c);
        }
    }
    return win::ToUtf8(shown);
}

}  // namespace audio_service
