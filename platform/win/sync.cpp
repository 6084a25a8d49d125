#include "platform/win/sync.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/named_objects.h"

namespace win {
namespace {

using Clock = std::chrono::steady_clock;

struct Deadline {
    bool infinite;
    bool poll;  // a zero time-out
    Clock::time_point at;
    explicit Deadline(DWORD ms)
        : infinite(ms == INFINITE), poll(ms == 0), at(Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms)) {}
};

template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& l, const Deadline& d, Pred pred) {
    if (d.infinite) {
        cv.wait(l, pred);
        return true;
    }
    // A poll only looks: a wait on a time already past still enters the kernel.
    if (d.poll) return pred();
    return cv.wait_until(l, d.at, pred);
}

int Flock(int fd, int op) {
    int r;
    do r = ::flock(fd, op);
    while (r < 0 && errno == EINTR);
    return r;
}

// Takes the exclusive flock by the deadline. A time-out needs polling: flock
// itself only blocks without limit.
bool LockBy(int fd, const Deadline& d) {
    if (d.infinite) return Flock(fd, LOCK_EX) == 0;
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        if (Flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK) return false;
        auto now = Clock::now();
        if (now >= d.at) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, d.at - now));
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

// The lock file says whether its mutex is owned. Finding it "owned" while the
// flock was free means the owner died holding it.
constexpr char kOwned[] = "owned";

// Both markers are one length, so each write covers the last whole and no
// truncate is needed.
constexpr int kMarkerBytes = 17;  // "owned " and ten digits, or "free" padded, and a newline

// A named mutex's lock file and its marker. A lock and its release are on
// every device report, so the marker is read and written through a shared
// mapping of the file where one can be made: the page cache is the file for
// every process, and a store costs no system call.
class LockFile {
public:
    explicit LockFile(int fd) : m_Fd(fd) {
        if (m_Fd < 0) return;
        struct stat st {};
        if (::fstat(m_Fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
        // The blocks are taken before the mapping: a store into a page that
        // a full disk cannot back ends the process (SIGBUS). Only ever
        // lengthened, with zeros, which no process reads as owned.
        m_Error = ::posix_fallocate(m_Fd, 0, kMarkerBytes);
        if (m_Error == EOPNOTSUPP || m_Error == EINVAL) m_Error = 0;  // a file system that keeps no such reserve
        if (m_Error != 0) return;
        if (st.st_size < kMarkerBytes && ::ftruncate(m_Fd, kMarkerBytes) != 0) return;
        void* at = ::mmap(nullptr, kMarkerBytes, PROT_READ | PROT_WRITE, MAP_SHARED, m_Fd, 0);
        if (at != MAP_FAILED) m_Marker = static_cast<char*>(at);
    }
    ~LockFile() {
        if (m_Marker) ::munmap(m_Marker, kMarkerBytes);
        if (m_Fd >= 0) ::close(m_Fd);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // -1 for a mutex of this process only.
    int Fd() const { return m_Fd; }
    // Why the file could not be made ready (errno), 0 when it was.
    int Error() const { return m_Error; }

    // Under the flock.
    bool SaysOwned() const {
        char buf[32] = {};
        ssize_t n = sizeof kOwned - 1;
        if (m_Marker) std::memcpy(buf, m_Marker, std::size_t(n));
        else n = ::pread(m_Fd, buf, sizeof buf - 1, 0);
        return n >= static_cast<ssize_t>(sizeof kOwned - 1) && std::memcmp(buf, kOwned, sizeof kOwned - 1) == 0;
    }

    // Under the flock.
    void Mark(bool owned) const {
        static constexpr char kFree[] = "free            \n";
        static_assert(sizeof kFree - 1 == kMarkerBytes);
        // This thread's "owned" text, made again when the process id changed.
        thread_local char ownedText[32];
        thread_local int ownedBy = 0;
        const char* text = kFree;
        if (owned) {
            const int pid = static_cast<int>(GetCurrentProcessId());
            if (ownedBy != pid) {
                if (std::snprintf(ownedText, sizeof ownedText, "%s %-10d\n", kOwned, pid) != kMarkerBytes) return;
                ownedBy = pid;
            }
            text = ownedText;
        }
        if (m_Marker) {
            std::memcpy(m_Marker, text, kMarkerBytes);
            return;
        }
        // A failed write only loses the abandonment report, never the exclusion.
        [[maybe_unused]] const ssize_t n = ::pwrite(m_Fd, text, kMarkerBytes, 0);
    }

private:
    const int m_Fd;
    char* m_Marker = nullptr;
    int m_Error = 0;
};

class MutexObject;

// The mutexes the current thread owns, abandoned when the thread ends.
struct OwnedByThread {
    std::vector<std::weak_ptr<MutexObject>> mutexes;
    ~OwnedByThread();
};
thread_local OwnedByThread t_owned;

class MutexObject : public KernelObject, public std::enable_shared_from_this<MutexObject> {
public:
    // fd: the named mutex's lock file, or -1 for a mutex of this process only.
    // An owner that still holds it when it goes leaves the marker "owned":
    // abandoned.
    MutexObject(int fd, std::shared_ptr<named::NameHold> hold) : m_File(fd), m_Hold(std::move(hold)) {}
    // The lock file's error (errno): such a mutex is never handed out.
    int FileError() const { return m_File.Error(); }

    // Under the name table's lock, for a name no other process holds: the new
    // object starts with no past abandonment, owned by the creator if asked.
    void StartFresh(bool owned) {
        if (m_File.Fd() >= 0) {
            // Free, as no other process holds the name.
            if (Flock(m_File.Fd(), LOCK_EX | LOCK_NB) != 0) return;
            m_File.Mark(owned);
            if (!owned) {
                Flock(m_File.Fd(), LOCK_UN);
                return;
            }
        }
        if (owned) Own();
    }

    DWORD Wait(DWORD milliseconds) override {
        const DWORD self = GetCurrentThreadId();
        Deadline deadline(milliseconds);
        std::unique_lock<std::mutex> l(m_Lock);
        if (m_Owner == self) {
            ++m_Count;
            return WAIT_OBJECT_0;
        }
        if (!WaitFor(m_Free, l, deadline, [&] { return m_Owner == 0 && !m_Acquiring; }))
            return WAIT_TIMEOUT;
        bool abandoned = std::exchange(m_Abandoned, false);
        if (m_File.Fd() >= 0) {
            // One flock per process: this thread takes it for the process while
            // the other threads of the process wait on m_Free.
            m_Acquiring = true;
            l.unlock();
            bool got = LockBy(m_File.Fd(), deadline);
            if (got) {
                abandoned = m_File.SaysOwned();
                m_File.Mark(true);
            }
            l.lock();
            m_Acquiring = false;
            if (!got) {
                m_Free.notify_one();
                return WAIT_TIMEOUT;
            }
        }
        OwnLocked(self);
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    }

    BOOL Release() {
        std::lock_guard<std::mutex> g(m_Lock);
        if (m_Owner == 0 || m_Owner != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--m_Count == 0) {
            if (m_File.Fd() >= 0) {
                m_File.Mark(false);
                Flock(m_File.Fd(), LOCK_UN);
            }
            Disown();
        }
        return TRUE;
    }

    // The owner thread ended while holding the mutex.
    void Abandon(DWORD thread) {
        std::lock_guard<std::mutex> g(m_Lock);
        if (m_Owner != thread) return;
        if (m_File.Fd() >= 0) {
            Flock(m_File.Fd(), LOCK_UN);  // the marker stays "owned" and tells the next owner
        } else {
            m_Abandoned = true;
        }
        m_Count = 0;
        m_Owner = 0;
        m_Free.notify_one();
    }

private:
    void Own() {
        std::lock_guard<std::mutex> g(m_Lock);
        OwnLocked(GetCurrentThreadId());
    }

    void OwnLocked(DWORD self) {
        m_Owner = self;
        m_Count = 1;
        t_owned.mutexes.push_back(weak_from_this());
    }

    void Disown() {
        m_Owner = 0;
        auto& list = t_owned.mutexes;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const std::weak_ptr<MutexObject>& w) {
                                      auto m = w.lock();
                                      return !m || m.get() == this;
                                  }),
                   list.end());
        m_Free.notify_one();
    }

    std::mutex m_Lock;
    std::condition_variable m_Free;
    DWORD m_Owner = 0;
    DWORD m_Count = 0;
    bool m_Acquiring = false;
    bool m_Abandoned = false;
    const LockFile m_File;
    std::shared_ptr<named::NameHold> m_Hold;
};

OwnedByThread::~OwnedByThread() { AbandonMutexesOfThisThread(); }

class SemaphoreObject : public KernelObject {
public:
    SemaphoreObject(LONG initial, LONG maximum) : m_Count(initial), m_Maximum(maximum) {}

    DWORD Wait(DWORD milliseconds) override {
        Deadline deadline(milliseconds);
        std::unique_lock<std::mutex> l(m_Lock);
        if (!WaitFor(m_Available, l, deadline, [&] { return m_Count > 0; })) return WAIT_TIMEOUT;
        --m_Count;
        return WAIT_OBJECT_0;
    }

    BOOL Release(LONG count, LONG* previous) {
        if (count <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard<std::mutex> g(m_Lock);
        if (static_cast<long long>(m_Count) + count > m_Maximum) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (previous) *previous = m_Count;
        m_Count += count;
        if (count == 1) {
            m_Available.notify_one();
        } else {
            m_Available.notify_all();
        }
        return TRUE;
    }

    std::shared_ptr<named::NameHold> nameHold;

private:
    std::mutex m_Lock;
    std::condition_variable m_Available;
    LONG m_Count;
    const LONG m_Maximum;
};

}  // namespace

void AbandonMutexesOfThisThread() {
    const DWORD self = GetCurrentThreadId();
    for (auto& w : std::vector<std::weak_ptr<MutexObject>>(std::move(t_owned.mutexes)))
        if (auto m = w.lock()) m->Abandon(self);
    t_owned.mutexes.clear();
}

EventObject::EventObject(bool manualReset, bool initialState)
    : m_ManualReset(manualReset), m_Signalled(initialState) {}

EventObject::~EventObject() {
    if (m_Wake >= 0) ::close(m_Wake);
}

int EventObject::WakeDescriptor() {
    std::lock_guard<std::mutex> g(m_Lock);
    if (m_Wake < 0) m_Wake = ::eventfd(m_Signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_Wake;
}

// Under m_Lock. The eventfd is readable exactly while the event is set, so
// every thread that waits on it sees the same state: taking the count at
// each wait instead lost the wake of a second waiter.
void EventObject::Signal(bool on) {
    if (m_Signalled == on) return;
    m_Signalled = on;
    if (m_Wake < 0) return;
    eventfd_t count = 0;
    [[maybe_unused]] int r = on ? ::eventfd_write(m_Wake, 1) : ::eventfd_read(m_Wake, &count);
}

DWORD EventObject::Wait(DWORD milliseconds) {
    Deadline deadline(milliseconds);
    std::unique_lock<std::mutex> l(m_Lock);
    if (!WaitFor(m_Changed, l, deadline, [&] { return m_Signalled; })) return WAIT_TIMEOUT;
    if (!m_ManualReset) Signal(false);
    return WAIT_OBJECT_0;
}

void EventObject::Set() {
    std::lock_guard<std::mutex> g(m_Lock);
    Signal(true);
    if (m_ManualReset) {
        m_Changed.notify_all();
    } else {
        m_Changed.notify_one();
    }
}

void EventObject::Reset() {
    std::lock_guard<std::mutex> g(m_Lock);
    Signal(false);
}

bool EventObject::IsSet() const {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_Signalled;
}

}  // namespace win

using win::MutexObject;
using win::SemaphoreObject;

namespace {

// An empty name makes an object of this process only, as a null one does.
bool Named(const char16_t* name) { return name && *name; }

HANDLE MutexByName(bool create, BOOL initialOwner, const char16_t* name) {
    return win::named::OpenOrCreate(
        "mutex", name, create,
        [](const win::KernelObject& o) { return dynamic_cast<const MutexObject*>(&o) != nullptr; },
        [&](const win::named::Found& found) -> std::shared_ptr<win::KernelObject> {
            int fd = ::open(found.file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) win::GiveToRootOwner(fd);
            if (fd < 0) {
                SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
                return nullptr;
            }
            auto m = std::make_shared<MutexObject>(fd, found.hold);
            if (const int error = m->FileError()) {
                SetLastError(win::ErrnoToWin32(error));
                return nullptr;
            }
            if (!found.existedElsewhere) m->StartFresh(create && initialOwner);
            return m;
        });
}

}  // namespace

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL initialOwner, const char16_t* name) {
    if (Named(name)) return MutexByName(true, initialOwner, name);
    auto m = std::make_shared<MutexObject>(-1, nullptr);
    if (initialOwner) m->StartFresh(true);
    SetLastError(ERROR_SUCCESS);
    return win::NewHandle(m);
}

HANDLE OpenMutexW(DWORD, BOOL, const char16_t* name) {
    if (!Named(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MutexByName(false, FALSE, name);
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto m = win::HandleAs<MutexObject>(mutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return m->Release();
}

namespace {

HANDLE EventByName(bool create, BOOL manualReset, BOOL initialState, const char16_t* name) {
    return win::named::OpenOrCreate(
        "event", name, create,
        [](const win::KernelObject& o) { return dynamic_cast<const win::EventObject*>(&o) != nullptr; },
        [&](const win::named::Found& found) -> std::shared_ptr<win::KernelObject> {
            auto e = std::make_shared<win::EventObject>(manualReset != FALSE, initialState != FALSE);
            e->nameHold = found.hold;
            return e;
        });
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const char16_t* name) {
    if (Named(name)) return EventByName(true, manualReset, initialState, name);
    SetLastError(ERROR_SUCCESS);
    return win::NewHandle(std::make_shared<win::EventObject>(manualReset != FALSE, initialState != FALSE));
}

HANDLE OpenEventW(DWORD, BOOL, const char16_t* name) {
    if (!Named(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return EventByName(false, FALSE, FALSE, name);
}

BOOL SetEvent(HANDLE event) {
    auto e = win::HandleAs<win::EventObject>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto e = win::HandleAs<win::EventObject>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Reset();
    return TRUE;
}

HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES*, LONG initialCount, LONG maximumCount, const char16_t* name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Named(name)) {
        SetLastError(ERROR_SUCCESS);
        return win::NewHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
    }
    return win::named::OpenOrCreate(
        "semaphore", name, true,
        [](const win::KernelObject& o) { return dynamic_cast<const SemaphoreObject*>(&o) != nullptr; },
        [&](const win::named::Found& found) -> std::shared_ptr<win::KernelObject> {
            auto s = std::make_shared<SemaphoreObject>(initialCount, maximumCount);
            s->nameHold = found.hold;
            return s;
        });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
    auto s = win::HandleAs<SemaphoreObject>(semaphore);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return s->Release(releaseCount, previousCount);
}

void InitializeCriticalSection(CRITICAL_SECTION* section) { section->lock.emplace(); }
void EnterCriticalSection(CRITICAL_SECTION* section) { section->lock->lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return section->lock->try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->lock->unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { section->lock.reset(); }

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) ::pause();
    }
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ULONGLONG GetTickCount64() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

namespace {

// The ids are asked at every lock and release of a mutex, each a system call
// otherwise. A forked child has ids of its own: a fork makes them be asked again.
std::atomic<unsigned> g_Forks{0};

unsigned Forks() {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, [] { g_Forks.fetch_add(1); }); });
    return g_Forks.load(std::memory_order_relaxed);
}

}  // namespace

DWORD GetCurrentProcessId() {
    static std::atomic<unsigned> forks{~0u};
    static std::atomic<DWORD> id{0};
    const unsigned now = Forks();
    if (forks.load(std::memory_order_acquire) != now) {
        id.store(static_cast<DWORD>(::getpid()), std::memory_order_relaxed);
        forks.store(now, std::memory_order_release);
    }
    return id.load(std::memory_order_relaxed);
}

DWORD GetCurrentThreadId() {
    thread_local unsigned forks = ~0u;
    thread_local DWORD id = 0;
    const unsigned now = Forks();
    if (forks != now) {
        id = static_cast<DWORD>(::gettid());
        forks = now;
    }
    return id;
}

namespace {
std::atomic<int> g_TimerResolutionRequests{0};
}  // namespace

NTSTATUS NtSetTimerResolution(ULONG desiredResolution, BOOLEAN setResolution, ULONG* currentResolution) {
    if (currentResolution) *currentResolution = setResolution ? desiredResolution : 156250u;
    if (setResolution) {
        ++g_TimerResolutionRequests;
    } else {
        int n = g_TimerResolutionRequests.load();
        while (n > 0 && !g_TimerResolutionRequests.compare_exchange_weak(n, n - 1)) {
        }
    }
    return STATUS_SUCCESS;
}

int win::TimerResolutionRequests() { return g_TimerResolutionRequests.load(); }
