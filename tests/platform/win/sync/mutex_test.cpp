#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "fixture.h"
#include "platform/win/files.h"
#include "platform/win/named_objects.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace {

constexpr const char16_t* kHidMutex = u"Global\\JQX_HidMutex_{B898D90B-27AF-4216-AC79-240DF7ECD93E}";

using MutexTest = SystemRootTest;

// Runs f on another thread and returns what it returned.
template <class F>
auto OnOtherThread(F f) {
    decltype(f()) result{};
    std::thread([&] { result = f(); }).join();
    return result;
}

TEST_F(MutexTest, OwnerRecursesAndReleasesAsOftenAsItWaited) {
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), kHidMutex}) {
        SCOPED_TRACE(name ? "named" : "unnamed");
        HANDLE m = CreateMutexW(nullptr, FALSE, name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);

        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_TRUE(ReleaseMutex(m));
        // Still held once: another thread cannot take it.
        EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(m, 30); }), WAIT_TIMEOUT);
        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        EXPECT_EQ(OnOtherThread([&] {
                      DWORD r = WaitForSingleObject(m, 0);
                      ReleaseMutex(m);
                      return r;
                  }),
                  WAIT_OBJECT_0);
        CloseHandle(m);
    }
}

TEST_F(MutexTest, ReleaseByAThreadThatDoesNotOwnItFails) {
    HANDLE m = CreateMutexW(nullptr, TRUE, kHidMutex);
    ASSERT_NE(m, nullptr);
    auto [ok, error] = OnOtherThread([&] {
        BOOL r = ReleaseMutex(m);
        return std::pair<BOOL, DWORD>(r, GetLastError());
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_NOT_OWNER);
    EXPECT_TRUE(ReleaseMutex(m));  // the owner still holds it
    EXPECT_FALSE(ReleaseMutex(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(m);
}

TEST_F(MutexTest, CreatingAnExistingNameOpensItAndIgnoresInitialOwnership) {
    HANDLE first = CreateMutexW(nullptr, FALSE, kHidMutex);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    HANDLE second = CreateMutexW(nullptr, TRUE, kHidMutex);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(second));  // not owned despite TRUE

    // Both handles name one mutex: held through one, recursive through the other.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(second, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_TRUE(ReleaseMutex(first));
    CloseHandle(first);
    CloseHandle(second);

    // All handles closed: the name is gone and a new creation owns it.
    HANDLE again = CreateMutexW(nullptr, TRUE, kHidMutex);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(ReleaseMutex(again));
    CloseHandle(again);
}

TEST_F(MutexTest, OpenFindsOnlyNamesThatExist) {
    SetLastError(0);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kHidMutex), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    HANDLE created = CreateMutexW(nullptr, FALSE, kHidMutex);
    HANDLE opened = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kHidMutex);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(created, 0); }), WAIT_TIMEOUT);
    ReleaseMutex(opened);
    CloseHandle(opened);
    CloseHandle(created);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kHidMutex), nullptr);
}

TEST_F(MutexTest, NameSpacesAndKinds) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool same;
    } cases[] = {
        {u"Local\\JQX_X", u"JQX_X", true},
        {u"Global\\JQX_X", u"JQX_X", false},
        {u"Global\\JQX_X", u"Local\\JQX_X", false},
        {u"JQX_X", u"jqx_x", false},  // names are case-sensitive
        {u"a/b", u"a%2Fb", false},    // escaping keeps names apart
        {u"a.b", u"a%2Eb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.a) + " vs " + win::ToUtf8(c.b));
        HANDLE a = CreateMutexW(nullptr, FALSE, c.a);
        HANDLE b = CreateMutexW(nullptr, FALSE, c.b);
        EXPECT_EQ(GetLastError(), c.same ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        CloseHandle(a);
        CloseHandle(b);
    }

    // One name space for all kinds, as on the platform.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Shared");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Shared"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(event);

    // Only the two name spaces exist.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Session\\1\\X"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(MutexTest, NamesNeverLeaveTheRuntimeFolder) {
    const std::u16string longName(400, u'x');
    const char16_t* names[] = {u"../../escape", u"Global\\..", u"/etc/passwd", u"a/../../b", u"..",
                               longName.c_str()};
    const auto run = win::RuntimeFolder();
    std::set<std::filesystem::path> before;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root())) before.insert(e.path());
    std::vector<HANDLE> handles;
    for (const char16_t* n : names) {
        HANDLE h = CreateMutexW(nullptr, TRUE, n);
        ASSERT_NE(h, nullptr) << win::ToUtf8(n);
        handles.push_back(h);
    }
    std::set<std::filesystem::path> outside;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root())) {
        if (!before.count(e.path()) && e.path().parent_path() != run) outside.insert(e.path());
    }
    EXPECT_TRUE(outside.empty()) << *outside.begin();
    for (const auto& e : std::filesystem::directory_iterator(run))
        EXPECT_LE(e.path().filename().string().size(), 255u);
    for (HANDLE h : handles) {
        ReleaseMutex(h);
        CloseHandle(h);
    }
}

// The lock that serialises names is the file the other processes open: made
// again where it was removed, and the new root's own once the root changes.
TEST_F(MutexTest, TheNamesLockIsTheFileOthersOpen) {
    struct Case {
        const char* what;
        bool removeIt;
        bool otherRoot;
    } cases[] = {{"removed", true, false}, {"another root", false, true}};
    for (const Case& c : cases) {
        HANDLE first = CreateMutexW(nullptr, FALSE, u"Local\\first");
        ASSERT_NE(first, nullptr) << c.what;
        const auto lockFile = win::RuntimeFolder() / "names.lock";
        ASSERT_TRUE(std::filesystem::exists(lockFile)) << c.what;
        if (c.removeIt) std::filesystem::remove(lockFile);
        std::optional<velquin::test::ScopedSystemRoot> other;
        if (c.otherRoot) other.emplace();
        HANDLE second = CreateMutexW(nullptr, FALSE, u"Local\\second");
        ASSERT_NE(second, nullptr) << c.what;
        EXPECT_TRUE(std::filesystem::exists(win::RuntimeFolder() / "names.lock")) << c.what;
        CloseHandle(second);
        other.reset();
        CloseHandle(first);
    }
}

TEST_F(MutexTest, WaitTimesOutWhileAnotherThreadHoldsIt) {
    HANDLE m = CreateMutexW(nullptr, TRUE, kHidMutex);
    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(m, 50); }), WAIT_TIMEOUT);

    // A waiter without time-out gets it as soon as the owner lets go.
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] {
        result = WaitForSingleObject(m, INFINITE);
        ReleaseMutex(m);
    });
    Sleep(30);
    EXPECT_EQ(result.load(), WAIT_FAILED);
    ReleaseMutex(m);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(m);
}

DWORD TakeAndEnd(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE); }

TEST_F(MutexTest, AThreadThatEndsHoldingItAbandonsIt) {
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), kHidMutex}) {
        SCOPED_TRACE(name ? "named" : "unnamed");
        HANDLE m = CreateMutexW(nullptr, FALSE, name);
        HANDLE t = CreateThread(nullptr, 0, TakeAndEnd, m, 0, nullptr);
        ASSERT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeThread(t, &code);
        EXPECT_EQ(code, WAIT_OBJECT_0);
        CloseHandle(t);

        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);  // and now owned
        EXPECT_TRUE(ReleaseMutex(m));
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // abandoned only once
        EXPECT_TRUE(ReleaseMutex(m));
        CloseHandle(m);
    }
}

// The required scenario: a process dies holding the global mutex; the other
// process's wait returns WAIT_ABANDONED and owns the mutex.
TEST_F(MutexTest, AProcessThatDiesHoldingItAbandonsItToTheWaiter) {
    HANDLE m = CreateMutexW(nullptr, FALSE, kHidMutex);
    ASSERT_NE(m, nullptr);
    Signal taken, go;
    pid_t child = Fork([&] {
        HANDLE mine = CreateMutexW(nullptr, FALSE, kHidMutex);
        if (!mine || GetLastError() != ERROR_ALREADY_EXISTS) return 10;
        if (WaitForSingleObject(mine, INFINITE) != WAIT_OBJECT_0) return 11;
        taken.Send('T');
        go.Receive();
        return 0;  // ends without ReleaseMutex
    });
    ASSERT_EQ(taken.Receive(), 'T');
    EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);  // held by the child
    go.Send('G');
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_EQ(Reap(child), 0);

    EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(m, 0); }), WAIT_TIMEOUT);  // we own it
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(MutexTest, AProcessKilledWhileWaitersQueueAbandonsItOnce) {
    HANDLE m = CreateMutexW(nullptr, FALSE, kHidMutex);
    Signal taken;
    pid_t child = Fork([&] {
        HANDLE mine = CreateMutexW(nullptr, FALSE, kHidMutex);
        WaitForSingleObject(mine, INFINITE);
        taken.Send('T');
        for (;;) pause();
        return 0;
    });
    ASSERT_EQ(taken.Receive(), 'T');
    // Two threads of this process wait; exactly one learns of the abandonment.
    std::atomic<int> abandoned{0}, acquired{0};
    auto wait = [&] {
        DWORD r = WaitForSingleObject(m, INFINITE);
        (r == WAIT_ABANDONED ? abandoned : acquired)++;
        ReleaseMutex(m);
    };
    std::thread a(wait), b(wait);
    Sleep(30);
    kill(child, SIGKILL);
    a.join();
    b.join();
    EXPECT_EQ(abandoned.load(), 1);
    EXPECT_EQ(acquired.load(), 1);
    EXPECT_EQ(Reap(child), -1);
    CloseHandle(m);
}

// Reads and rewrites a counter with a pause between, so that increments are
// lost unless the mutex excludes every other thread of every process.
int Increment(const std::filesystem::path& file, HANDLE mutex, int times) {
    for (int i = 0; i < times; ++i) {
        if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 1;
        int value = 0;
        {
            std::ifstream in(file);
            in >> value;
        }
        sched_yield();
        {
            std::ofstream out(file, std::ios::trunc);
            out << value + 1;
        }
        if (!ReleaseMutex(mutex)) return 2;
    }
    return 0;
}

TEST_F(MutexTest, ThreadsOfTwoProcessesLoseNoIncrement) {
    const auto counter = root() / "counter.txt";
    constexpr int kTimes = 150;
    auto worker = [&] {
        HANDLE m = CreateMutexW(nullptr, FALSE, kHidMutex);
        std::atomic<int> failures{0};
        std::thread second([&] { failures += Increment(counter, m, kTimes); });
        failures += Increment(counter, m, kTimes);
        second.join();
        return failures.load();
    };
    pid_t a = Fork(worker);
    pid_t b = Fork(worker);
    EXPECT_EQ(Reap(a), 0);
    EXPECT_EQ(Reap(b), 0);
    std::ifstream in(counter);
    int value = 0;
    in >> value;
    EXPECT_EQ(value, 4 * kTimes);
}

TEST_F(MutexTest, TimedWaitAcrossProcessesEndsWhenTheHolderReleases) {
    Signal taken, release;
    pid_t child = Fork([&] {
        HANDLE m = CreateMutexW(nullptr, TRUE, kHidMutex);
        if (GetLastError() != ERROR_SUCCESS) return 10;
        taken.Send('T');
        release.Receive();
        return ReleaseMutex(m) ? 0 : 11;
    });
    ASSERT_EQ(taken.Receive(), 'T');
    HANDLE m = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kHidMutex);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m, 40), WAIT_TIMEOUT);
    release.Send('R');
    EXPECT_EQ(WaitForSingleObject(m, 20000), WAIT_OBJECT_0);  // released, not abandoned
    EXPECT_EQ(Reap(child), 0);
    ReleaseMutex(m);
    CloseHandle(m);
}

// The marker is the lock file's content for every reader, whichever way the
// owner wrote it: a peer that reads the file must see who holds the mutex, and
// an owner that died still holding it.
TEST_F(MutexTest, TheLockFileSaysWhoOwnsTheMutex) {
    auto marker = [] {
        std::ifstream in(win::named::ObjectFile("mutex", kHidMutex, ".lock"));
        std::string text;
        std::getline(in, text);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    HANDLE m = CreateMutexW(nullptr, FALSE, kHidMutex);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(marker(), "free");
    ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(marker(), "owned " + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(marker(), "free");

    Signal taken, go;
    pid_t child = Fork([&] {
        HANDLE mine = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kHidMutex);
        if (!mine || WaitForSingleObject(mine, INFINITE) != WAIT_OBJECT_0) return 10;
        taken.Send('T');
        go.Receive();
        return 0;  // ends without ReleaseMutex
    });
    ASSERT_EQ(taken.Receive(), 'T');
    EXPECT_EQ(marker(), "owned " + std::to_string(child));
    go.Send('G');
    EXPECT_EQ(Reap(child), 0);
    EXPECT_EQ(marker(), "owned " + std::to_string(child));
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    EXPECT_EQ(marker(), "owned " + std::to_string(GetCurrentProcessId()));
    ReleaseMutex(m);
    CloseHandle(m);
}

// On a full disk a new lock file has no block for its marker: the mutex
// fails with the disk's error instead of the process dying (SIGBUS) at the
// marker's first store. Run in a mount namespace of its own, on a small
// file system filled up.
TEST_F(MutexTest, ANewMutexOnAFullDiskFailsWithTheDisksError) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const std::filesystem::path disk = Root() / "disk";
    std::filesystem::create_directories(disk);
    pid_t child = Fork([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
            return 20;  // no mount namespace here
        ::setenv("VELQUIN_SYSTEM_ROOT", (disk / "root").c_str(), 1);
        HANDLE first = CreateMutexW(nullptr, FALSE, u"Global\\before-full");
        if (!first) return 11;
        const int fill = ::open((disk / "fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        static char block[4096];
        while (::write(fill, block, sizeof block) > 0) {
        }
        ::close(fill);
        HANDLE full = CreateMutexW(nullptr, FALSE, u"Global\\on-full");
        if (full) return 12;
        if (GetLastError() != ERROR_DISK_FULL) return 13;
        // The mutex made before still works.
        if (WaitForSingleObject(first, 0) != WAIT_OBJECT_0 || !ReleaseMutex(first)) return 14;
        return 0;
    });
    const int status = Reap(child);
    if (status == 20) GTEST_SKIP() << "no mount namespace";
    EXPECT_EQ(status, 0);
}

}  // namespace
