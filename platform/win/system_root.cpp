#include <cstdlib>
#include <system_error>

#include "platform/win/files.h"

namespace win {

std::filesystem::path SystemRootPath() {
    std::filesystem::path root;
    if (const char* v = std::getenv("VELQUIN_SYSTEM_ROOT"); v && *v) {
        root = v;
    } else if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d) {
        root = std::filesystem::path(d) / "velquin" / "system";
    } else {
        const char* home = std::getenv("HOME");
        root = std::filesystem::path(home && *home ? home : "/tmp") / ".local/share/velquin/system";
    }
    return root;
}

std::filesystem::path SystemRoot() {
    std::filesystem::path root = SystemRootPath();
    std::error_code ec;
    // The system drive always exists, as C:\ does.
    std::filesystem::create_directories(root / "drive_c", ec);
    return root;
}

std::filesystem::path RuntimeFolder() {
    std::filesystem::path run = SystemRoot() / "run";
    std::error_code ec;
    std::filesystem::create_directories(run, ec);
    return run;
}

}  // namespace win
