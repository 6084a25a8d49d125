// The shortcut relay, LinkRelay.exe in the install folder: the links start it
// with the control application's file name, and it starts that program from
// its own folder. Exit 0 started; 1 not started; 2 a bad command line (no
// name, or one with a folder part). Every run leaves
// "LinkRelay <parameters> -> <exit>" in <root>/sim/link_relay.log.
#include <string>

#include "outside/common/record.h"
#include "platform/cli/usage.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace {

const char kUsage[] =
    "usage: velquin-link-relay PROGRAM-NAME\n"
    "The shortcut relay (LinkRelay.exe in the install folder): starts the program of that\n"
    "file name from its own folder. Exit 0 started, 1 not started, 2 a bad command line\n"
    "(no name, or one with a folder part); each run is logged in <root>/sim/link_relay.log.\n";

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    const std::u16string name = outside::Parameters();
    int result = 2;
    std::string why = name.empty() ? "no program name given"
                                   : "'" + win::ToUtf8(name) + "': a program's file name alone, without a folder part";
    if (!name.empty() && name.find_first_of(u"\\/:\"") == std::u16string::npos && name != u"." && name != u"..") {
        char16_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::u16string folder(self);
        folder.resize(folder.find_last_of(u"\\/") + 1);
        std::u16string commandLine = u"\"" + folder + name + u"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        result = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                &startup, &process)
                     ? 0
                     : 1;
        if (result == 0) {
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        } else {
            why = win::ToUtf8(folder + name) + ": not started (error " + std::to_string(GetLastError()) + ")";
        }
    }
    outside::Record("link_relay.log", "LinkRelay", win::ToUtf8(name) + " -> " + std::to_string(result));
    return result == 0 ? 0 : velquin::cli::Failed(kUsage, result, why);
}
