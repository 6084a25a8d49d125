#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "platform/win/files.h"

namespace win {

namespace {

// Makes the folder the first time this process asks for it by this path:
// nothing removes the system drive or the runtime folder while programs run,
// and a root that changes (the variable set again, as tests do) is a new path.
bool EnsureFolderOnce(const std::filesystem::path& folder) {
    static std::mutex lock;
    static auto* made = new std::unordered_set<std::string>;
    {
        std::lock_guard<std::mutex> g(lock);
        if (made->count(folder.native())) return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;  // tried again at the next call
    std::lock_guard<std::mutex> g(lock);
    made->insert(folder.native());
    return true;
}

}  // namespace

namespace {

// The variables that name the root: the same values, the same root.
struct RootSource {
    const char* root;
    const char* data;
    const char* home;
};

// Where the root variable was last found. getenv walks the whole environment
// at each call; the entry is found again only when the table or the entry in
// that place changed (setenv and unsetenv change one or the other).
struct FoundEntry {
    char** table = nullptr;
    std::size_t index = 0;
    const char* entry = nullptr;
};

const char* RootVariable(FoundEntry& found) {
    constexpr std::string_view kName = "VELQUIN_SYSTEM_ROOT=";
    if (found.table && environ == found.table && environ[found.index] == found.entry)
        return found.entry + kName.size();
    found = {};
    for (std::size_t i = 0; environ && environ[i]; ++i)
        if (std::strncmp(environ[i], kName.data(), kName.size()) == 0) {
            found = {environ, i, environ[i]};
            return environ[i] + kName.size();
        }
    return nullptr;
}

RootSource ReadSource(FoundEntry& found) {
    RootSource s{RootVariable(found), nullptr, nullptr};
    if (s.root && *s.root) return s;
    s.data = std::getenv("XDG_DATA_HOME");
    if (!(s.data && *s.data)) s.home = std::getenv("HOME");
    return s;
}

std::filesystem::path RootOf(const RootSource& s) {
    if (s.root && *s.root) return s.root;
    if (s.data && *s.data) return std::filesystem::path(s.data) / "velquin" / "system";
    return std::filesystem::path(s.home && *s.home ? s.home : "/tmp") / ".local/share/velquin/system";
}

// The last root made, with the variables it came from: the polls ask for it
// several times a tick, and making the path is most of the cost.
struct LastRoot {
    std::string parts[3];
    bool set[3] = {};
    std::filesystem::path root;
    bool driveMade = false;

    bool From(const RootSource& s) const {
        const char* now[3] = {s.root, s.data, s.home};
        for (int i = 0; i < 3; ++i)
            if (set[i] != (now[i] != nullptr) || (now[i] && parts[i] != now[i])) return false;
        return true;
    }
};

// Under the lock, the last root made, made again when the variables changed.
// Never destroyed: asked for during exit.
LastRoot& Current(std::unique_lock<std::mutex>& hold) {
    static std::mutex lock;
    static auto* last = new LastRoot;
    static bool held = false;
    static FoundEntry found;
    hold = std::unique_lock<std::mutex>(lock);
    const RootSource s = ReadSource(found);
    if (!held || !last->From(s)) {
        const char* now[3] = {s.root, s.data, s.home};
        for (int i = 0; i < 3; ++i) {
            last->set[i] = now[i] != nullptr;
            last->parts[i] = now[i] ? now[i] : "";
        }
        last->root = RootOf(s);
        last->driveMade = false;
        held = true;
    }
    return *last;
}

}  // namespace

std::filesystem::path SystemRootPath() {
    std::unique_lock<std::mutex> hold;
    return Current(hold).root;
}

std::filesystem::path SystemRoot() {
    std::unique_lock<std::mutex> hold;
    LastRoot& last = Current(hold);
    std::filesystem::path root = last.root;
    if (last.driveMade) return root;
    hold.unlock();
    // The system drive always exists, as C:\ does.
    if (EnsureFolderOnce(root / "drive_c")) {
        hold.lock();
        if (last.root == root) last.driveMade = true;
    }
    return root;
}

std::filesystem::path RuntimeFolder() {
    std::filesystem::path run = SystemRoot() / "run";
    EnsureFolderOnce(run);
    return run;
}

}  // namespace win
