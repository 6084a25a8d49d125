// Broadcasts between processes: one datagram socket per process, bound in
// the runtime folder's "windows" folder under the process id. Only the root's
// owner may write there, so nobody else can take a process's name first (the
// abstract namespace is open to every user of the machine).
#include <QObject>
#include <QSocketNotifier>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/vcl/internal.h"
#include "platform/vcl/winuser_internal.h"
#include "platform/win/files.h"

namespace vcl::detail {
namespace {

struct BroadcastPacket {
    std::uint32_t Magic = 0x564D4247;  // "VMBG"
    std::uint32_t Msg = 0;
    std::uint64_t WParam = 0;
    std::int64_t LParam = 0;
};

std::filesystem::path PeerFolder() {
    auto dir = win::RuntimeFolder() / "windows";
    if (::mkdir(dir.c_str(), 0755) == 0) win::GiveToRootOwnerAt(AT_FDCWD, dir.c_str());  // no wider whatever the umask
    return dir;
}

// The peer folder opened as itself, never through a link; -1 when it is not.
int OpenPeerFolder() { return win::OpenInRoot(PeerFolder(), O_RDONLY | O_DIRECTORY); }

// The socket `name` in the peer folder, reached through the folder's
// descriptor: a root's path may be longer than a socket address holds.
sockaddr_un PeerAddress(int folder, const char* name, socklen_t& len) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
    const std::size_t n = std::min(path.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path, path.data(), n);
    len = socklen_t(offsetof(sockaddr_un, sun_path) + n + 1);
    return addr;
}

struct Listener {
    int Fd = -1;
    QSocketNotifier* Notifier = nullptr;
    std::filesystem::path Marker;
};
Listener& Listen() {
    static auto* l = new Listener;
    return *l;
}

void ReadBroadcasts() {
    auto& l = Listen();
    for (;;) {
        BroadcastPacket p;
        char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{&p, sizeof p};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        ssize_t n = recvmsg(l.Fd, &mh, MSG_DONTWAIT);
        if (n < 0) return;
        bool sameUser = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                sameUser = cred.uid == getuid() || cred.uid == 0;
            }
        }
        // Only the same user (or root) may reach our windows, as on one desktop.
        if (n != sizeof p || p.Magic != BroadcastPacket{}.Magic || !sameUser) continue;
        BroadcastLocal(p.Msg, WPARAM(p.WParam), LPARAM(p.LParam));
    }
}

// Whether the process of a marker no longer listens: a killed one never
// removed its marker, and would otherwise leave it until a broadcast.
bool PeerGone(int folder, const char* marker) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t len = 0;
    sockaddr_un addr = PeerAddress(folder, marker, len);
    const bool gone = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 && errno == ECONNREFUSED;
    close(fd);
    return gone;
}

// Calls fn(pid, folder, marker) for the marker of every other process, with
// the peer folder's descriptor for the marker's removal.
template <class Fn>
void ForEachPeer(Fn&& fn) {
    const int folder = OpenPeerFolder();
    if (folder < 0) return;
    const int listed = ::dup(folder);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) ::close(listed);
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
        if (pid_t(pid) != getpid()) fn(pid_t(pid), folder, entry->d_name);
    }
    ::closedir(dir);
    ::close(folder);
}

void RemoveGoneMarkers() {
    ForEachPeer([](pid_t, int folder, const char* marker) {
        if (PeerGone(folder, marker)) ::unlinkat(folder, marker, 0);
    });
}

}  // namespace

void BroadcastLocal(UINT msg, WPARAM w, LPARAM l) {
    for (HWND h : TopLevelWindows()) {
        try {
            CallProc(h, msg, w, l);
        } catch (...) {
            HandleException(nullptr);
        }
    }
}

void StartListening() {
    auto& l = Listen();
    if (l.Fd >= 0) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    const std::string name = std::to_string(getpid());
    // The socket is the process's marker; what a process of the same id
    // left under the name is gone, as that process is.
    const int folder = OpenPeerFolder();
    socklen_t len = 0;
    const sockaddr_un addr = PeerAddress(folder, name.c_str(), len);
    if (folder >= 0) ::unlinkat(folder, name.c_str(), 0);
    if (folder < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
        const int error = errno;
        std::fprintf(stderr, "velquin: this program's windows get no messages from its other processes: %s: %s\n",
                     (PeerFolder() / name).c_str(), std::strerror(error));
        if (folder >= 0) ::close(folder);
        close(fd);
        return;
    }
    ::close(folder);
    l.Fd = fd;
    l.Marker = PeerFolder() / name;
    RemoveGoneMarkers();
    l.Notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(l.Notifier, &QSocketNotifier::activated, [] { ReadBroadcasts(); });
}

void StopListening() {
    auto& l = Listen();
    if (l.Fd < 0) return;
    delete l.Notifier;
    l.Notifier = nullptr;
    close(l.Fd);
    l.Fd = -1;
    const win::RootedPath marker(l.Marker);
    if (marker.Reached()) ::unlinkat(marker.Dir(), marker.Name(), 0);
}

void BroadcastToOthers(UINT msg, WPARAM w, LPARAM l) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    BroadcastPacket p;
    p.Msg = msg;
    p.WParam = w;
    p.LParam = l;
    ForEachPeer([&](pid_t, int folder, const char* marker) {
        socklen_t len = 0;
        sockaddr_un addr = PeerAddress(folder, marker, len);
        ssize_t n = sendto(fd, &p, sizeof p, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), len);
        if (n < 0 && errno == ECONNREFUSED) ::unlinkat(folder, marker, 0);  // a process that is gone
    });
    close(fd);
}

}  // namespace vcl::detail
