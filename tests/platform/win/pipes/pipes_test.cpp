// Named pipes over SOCK_SEQPACKET sockets: records, overlapped reads,
// cancellation, broken pipes and who may connect.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/pipes.h"
#include "platform/win/security.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"

namespace {

constexpr const char16_t* kPipe = u"\\\\.\\pipe\\VelquinTestPipe";

class PipeTest : public velquin::test::SystemRootTest {
protected:
    void TearDown() override {
        if (m_Client != INVALID_HANDLE_VALUE) CloseHandle(m_Client);
        if (m_Server != INVALID_HANDLE_VALUE) CloseHandle(m_Server);
        if (m_Event) CloseHandle(m_Event);
    }

    HANDLE CreateServer(const char16_t* name = kPipe, SECURITY_ATTRIBUTES* security = nullptr) {
        return CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                4112, 4112, 0, security);
    }
    HANDLE OpenClient(const char16_t* name = kPipe, DWORD access = GENERIC_READ | GENERIC_WRITE) {
        return CreateFileW(name, access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    // A server instance and a client connected to it.
    void Connect() {
        m_Server = CreateServer();
        ASSERT_NE(m_Server, INVALID_HANDLE_VALUE);
        m_Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED connect{};
        connect.hEvent = m_Event;
        ASSERT_FALSE(ConnectNamedPipe(m_Server, &connect));
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        m_Client = OpenClient();
        ASSERT_NE(m_Client, INVALID_HANDLE_VALUE) << GetLastError();
        DWORD bytes = 0;
        ASSERT_TRUE(GetOverlappedResult(m_Server, &connect, &bytes, TRUE)) << GetLastError();
    }
    void ClientWrite(const std::string& record) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(m_Client, record.data(), static_cast<DWORD>(record.size()), &written, nullptr))
            << GetLastError();
        ASSERT_EQ(written, record.size());
    }
    // One overlapped read on the server, waited for.
    DWORD ServerRead(char* buffer, DWORD size, DWORD& bytes) {
        OVERLAPPED read{};
        read.hEvent = m_Event;
        bytes = 0;
        if (!ReadFile(m_Server, buffer, size, &bytes, &read) && GetLastError() != ERROR_IO_PENDING)
            return GetLastError();
        return GetOverlappedResult(m_Server, &read, &bytes, TRUE) ? ERROR_SUCCESS : GetLastError();
    }

    HANDLE m_Server = INVALID_HANDLE_VALUE;
    HANDLE m_Client = INVALID_HANDLE_VALUE;
    HANDLE m_Event = nullptr;
};

TEST_F(PipeTest, RecordsKeepTheirBoundaries) {
    Connect();
    ClientWrite("abc");
    ClientWrite("defgh");
    ClientWrite("");
    ClientWrite("i");
    char buffer[64];
    DWORD bytes = 0;
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "abc");
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "defgh");
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, 0u);
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "i");

    // And the other way, to a synchronous client.
    DWORD written = 0;
    OVERLAPPED write{};
    ASSERT_TRUE(WriteFile(m_Server, "reply", 5, &written, &write));
    EXPECT_EQ(written, 5u);
    ASSERT_TRUE(ReadFile(m_Client, buffer, sizeof buffer, &bytes, nullptr));
    EXPECT_EQ(std::string(buffer, bytes), "reply");
}

TEST_F(PipeTest, ARecordLongerThanTheBufferComesInParts) {
    Connect();
    ClientWrite("0123456789");
    ClientWrite("next");
    char buffer[4];
    DWORD bytes = 0;
    ASSERT_EQ(ServerRead(buffer, 4, bytes), ERROR_MORE_DATA);
    EXPECT_EQ(std::string(buffer, bytes), "0123");
    ASSERT_EQ(ServerRead(buffer, 4, bytes), ERROR_MORE_DATA);
    EXPECT_EQ(std::string(buffer, bytes), "4567");
    ASSERT_EQ(ServerRead(buffer, 4, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "89");
    ASSERT_EQ(ServerRead(buffer, 4, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "next");
}

TEST_F(PipeTest, AnOverlappedReadCompletesWhenDataArrives) {
    Connect();
    char buffer[16];
    OVERLAPPED read{};
    read.hEvent = m_Event;
    DWORD bytes = 99;
    ASSERT_FALSE(ReadFile(m_Server, buffer, sizeof buffer, &bytes, &read));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(HasOverlappedIoCompleted(&read));
    EXPECT_FALSE(GetOverlappedResult(m_Server, &read, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_EQ(WaitForSingleObject(m_Event, 0), WAIT_TIMEOUT);

    ClientWrite("hello");
    // Polled as the readers do: incomplete until the record is there.
    BOOL done = FALSE;
    while (!(done = GetOverlappedResult(m_Server, &read, &bytes, FALSE))) {
        ASSERT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
        Sleep(1);
    }
    EXPECT_EQ(bytes, 5u);
    EXPECT_EQ(std::string(buffer, bytes), "hello");
    EXPECT_TRUE(HasOverlappedIoCompleted(&read));
    EXPECT_EQ(WaitForSingleObject(m_Event, 0), WAIT_OBJECT_0);
}

// The waits of the server and its readers: a pipe with a pending connect or
// read is signalled once it can move on, an event when it is set; the wait
// has no time-out, so it ends only by what it waits for (a wait that missed
// it would hang, and the test with it).
TEST_F(PipeTest, AWaitOnThePipeAndAnEventEndsWithWhatCame) {
    m_Server = CreateServer();
    ASSERT_NE(m_Server, INVALID_HANDLE_VALUE);
    m_Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED connect{};
    connect.hEvent = m_Event;
    ASSERT_FALSE(ConnectNamedPipe(m_Server, &connect));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    const HANDLE objects[2] = {stop, m_Server};
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_TIMEOUT);

    // A client comes while the wait runs.
    std::thread client([&] { m_Client = OpenClient(); });
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    client.join();
    ASSERT_NE(m_Client, INVALID_HANDLE_VALUE);
    DWORD bytes = 0;
    EXPECT_TRUE(GetOverlappedResult(m_Server, &connect, &bytes, FALSE)) << GetLastError();

    // A read waits for the record, and for nothing else.
    char buffer[16];
    OVERLAPPED read{};
    read.hEvent = m_Event;
    ASSERT_FALSE(ReadFile(m_Server, buffer, sizeof buffer, &bytes, &read));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_TIMEOUT);
    std::thread writer([&] { ClientWrite("hello"); });
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    writer.join();
    ASSERT_TRUE(GetOverlappedResult(m_Server, &read, &bytes, FALSE)) << GetLastError();
    EXPECT_EQ(std::string(buffer, bytes), "hello");

    // The stop, set by another thread while the next read waits.
    ASSERT_FALSE(ReadFile(m_Server, buffer, sizeof buffer, &bytes, &read));
    std::thread stopper([&] { SetEvent(stop); });
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, INFINITE), WAIT_OBJECT_0);
    stopper.join();
    // A set manual event stays set; the lowest signalled index is the one told.
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, INFINITE), WAIT_OBJECT_0);
    ResetEvent(stop);
    // A cancel ends the read: the pipe has nothing pending, so it is signalled.
    std::thread([&] { EXPECT_TRUE(CancelIoEx(m_Server, &read)); }).join();
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(GetOverlappedResult(m_Server, &read, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

    // The peer's end wakes a pending read too.
    ASSERT_FALSE(ReadFile(m_Server, buffer, sizeof buffer, &bytes, &read));
    std::thread closer([&] {
        CloseHandle(m_Client);
        m_Client = INVALID_HANDLE_VALUE;
    });
    EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    closer.join();
    EXPECT_FALSE(GetOverlappedResult(m_Server, &read, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    CloseHandle(stop);
}

// Several threads may wait on one event: a Set wakes every one of them, and
// a manual event stays set for a wait that starts after it.
TEST_F(PipeTest, ASetWakesEveryWaitOnTheEvent) {
    HANDLE shared = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE objects[2] = {release, shared};
    constexpr int kWaiters = 4;
    for (int round = 0; round < 50; ++round) {
        std::mutex lock;
        std::condition_variable changed;
        int waiting = 0;
        int woken = 0;
        std::vector<DWORD> results(kWaiters, WAIT_FAILED);
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i)
            waiters.emplace_back([&, i] {
                {
                    std::lock_guard<std::mutex> g(lock);
                    ++waiting;
                }
                changed.notify_all();
                const DWORD r = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
                std::lock_guard<std::mutex> g(lock);
                results[i] = r;
                ++woken;
                changed.notify_all();
            });
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return waiting == kWaiters; });
        l.unlock();
        SetEvent(shared);
        l.lock();
        // A wait that lost the wake would sleep for ever: it is only counted
        // here, then let go by the other event.
        const bool all = changed.wait_for(l, std::chrono::seconds(10), [&] { return woken == kWaiters; });
        l.unlock();
        EXPECT_TRUE(all) << "round " << round << ": " << kWaiters - woken << " waits missed the Set";
        SetEvent(release);
        for (auto& t : waiters) t.join();
        ResetEvent(release);
        if (!all) break;
        for (int i = 0; i < kWaiters; ++i) EXPECT_EQ(results[i], WAIT_OBJECT_0 + 1) << "round " << round;
        EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_OBJECT_0 + 1);
        ResetEvent(shared);
        EXPECT_EQ(WaitForMultipleObjects(2, objects, FALSE, 0), WAIT_TIMEOUT);
    }
    CloseHandle(shared);
    CloseHandle(release);
}

TEST_F(PipeTest, AWaitOnSeveralObjectsRefusesWhatItCannotDo) {
    HANDLE a = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    const HANDLE both[2] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
    const HANDLE bad[2] = {a, reinterpret_cast<HANDLE>(std::uintptr_t(0x7FFF0))};
    EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Auto-reset events are taken one per wait, the lowest first.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    // A Set made before the wait and taken by another wait does not wake it.
    SetEvent(b);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(PipeTest, CancelEndsAPendingReadAsAborted) {
    Connect();
    char buffer[16];
    OVERLAPPED read{};
    read.hEvent = m_Event;
    DWORD bytes = 0;
    EXPECT_FALSE(CancelIoEx(m_Server, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    ASSERT_FALSE(ReadFile(m_Server, buffer, sizeof buffer, &bytes, &read));
    // Cancelled from another thread, as a stop does.
    std::thread([&] { EXPECT_TRUE(CancelIoEx(m_Server, &read)); }).join();
    EXPECT_FALSE(GetOverlappedResult(m_Server, &read, &bytes, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(WaitForSingleObject(m_Event, 0), WAIT_OBJECT_0);

    // CancelIo takes only the calling thread's operations.
    OVERLAPPED again{};
    again.hEvent = m_Event;
    ASSERT_FALSE(ReadFile(m_Server, buffer, sizeof buffer, &bytes, &again));
    std::thread([&] {
        EXPECT_FALSE(CancelIo(m_Server));
        EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    }).join();
    EXPECT_TRUE(CancelIo(m_Server));
    EXPECT_FALSE(GetOverlappedResult(m_Server, &again, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    // The connection itself goes on.
    ClientWrite("still");
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "still");
}

TEST_F(PipeTest, APeerThatLeavesBreaksThePipe) {
    Connect();
    ClientWrite("last words");
    CloseHandle(m_Client);
    m_Client = INVALID_HANDLE_VALUE;
    char buffer[32];
    DWORD bytes = 0;
    // What was written before the close is still read.
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "last words");
    EXPECT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_BROKEN_PIPE);
    // An instance whose client left must be disconnected before it serves again.
    OVERLAPPED connect{};
    EXPECT_FALSE(ConnectNamedPipe(m_Server, &connect));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
    ASSERT_TRUE(DisconnectNamedPipe(m_Server));
    EXPECT_FALSE(ConnectNamedPipe(m_Server, &connect));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    m_Client = OpenClient();
    ASSERT_NE(m_Client, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(GetOverlappedResult(m_Server, &connect, &bytes, TRUE));

    // The client's write after the server closed.
    CloseHandle(m_Server);
    m_Server = INVALID_HANDLE_VALUE;
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(m_Client, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
}

TEST_F(PipeTest, AClientThatCameFirstIsAlreadyConnected) {
    m_Server = CreateServer();
    ASSERT_NE(m_Server, INVALID_HANDLE_VALUE);
    m_Client = OpenClient();
    ASSERT_NE(m_Client, INVALID_HANDLE_VALUE);
    OVERLAPPED connect{};
    EXPECT_FALSE(ConnectNamedPipe(m_Server, &connect));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
    m_Event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ClientWrite("ok");
    char buffer[8];
    DWORD bytes = 0;
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "ok");
}

TEST_F(PipeTest, NoServerNoPipe) {
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipeW(kPipe, NMPWAIT_USE_DEFAULT_WAIT));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);

    m_Server = CreateServer();
    ASSERT_NE(m_Server, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WaitNamedPipeW(kPipe, NMPWAIT_USE_DEFAULT_WAIT));
    // The socket goes with the last waiting instance.
    auto socket = win::PipeSocketPath(kPipe);
    EXPECT_TRUE(std::filesystem::exists(socket));
    CloseHandle(m_Server);
    m_Server = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PipeTest, NamesCompareWithoutCaseAndBadNamesFail) {
    m_Server = CreateServer(u"\\\\.\\Pipe\\JQX_IPC_NamedPipeExt");
    ASSERT_NE(m_Server, INVALID_HANDLE_VALUE);
    m_Client = OpenClient(u"\\\\.\\PIPE\\jqx_ipc_namedpipeext");
    EXPECT_NE(m_Client, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(win::PipeSocketPath(u"\\\\.\\pipe\\A"), win::PipeSocketPath(u"\\\\.\\PIPE\\a"));
    EXPECT_EQ(win::PipeSocketPath(u"C:\\pipe\\a"), std::filesystem::path());

    for (const char16_t* bad : {u"\\\\.\\pipe\\", u"C:\\temp\\x", u"\\\\.\\pipe\\a\\b"}) {
        EXPECT_EQ(CreateServer(bad), INVALID_HANDLE_VALUE) << win::ToUtf8(bad);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    }
    // Byte mode and non-blocking pipes are not offered.
    EXPECT_EQ(CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PipeTest, InstancesAreLimitedByTheirMaximum) {
    HANDLE first = CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateNamedPipeW(kPipe, PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    CloseHandle(first);
}

TEST_F(PipeTest, ALongRuntimeFolderStillWorks) {
    auto deep = Root() / std::string(60, 'd') / std::string(60, 'e');
    std::filesystem::create_directories(deep);
    ::setenv("VELQUIN_SYSTEM_ROOT", deep.c_str(), 1);
    ASSERT_GT(win::PipeSocketPath(kPipe).string().size(), sizeof(sockaddr_un::sun_path));
    Connect();
    ClientWrite("far");
    char buffer[8];
    DWORD bytes = 0;
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "far");
}

TEST_F(PipeTest, FlushWaitsForThePeerAndCancelEndsTheWait) {
    Connect();
    DWORD written = 0;
    OVERLAPPED write{};
    ASSERT_TRUE(WriteFile(m_Server, "ack", 3, &written, &write));
    char buffer[8];
    DWORD bytes = 0;
    ASSERT_TRUE(ReadFile(m_Client, buffer, sizeof buffer, &bytes, nullptr));
    EXPECT_TRUE(FlushFileBuffers(m_Server));

    // A peer that never reads holds the flush until it is cancelled.
    ASSERT_TRUE(WriteFile(m_Server, "unread", 6, &written, &write));
    DWORD flushError = 0;
    std::thread flusher([&] { flushError = FlushFileBuffers(m_Server) ? ERROR_SUCCESS : GetLastError(); });
    while (!CancelIoEx(m_Server, nullptr)) Sleep(1);
    flusher.join();
    EXPECT_EQ(flushError, ERROR_OPERATION_ABORTED);
}

TEST_F(PipeTest, TheSocketIsTheOwnersOnlyUnlessEveryoneIsGranted) {
    m_Server = CreateServer();
    ASSERT_NE(m_Server, INVALID_HANDLE_VALUE);
    struct stat st {};
    ASSERT_EQ(::stat(win::PipeSocketPath(kPipe).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:(A;;GRGW;;;WD)", SDDL_REVISION_1, &open,
                                                                     nullptr));
    SECURITY_ATTRIBUTES everyone{sizeof(SECURITY_ATTRIBUTES), open, FALSE};
    HANDLE other = CreateServer(u"\\\\.\\pipe\\Everyone", &everyone);
    LocalFree(open);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_EQ(::stat(win::PipeSocketPath(u"\\\\.\\pipe\\Everyone").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    CloseHandle(other);

    PSECURITY_DESCRIPTOR bad = nullptr;
    for (const char16_t* text : {u"O:BAD:(A;;GA;;;OW)", u"D:(X;;GA;;;OW)", u"D:(A;;ZZ;;;OW)", u"D:(A;;GA;;;S-1-5-32)"}) {
        EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &bad, nullptr))
            << win::ToUtf8(text);
    }
}

// A client that finds the socket (as WaitNamedPipeW does) finds it ready:
// never with the mode it was made with, never refusing for not listening,
// while the server makes its listening socket again and again.
TEST_F(PipeTest, TheSocketAppearsOnlyWhenItIsReady) {
    const std::string socket = win::PipeSocketPath(kPipe).string();
    std::atomic<bool> done{false};
    std::atomic<int> unready{0}, seen{0};
    // A second name for the file being looked at keeps its inode from being
    // freed, so a later socket can't take its number while it is compared.
    const std::string held = socket + ".held";
    std::thread watcher([&] {
        while (!done) {
            ::unlink(held.c_str());
            struct stat st {};
            if (::link(socket.c_str(), held.c_str()) != 0 || ::stat(held.c_str(), &st) != 0) continue;
            ++seen;
            if ((st.st_mode & 0777) != 0600) ++unready;
            int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
            // Refused while that same file is still there: bound but not
            // listening yet (a socket already closed is unlinked first).
            struct stat after {};
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED &&
                ::stat(socket.c_str(), &after) == 0 && after.st_ino == st.st_ino)
                ++unready;
            ::close(fd);
        }
        ::unlink(held.c_str());
    });
    // On a loaded machine the watcher may not run at all during the first
    // thousands: the server goes on until it has looked a few times.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (int i = 0; i < 3000 || (seen < 20 && std::chrono::steady_clock::now() < patience); ++i) {
        HANDLE server = CreateServer();
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        CloseHandle(server);
    }
    done = true;
    watcher.join();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(unready, 0);
}

// Runs `child` in a forked process as the unprivileged user and gives its exit code.
template <class F>
int AsNobody(F child) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// A raw connect and send, as any program of the other user could do it.
int ConnectAndSend(const std::string& path, const char* text) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return errno == EACCES ? 10 : 11;
    return ::send(fd, text, std::strlen(text), MSG_NOSIGNAL) >= 0 ? 0 : 12;
}

TEST_F(PipeTest, AnotherUsersClientIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing user needs root";
    Connect();  // makes the runtime folder
    CloseHandle(m_Client);
    m_Client = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(DisconnectNamedPipe(m_Server));
    const std::string socket = win::PipeSocketPath(kPipe).string();
    // Others may enter, and write nowhere.
    ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(win::RuntimeFolder().c_str(), 0755), 0);

    // The socket's mode keeps the other user out.
    EXPECT_EQ(AsNobody([&] { return ConnectAndSend(socket, "evil"); }), 10);

    // And with the mode opened, the credential check does: the server never
    // sees that client and serves the next one.
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    EXPECT_EQ(AsNobody([&] { return ConnectAndSend(socket, "evil"); }), 0);
    OVERLAPPED connect{};
    connect.hEvent = m_Event;
    EXPECT_FALSE(ConnectNamedPipe(m_Server, &connect));
    m_Client = OpenClient();
    ASSERT_NE(m_Client, INVALID_HANDLE_VALUE);
    DWORD bytes = 0;
    ASSERT_TRUE(GetOverlappedResult(m_Server, &connect, &bytes, TRUE));
    ClientWrite("good");
    char buffer[8];
    ASSERT_EQ(ServerRead(buffer, sizeof buffer, bytes), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, bytes), "good");
}

// Who talks to whom, by user: a server serves its own user and root; a
// client talks to its own user's server and root's, and root also to the
// server of the user who owns the system root.
TEST(PipePeers, WhoMayTalkToWhom) {
    struct Row {
        unsigned self, peer, rootOwner;
        bool serverAdmits, clientAdmits;
    };
    for (const Row& r : {Row{1000, 1000, 1000, true, true}, Row{1000, 0, 1000, true, true},
                         Row{0, 1000, 1000, false, true}, Row{0, 1000, 0, false, false},
                         Row{0, 1000, 1001, false, false}, Row{0, 0, 0, true, true},
                         Row{1000, 1001, 1001, false, false}, Row{65534, 1000, 1000, false, false}}) {
        EXPECT_EQ(win::PipeServerAdmits(r.self, r.peer), r.serverAdmits) << r.self << " serving " << r.peer;
        EXPECT_EQ(win::PipeClientAdmits(r.self, r.peer, r.rootOwner), r.clientAdmits)
            << r.self << " reaching " << r.peer << " in a root of " << r.rootOwner;
    }
}

// A socket at the pipe's name that listens as another user, though root made
// it: what a program of that user could leave behind.
pid_t ListenAsNobody(const std::string& socket) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(socket.c_str(), 0666) != 0)
            ::_exit(91);
        // The credentials a client sees are those of the listen.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0) ::_exit(90);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(92);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    const bool up = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return up ? pid : -1;
}

// Root's client in root's own system: a server of any other user there is
// an impostor, and the record never reaches it.
TEST_F(PipeTest, RootsClientRefusesAnotherUsersServerInRootsOwnRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing user needs root";
    const pid_t impostor = ListenAsNobody(win::PipeSocketPath(kPipe).string());
    ASSERT_GT(impostor, 0);
    m_Client = OpenClient();
    const DWORD error = GetLastError();
    ::kill(impostor, SIGKILL);
    ::waitpid(impostor, nullptr, 0);
    EXPECT_EQ(m_Client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
}

// A server run by another user: root (the installer, the uninstaller) may
// reach it, a third user may not, even when the socket's mode lets it in.
TEST_F(PipeTest, AServerOfAnotherUserIsReachedByRootOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing user needs root";
    const std::string socket = win::PipeSocketPath(kPipe).string();  // makes the runtime folder
    // That user's own system, as root's installer meets it.
    for (const std::filesystem::path& p : {Root(), win::RuntimeFolder()}) {
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    }
    const pid_t pid = ListenAsNobody(socket);
    ASSERT_GT(pid, 0);
    m_Client = OpenClient();
    const DWORD rootError = GetLastError();
    const pid_t third = ::fork();
    if (third == 0) {
        if (::setgid(65533) != 0 || ::setuid(65533) != 0) ::_exit(90);
        HANDLE h = CreateFileW(kPipe, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ::_exit(h == INVALID_HANDLE_VALUE ? (GetLastError() == ERROR_ACCESS_DENIED ? 10 : 11) : 0);
    }
    int status = 0;
    ::waitpid(third, &status, 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_NE(m_Client, INVALID_HANDLE_VALUE) << rootError;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10) << "a third user is refused";
}

}  // namespace
