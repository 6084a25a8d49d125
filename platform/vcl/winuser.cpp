#include "platform/vcl/winuser.h"

#include "platform/vcl/classes.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/vcl/graphics.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/testing.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace vcl::detail {
namespace {

struct Window {
    WindowProcFn Proc;
    bool TopLevel = false;
    WindowHost* Host = nullptr;
    LONG Style = 0;
    LONG ExStyle = 0;
    LONG UserData = 0;
    bool Visible = false;
    QRegion Region;
    bool HasRegion = false;
};

struct Windows {
    std::mutex Lock;
    std::map<std::uintptr_t, std::shared_ptr<Window>> Table;
    std::uintptr_t Next = 0x10000;
};
// Never destroyed: hidden windows of global objects outlive every other static.
Windows& Table() {
    static auto* t = new Windows;
    return *t;
}

std::shared_ptr<Window> Find(HWND hwnd) {
    auto& t = Table();
    std::lock_guard lock(t.Lock);
    auto it = t.Table.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == t.Table.end() ? nullptr : it->second;
}

// Runs queued work on the user-interface thread.
class Dispatcher : public QObject {
public:
    static constexpr QEvent::Type kWork = QEvent::Type(QEvent::User + 0x51);
    class Work : public QEvent {
    public:
        explicit Work(std::function<void()> f) : QEvent(kWork), Fn(std::move(f)) {}
        std::function<void()> Fn;
    };
    bool event(QEvent* e) override;
};

// A send from another thread, waiting for the user-interface thread. Either
// its work runs it or the end of the loop gives it up; whichever claims it
// first settles it. A mutex and condition variable rather than a future:
// the standard library's futex wait is invisible to ThreadSanitizer, which
// would see the result read without the write before it.
struct PendingSend {
    std::atomic<bool> Claimed{false};
    bool Claim() { return !Claimed.exchange(true); }
    void Settle(LRESULT r) {
        {
            std::lock_guard lock(Lock);
            Result = r;
            Done = true;
        }
        Ready.notify_all();
    }
    // False when the time ran out first.
    bool Wait(std::optional<std::chrono::milliseconds> timeout) {
        std::unique_lock lock(Lock);
        if (!timeout) {
            Ready.wait(lock, [this] { return Done; });
            return true;
        }
        return Ready.wait_for(lock, *timeout, [this] { return Done; });
    }
    std::mutex Lock;
    std::condition_variable Ready;
    bool Done = false;
    LRESULT Result = 0;
};

struct Delivery {
    std::mutex Lock;
    QPointer<Dispatcher> Target;
    std::deque<std::function<void()>> Early;  // posted before the loop existed
    std::atomic<bool> Stopped{false};
    // The loop has run and returned: nothing will run a send any more.
    bool LoopEnded = false;
    std::vector<std::shared_ptr<PendingSend>> Pending;
};
Delivery& Deliver() {
    static auto* d = new Delivery;
    return *d;
}

// Work is posted under the delivery lock; taking it once before the event
// is read shows ThreadSanitizer the hand-off, which goes through Qt's event
// queue where it cannot see.
bool Dispatcher::event(QEvent* e) {
    { std::lock_guard lock(Deliver().Lock); }
    if (e->type() != kWork) return QObject::event(e);
    static_cast<Work*>(e)->Fn();
    return true;
}

std::function<void(int)>& QuitHandler() {
    static std::function<void(int)> h;
    return h;
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    auto win = Find(hwnd);
    if (!win || !win->Proc) return 0;
    return win->Proc(hwnd, msg, w, l);
}

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

// Qt keeps its list of posted events under a lock of its own, which the
// thread sanitizer cannot see (Qt is not instrumented), so a worker's post
// and the loop's own posts look like a race on the list. In that build the
// list's reads and writes inside the post are left out of its view; the
// synchronisation stays seen, and with it the hand-off of the work itself,
// through the loop's wake-up.
void PostToQt(QObject* target, QEvent* event) {
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
    QCoreApplication::postEvent(target, event);
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
}

// Made on first need, on the user-interface thread's side whoever asks.
void MakeTargetLocked(Delivery& d) {
    if (d.Target || !QCoreApplication::instance()) return;
    d.Target = new Dispatcher;
    d.Target->moveToThread(QCoreApplication::instance()->thread());
    for (auto& fn : d.Early) PostToQt(d.Target.data(), new Dispatcher::Work(std::move(fn)));
    d.Early.clear();
}

void Post(std::function<void()> fn) {
    auto& d = Deliver();
    std::lock_guard lock(d.Lock);
    MakeTargetLocked(d);
    if (d.Target)
        PostToQt(d.Target.data(), new Dispatcher::Work(std::move(fn)));
    else
        d.Early.push_back(std::move(fn));
}

void DeliverPosted(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_QUIT) {
        // A quit message ends the loop; no window procedure sees it.
        if (QuitHandler()) QuitHandler()(int(w));
        return;
    }
    try {
        CallProc(hwnd, msg, w, l);
    } catch (...) {
        HandleException(nullptr);
    }
}

// --- registered messages, shared by every process of the system root ---

struct Registered {
    std::mutex Lock;
    std::vector<std::u16string> Names;
};
Registered& Regs() {
    static auto* r = new Registered;
    return *r;
}

// --- broadcasts between processes: one datagram socket per process in the
// abstract namespace, found through marker files in the runtime folder ---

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

sockaddr_un PeerAddress(const std::string& key, socklen_t& len) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = "velquin-wm-" + key;
    addr.sun_path[0] = '\0';
    std::memcpy(addr.sun_path + 1, name.data(), std::min(name.size(), sizeof(addr.sun_path) - 2));
    len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::min(name.size(), sizeof(addr.sun_path) - 2));
    return addr;
}

std::string PeerKey(pid_t pid) {
    // The root folder takes part, so tests with their own roots never meet.
    std::size_t h = std::hash<std::string>{}(win::RuntimeFolder().string());
    return std::to_string(h) + "-" + std::to_string(pid);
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

void BroadcastLocal(UINT msg, WPARAM w, LPARAM l) {
    for (HWND h : TopLevelWindows()) {
        try {
            CallProc(h, msg, w, l);
        } catch (...) {
            HandleException(nullptr);
        }
    }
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
bool PeerGone(pid_t pid) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    socklen_t len = 0;
    sockaddr_un addr = PeerAddress(PeerKey(pid), len);
    const bool gone = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 && errno == ECONNREFUSED;
    close(fd);
    return gone;
}

// Calls fn(pid, marker) for the marker of every other process.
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
    ForEachPeer([](pid_t pid, int folder, const char* marker) {
        if (PeerGone(pid)) ::unlinkat(folder, marker, 0);
    });
}

void StartListening() {
    auto& l = Listen();
    if (l.Fd >= 0) return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    socklen_t len = 0;
    sockaddr_un addr = PeerAddress(PeerKey(getpid()), len);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        close(fd);
        return;
    }
    l.Fd = fd;
    l.Marker = PeerFolder() / std::to_string(getpid());
    // Never through a link: an open that would follow one fails.
    const int marker = win::OpenInRoot(l.Marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (marker >= 0) {
        const std::string text = std::to_string(getpid()) + "\n";
        const bool written = ::write(marker, text.data(), text.size()) == ssize_t(text.size());
        (void)written;  // the name is the marker; its text is for people
        ::close(marker);
    }
    RemoveGoneMarkers();
    l.Notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(l.Notifier, &QSocketNotifier::activated, [] { ReadBroadcasts(); });
}

void BroadcastToOthers(UINT msg, WPARAM w, LPARAM l) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    BroadcastPacket p;
    p.Msg = msg;
    p.WParam = w;
    p.LParam = l;
    ForEachPeer([&](pid_t pid, int folder, const char* marker) {
        socklen_t len = 0;
        sockaddr_un addr = PeerAddress(PeerKey(pid), len);
        ssize_t n = sendto(fd, &p, sizeof p, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), len);
        if (n < 0 && errno == ECONNREFUSED) ::unlinkat(folder, marker, 0);  // a process that is gone
    });
    close(fd);
}

// --- timers of SetTimer ---

struct ThreadTimer {
    HWND Window = nullptr;
    UINT_PTR Id = 0;
    TIMERPROC Proc = nullptr;
    QTimer* Timer = nullptr;
    UINT Elapse = 0;
};
struct Timers {
    std::mutex Lock;
    std::map<std::pair<HWND, UINT_PTR>, ThreadTimer> Table;
    UINT_PTR Next = 0x7FFF;
    bool Fail = false;    // tests: SetTimer answers 0, as when the system has no timers left
    bool Manual = false;  // tests: the timers run only when FireThreadTimers says so
};
Timers& TimerTable() {
    static auto* t = new Timers;
    return *t;
}

void FireThreadTimer(HWND hwnd, UINT_PTR id) {
    TIMERPROC proc = nullptr;
    {
        auto& t = TimerTable();
        std::lock_guard lock(t.Lock);
        auto it = t.Table.find({hwnd, id});
        if (it == t.Table.end()) return;
        proc = it->second.Proc;
    }
    DWORD tick = DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    try {
        if (proc)
            proc(hwnd, WM_TIMER, id, tick);
        else if (hwnd)
            CallProc(hwnd, WM_TIMER, id, 0);
    } catch (...) {
        HandleException(nullptr);
    }
}

// --- input state ---

struct Input {
    std::mutex Lock;
    std::map<int, bool> Keys;
    QPoint Cursor;
    bool HaveCursor = false;
    std::atomic<bool> CaptureReleased{false};
};
Input& In() {
    static auto* i = new Input;
    return *i;
}

// --- message boxes, tray ---

struct Answers {
    std::mutex Lock;
    std::function<int(const MessageBoxRecord&)> MessageBox;
    std::vector<MessageBoxRecord> Boxes;
    std::optional<bool> TrayAvailable;
};
Answers& Ans() {
    static auto* a = new Answers;
    return *a;
}

struct TrayEntry {
    UINT CallbackMessage = 0;
    std::u16string Tip;
    HICON Icon = nullptr;
    QSystemTrayIcon* Qt = nullptr;
};
std::map<std::pair<HWND, UINT>, TrayEntry>& Trays() {
    static auto* t = new std::map<std::pair<HWND, UINT>, TrayEntry>;
    return *t;
}

}  // namespace

void SetQuitHandler(std::function<void(int)> handler) { QuitHandler() = std::move(handler); }

HWND NewWindow(WindowProcFn proc, bool topLevel, WindowHost* host) {
    auto w = std::make_shared<Window>();
    w->Proc = std::move(proc);
    w->TopLevel = topLevel;
    w->Host = host;
    auto& t = Table();
    std::lock_guard lock(t.Lock);
    t.Next += 4;
    t.Table[t.Next] = std::move(w);
    return reinterpret_cast<HWND>(t.Next);
}

void FreeWindow(HWND hwnd) {
    {
        auto& t = Table();
        std::lock_guard lock(t.Lock);
        t.Table.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    }
    auto& timers = TimerTable();
    std::lock_guard lock(timers.Lock);
    for (auto it = timers.Table.begin(); it != timers.Table.end();) {
        if (it->first.first == hwnd) {
            if (it->second.Timer) {
                it->second.Timer->stop();
                it->second.Timer->deleteLater();
            }
            it = timers.Table.erase(it);
        } else {
            ++it;
        }
    }
}

WindowHost* HostOf(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? w->Host : nullptr;
}

std::vector<HWND> TopLevelWindows() {
    auto& t = Table();
    std::lock_guard lock(t.Lock);
    std::vector<HWND> out;
    for (auto& [key, w] : t.Table)
        if (w->TopLevel) out.push_back(reinterpret_cast<HWND>(key));
    return out;
}

bool IsUiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void StartMessageDelivery() {
    auto& d = Deliver();
    {
        std::lock_guard lock(d.Lock);
        d.Stopped = false;
        MakeTargetLocked(d);
    }
    StartListening();
}

namespace {

// Under d.Lock.
void GiveUpPendingLocked(Delivery& d) {
    for (auto& p : d.Pending)
        if (p->Claim()) p->Settle(0);
    d.Pending.clear();
}

}  // namespace

void MessageLoopStarting() {
    auto& d = Deliver();
    std::lock_guard lock(d.Lock);
    d.LoopEnded = false;
}

void MessageLoopEnded() {
    auto& d = Deliver();
    std::lock_guard lock(d.Lock);
    d.LoopEnded = true;
    GiveUpPendingLocked(d);
}

void StopMessageDelivery() {
    auto& d = Deliver();
    d.Stopped = true;
    {
        std::lock_guard lock(d.Lock);
        GiveUpPendingLocked(d);
    }
    auto& l = Listen();
    if (l.Fd >= 0) {
        delete l.Notifier;
        l.Notifier = nullptr;
        close(l.Fd);
        l.Fd = -1;
        const win::RootedPath marker(l.Marker);
        if (marker.Reached()) ::unlinkat(marker.Dir(), marker.Name(), 0);
    }
    std::lock_guard lock(d.Lock);
    delete d.Target.data();
}

QRegion RegionOf(HRGN region);

void NoteKey(int vk, bool down) {
    auto& i = In();
    std::lock_guard lock(i.Lock);
    i.Keys[vk] = down;
}

void NoteCursor(const QPoint& global) {
    auto& i = In();
    std::lock_guard lock(i.Lock);
    i.Cursor = global;
    i.HaveCursor = true;
}

QPoint LastEventCursor() {
    auto& i = In();
    std::lock_guard lock(i.Lock);
    return i.Cursor;
}

bool TakeCaptureReleased() { return In().CaptureReleased.exchange(false); }
void ClearCaptureReleased() { In().CaptureReleased = false; }

// The shell's callback: the icon's id and the mouse message, posted.
void SendToTrayOwner(HWND hwnd, UINT id, UINT mouseMessage) {
    auto it = Trays().find({hwnd, id});
    if (it == Trays().end() || !it->second.CallbackMessage) return;
    PostMessageW(hwnd, it->second.CallbackMessage, WPARAM(id), LPARAM(mouseMessage));
}

}  // namespace vcl::detail

using namespace vcl::detail;

void TThread::Queue(TThread*, std::function<void()> method) {
    if (method) Post(std::move(method));
}

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) return 0;
    std::u16string wanted(name);
    auto& r = Regs();
    std::lock_guard lock(r.Lock);
    for (std::size_t i = 0; i < r.Names.size(); ++i)
        if (win::EqualsNoCase(r.Names[i], wanted)) return UINT(0xC000 + i);
    // The table file is the one numbering of every process; flock keeps two
    // registrations of new names apart.
    auto path = win::RuntimeFolder() / "window-messages";
    int fd = win::OpenInRoot(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) return 0;
    flock(fd, LOCK_EX);
    std::vector<std::u16string> names;
    {
        // Read through the locked descriptor: the name may not be opened again.
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
            if (n <= 0) break;
            text.append(buffer, std::size_t(n));
            at += n;
        }
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            names.push_back(win::FromUtf8(std::string_view(text).substr(start, end - start)));
            start = end + 1;
        }
    }
    std::size_t index = names.size();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (win::EqualsNoCase(names[i], wanted)) {
            index = i;
            break;
        }
    if (index == names.size() && index < 0x4000) {
        std::string line = win::ToUtf8(wanted) + "\n";
        lseek(fd, 0, SEEK_END);
        if (::write(fd, line.data(), line.size()) == ssize_t(line.size())) names.push_back(wanted);
    }
    flock(fd, LOCK_UN);
    ::close(fd);
    if (index >= names.size()) return 0;
    r.Names = names;
    return UINT(0xC000 + index);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        Post([=] {
            for (HWND h : TopLevelWindows()) DeliverPosted(h, msg, wParam, lParam);
        });
        BroadcastToOthers(msg, wParam, lParam);
        return TRUE;
    }
    if (!hwnd && msg == WM_QUIT) {
        Post([=] { DeliverPosted(nullptr, msg, wParam, lParam); });
        return TRUE;
    }
    if (!Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Post([=] { DeliverPosted(hwnd, msg, wParam, lParam); });
    return TRUE;
}

namespace {

LRESULT SendFromOtherThread(std::function<LRESULT()> call, std::optional<std::chrono::milliseconds> timeout,
                            bool& timedOut) {
    timedOut = false;
    auto& d = Deliver();
    auto pending = std::make_shared<PendingSend>();
    {
        // A loop that has ended runs nothing: the sender must not wait for it.
        std::lock_guard lock(d.Lock);
        if (d.Stopped || d.LoopEnded) return 0;
        d.Pending.push_back(pending);
    }
    auto unlist = [&d, pending] {
        std::lock_guard lock(d.Lock);
        d.Pending.erase(std::remove(d.Pending.begin(), d.Pending.end(), pending), d.Pending.end());
    };
    Post([pending, call] {
        // Given up at the loop's end: its caller has gone on.
        if (!pending->Claim()) return;
        LRESULT r = 0;
        try {
            r = call();
        } catch (...) {
            HandleException(nullptr);
        }
        pending->Settle(r);
    });
    if (!pending->Wait(timeout)) {
        timedOut = true;
        unlist();
        return 0;
    }
    unlist();
    std::lock_guard lock(pending->Lock);
    return pending->Result;
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        BroadcastToOthers(msg, wParam, lParam);
        if (IsUiThread() || !QCoreApplication::instance()) {
            BroadcastLocal(msg, wParam, lParam);
            return 0;
        }
        bool timedOut = false;
        return SendFromOtherThread([=] { BroadcastLocal(msg, wParam, lParam); return LRESULT(0); }, std::nullopt, timedOut);
    }
    if (!Find(hwnd)) return 0;
    // Before the loop exists, or on its own thread, the procedure runs here.
    if (IsUiThread() || !QCoreApplication::instance()) return CallProc(hwnd, msg, wParam, lParam);
    bool timedOut = false;
    return SendFromOtherThread([=] { return CallProc(hwnd, msg, wParam, lParam); }, std::nullopt, timedOut);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            PDWORD_PTR result) {
    if (result) *result = 0;
    if (hwnd == HWND_BROADCAST) {
        BroadcastToOthers(msg, wParam, lParam);
        if (IsUiThread() || !QCoreApplication::instance()) {
            BroadcastLocal(msg, wParam, lParam);
            return 1;
        }
        bool timedOut = false;
        SendFromOtherThread([=] { BroadcastLocal(msg, wParam, lParam); return LRESULT(0); },
                            std::chrono::milliseconds(timeout), timedOut);
        return timedOut ? 0 : 1;
    }
    if (!Find(hwnd)) return 0;
    LRESULT r = 0;
    if (IsUiThread() || !QCoreApplication::instance()) {
        r = CallProc(hwnd, msg, wParam, lParam);
    } else {
        bool timedOut = false;
        r = SendFromOtherThread([=] { return CallProc(hwnd, msg, wParam, lParam); },
                                std::chrono::milliseconds(timeout), timedOut);
        if (timedOut) {
            SetLastError(ERROR_TIMEOUT);
            return 0;
        }
    }
    if (result) *result = DWORD_PTR(r);
    return 1;
}

void PostQuitMessage(int exitCode) { PostMessageW(nullptr, WM_QUIT, WPARAM(exitCode), 0); }

namespace {
std::map<std::u16string, WNDPROC>& Classes() {
    static auto* c = new std::map<std::u16string, WNDPROC>;
    return *c;
}
std::mutex& ClassLock() {
    static auto* m = new std::mutex;
    return *m;
}
}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(ClassLock());
    std::u16string name = win::ToUpperAscii(wc->lpszClassName);
    if (Classes().count(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    Classes()[name] = wc->lpfnWndProc;
    return ATOM(0xC000 + Classes().size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!className) return FALSE;
    std::lock_guard lock(ClassLock());
    return Classes().erase(win::ToUpperAscii(className)) ? TRUE : FALSE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR, DWORD style, int, int, int, int, HWND parent,
                     HMENU, HINSTANCE, LPVOID) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(ClassLock());
        auto it = className ? Classes().find(win::ToUpperAscii(className)) : Classes().end();
        if (it == Classes().end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        proc = it->second;
    }
    HWND h = NewWindow([proc](HWND w, UINT m, WPARAM wp, LPARAM lp) { return proc(w, m, wp, lp); },
                       parent != HWND_MESSAGE && !(style & DWORD(WS_CHILD)), nullptr);
    if (auto w = Find(h)) {
        w->Style = LONG(style);
        w->ExStyle = LONG(exStyle);
        w->Visible = (style & DWORD(WS_VISIBLE)) != 0;
    }
    return h;
}

BOOL DestroyWindow(HWND hwnd) {
    if (!Find(hwnd) || HostOf(hwnd)) return FALSE;
    CallProc(hwnd, WM_DESTROY, 0, 0);
    FreeWindow(hwnd);
    return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_QUERYENDSESSION: return TRUE;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        default: return 0;
    }
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (w->Host) return w->Host->HostVisible() ? TRUE : FALSE;
    return w->Visible ? TRUE : FALSE;
}

HICON LoadIconW(HINSTANCE, LPCWSTR) {
    static HICON icon = [] {
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(QColor(0, 120, 215));
        return CreateIconFromImage(img);
    }();
    return icon;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HCURSOR>(std::uintptr_t(0x7F00)); }

BOOL ShowWindow(HWND hwnd, int command) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool was = w->Host ? w->Host->HostVisible() : w->Visible;
    if (w->Host)
        w->Host->HostShowWindow(command);
    else
        w->Visible = command != SW_HIDE;
    return was ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (w->Host) w->Host->HostSetForeground();
    return TRUE;
}

HWND GetForegroundWindow();  // forms.cpp knows the active form

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (w->Host) w->Host->HostSetPos(insertAfter, x, y, cx, cy, flags);
    return TRUE;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWL_STYLE: return w->Host ? w->Host->HostStyle() : w->Style;
        case GWL_EXSTYLE: return w->ExStyle;
        case GWL_USERDATA: return w->UserData;
        default: return 0;
    }
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG old = GetWindowLongW(hwnd, index);
    switch (index) {
        case GWL_STYLE:
            if (w->Host)
                w->Host->HostSetStyle(value);
            else
                w->Style = value;
            break;
        case GWL_EXSTYLE: w->ExStyle = value; break;
        case GWL_USERDATA: w->UserData = value; break;
        default: return 0;
    }
    return old;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (processId) *processId = DWORD(getpid());
    // Every window belongs to the user-interface thread, the process's first.
    return Find(hwnd) || !hwnd ? DWORD(getpid()) : 0;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

// --- regions ---

namespace {
struct Regions {
    std::mutex Lock;
    std::map<std::uintptr_t, QRegion> Table;
    std::uintptr_t Next = 0x20000;
};
Regions& RegionTable() {
    static auto* r = new Regions;
    return *r;
}
HRGN NewRegion(QRegion region) {
    auto& t = RegionTable();
    std::lock_guard lock(t.Lock);
    t.Next += 4;
    t.Table[t.Next] = std::move(region);
    return reinterpret_cast<HRGN>(t.Next);
}
}  // namespace

QRegion vcl::detail::RegionOf(HRGN region) {
    auto& t = RegionTable();
    std::lock_guard lock(t.Lock);
    auto it = t.Table.find(reinterpret_cast<std::uintptr_t>(region));
    return it == t.Table.end() ? QRegion() : it->second;
}

HRGN ExtCreateRegion(const XFORM* transform, DWORD count, const RGNDATA* data) {
    if (!data || count < sizeof(RGNDATAHEADER)) return nullptr;
    RGNDATAHEADER h;
    std::memcpy(static_cast<void*>(&h), data, sizeof h);
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
    if (h.nCount > (count - sizeof h) / sizeof(RECT)) return nullptr;
    QRegion region;
    const char* rects = reinterpret_cast<const char*>(data) + sizeof h;
    for (DWORD i = 0; i < h.nCount; ++i) {
        RECT r;
        std::memcpy(static_cast<void*>(&r), rects + i * sizeof(RECT), sizeof r);
        if (r.right > r.left && r.bottom > r.top) region += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    if (transform) {
        // Only the translation of a transform is honoured; scale and shear
        // would need a non-rectangular region.
        region.translate(int(transform->eDx), int(transform->eDy));
    }
    return NewRegion(region);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return NewRegion(QRegion(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top))));
}

BOOL DeleteObject(void* object) {
    auto& t = RegionTable();
    std::lock_guard lock(t.Lock);
    return t.Table.erase(reinterpret_cast<std::uintptr_t>(object)) ? TRUE : FALSE;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
    auto w = Find(hwnd);
    if (!w) return 0;
    if (region) {
        w->Region = RegionOf(region);
        w->HasRegion = true;
        DeleteObject(region);  // the window owns it now
        if (w->Host) w->Host->HostSetRegion(&w->Region);
    } else {
        w->Region = QRegion();
        w->HasRegion = false;
        if (w->Host) w->Host->HostSetRegion(nullptr);
    }
    return 1;
}

// --- message boxes ---

void vcl::ShowSystemFolderRefusals() {
    win::SetSystemFolderRefusalNotice([](const std::string& text) {
        // Qt alone: the application object of this layer would work in the
        // root that is refused. Without a display Qt could not start, and
        // offscreen nobody would answer; stderr has said it.
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0)) return;
        std::unique_ptr<QApplication> own;
        if (!QCoreApplication::instance()) {
            if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !(platform && *platform)) return;
            static int argc = 1;
            static char name[] = "velquin";
            static char* argv[] = {name, nullptr};
            own = std::make_unique<QApplication>(argc, argv);
        } else if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            return;
        }
        QMessageBox::critical(nullptr, QStringLiteral("Velquin"), QString::fromStdString(text));
    });
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    MessageBoxRecord rec{text ? text : u"", caption ? caption : u"Error", type, 0};
    std::function<int(const MessageBoxRecord&)> answer;
    {
        auto& a = Ans();
        std::lock_guard lock(a.Lock);
        answer = a.MessageBox;
    }
    UINT buttons = type & 0xF;
    auto firstButton = [&] {
        switch (buttons) {
            case MB_OKCANCEL: return IDOK;
            case MB_ABORTRETRYIGNORE: return IDABORT;
            case MB_YESNOCANCEL:
            case MB_YESNO: return IDYES;
            case MB_RETRYCANCEL: return IDRETRY;
            default: return IDOK;
        }
    };
    if (!answer && QCoreApplication::instance() && !IsUiThread()) {
        // A box of another thread shows on the user-interface thread.
        bool timedOut = false;
        std::u16string text16 = rec.Text, caption16 = rec.Caption;
        return int(SendFromOtherThread(
            [=] { return LRESULT(MessageBoxW(nullptr, text16.c_str(), caption16.c_str(), type)); }, std::nullopt,
            timedOut));
    }
    if (answer) {
        rec.Result = answer(rec);
    } else {
        EnsureQt();
        if (IsOffscreen()) {
            rec.Result = firstButton();
        } else {
            QMessageBox box;
            box.setWindowTitle(QString::fromStdU16String(rec.Caption));
            box.setText(QString::fromStdU16String(rec.Text));
            switch (type & 0xF0) {
                case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
                case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
                case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
                case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
                default: break;
            }
            struct B {
                QMessageBox::StandardButton Qt;
                int Id;
            };
            std::vector<B> list;
            switch (buttons) {
                case MB_OKCANCEL: list = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
                case MB_ABORTRETRYIGNORE:
                    list = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
                    break;
                case MB_YESNOCANCEL:
                    list = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
                    break;
                case MB_YESNO: list = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
                case MB_RETRYCANCEL: list = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
                default: list = {{QMessageBox::Ok, IDOK}}; break;
            }
            QMessageBox::StandardButtons all;
            for (auto& b : list) all |= b.Qt;
            box.setStandardButtons(all);
            std::size_t def = (type >> 8) & 0xF;
            if (def < list.size()) box.setDefaultButton(list[def].Qt);
            int r = box.exec();
            rec.Result = list.back().Id;
            for (auto& b : list)
                if (b.Qt == r) rec.Result = b.Id;
        }
    }
    std::lock_guard lock(Ans().Lock);
    Ans().Boxes.push_back(rec);
    return rec.Result;
}

// --- notification-area icon ---

namespace {
// Whether an X11 notification area runs on the display's default screen: the
// tray owns the "_NET_SYSTEM_TRAY_S<screen>" selection.
std::optional<bool> X11TrayOwned() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const char* colon = std::strrchr(display, ':');
        const char* dot = colon ? std::strchr(colon, '.') : nullptr;
        if (dot) screen = std::atoi(dot + 1);
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom) return std::nullopt;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;  // no program ever named it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return std::nullopt;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

bool TrayAvailable() {
    auto& a = Ans();
    {
        std::lock_guard lock(a.Lock);
        if (a.TrayAvailable) return *a.TrayAvailable;
    }
    EnsureQt();
    // Qt asks the session bus for a notifier host first, and starts its bus
    // thread for that even where no bus can answer. Without a bus only an
    // X11 tray can take the icon.
    if (!vcl::detail::HasSessionBus())
        if (std::optional<bool> x11 = X11TrayOwned()) return *x11;
    return QSystemTrayIcon::isSystemTrayAvailable();
}
bool TraySimulated() {
    std::lock_guard lock(Ans().Lock);
    return Ans().TrayAvailable.has_value();
}
// While a modal window is up Qt drops the input of every other window, the
// icon's own in an X11 notification area too; the shell still hands a
// program its icon's clicks there, which the program answers (the modal
// dialog comes to the front). The icon's button releases are passed on as
// its clicks. Qt takes the pointer through XInput 2, whose release event is
// read here by its wire layout (no XInput header ships with the build).
class TrayClicksUnderModal : public QAbstractNativeEventFilter {
public:
    explicit TrayClicksUnderModal(std::uint8_t xinput) : m_XInput(xinput) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !QGuiApplication::modalWindow()) return false;
        const auto* bytes = static_cast<const unsigned char*>(message);
        if ((bytes[0] & 0x7F) != XCB_GE_GENERIC || bytes[1] != m_XInput) return false;
        auto u16 = [&](int at) { std::uint16_t v; std::memcpy(&v, bytes + at, 2); return v; };
        auto u32 = [&](int at) { std::uint32_t v; std::memcpy(&v, bytes + at, 4); return v; };
        constexpr std::uint16_t kButtonRelease = 5;
        if (u16(8) != kButtonRelease) return false;
        const std::uint32_t button = u32(16);
        if (button != 1 && button != 3) return false;
        // Root coordinates in 16.16 fixed point.
        const QPoint at(std::int32_t(u32(36)) >> 16, std::int32_t(u32(40)) >> 16);
        for (const auto& [key, entry] : Trays()) {
            if (!entry.Qt || !entry.Qt->geometry().contains(at)) continue;
            // One release may come for more than one device of the pointer.
            const std::uint32_t time = u32(12);
            if (time == m_LastTime) break;
            m_LastTime = time;
            const bool right = button == 3;
            SendToTrayOwner(key.first, key.second, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
            SendToTrayOwner(key.first, key.second, right ? WM_RBUTTONUP : WM_LBUTTONUP);
            break;
        }
        // Qt still sees the release, or it would hold the button as down.
        return false;
    }

private:
    std::uint8_t m_XInput;
    std::uint32_t m_LastTime = 0;
};

// The filter, on an X11 display with XInput; once per process.
void Pass_TrayClicksUnderModal() {
    static bool s_Done = false;
    if (s_Done || !qApp) return;
    s_Done = true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    static constexpr char kName[] = "XInputExtension";
    xcb_query_extension_reply_t* reply =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kName - 1, kName), nullptr);
    if (!reply) return;
    if (reply->present) qApp->installNativeEventFilter(new TrayClicksUnderModal(reply->major_opcode));
    std::free(reply);
}

void ApplyTray(TrayEntry& e, HWND hwnd, UINT id) {
    if (TraySimulated()) return;
    Pass_TrayClicksUnderModal();
    if (!e.Qt) {
        e.Qt = new QSystemTrayIcon;
        QObject::connect(e.Qt, &QSystemTrayIcon::activated, [hwnd, id](QSystemTrayIcon::ActivationReason r) {
            switch (r) {
                case QSystemTrayIcon::Trigger:
                    SendToTrayOwner(hwnd, id, WM_LBUTTONDOWN);
                    SendToTrayOwner(hwnd, id, WM_LBUTTONUP);
                    break;
                case QSystemTrayIcon::DoubleClick: SendToTrayOwner(hwnd, id, WM_LBUTTONDBLCLK); break;
                case QSystemTrayIcon::Context:
                    SendToTrayOwner(hwnd, id, WM_RBUTTONDOWN);
                    SendToTrayOwner(hwnd, id, WM_RBUTTONUP);
                    break;
                case QSystemTrayIcon::MiddleClick:
                    SendToTrayOwner(hwnd, id, WM_MBUTTONDOWN);
                    SendToTrayOwner(hwnd, id, WM_MBUTTONUP);
                    break;
                default: break;
            }
        });
    }
    e.Qt->setIcon(QIcon(QPixmap::fromImage(IconImage(e.Icon))));
    e.Qt->setToolTip(QString::fromStdU16String(e.Tip));
    e.Qt->show();
}
}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (!data) return FALSE;
    auto key = std::make_pair(data->hWnd, data->uID);
    auto& trays = Trays();
    auto it = trays.find(key);
    auto fill = [&](TrayEntry& e) {
        if (data->uFlags & NIF_MESSAGE) e.CallbackMessage = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) e.Icon = data->hIcon;
        if (data->uFlags & NIF_TIP) {
            std::size_t n = 0;
            while (n < 127 && data->szTip[n]) ++n;
            e.Tip.assign(data->szTip, n);
        } else {
            e.Tip.clear();
        }
    };
    switch (message) {
        case NIM_ADD: {
            if (it != trays.end() || !TrayAvailable()) return FALSE;
            TrayEntry e;
            fill(e);
            auto& stored = trays[key] = e;
            ApplyTray(stored, data->hWnd, data->uID);
            return TRUE;
        }
        case NIM_MODIFY:
            if (it == trays.end()) return FALSE;
            fill(it->second);
            ApplyTray(it->second, data->hWnd, data->uID);
            return TRUE;
        case NIM_DELETE:
            if (it == trays.end()) return FALSE;
            delete it->second.Qt;
            trays.erase(it);
            return TRUE;
        default: return FALSE;
    }
}

// --- thread timers ---

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    EnsureQt();
    auto& t = TimerTable();
    std::pair<HWND, UINT_PTR> key;
    {
        std::lock_guard lock(t.Lock);
        if (t.Fail) return 0;
        if (!hwnd || id == 0) id = ++t.Next;
        key = {hwnd, id};
        auto& entry = t.Table[key];
        entry.Window = hwnd;
        entry.Id = id;
        entry.Proc = proc;
        entry.Elapse = elapse;
        if (t.Manual) return id;
    }
    // The QTimer lives on the user-interface thread; a second SetTimer of
    // the same window and id restarts it with the new period.
    auto start = [key, elapse] {
        auto& tt = TimerTable();
        std::lock_guard lock(tt.Lock);
        auto it = tt.Table.find(key);
        if (it == tt.Table.end()) return;
        if (!it->second.Timer) {
            it->second.Timer = new QTimer;
            QObject::connect(it->second.Timer, &QTimer::timeout, [key] { FireThreadTimer(key.first, key.second); });
        }
        it->second.Timer->start(int(std::max<UINT>(elapse, 1)));
    };
    if (IsUiThread())
        start();
    else
        Post(start);
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto& t = TimerTable();
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(t.Lock);
        auto it = t.Table.find({hwnd, id});
        if (it == t.Table.end()) return FALSE;
        timer = it->second.Timer;
        t.Table.erase(it);
    }
    if (timer) {
        // The procedure may kill its own timer while the timer signals.
        if (IsUiThread()) {
            timer->stop();
            timer->deleteLater();
        } else {
            Post([timer] {
                timer->stop();
                timer->deleteLater();
            });
        }
    }
    return TRUE;
}

// --- input ---

SHORT GetKeyState(int vk) {
    // With a real keyboard the window system knows the modifiers best.
    if ((vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) && IsUiThread() && !IsOffscreen()) {
        Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        Qt::KeyboardModifier want = vk == VK_SHIFT ? Qt::ShiftModifier : vk == VK_CONTROL ? Qt::ControlModifier : Qt::AltModifier;
        return (m & want) ? SHORT(0x8000) : SHORT(0);
    }
    if ((vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) && IsUiThread() && !IsOffscreen()) {
        Qt::MouseButtons b = QGuiApplication::mouseButtons();
        Qt::MouseButton want = vk == VK_LBUTTON ? Qt::LeftButton : vk == VK_RBUTTON ? Qt::RightButton : Qt::MiddleButton;
        return (b & want) ? SHORT(0x8000) : SHORT(0);
    }
    auto& i = In();
    std::lock_guard lock(i.Lock);
    auto down = [&](int k) {
        auto it = i.Keys.find(k);
        return it != i.Keys.end() && it->second;
    };
    bool d = down(vk);
    if (vk == VK_SHIFT) d = d || down(0xA0) || down(0xA1);
    if (vk == VK_CONTROL) d = d || down(0xA2) || down(0xA3);
    if (vk == VK_MENU) d = d || down(0xA4) || down(0xA5);
    return d ? SHORT(0x8000) : SHORT(0);
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    auto& i = In();
    QPoint p;
    {
        std::lock_guard lock(i.Lock);
        p = i.Cursor;
        if (!i.HaveCursor && QCoreApplication::instance() && !IsOffscreen()) p = QCursor::pos();
    }
    if (QCoreApplication::instance() && !IsOffscreen() && IsUiThread()) p = QCursor::pos();
    point->x = p.x();
    point->y = p.y();
    return TRUE;
}

BOOL ReleaseCapture() {
    In().CaptureReleased = true;
    return TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND, UINT, UINT, UINT) {
    if (msg) *msg = MSG{};
    if (IsUiThread()) QCoreApplication::processEvents();
    return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessageW(const MSG* msg) { return msg ? SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0; }

HWND AllocateHWnd(TWndMethod method) {
    return NewWindow(
        [method](HWND, UINT msg, WPARAM w, LPARAM l) {
            TMessage m{msg, w, l, 0};
            if (method) method(m);
            return m.Result;
        },
        true, nullptr);
}

void DeallocateHWnd(HWND hwnd) { FreeWindow(hwnd); }

// --- test support of this layer ---

namespace vcl::test {

void SetThreadTimerFailure(bool fail) {
    auto& t = TimerTable();
    std::lock_guard lock(t.Lock);
    t.Fail = fail;
}

void SetManualThreadTimers(bool manual) {
    auto& t = TimerTable();
    std::lock_guard lock(t.Lock);
    t.Manual = manual;
}

std::vector<ThreadTimerRecord> ThreadTimers() {
    std::vector<ThreadTimerRecord> records;
    auto& t = TimerTable();
    std::lock_guard lock(t.Lock);
    for (auto& [k, v] : t.Table) records.push_back({v.Window, v.Id, v.Elapse});
    return records;
}

int FireThreadTimers() {
    std::vector<std::pair<HWND, UINT_PTR>> keys;
    {
        auto& t = TimerTable();
        std::lock_guard lock(t.Lock);
        for (auto& [k, v] : t.Table) keys.push_back(k);
    }
    for (auto& k : keys) FireThreadTimer(k.first, k.second);
    return int(keys.size());
}

void SetMessageBoxAnswer(std::function<int(const vcl::detail::MessageBoxRecord&)> answer) {
    std::lock_guard lock(Ans().Lock);
    Ans().MessageBox = std::move(answer);
}

std::vector<vcl::detail::MessageBoxRecord> MessageBoxes() {
    std::lock_guard lock(Ans().Lock);
    return Ans().Boxes;
}

void ClearMessageBoxes() {
    std::lock_guard lock(Ans().Lock);
    Ans().Boxes.clear();
}

void SetTrayAvailable(std::optional<bool> available) {
    std::lock_guard lock(Ans().Lock);
    Ans().TrayAvailable = available;
}

std::vector<TrayIconRecord> TrayIcons() {
    std::vector<TrayIconRecord> out;
    for (auto& [k, e] : Trays()) out.push_back({k.first, k.second, e.CallbackMessage, e.Tip, IconImage(e.Icon)});
    return out;
}

bool TrayMouse(HWND window, UINT id, UINT mouseMessage) {
    if (!Trays().count({window, id})) return false;
    SendToTrayOwner(window, id, mouseMessage);
    return true;
}

QRegion WindowRegion(HWND hwnd) {
    auto w = Find(hwnd);
    return w && w->HasRegion ? w->Region : QRegion();
}

void SetKeyState(int virtualKey, bool down) { NoteKey(virtualKey, down); }

void SetCursorPos(int x, int y) { NoteCursor(QPoint(x, y)); }

}  // namespace vcl::test
