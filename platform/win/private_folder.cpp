#include "platform/win/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/files.h"
#include "platform/win/text.h"

namespace win {

namespace {

// The folders this process made, each with the descriptor whose lock says
// that its run is alive. A killed process lets its locks go with it. Never
// destroyed: a window that outlives the static objects still releases its
// folder.
struct HeldFolders {
    std::mutex mutex;
    std::map<std::string, int> folders;
};
HeldFolders& Held() {
    static HeldFolders* held = new HeldFolders;
    return *held;
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::u16string CreatePrivateFolder(std::u16string_view parent, std::u16string_view prefix) {
    std::u16string name = std::u16string(parent) + std::u16string(prefix) + u"-XXXXXX";
    std::string linux = MapPath(name).string();
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(linux.data())) {
        SetLastError(ErrnoToWin32(errno));
        return {};
    }
    const int fd = ::open(linux.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::rmdir(linux.c_str());
        SetLastError(ErrnoToWin32(error));
        return {};
    }
    // Root keeps nothing for itself in another user's root: nothing there is
    // run by root in any case.
    if (NoFollowInRoot(linux)) GiveToRootOwner(fd);
    {
        std::lock_guard<std::mutex> lock(Held().mutex);
        Held().folders[linux] = fd;
    }
    name.replace(name.size() - 6, 6, FromUtf8(linux.substr(linux.size() - 6)));
    name.push_back(u'\\');
    return name;
}

void ReleasePrivateFolder(std::u16string_view folder) {
    const std::string linux = WithoutSlash(MapPath(std::u16string(folder)).string());
    std::lock_guard<std::mutex> lock(Held().mutex);
    const auto it = Held().folders.find(linux);
    if (it == Held().folders.end()) return;
    ::close(it->second);
    Held().folders.erase(it);
}

int RemoveEndedPrivateFolders(std::u16string_view parent, std::u16string_view prefix) {
    const std::string base = WithoutSlash(MapPath(std::u16string(parent)).string());
    const std::string start = ToUtf8(std::u16string(prefix)) + "-";
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != start.size() + 6 || name.compare(0, start.size(), start) != 0) continue;
        // A link or a file of that name is nobody's run folder: it stays.
        const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st{};
        // Only this user's folders; a held lock is a run that is still going.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            // remove_all takes links inside as links, never what they point to.
            std::filesystem::remove_all(base + "/" + name, ec);
            if (!ec) ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace win
