// Events, semaphores, critical sections, threads and the tick count.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"

namespace {

// Checks an object's state mostly with waits of 0 ms, which return at once but still use up an
// auto-reset signal or a semaphore count, so the order of the waits within a test matters. Where
// something has to block, it does so on a second thread or in a forked child, which the test steps
// forward with events or a Signal pipe. The event and semaphore tests run on SystemRootTest, whose
// root separates names such as this one from those of other tests; the plain TEST cases use
// unnamed objects.
constexpr const char16_t* kInstanceEvent = u"JQX_{C6348577-B66D-4015-BEBF-14B782110290}";

using EventTest = SystemRootTest;

TEST_F(EventTest, ResetKindsAndInitialState) {
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD first, second;  // two waits of 0 ms in a row
    } cases[] = {
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // a wait consumes the signal
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
        HANDLE e = CreateEventW(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
        EXPECT_TRUE(SetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        // For the auto-reset rows the waits above already took the signal, so this also checks
        // that resetting an unsignalled event succeeds.
        EXPECT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        CloseHandle(e);
    }
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// How many of three waiting threads one SetEvent lets through: all of them for
// a manual-reset event, one for an automatic one.
TEST_F(EventTest, OneSetWakesOneWaiterOfAnAutoEventAndAllOfAManualOne) {
    for (BOOL manual : {FALSE, TRUE}) {
        SCOPED_TRACE(manual ? "manual" : "auto");
        const int expected = manual ? 3 : 1;
        HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
        std::atomic<int> woken{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i)
            threads.emplace_back([&] {
                if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0) ++woken;
            });
        // The expected counts do not depend on this pause: a manual event stays set for a late
        // thread, and an auto one keeps its signal until one wait takes it.
        Sleep(20);
        SetEvent(e);
        // Polls for up to about 20 s (2000 times 10 ms) but stops as soon as the expected number
        // is through.
        for (int i = 0; i < 2000 && woken < expected; ++i) Sleep(10);
        Sleep(30);  // time for a wrong extra wake-up to show
        EXPECT_EQ(woken.load(), expected);
        // Two threads still wait on the auto event, and the joins below would hang without this.
        // It loops on the count because two sets in quick succession can merge into one signal.
        while (woken < 3) {  // let the others go
            SetEvent(e);
            Sleep(1);
        }
        for (auto& t : threads) t.join();
        CloseHandle(e);
    }
}

TEST_F(EventTest, SignalsDuringAStepMergeIntoOneMoreRun) {
    // The lighting workers' loop: wait, reset, step.
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> runs{0};
    HANDLE stepping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE carryOn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (;;) {
            WaitForSingleObject(e, INFINITE);
            // Resetting before the step keeps a signal that arrives during the step for the next
            // wait; a reset after the step would wipe it out.
            ResetEvent(e);
            if (stop) return;
            // Only the first run parks itself, which gives the test a known moment at which a step
            // is in progress.
            if (++runs == 1) {
                SetEvent(stepping);
                WaitForSingleObject(carryOn, INFINITE);
            }
        }
    });
    SetEvent(e);
    ASSERT_EQ(WaitForSingleObject(stepping, 20000), WAIT_OBJECT_0);
    // All three sets must come before carryOn, while the first step is still held. They leave the
    // event merely set, so runs goes from 1 to 2 and not to 4.
    for (int i = 0; i < 3; ++i) SetEvent(e);
    SetEvent(carryOn);
    while (runs < 2) Sleep(1);
    Sleep(30);
    EXPECT_EQ(runs.load(), 2);
    // The flag has to be set before the event: the worker looks at it only after waking, and if it
    // still read false it would go back to waiting and the join would hang.
    stop = true;
    SetEvent(e);
    worker.join();
    for (HANDLE h : {e, stepping, carryOn}) CloseHandle(h);
}

TEST_F(EventTest, NamedEventIsSharedWithinTheProcess) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"Local\\Wake");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Auto-reset and initially signalled are both asked for and both ignored: the wait on b below
    // times out first, and after one SetEvent the waits on a and b both pass.
    HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"Wake");  // the existing event, its state kept
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Wake");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    SetEvent(c);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // manual, as created first
    for (HANDLE h : {a, b, c}) CloseHandle(h);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Wake"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The single-instance check: the marker event exists while the process that
// created it lives, and is gone once it died, however it died.
TEST_F(EventTest, SingleInstanceMarkerLivesWithItsProcess) {
    Signal created;
    pid_t first = Fork([&] {
        HANDLE marker = CreateEventW(nullptr, FALSE, FALSE, kInstanceEvent);
        if (!marker || GetLastError() != ERROR_SUCCESS) return 10;
        created.Send('C');
        // The child neither closes its handle nor returns, so only the SIGKILL ends it and no
        // clean-up code of its own can remove the name.
        for (;;) pause();
        return 0;
    });
    ASSERT_EQ(created.Receive(), 'C');

    HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, kInstanceEvent);
    EXPECT_NE(opened, nullptr);
    // This handle and the second one must be closed before the kill, since a handle held here
    // would keep the event alive and the later open would find it.
    CloseHandle(opened);
    HANDLE second = CreateEventW(nullptr, FALSE, FALSE, kInstanceEvent);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(second);

    kill(first, SIGKILL);
    // Reap gives -1 for a child ended by a signal. It also waits until the child is gone, so the
    // checks below cannot run too early.
    EXPECT_EQ(Reap(first), -1);

    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, kInstanceEvent), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    HANDLE next = CreateEventW(nullptr, FALSE, FALSE, kInstanceEvent);
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // the next start is the first instance
    CloseHandle(next);
}

TEST_F(EventTest, ProgramsStartedByTheHolderDoNotKeepTheNameAlive) {
    const auto pidFile = root() / "started.pid";
    pid_t first = Fork([&] {
        // The handle stays open until the child exits, so the name exists while the program below
        // is being started.
        CreateEventW(nullptr, FALSE, FALSE, kInstanceEvent);
        // A long-running program started by the instance outlives it.
        char16_t line[] = u"/bin/sh -c \"exec sleep 30\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // Handle inheritance is on (TRUE), but the marker was created with null security
        // attributes and so is not inheritable: the started program must not hold the name.
        if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 11;
        // The temporary stream is closed at the end of this statement, so the id is in the file
        // before the child exits and the parent reads it.
        std::ofstream(pidFile) << pi.dwProcessId;
        return 0;
    });
    EXPECT_EQ(Reap(first), 0);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, kInstanceEvent), nullptr);
    int started = 0;
    std::ifstream(pidFile) >> started;
    // A missing or unreadable id leaves 0 here, and kill with 0 would signal the test runner's own
    // process group, so the test has to stop first.
    ASSERT_GT(started, 0);
    kill(started, SIGKILL);
}

using SemaphoreTest = SystemRootTest;

TEST_F(SemaphoreTest, CreationChecksItsCounts) {
    struct Case {
        LONG initial, maximum;
        bool ok;
    } cases[] = {{1, 1, true}, {0, 1, true}, {0, 0, false}, {2, 1, false}, {-1, 1, false}, {0, -5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum);
        HANDLE s = CreateSemaphoreW(nullptr, c.initial, c.maximum, nullptr);
        EXPECT_EQ(s != nullptr, c.ok);
        if (s) CloseHandle(s);
        else EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST_F(SemaphoreTest, CountsDownByWaitsAndUpToItsMaximum) {
    HANDLE s = CreateSemaphoreW(nullptr, 2, 3, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 20), WAIT_TIMEOUT);

    // No count can be -1, so the value shows whether a call wrote to previous: the release that
    // succeeds stores the old count 0, the refused one must leave -1.
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(previous, 0);
    previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));  // would pass the maximum
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(previous, -1);
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The failed release changed nothing: exactly three waits pass.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    CloseHandle(s);
}

TEST_F(SemaphoreTest, ALockThatAnyThreadMayRelease) {
    HANDLE s = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    ASSERT_EQ(WaitForSingleObject(s, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);  // not re-entrant
    // A semaphore has no owner, so a thread that never waited can give the count back; with a
    // mutex the same call fails with ERROR_NOT_OWNER.
    std::thread([&] { EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr)); }).join();
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    CloseHandle(s);
}

TEST(CriticalSection, RecursiveForItsOwnerExclusiveForOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    bool other = true;
    // The attempt needs another thread, because the owner's own would succeed by recursion.
    // Starting other at true means that only a refused attempt can make it false.
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);
    LeaveCriticalSection(&cs);
    std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(other);  // still entered once
    LeaveCriticalSection(&cs);

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                // The counter is a plain long, so increments would be lost without exclusion; 4
                // threads times 20000 rounds must give exactly 80000.
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&cs);
}

// Read by the test while the worker runs: atomics. The test must not end
// (taking the arguments and the event with it) before the worker is done.
struct WorkerArgs {
    HANDLE go;
    std::atomic<DWORD> seenId{0};
    std::atomic<bool> done{false};
};

DWORD Worker(LPVOID p) {
    auto* args = static_cast<WorkerArgs*>(p);
    args->seenId = GetCurrentThreadId();
    WaitForSingleObject(args->go, INFINITE);
    // This is the worker's last use of args. Once the flag is seen, the test may close the event
    // and let args go out of scope.
    args->done = true;
    return 1234;
}

TEST(Thread, RunsItsRoutineAndEndsWithItsResult) {
    // The braces set only go; seenId and done keep their defaults of 0 and false.
    WorkerArgs args{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, Worker, &args, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());

    // The worker is parked on go, so the thread is certain to be running for this time-out and for
    // the STILL_ACTIVE check.
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    SetEvent(args.go);
    EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 1234u);
    EXPECT_EQ(args.seenId.load(), id);
    CloseHandle(t);
    CloseHandle(args.go);
}

TEST(Thread, ClosingItsHandleLetsItRunToTheEnd) {
    WorkerArgs args{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE t = CreateThread(nullptr, 0, Worker, &args, 0, nullptr);
    CloseHandle(t);  // handle not kept, as the uninstaller does
    SetEvent(args.go);
    // With the handle closed there is nothing left to wait on, so the worker's flag is polled
    // instead, for up to about 20 s.
    for (int i = 0; i < 2000 && !args.done; ++i) Sleep(10);
    EXPECT_TRUE(args.done);
    EXPECT_NE(args.seenId.load(), 0u);
    EXPECT_EQ(GetExitCodeThread(t, nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(args.go);
}

TEST(Thread, RefusesWhatItCannotDo) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Worker would dereference its null argument, so the refusal must come before any thread runs.
    EXPECT_EQ(CreateThread(nullptr, 0, Worker, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(Time, TickCountIsTheLowPartOfTheMonotonicCount) {
    ULONGLONG before = GetTickCount64();
    DWORD tick = GetTickCount();
    ULONGLONG after = GetTickCount64();
    EXPECT_LE(before, after);
    // The 32-bit count is the same clock cut to 32 bits.
    ULONGLONG widened = (before & ~0xFFFFFFFFull) | tick;
    // The low half may wrap between the two reads: before 0x1FFFFFFFF with tick 0 gives
    // 0x100000000, which is too small, and the addition makes it 0x200000000.
    if (widened < before) widened += 0x100000000ull;
    EXPECT_GE(widened, before);
    EXPECT_LE(widened, after);
}

TEST(Time, SleepLastsAtLeastItsTime) {
    ULONGLONG start = GetTickCount64();
    Sleep(50);
    // Only the lower bound is checked, as a busy system may wake the thread later.
    EXPECT_GE(GetTickCount64() - start, 50u);
    Sleep(0);  // returns
}

TEST(Ids, ThreadAndProcessIds) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    DWORD main = GetCurrentThreadId();
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(main, other);
    EXPECT_NE(other, 0u);
    // The ids are kept between calls: a forked child has its own all the same.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child inherits the parent's memory, kept ids included, so they are compared with
        // fresh system calls. The result travels as the exit status because a failed EXPECT in the
        // child would not reach the parent.
        const bool own = GetCurrentProcessId() == static_cast<DWORD>(::getpid()) &&
                         GetCurrentThreadId() == static_cast<DWORD>(::gettid()) && GetCurrentThreadId() != main;
        ::_exit(own ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetCurrentThreadId(), main);
}

}  // namespace
