// Synchronisation objects: mutexes, events, semaphores, critical sections,
// the tick count and Sleep.
//
// Named objects are per machine, that is per simulated system root: they meet
// in win::RuntimeFolder(). "Global\X" and "Local\X" are two name spaces; a
// plain name is "Local\". A name exists while some process holds a handle to
// it; a process that dies stops holding it.
// - A named mutex is one in every sense: owned by one thread of one process at
//   a time, recursive for its owner, and abandoned when its owner thread or
//   process ends while holding it; the next wait then returns WAIT_ABANDONED
//   and owns it.
// - Named events and semaphores share their name and existence machine-wide,
//   their state only within a process: nothing signals them across processes.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/win/handles.h"
#include "platform/win/types.h"

struct SECURITY_ATTRIBUTES;

inline constexpr DWORD SYNCHRONIZE = 0x00100000u;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001u;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002u;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;
inline constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002u;
inline constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003u;

// Sets ERROR_ALREADY_EXISTS when the name existed (the handle then names that
// object, and initialOwner is ignored), else ERROR_SUCCESS.
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* security, BOOL initialOwner, const char16_t* name);
// Null with ERROR_FILE_NOT_FOUND when no process holds the name.
HANDLE OpenMutexW(DWORD access, BOOL inherit, const char16_t* name);
// FALSE with ERROR_NOT_OWNER unless the calling thread owns the mutex.
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateEventW(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                    const char16_t* name);
HANDLE OpenEventW(DWORD access, BOOL inherit, const char16_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Null with ERROR_INVALID_PARAMETER unless 0 <= initial <= maximum and maximum > 0.
HANDLE CreateSemaphoreW(SECURITY_ATTRIBUTES* security, LONG initialCount, LONG maximumCount,
                        const char16_t* name);
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum (the
// count is then unchanged).
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// A recursive lock owned by the caller's storage. Not copyable, as copying the
// platform's one is undefined.
struct CRITICAL_SECTION {
    std::optional<std::recursive_mutex> lock;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
// Milliseconds since boot, monotonic and counting suspend; the 32-bit form
// wraps after 49.7 days, as callers that subtract two readings expect.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

// Linux timers are finer than 1 ms already, so a request changes nothing. It
// is answered as the platform would: with the resolution asked for (in 100 ns
// units), and a release with the default of 156250 (15.625 ms).
// The requests are counted, so tests see each one withdrawn.
NTSTATUS NtSetTimerResolution(ULONG desiredResolution, BOOLEAN setResolution, ULONG* currentResolution);

namespace win {

// Requests of NtSetTimerResolution not yet withdrawn, in this process.
int TimerResolutionRequests();

// The event object behind an event handle, for layers that signal events
// themselves (overlapped I/O completion).
class EventObject : public KernelObject {
public:
    EventObject(bool manualReset, bool initialState);
    ~EventObject() override;
    DWORD Wait(DWORD milliseconds) override;
    // An eventfd, made at the first wait on several objects, readable while
    // the event is set.
    int WakeDescriptor() override;
    void Set();
    void Reset();
    bool IsSet() const;

    // Keeps a named event's name existing machine-wide while the object lives.
    std::shared_ptr<void> nameHold;

private:
    void Signal(bool on);

    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    const bool m_ManualReset;
    bool m_Signalled;
    int m_Wake = -1;
};

// Abandons every mutex the calling thread still owns, as its end does; a
// thread runs it before it reports that it has ended.
void AbandonMutexesOfThisThread();

}  // namespace win
