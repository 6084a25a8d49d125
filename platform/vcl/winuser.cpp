// Messages: posting and sending to windows, across threads, and the
// registered messages that every process of the system root numbers alike.
#include "platform/vcl/winuser.h"

#include "platform/vcl/classes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/vcl/internal.h"
#include "platform/vcl/winuser_internal.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace vcl::detail {
namespace {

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

// Under d.Lock.
void GiveUpPendingLocked(Delivery& d) {
    for (auto& p : d.Pending)
        if (p->Claim()) p->Settle(0);
    d.Pending.clear();
}

}  // namespace

void Post(std::function<void()> fn) {
    auto& d = Deliver();
    std::lock_guard lock(d.Lock);
    MakeTargetLocked(d);
    if (d.Target)
        PostToQt(d.Target.data(), new Dispatcher::Work(std::move(fn)));
    else
        d.Early.push_back(std::move(fn));
}

void SetQuitHandler(std::function<void(int)> handler) { QuitHandler() = std::move(handler); }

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
    StopListening();
    std::lock_guard lock(d.Lock);
    delete d.Target.data();
}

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

}  // namespace vcl::detail

using namespace vcl::detail;

void TThread::Queue(TThread*, std::function<void()> method) {
    if (method) Post(std::move(method));
}

// --- registered messages, shared by every process of the system root ---

namespace {
struct Registered {
    std::mutex Lock;
    std::vector<std::u16string> Names;
};
Registered& Regs() {
    static auto* r = new Registered;
    return *r;
}
}  // namespace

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
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Post([=] { DeliverPosted(hwnd, msg, wParam, lParam); });
    return TRUE;
}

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
    if (!IsWindow(hwnd)) return 0;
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
    if (!IsWindow(hwnd)) return 0;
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

BOOL PeekMessageW(MSG* msg, HWND, UINT, UINT, UINT) {
    if (msg) *msg = MSG{};
    if (IsUiThread()) QCoreApplication::processEvents();
    return FALSE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessageW(const MSG* msg) { return msg ? SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0; }
