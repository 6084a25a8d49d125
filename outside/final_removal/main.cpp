// The final-removal relay, run as Tidewipe.exe by the uninstaller when its
// window closes, with one parameter: the product's top folder in double
// quotes. It waits for the uninstaller (the process that started it) to end,
// then removes that folder and the folders below it that are empty, deepest
// first. It never deletes a file and never goes through a link, so what the
// uninstaller left (a file of the user, another product's folder) stays.
// Exit 0 done (also when something stayed); 2 a bad command line; 3 the
// uninstaller did not end in time; 4 no such folder. Every run leaves
// "Tidewipe <parameters> -> <exit>" in <root>/sim/tidewipe.log.
#include <string>

#include "outside/common/record.h"
#include "platform/cli/usage.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace {

constexpr DWORD kWaitForUninstallerMs = 60000;

// "\"C:\\...\"": one absolute drive path in one pair of quotes, as the
// uninstaller gives it, or without them where it holds no blank (one argument
// all the same, as a shell passes it); what is wrong with the text, or empty.
std::string Parse(const std::u16string& text, std::u16string& folder) {
    const std::string given = "'" + win::ToUtf8(text) + "'";
    if (text.empty()) return "no folder given";
    const bool quoted = text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
    folder = quoted ? text.substr(1, text.size() - 2) : text;
    if (folder.find(u'"') != std::u16string::npos || (!quoted && text.find_first_of(u" \t") != std::u16string::npos))
        return given + ": one folder, in one pair of double quotes";
    if (folder.size() < 4 || folder[1] != u':' || folder[2] != u'\\')
        return given + ": not a folder of a drive (C:\\...)";
    // A drive's root, or a folder right in it, is never one product's.
    if (folder.find(u'\\', 3) == std::u16string::npos || folder.back() == u'\\')
        return given + ": a drive's root or a folder right in it is no product's folder; give the one below it";
    return {};
}

// Removes the empty real folders of the tree, deepest first; true when the
// folder itself went.
bool RemoveEmpty(const std::u16string& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    for (const std::u16string& name : win::ListFolder(folder, true)) RemoveEmpty(folder + u"\\" + name);
    return RemoveDirectoryW(folder.c_str()) != FALSE;
}

// The exit status; why, where it is not 0.
int Run(const std::u16string& parameters, std::string& why) {
    std::u16string folder;
    why = Parse(parameters, folder);
    if (!why.empty()) return 2;
    if (!win::WaitForParentExit(kWaitForUninstallerMs)) {
        why = "the program that started it did not end within 60 s; nothing was removed";
        return 3;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        why = win::ToUtf8(folder) + ": no such folder";
        return 4;
    }
    RemoveEmpty(folder);
    return 0;
}

const char kUsage[] =
    "usage: velquin-tidewipe \"C:\\FOLDER\\...\"\n"
    "The final-removal relay (Tidewipe.exe): waits for the program that started it to end,\n"
    "then removes that folder and the empty folders below it, never a file. The folder lies\n"
    "below a drive's top folders (C:\\Program Files\\Product, not C:\\Product). Exit 0 done,\n"
    "2 a bad command line, 3 the starter did not end in time, 4 no such folder; each run is\n"
    "logged in <root>/sim/tidewipe.log.\n";

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    const std::u16string parameters = outside::Parameters();
    std::string why;
    const int result = Run(parameters, why);
    outside::Record("tidewipe.log", "Tidewipe", win::ToUtf8(parameters) + " -> " + std::to_string(result));
    return result == 0 ? 0 : velquin::cli::Failed(kUsage, result, why);
}
