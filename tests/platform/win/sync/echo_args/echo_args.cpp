// Writes how it was started to <system root>/echo.txt, one item a line, and
// exits with the number of its arguments, or N for an argument "--exit=N".
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

int main(int argc, char** argv) {
    int code = argc - 1;
    const auto root = win::SystemRoot();
    {
        std::ofstream out(root / "echo.tmp", std::ios::binary | std::ios::trunc);
        out << "argc=" << argc << "\n";
        for (int i = 1; i < argc; ++i) {
            out << "arg=" << argv[i] << "\n";
            std::string a = argv[i];
            if (a.rfind("--exit=", 0) == 0) code = std::atoi(a.c_str() + 7);
        }
        char cwd[4096] = {};
        if (getcwd(cwd, sizeof cwd)) out << "cwd=" << cwd << "\n";
        const char* show = std::getenv("VELQUIN_SHOW_WINDOW");
        out << "show=" << (show ? show : "none") << "\n";
        out << "line=" << win::ToUtf8(GetCommandLineW()) << "\n";
    }
    std::rename((root / "echo.tmp").c_str(), (root / "echo.txt").c_str());
    return code;
}
