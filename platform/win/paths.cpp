// Windows-shaped paths onto the Linux file system, and the whole-file helpers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/win/file_detail.h"
#include "platform/win/files.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace win {

namespace {

std::mutex g_hookLock;
std::function<DWORD(const char*)> g_replaceFault;

DWORD ReplaceFault(const char* stage) {
    std::lock_guard<std::mutex> g(g_hookLock);
    return g_replaceFault ? g_replaceFault(stage) : ERROR_SUCCESS;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The entry among `names` that stands for `name` case-insensitively; empty
// when none does.
std::string MatchNoCase(const std::vector<std::string>& names, const std::string& name) {
    std::u16string wanted = FromUtf8(name);
    std::string found;
    for (const std::string& candidate : names) {
        if (EqualsNoCase(FromUtf8(candidate), wanted)) {
            // Several case variants can exist on Linux: take the first by name so
            // the choice never depends on the directory's order.
            if (found.empty() || candidate < found) found = candidate;
        }
    }
    return found;
}

// The names in a folder; false when it cannot be read.
bool ListNames(const fs::path& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}

// Finds `name` in `folder` under its exact name, else by a case-insensitive
// match; empty when neither exists.
std::string FindEntry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / name, ec))) return name;
    std::vector<std::string> names;
    ListNames(folder, names);
    return MatchNoCase(names, name);
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// ".NAME.tmp-PID-N", the temporary files that ReplaceFileAtomically makes.
bool IsSaveTemporary(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return false;
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark < 2) return false;
    std::string_view rest = name.substr(mark + kTemporaryMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// A writer holds a lock on its temporary file from just after making it until
// the rename, so one whose lock can be taken was left by a save that died; the
// process id in the name is not asked, as it may have been reused.
void RemoveLeftTemporaries(int folderFd) {
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsSaveTemporary(entry->d_name)) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        // Unlinked only while locked and still under its name, so a writer
        // that made a file of the same name meanwhile keeps it.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes and locks a fresh temporary file beside `target`; -1 with errno set
// when none can be made. Only inside the system root is it its owner's: a
// folder outside it is the program's own, or the machine's.
int MakeLockedTemporary(int folderFd, const fs::path& target, bool inRoot, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        temp = "." + target.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
               std::to_string(counter++);
        const int fd = ::openat(folderFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlinkat(folderFd, temp.c_str(), 0);
            errno = error;
            return -1;
        }
        if (st.st_nlink > 0) {
            if (inRoot) GiveToRootOwner(fd);
            return fd;
        }
        // Another save took it for a leftover before the lock was held.
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

DWORD ErrnoToWin32(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES: case EPERM: case EISDIR: case EROFS: case ELOOP: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EBUSY: case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EIO: return ERROR_GEN_FAILURE;
        default: return ERROR_GEN_FAILURE;
    }
}

void SetReplaceFaultHook(std::function<DWORD(const char* stage)> hook) {
    std::lock_guard<std::mutex> g(g_hookLock);
    g_replaceFault = std::move(hook);
}

namespace {

// A Windows-shaped path taken apart: the Linux folder it starts from and its
// parts, "." gone and ".." taken back where it can be. The parts point into
// `text`, so the whole stays where it was made.
struct SplitPath {
    fs::path base;
    std::string text;
    std::vector<std::string_view> parts;
    bool backUp = false;  // a ".." is left among the parts
};

void Split(std::u16string_view windowsPath, SplitPath& out) {
    std::u16string_view p = windowsPath;
    // The "\\?\" prefix only lifts the length limit on Windows.
    if (p.size() >= 4 && IsSeparator(p[0]) && IsSeparator(p[1]) && p[2] == u'?' && IsSeparator(p[3]))
        p.remove_prefix(4);

    bool systemDrive = false;
    bool clamp = true;  // ".." stops at the base, as at a drive's root
    if (p.size() >= 2 && p[1] == u':' &&
        ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'))) {
        char16_t drive = ToLowerAscii(p[0]);
        systemDrive = drive == u'c';
        out.base = drive == u'z' ? fs::path("/")
                                 : SystemRoot() / (std::string("drive_") + static_cast<char>(drive));
        p.remove_prefix(2);
    } else if (!p.empty() && IsSeparator(p[0])) {
        out.base = "/";
    } else {
        std::error_code ec;
        out.base = fs::current_path(ec);
        clamp = false;
    }

    // One conversion for the whole path: the separators are ASCII, so the
    // parts split the same in UTF-8.
    out.text = ToUtf8(p);
    const std::string& text = out.text;
    std::vector<std::string_view>& parts = out.parts;
    std::size_t i = 0;
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && !separator(text[j])) ++j;
        if (j > i) {
            std::string_view part(text.data() + i, j - i);
            if (part == "..") {
                if (!parts.empty() && parts.back() != "..") parts.pop_back();
                else if (!clamp) parts.push_back(part);
            } else if (part != ".") {
                parts.push_back(part);
            }
        }
        i = j;
    }

    // A 32-bit program on 64-bit Windows reaches the 32-bit system folder under
    // the native one's name.
    if (systemDrive && parts.size() >= 2 && EqualsNoCase(FromUtf8(parts[0]), u"Windows") &&
        EqualsNoCase(FromUtf8(parts[1]), u"System32") && System32IsRedirected())
        parts[1] = "SysWOW64";
    out.backUp = std::find(parts.begin(), parts.end(), "..") != parts.end();
}

// The parts joined under the base as they are written, as fs::path would
// join them, without making a path per part.
std::string ExactPath(const SplitPath& s) {
    std::string exact = s.base.native();
    for (std::string_view part : s.parts) {
        if (!exact.empty() && exact.back() != '/') exact += '/';
        exact += part;
    }
    return exact;
}

// Each part by its exact name where it exists, else by a case-insensitive
// match; ".." by name.
fs::path Walk(const SplitPath& s) {
    fs::path result = s.base;
    bool exists = true;
    for (std::string_view view : s.parts) {
        std::string part(view);
        if (exists && part != "..") {
            std::string found = FindEntry(result, part);
            if (found.empty()) {
                exists = false;
                result /= part;
            } else {
                result /= found;
            }
        } else {
            result /= part;
        }
    }
    return result;
}

}  // namespace

fs::path MapPath(std::u16string_view windowsPath) {
    SplitPath s;
    Split(windowsPath, s);
    // A path whose every part exists under its exact name is itself (one
    // lookup instead of one per part): the common case of the program's own
    // files. ".." is left to the walk, which resolves it by name.
    if (!s.backUp) {
        std::string exact = ExactPath(s);
        struct stat st {};
        if (::lstat(exact.c_str(), &st) == 0) return fs::path(std::move(exact));
    }
    return Walk(s);
}

void CreateFolders(const std::vector<std::u16string>& windowsPaths) {
    // What each folder met holds, read once: a folder made here holds only
    // what was made in it since, so it is never read.
    std::unordered_map<std::string, std::vector<std::string>> held;
    auto entries = [&](const std::string& folder) -> std::vector<std::string>& {
        auto [it, added] = held.try_emplace(folder);
        if (added && !ListNames(folder, it->second)) {
            // Only a drive's folder can be missing here: made as the whole
            // path's creation would make it.
            MakeFoldersInRoot(folder);
        }
        return it->second;
    };
    for (const std::u16string& windowsPath : windowsPaths) {
        SplitPath s;
        Split(windowsPath, s);
        if (s.backUp) {
            MakeFoldersInRoot(MapPath(windowsPath));
            continue;
        }
        // Each part as MapPath resolves it (exact name, else a case variant),
        // and once one is missing the rest under the names as written.
        std::string folder = s.base.native();
        for (std::string_view view : s.parts) {
            std::string part(view);
            std::vector<std::string>& names = entries(folder);
            std::string name = std::find(names.begin(), names.end(), part) != names.end()
                                   ? part
                                   : MatchNoCase(names, part);
            const bool make = name.empty();
            if (make) name = part;
            std::string next = folder;
            if (!next.empty() && next.back() != '/') next += '/';
            next += name;
            if (make) {
                const RootedPath at(next);
                if (!at.Reached()) break;
                if (::mkdirat(at.Dir(), at.Name(), 0777) != 0) {
                    if (errno != EEXIST) break;  // as creating the whole path stops there
                } else {
                    if (at.Inside()) GiveToRootOwnerAt(at.Dir(), at.Name());
                    held.try_emplace(next);
                }
                names.push_back(name);
            }
            folder = std::move(next);
        }
    }
}

FileLookup LookUpFile(std::u16string_view windowsPath) {
    FileLookup out;
    SplitPath s;
    Split(windowsPath, s);
    struct stat st {};
    bool found = false;
    // Found under its exact name, the path is that name (as MapPath would
    // have it) and this one stat also tells what is there.
    if (!s.backUp) {
        std::string exact = ExactPath(s);
        if (::stat(exact.c_str(), &st) == 0) {
            out.path = fs::path(std::move(exact));
            found = true;
        } else if (::lstat(exact.c_str(), &st) == 0) {
            out.path = fs::path(std::move(exact));  // a link to nothing
            return out;
        }
    }
    if (!found) {
        out.path = Walk(s);
        if (::stat(out.path.c_str(), &st) != 0) return out;
    }
    out.exists = true;
    out.directory = S_ISDIR(st.st_mode);
    if (S_ISREG(st.st_mode)) {
        out.regular = true;
        out.identity.Device = std::uint64_t(st.st_dev);
        out.identity.Inode = std::uint64_t(st.st_ino);
        out.identity.Size = std::int64_t(st.st_size);
        out.identity.ChangeSeconds = std::int64_t(st.st_mtim.tv_sec);
        out.identity.ChangeNanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    }
    return out;
}

std::u16string UnmapPath(const fs::path& linuxPath) {
    std::error_code ec;
    fs::path abs = fs::absolute(linuxPath, ec).lexically_normal();
    fs::path root = SystemRoot().lexically_normal();
    std::string text = abs.string();
    // The drive folders differ only in their last letter: one prefix test
    // finds the one the path is in, if any.
    const std::string drives = (root / "drive_").string();
    const std::size_t letterAt = drives.size();
    const char d = text.size() > letterAt ? text[letterAt] : '\0';
    if (text.compare(0, letterAt, drives) == 0 && d >= 'a' && d <= 'y' &&
        (text.size() == letterAt + 1 || text[letterAt + 1] == '/')) {
        std::u16string rest = FromUtf8(text.substr(letterAt + 1));
        std::replace(rest.begin(), rest.end(), u'/', u'\\');
        if (rest.empty()) rest.push_back(u'\\');
        // Built by append: GCC 12 warns falsely (-Wrestrict) on literal assignment and +.
        std::u16string out(1, static_cast<char16_t>(d - 'a' + 'A'));
        out.push_back(u':');
        out.append(rest);
        return out;
    }
    std::u16string rest = FromUtf8(text);
    std::replace(rest.begin(), rest.end(), u'/', u'\\');
    std::u16string out = u"Z:";
    out.append(rest);
    return out;
}

namespace {

DWORD ReadLinuxFile(const fs::path& target, std::string& bytes) {
    bytes.clear();
    int fd = OpenInRoot(target, O_RDONLY);
    if (fd < 0) return ErrnoToWin32(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return ERROR_ACCESS_DENIED;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            DWORD e = ErrnoToWin32(errno);
            ::close(fd);
            return e == ERROR_SUCCESS ? ERROR_READ_FAULT : e;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    bytes = std::move(data);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ReadWholeFile(std::u16string_view path, std::string& bytes) { return ReadLinuxFile(MapPath(path), bytes); }

namespace {

DWORD Replace(std::u16string_view path, std::string_view bytes, bool flush) {
    fs::path target = MapPath(path);
    std::error_code ec;
    struct stat old {};
    bool hadTarget = ::lstat(target.c_str(), &old) == 0;
    const bool link = hadTarget && S_ISLNK(old.st_mode);
    // Replace the file a link points at, not the link; inside the root a link
    // is never followed and the save fails instead.
    if (link && NoFollowInRoot(target)) {
        RootedPath(target).LinkRefused();
        return ERROR_ACCESS_DENIED;
    }
    if (link) target = fs::canonical(target, ec);
    if (target.filename().empty()) return ERROR_INVALID_NAME;
    fs::path folder = target.parent_path();
    // A file that is there is in a folder; only a new one's folder is asked for.
    if (link) hadTarget = ::stat(target.c_str(), &old) == 0;
    if (!hadTarget && !fs::is_directory(folder, ec)) return ERROR_PATH_NOT_FOUND;

    if (hadTarget && S_ISDIR(old.st_mode)) return ERROR_ACCESS_DENIED;
    // A read-only file is not replaced, as Windows refuses to open it for
    // writing; also for root, who would pass every permission check.
    if (hadTarget && IsReadOnlyMode(old.st_mode)) return ERROR_ACCESS_DENIED;
    // A save that changes nothing costs no write and no flush: settings are
    // saved again and again with the values they already hold.
    if (hadTarget && S_ISREG(old.st_mode) && static_cast<std::size_t>(old.st_size) == bytes.size()) {
        std::string held;
        if (ReadLinuxFile(target, held) == ERROR_SUCCESS && held == bytes) return ERROR_SUCCESS;
    }

    // The temporary file is made, and renamed, in the folder as it was reached.
    const RootedPath at(target);
    if (!at.Reached()) return ErrnoToWin32(at.Error());
    RemoveLeftTemporaries(at.Dir());
    std::string temp;
    int fd = MakeLockedTemporary(at.Dir(), target, at.Inside(), temp);
    if (fd < 0) return ErrnoToWin32(errno);

    auto fail = [&](DWORD error) {
        if (fd >= 0) ::close(fd);
        ::unlinkat(at.Dir(), temp.c_str(), 0);
        return error;
    };
    if (hadTarget && ::fchmod(fd, old.st_mode & 07777) != 0) return fail(ErrnoToWin32(errno));
    if (DWORD e = ReplaceFault("write")) return fail(e);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(ErrnoToWin32(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (flush && ::fsync(fd) != 0) return fail(ErrnoToWin32(errno));
    if (DWORD e = ReplaceFault("rename")) return fail(e);
    // The lock goes with the descriptor, so it is closed after the rename.
    if (::renameat(at.Dir(), temp.c_str(), at.Dir(), at.Name()) != 0) return fail(ErrnoToWin32(errno));
    ::close(fd);
    if (!flush) return ERROR_SUCCESS;
    // Make the rename itself durable.
    int dfd = ::openat(at.Dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ReplaceFileAtomically(std::u16string_view path, std::string_view bytes) { return Replace(path, bytes, true); }

DWORD ReplaceFileAtomicallyUnflushed(std::u16string_view path, std::string_view bytes) {
    return Replace(path, bytes, false);
}

std::vector<std::u16string> ListFolder(std::u16string_view folder, bool folders) {
    std::vector<std::u16string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(MapPath(folder), ec)) {
        std::error_code e2;
        if (entry.is_directory(e2) != folders) continue;
        names.push_back(FromUtf8(entry.path().filename().string()));
    }
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        int c = CompareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

bool GetFileIdentity(const std::filesystem::path& linuxPath, FileIdentity& identity) {
    struct stat st {};
    if (::stat(linuxPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    identity.Device = std::uint64_t(st.st_dev);
    identity.Inode = std::uint64_t(st.st_ino);
    identity.Size = std::int64_t(st.st_size);
    identity.ChangeSeconds = std::int64_t(st.st_mtim.tv_sec);
    identity.ChangeNanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    return true;
}

}  // namespace win

// One stat where the name is exact, as the skin steps' pictures are: a
// lookup by MapPath and then a stat of its result would be two.
bool FileExists(std::u16string_view path) {
    const win::FileLookup file = win::LookUpFile(path);
    return file.exists && !file.directory;
}

bool DirectoryExists(std::u16string_view path) { return win::LookUpFile(path).directory; }
