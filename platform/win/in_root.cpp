// Paths inside the system root, reached from the root's own descriptor one
// part at a time without following a link: a link planted anywhere under the
// root, not only at the file, would take a program (root's too) out of it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace win {

namespace {

// The part of `path` below `root`; false when it is not below.
bool Below(const std::string& root, const std::string& path, std::string_view& rest) {
    // A textual test on whole parts: with root "/srv/win", the path "/srv/window/a" shares the
    // prefix but fails below, as the next character is "d" and not a slash. The root itself is not
    // below itself.
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    std::size_t at = root.size();
    if (root.back() != '/') {
        if (path[at] != '/') return false;
        ++at;
    }
    // Gives a view into `path`, so `path` must outlive it. For root "/srv/win", "/srv/win//a/b/"
    // gives "a/b"; a path with only slashes after the root leaves nothing and counts as not below.
    rest = std::string_view(path).substr(at);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    return !rest.empty();
}

// The first link on the way from the root's descriptor through `parts`, as a
// path under `root`; empty when none is there.
std::string FirstLink(int rootFd, const std::string& root, std::string_view parts) {
    std::string walked;
    int dir = rootFd;
    std::string found;
    while (!parts.empty()) {
        const std::size_t slash = parts.find('/');
        const std::string part(parts.substr(0, slash));
        parts = slash == std::string_view::npos ? std::string_view() : parts.substr(slash + 1);
        while (!parts.empty() && parts.front() == '/') parts.remove_prefix(1);
        walked += "/" + part;
        struct stat st {};
        if (::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) break;
        if (S_ISLNK(st.st_mode)) {
            found = root + walked;
            break;
        }
        // Should the part become a link after the check, O_NOFOLLOW with O_DIRECTORY makes this
        // open fail instead of leaving the root.
        const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir != rootFd) ::close(dir);
        dir = next;
        if (dir < 0) break;
    }
    if (dir >= 0 && dir != rootFd) ::close(dir);
    return found;
}

void ReportLink(const std::string& link) {
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    std::string text = "***** Link inside the system root not followed: " + link;
    if (n > 0) text += " -> " + std::string(target, std::size_t(n));
    OutputDebugStringW(FromUtf8(text).c_str());
}

// Changes only from false to true and guards no other data, so relaxed order is enough: a thread
// that misses the change just makes one more call that fails.
std::atomic<bool> g_noOpenat2{false};

// The folder `parts` under the root's descriptor, no link followed and no ".."
// taken out of it; -1 with errno set (ELOOP for a link).
int OpenBeneath(int rootFd, std::string_view parts) {
    // An entry directly under the root has no folder part; a duplicate is returned so that the
    // caller can close it apart from `rootFd`.
    if (parts.empty()) return ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    const std::string rest(parts);
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        int fd;
        // EAGAIN means a rename or mount change raced with the lookup and the kernel couldn't be
        // sure of the result, so the call is repeated.
        do fd = int(::syscall(SYS_openat2, rootFd, rest.c_str(), &how, sizeof how));
        while (fd < 0 && errno == EAGAIN);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
        g_noOpenat2.store(true, std::memory_order_relaxed);  // an older kernel, or a filter that forbids it
    }
    // The walk closes each folder as it moves on, so it starts from a duplicate and leaves the
    // caller's root descriptor alone.
    int dir = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    std::string_view left = parts;
    while (dir >= 0 && !left.empty()) {
        const std::size_t slash = left.find('/');
        const std::string part(left.substr(0, slash));
        left = slash == std::string_view::npos ? std::string_view() : left.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            ::close(dir);
            errno = EXDEV;
            return -1;
        }
        // With O_PATH and O_NOFOLLOW a link is no folder: ENOTDIR, told apart by the caller.
        const int next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(dir);
        if (next < 0) {
            errno = error;
            return -1;
        }
        dir = next;
    }
    return dir;
}

}  // namespace

RootedPath::RootedPath(const std::filesystem::path& linuxPath) : m_Path(linuxPath.native()) {
    const std::filesystem::path rootPath = SystemRootPath();
    std::string_view rest;
    if (!Below(rootPath.native(), m_Path, rest)) {
        // Outside the root the whole path is the name, and m_Inside stays unset, so links are
        // followed as usual.
        m_Name = m_Path;
        return;
    }
    m_Inside = true;
    // Splits off the last part: "a/b/c.txt" gives folder "a/b" and name "c.txt", while "c.txt"
    // alone gives an empty folder. The folder is opened now; the name is left for each later call.
    const std::size_t slash = rest.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    m_Name = std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
    m_Dir = -1;
    if (m_Name == "..") {
        m_Error = EXDEV;
        return;
    }
    // Links above the root, and the root itself, were the machine's to make.
    const int rootFd = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        m_Error = errno;
        return;
    }
    m_Dir = OpenBeneath(rootFd, folder);
    if (m_Dir < 0) {
        m_Error = errno;
        // A link shows as ELOOP from openat2 but as ENOTDIR from the part-by-part walk. The way is
        // walked again to name the link, and the error becomes ELOOP in either case; with no link
        // found, the first error stands.
        if (m_Error == ELOOP || m_Error == EXDEV || m_Error == ENOTDIR) {
            const std::string link = FirstLink(rootFd, rootPath.native(), folder);
            if (!link.empty()) {
                ReportLink(link);
                m_Error = ELOOP;
            }
        }
    }
    ::close(rootFd);
}

RootedPath::~RootedPath() {
    if (m_Inside && m_Dir >= 0) ::close(m_Dir);
}

// O_NOFOLLOW covers just the last part of a path; the folders before it were already resolved
// without links when m_Dir was opened.
int RootedPath::NoFollow() const { return m_Inside ? O_NOFOLLOW : 0; }

int RootedPath::Open(int flags, unsigned mode) const {
    if (!Reached()) {
        errno = m_Error;
        return -1;
    }
    const int fd = ::openat(m_Dir, m_Name.c_str(), flags | O_CLOEXEC | NoFollow(), mode_t(mode));
    if (fd < 0 && errno == ELOOP && m_Inside) LinkRefused();
    if (fd >= 0 && m_Inside && (flags & O_CREAT)) GiveToRootOwner(fd);
    return fd;
}

bool RootedPath::IsLink() const {
    struct stat st {};
    return Reached() && ::fstatat(m_Dir, m_Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Runs between a failed call and its caller's look at errno, so the value is put back after IsLink
// and the report may have changed it.
void RootedPath::LinkRefused() const {
    const int error = errno;
    if (IsLink()) ReportLink(m_Path);
    errno = error;
}

namespace {

// The user root's creations go to: the root's owner when this is root and
// the root is another user's, else -1.
int OwnerToGive(gid_t& group) {
    // Ownership changes only when the process runs as root and the root folder is not root's own;
    // `group` is set only when an owner is returned.
    if (::geteuid() != 0) return -1;
    struct stat st {};
    if (::stat(SystemRootPath().c_str(), &st) != 0 || st.st_uid == 0) return -1;
    group = st.st_gid;
    return int(st.st_uid);
}

}  // namespace

void GiveToRootOwner(int fd) {
    gid_t group = 0;
    const int owner = OwnerToGive(group);
    struct stat st {};
    // An entry that already belongs to another user keeps its owner.
    if (owner < 0 || ::fstat(fd, &st) != 0 || st.st_uid != 0) return;
    [[maybe_unused]] const int r = ::fchown(fd, uid_t(owner), group);
}

void GiveToRootOwnerAt(int dirFd, const char* name) {
    gid_t group = 0;
    const int owner = OwnerToGive(group);
    struct stat st {};
    if (owner < 0 || ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != 0) return;
    // With AT_SYMLINK_NOFOLLOW a link put in place of the entry would itself change owner, not the
    // file it points to.
    [[maybe_unused]] const int r = ::fchownat(dirFd, name, uid_t(owner), group, AT_SYMLINK_NOFOLLOW);
}

int OpenInRoot(const std::filesystem::path& linuxPath, int flags, unsigned mode) {
    // The temporary closes its folder descriptor at the end of this statement; the returned
    // descriptor stays open and is the caller's.
    return RootedPath(linuxPath).Open(flags, mode);
}

bool MakeFoldersInRoot(const std::filesystem::path& linuxPath, unsigned mode) {
    const std::filesystem::path rootPath = SystemRootPath();
    std::string_view rest;
    if (!Below(rootPath.native(), linuxPath.native(), rest)) {
        std::error_code ec;
        std::filesystem::create_directories(linuxPath, ec);
        return !ec;
    }
    int dir = ::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string walked = rootPath.native();
    while (dir >= 0 && !rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (!walked.empty() && walked.back() != '/') walked += '/';
        walked += part;
        // Stays -1 for "..", which ends the loop and makes the result false.
        int next = -1;
        if (part != "..") {
            // EEXIST is accepted here because the open below decides: an existing folder is
            // entered, while a file or a link fails.
            if (::mkdirat(dir, part.c_str(), mode_t(mode)) == 0) {
                GiveToRootOwnerAt(dir, part.c_str());
            } else if (errno != EEXIST) {
                ::close(dir);
                return false;
            }
            next = ::openat(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOTDIR) {
                struct stat st {};
                if (::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                    ReportLink(walked);
            }
        }
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return false;
    ::close(dir);
    return true;
}

}  // namespace win
