#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "platform/win/files.h"

namespace win {

std::string FolderDistrust(unsigned mode, unsigned ownerUid, unsigned callerUid) {
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", mode & 07777);
    if (!S_ISDIR(mode)) return "it is not a folder";
    if (mode & (S_IWGRP | S_IWOTH))
        return std::string("users other than its owner may write to it (mode ") + octal + ")";
    if (callerUid != 0 && ownerUid != callerUid)
        return "it belongs to user " + std::to_string(ownerUid) + ", not to this user (" +
               std::to_string(callerUid) + ")";
    return {};
}

namespace {

std::mutex g_noticeLock;
std::function<void(const std::string&)>* g_notice = nullptr;

// Writes the text to stderr, tells the notice and ends the process.
[[noreturn]] void Refuse(const std::string& text);

// A folder that another user may change could hold anything by the time it
// is used: links to files elsewhere, sockets that answer for our programs.
// Such a root is not worked in at all; the process ends with the reason.
[[noreturn]] void RefuseFolder(const std::filesystem::path& folder, const std::string& why,
                               const std::string& advice =
                                   "Give it to its user with mode 0755 or 0700, or choose another VELQUIN_SYSTEM_ROOT") {
    Refuse("velquin: refusing the system folder " + folder.string() + ": " + why + ". " + advice + ".\n");
}

[[noreturn]] void Refuse(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Once: a notice that meets the root again ends here.
    static std::atomic<bool> noticed{false};
    if (!noticed.exchange(true)) {
        std::function<void(const std::string&)> notice;
        {
            std::lock_guard<std::mutex> g(g_noticeLock);
            if (g_notice) notice = *g_notice;
        }
        if (notice) notice(text);
    }
    std::_Exit(kRefusedSystemFolderExit);
}

std::atomic<bool> g_ownRootOnly{false};

// Ends the process when the folder exists and may not be trusted; true when
// it exists and may.
bool CheckFolder(const std::filesystem::path& folder, bool followLink) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    // A link that another user made may be turned elsewhere at any time.
    if (followLink && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0)
        RefuseFolder(folder, "it is a link of user " + std::to_string(st.st_uid));
    if (followLink && ::stat(folder.c_str(), &st) != 0) return false;
    const std::string why = FolderDistrust(st.st_mode, st.st_uid, ::geteuid());
    if (!why.empty()) RefuseFolder(folder, why);
    return true;
}

// Makes the folder and checks `checked` (the folder or one above it) the
// first time this process asks for it by this path: nothing removes the system
// drive or the runtime folder while programs run, and a root that changes (the
// variable set again, as tests do) is a new path. A folder made here is kept
// from others' writes whatever the umask.
bool EnsureFolderOnce(const std::filesystem::path& folder, const std::filesystem::path& checked,
                      bool followLink) {
    static std::mutex lock;
    static auto* made = new std::unordered_set<std::string>;
    {
        std::lock_guard<std::mutex> g(lock);
        if (made->count(folder.native())) return true;
    }
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(checked, ec));
    const bool folderExisted = std::filesystem::exists(std::filesystem::symlink_status(folder, ec));
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;  // tried again at the next call
    struct stat st {};
    if (!existed && ::lstat(checked.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
        ::chmod(checked.c_str(), st.st_mode & 07755);
    if (!folderExisted) GiveToRootOwnerAt(AT_FDCWD, folder.c_str());
    if (!CheckFolder(checked, followLink)) return false;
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

// The user's home from the user database, as the login would set HOME;
// empty when the user has none.
std::string HomeOfUser() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? std::size_t(size) : 16384, '\0');
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}

// Empty when there is no folder of this user's to put it in: never one that
// every user may write to, where another could have made it first.
std::filesystem::path RootOf(const RootSource& s) {
    if (s.root && *s.root) return s.root;
    if (s.data && *s.data) return std::filesystem::path(s.data) / "velquin" / "system";
    const std::string home = s.home && *s.home ? std::string(s.home) : HomeOfUser();
    if (home.empty()) return {};
    return std::filesystem::path(home) / ".local/share/velquin/system";
}

// The last root made, with the variables it came from: the polls ask for it
// several times a tick, and making the path is most of the cost.
struct LastRoot {
    std::string parts[3];
    bool set[3] = {};
    std::filesystem::path root;
    bool driveMade = false;
    bool checked = false;  // the root exists and may be trusted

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
        last->checked = false;
        held = true;
    }
    return *last;
}

}  // namespace

namespace {

// Checks the root of `last` once it exists, outside the lock: a refusal's
// notice may ask for the root again.
void CheckRootOnce(LastRoot& last, std::unique_lock<std::mutex>& hold) {
    if (last.checked) return;
    const std::filesystem::path root = last.root;
    hold.unlock();
    if (root.empty())
        Refuse("velquin: no system folder: VELQUIN_SYSTEM_ROOT, XDG_DATA_HOME and HOME are unset and this user has "
               "no home folder. Set VELQUIN_SYSTEM_ROOT.\n");
    const bool exists = CheckFolder(root, true);
    struct stat st {};
    if (exists && g_ownRootOnly.load() && ::geteuid() == 0 && ::stat(root.c_str(), &st) == 0 && st.st_uid != 0) {
        const std::string owner = std::to_string(st.st_uid);
        RefuseFolder(root, "it belongs to user " + owner + ", who could change what root would run there",
                     "Run the setup programs as user " + owner + ", or as root in a root of root's own");
    }
    hold.lock();
    if (exists && last.root == root) last.checked = true;
}

}  // namespace

void RootUsesOnlyItsOwnSystemRoot() { g_ownRootOnly.store(true); }

void SetSystemFolderRefusalNotice(std::function<void(const std::string&)> notice) {
    std::lock_guard<std::mutex> g(g_noticeLock);
    delete g_notice;
    g_notice = notice ? new std::function<void(const std::string&)>(std::move(notice)) : nullptr;
}

std::filesystem::path SystemRootPath() {
    std::unique_lock<std::mutex> hold;
    LastRoot& last = Current(hold);
    CheckRootOnce(last, hold);
    return last.root;
}

std::filesystem::path SystemRoot() {
    std::unique_lock<std::mutex> hold;
    LastRoot& last = Current(hold);
    CheckRootOnce(last, hold);
    std::filesystem::path root = last.root;
    if (last.driveMade) return root;
    hold.unlock();
    // The system drive always exists, as C:\ does.
    if (EnsureFolderOnce(root / "drive_c", root, true)) {
        hold.lock();
        if (last.root == root) last.driveMade = true;
    }
    return root;
}

std::filesystem::path RuntimeFolder() {
    std::filesystem::path run = SystemRoot() / "run";
    EnsureFolderOnce(run, run, false);
    return run;
}

unsigned SystemRootOwner() {
    struct stat st {};
    return ::stat(SystemRoot().c_str(), &st) == 0 ? static_cast<unsigned>(st.st_uid) : 0u;
}

int NoFollowInRoot(const std::filesystem::path& linuxPath) {
    const std::filesystem::path rootPath = SystemRootPath();
    const std::string& root = rootPath.native();
    const std::string& path = linuxPath.native();
    const bool inside = !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                        (path[root.size()] == '/' || root.back() == '/');
    return inside ? O_NOFOLLOW : 0;
}

}  // namespace win
