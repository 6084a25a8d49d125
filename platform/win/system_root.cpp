#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_set>

#include "platform/win/files.h"

namespace win {

namespace {

// Makes the folder the first time this process asks for it by this path:
// nothing removes the system drive or the runtime folder while programs run,
// and a root that changes (the variable set again, as tests do) is a new path.
void EnsureFolderOnce(const std::filesystem::path& folder) {
    static std::mutex lock;
    static auto* made = new std::unordered_set<std::string>;
    {
        std::lock_guard<std::mutex> g(lock);
        if (made->count(folder.native())) return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return;  // tried again at the next call
    std::lock_guard<std::mutex> g(lock);
    made->insert(folder.native());
}

}  // namespace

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
    // The system drive always exists, as C:\ does.
    EnsureFolderOnce(root / "drive_c");
    return root;
}

std::filesystem::path RuntimeFolder() {
    std::filesystem::path run = SystemRoot() / "run";
    EnsureFolderOnce(run);
    return run;
}

}  // namespace win
