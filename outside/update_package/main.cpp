// The Windows update installer for the update package: the shell opens a
// ".msu" file with it ($VELQUIN_SHELL_OPEN in the simulated machine). It reads
// the package, whose first line names the update and its processor
// ("KB3033929 amd64" or "KB3033929 x86"), and records it as installed: the
// key Package_for_<update>~31bf3856ad364e35~<processor>~~6.1.1.1 under
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Component Based
// Servicing\Packages (64-bit view). Exit 0 installed; 1 the package is
// unreadable or not a package; 2 a bad command line. Every run leaves
// "update-package <file> -> <exit>" in <root>/sim/update_package.log.
#include <sstream>
#include <string>

#include "outside/common/record.h"
#include "platform/cli/usage.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace {

const char kUsage[] =
    "usage: velquin-update-package FILE.msu\n"
    "The Windows update installer that the shell opens a .msu file with: records the\n"
    "update the package names as installed in the simulated registry. Exit 0 installed,\n"
    "1 not a readable package, 2 a bad command line; each run is logged in\n"
    "<root>/sim/update_package.log.\n";

}  // namespace

int main(int argc, char** argv) {
    if (velquin::cli::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        outside::Record("update_package.log", "update-package", "(bad command line) -> 2");
        return velquin::cli::Failed(kUsage, 2, argc < 2 ? "no package given" : "one package, FILE.msu, at a time");
    }
    int result = 1;
    std::string bytes, why = std::string(argv[1]) + ": cannot be read";
    if (win::ReadWholeFile(win::FromUtf8(argv[1]), bytes) == ERROR_SUCCESS) {
        why = std::string(argv[1]) +
              ": not an update package (its first line names the update, KB..., and amd64 or x86)";
        std::istringstream in(bytes);
        std::string update, processor;
        in >> update >> processor;
        if (update.rfind("KB", 0) == 0 && (processor == "amd64" || processor == "x86")) {
            why = "the simulated registry refused the package's key";
            const std::u16string key =
                u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages\\Package_for_" +
                win::FromUtf8(update) + u"~31bf3856ad364e35~" + win::FromUtf8(processor) + u"~~6.1.1.1";
            HKEY handle = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &handle, nullptr) == ERROR_SUCCESS) {
                RegCloseKey(handle);
                result = 0;
            }
        }
    }
    outside::Record("update_package.log", "update-package", std::string(argv[1]) + " -> " + std::to_string(result));
    return result == 0 ? 0 : velquin::cli::Failed(kUsage, result, why);
}
