// The pipe server and client over real pipes: the close record, requests and
// ACKs, bad records, floods, stops, other processes and other users.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pipe_fixture.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/pipes.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_client_mgr.h"
#include "tests/support/other_user.h"
#include "tests/support/system_root.h"

extern char** environ;

namespace pipes_test {
namespace {

using ServerProbe = Probe<CNamedPipeServerMgr>;

// A guard against a hang, never a measure: the waits below end far sooner,
// also under ThreadSanitizer on a loaded machine, which needs this much.
constexpr auto kPatience = std::chrono::seconds(90);

// The records the message callback received (their first 20 bytes).
class Inbox {
public:
    int operator()(void* data) {
        std::lock_guard<std::mutex> g(m_Lock);
        m_Records.emplace_back(static_cast<const char*>(data), 20);
        m_Changed.notify_all();
        return 1;
    }
    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> l(m_Lock);
        return m_Changed.wait_for(l, kPatience, [&] { return m_Records.size() >= count; });
    }
    std::vector<std::string> Records() {
        std::lock_guard<std::mutex> g(m_Lock);
        return m_Records;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Records;
};

class PipeServerTest : public velquin::test::SystemRootTest {
protected:
    static constexpr const char16_t* kName = u"\\\\.\\Pipe\\JQX_IPC_NamedPipeExt";

    void StartServer() {
        m_Server = std::make_unique<ServerProbe>();
        m_Server->Set_PipeName(kName);
        m_Server->Set_MessageCallback([this](void* data) { return m_Inbox(data); });
        m_Server->Start_Server();
        ASSERT_TRUE(WaitForPipe());
    }
    static bool WaitForPipe(const char16_t* name = kName) {
        auto end = std::chrono::steady_clock::now() + kPatience;
        while (!WaitNamedPipeW(name, 10))
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    }
    // Whether the log comes to hold `line`: a reader logs its end by itself,
    // after the callback, which a stop does not wait for.
    static bool LogGets(const win::DebugCapture& log, std::u16string_view line) {
        return Eventually([&] { return log.Contains(line); });
    }
    static bool Eventually(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Sleep(5);
        }
        return true;
    }
    // A client end opened as the installer opens it, but for reading too.
    static HANDLE Open(const char16_t* name = kName) {
        return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    static bool Write(HANDLE pipe, const std::string& record) {
        DWORD written = 0;
        return WriteFile(pipe, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
               written == record.size();
    }
    // Whether the server has ended this client's connection: the next write
    // fails once the server closed its end.
    static bool EndedByServer(HANDLE pipe) {
        auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            if (!Write(pipe, "ping-from-client")) return GetLastError() == ERROR_NO_DATA;
            Sleep(10);
        }
        return false;
    }
    static int Run(std::vector<std::string> args, uid_t uid = static_cast<uid_t>(-1)) {
        if (uid != static_cast<uid_t>(-1)) return velquin::test::ProgramForOtherUser(PIPE_PEER_EXE).Run(args, uid);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid;
        if (::posix_spawn(&pid, PIPE_PEER_EXE, nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    static std::string Hex(const std::string& bytes) {
        std::string out;
        for (unsigned char c : bytes) out += win::ToUtf8(win::ToWideHex(c, 2));
        return out;
    }

    Inbox m_Inbox;
    std::unique_ptr<ServerProbe> m_Server;
};

TEST_F(PipeServerTest, TheCloseRecordReachesTheCallbackAsOneRawMessage) {
    win::DebugCapture log;
    StartServer();
    CNamedPipeClientMgr client;
    const std::string record = CloseRecord();
    EXPECT_EQ(client.SendPipeCommand(kName, record.data(), 20, 5), 0);
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    EXPECT_EQ(m_Inbox.Records()[0], record);
    m_Server->Stop_Server();
    EXPECT_TRUE(LogGets(log, u"NamePipeServerMgr: $$$$$ Kill thread! (hPipe = 0x")) << win::ToUtf8(log.All());
    EXPECT_TRUE(log.Contains(u"NamePipeServerMgr: ***** User stop for waiting connection! *****\n"));
    std::list<HANDLE> pipes{nullptr};
    m_Server->Get_ConnectedPipes(pipes);
    EXPECT_TRUE(pipes.empty());
}

TEST_F(PipeServerTest, ARequestIsAcknowledgedBeforeItsHandlerRuns) {
    StartServer();
    HANDLE ackRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex lock;
    std::vector<Delivered> delivered;
    bool ackCameFirst = false;
    m_Server->SetProtocolHandler([&](HANDLE pipe, DWORD id, const BYTE* payload, DWORD length) {
        // Blocks the reader until the client has its ACK: had the ACK come
        // after the handler, it would never arrive.
        bool first = WaitForSingleObject(ackRead, 20000) == WAIT_OBJECT_0;
        std::lock_guard<std::mutex> g(lock);
        ackCameFirst = first;
        delivered.push_back({pipe, id, std::string(reinterpret_cast<const char*>(payload), length)});
    });
    HANDLE pipe = Open();
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(pipe, Message(PIPE_MSG_REQUEST, 42, 3, "abc")));
    DWORD ack[4] = {};
    DWORD bytes = 0;
    ASSERT_TRUE(ReadFile(pipe, ack, sizeof ack, &bytes, nullptr));
    SetEvent(ackRead);
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(ack[0], 0xFFFFFFFFu);
    EXPECT_EQ(ack[1], 2u);
    EXPECT_EQ(ack[2], 42u);
    // A notification on the same connection: handled, not acknowledged.
    ASSERT_TRUE(Write(pipe, Message(PIPE_MSG_NOTIFY, 43, 2, "de")));
    ASSERT_TRUE(Write(pipe, CloseRecord()));
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    EXPECT_TRUE(EndedByServer(pipe));
    CloseHandle(pipe);
    m_Server->Stop_Server();
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_TRUE(ackCameFirst);
    EXPECT_EQ(delivered[0].id, 42u);
    EXPECT_EQ(delivered[0].payload, "abc");
    EXPECT_EQ(delivered[1].id, 43u);
    EXPECT_EQ(delivered[1].payload, "de");
    CloseHandle(ackRead);
}

TEST_F(PipeServerTest, BadRecordsAreDroppedAndTheConnectionGoesOn) {
    win::DebugCapture log;
    StartServer();
    std::vector<std::string> payloads;
    std::mutex lock;
    m_Server->SetProtocolHandler([&](HANDLE, DWORD, const BYTE* payload, DWORD length) {
        std::lock_guard<std::mutex> g(lock);
        payloads.emplace_back(reinterpret_cast<const char*>(payload), length);
    });
    HANDLE pipe = Open();
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(pipe, ""));
    ASSERT_TRUE(Write(pipe, "short"));
    // Longer than the buffer, with a raw first word: dropped whole, or its
    // rest would read as a new message.
    ASSERT_TRUE(Write(pipe, U32(IPC_CMD_CLOSE_APP) + std::string(5000, 'L')));
    ASSERT_TRUE(Write(pipe, Message(PIPE_MSG_NOTIFY, 1, 1000, "cut")));
    ASSERT_TRUE(Write(pipe, Message(7, 1, 0, "")));
    ASSERT_TRUE(Write(pipe, Header(PIPE_MSG_MARKER, 0)));
    ASSERT_TRUE(Write(pipe, CloseRecord()));
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    EXPECT_EQ(m_Inbox.Records(), std::vector<std::string>{CloseRecord()});
    CloseHandle(pipe);
    // Still serving.
    CNamedPipeClientMgr client;
    EXPECT_EQ(client.SendPipeCommand(kName, CloseRecord().data(), 20, 5), 0);
    ASSERT_TRUE(m_Inbox.WaitFor(2));
    m_Server->Stop_Server();
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(payloads, std::vector<std::string>{"cut"});
    EXPECT_TRUE(log.Contains(u"message longer than 4112 bytes dropped!")) << win::ToUtf8(log.All());
    EXPECT_TRUE(log.Contains(u"Message length 1000 exceeds the 3 bytes received, cut!"));
}

TEST_F(PipeServerTest, AFloodOfConnectionsLeavesTheServerServing) {
    StartServer();
    std::vector<HANDLE> idle;
    for (int i = 0; i < 40; ++i) {
        HANDLE gone = Open();
        if (gone != INVALID_HANDLE_VALUE) CloseHandle(gone);
        HANDLE stays = Open();
        if (stays != INVALID_HANDLE_VALUE) idle.push_back(stays);
    }
    // On a loaded machine the flood can outrun every new instance; one more
    // client, once an instance is there, is served all the same.
    for (auto end = std::chrono::steady_clock::now() + kPatience;
         idle.empty() && std::chrono::steady_clock::now() < end && WaitForPipe();) {
        HANDLE late = Open();
        if (late != INVALID_HANDLE_VALUE) idle.push_back(late);
    }
    EXPECT_GT(idle.size(), 0u);
    CNamedPipeClientMgr client;
    EXPECT_EQ(client.SendPipeCommand(kName, CloseRecord().data(), 20, 10), 0);
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    // The stop ends every connection that was served.
    m_Server->Stop_Server();
    for (HANDLE h : idle) {
        EXPECT_TRUE(EndedByServer(h));
        CloseHandle(h);
    }
    EXPECT_EQ(m_Inbox.Records().size(), 1u);
}

TEST_F(PipeServerTest, StopEndsTheReadersAndAStartServesTheNewName) {
    win::DebugCapture log;
    const char16_t* other = u"\\\\.\\Pipe\\JQX_AudioService_NamedPipe";
    m_Server = std::make_unique<ServerProbe>();
    m_Server->Set_PipeName(kName);
    m_Server->Set_MessageCallback([this](void* data) { return m_Inbox(data); });
    m_Server->Start_Server();
    // Set while the thread starts, a name waits for the next start.
    m_Server->Set_PipeName(other);
    m_Server->Start_Server();  // already running: nothing happens
    ASSERT_TRUE(WaitForPipe());
    std::vector<HANDLE> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(Open());
        ASSERT_NE(clients.back(), INVALID_HANDLE_VALUE);
    }
    // Every client is served before the stop: a request is answered only by a reader.
    for (HANDLE h : clients) {
        ASSERT_TRUE(Write(h, Message(PIPE_MSG_REQUEST, 1, 0, "")));
        DWORD ack[3];
        DWORD bytes = 0;
        ASSERT_TRUE(ReadFile(h, ack, sizeof ack, &bytes, nullptr));
    }
    m_Server->Stop_Server();
    std::list<HANDLE> pipes;
    m_Server->Get_ConnectedPipes(pipes);
    EXPECT_TRUE(pipes.empty());
    for (HANDLE h : clients) {
        EXPECT_TRUE(EndedByServer(h));
        CloseHandle(h);
    }
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);

    m_Server->Start_Server();
    ASSERT_TRUE(WaitForPipe(other));
    EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
    CNamedPipeClientMgr client;
    EXPECT_EQ(client.SendPipeCommand(other, CloseRecord().data(), 20, 5), 0);
    EXPECT_TRUE(m_Inbox.WaitFor(1));
}

TEST_F(PipeServerTest, AClientThatConnectedBeforeTheWaitIsServed) {
    ServerProbe server;
    HANDLE instance = CreateNamedPipeW(kName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                       PIPE_UNLIMITED_INSTANCES, 4112, 4112, 0, nullptr);
    ASSERT_NE(instance, INVALID_HANDLE_VALUE);
    HANDLE client = Open();
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(server.WaitConnectToNewClient(instance), 0);
    server.Set_MessageCallback([this](void* data) { return m_Inbox(data); });
    ASSERT_EQ(server._StartReceive(instance), 0);
    ASSERT_TRUE(Write(client, CloseRecord()));
    EXPECT_TRUE(m_Inbox.WaitFor(1));
    CloseHandle(client);
}

// A reader whose queue never runs dry never sees a poll fail; it must still
// end at its next read once stopped.
TEST_F(PipeServerTest, AStoppedReaderReadsNoFurtherMessages) {
    StartServer();
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE inHandler = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> handled{0};
    m_Server->SetProtocolHandler([&](HANDLE, DWORD, const BYTE*, DWORD) {
        ++handled;
        SetEvent(inHandler);
        WaitForSingleObject(release, INFINITE);
    });
    HANDLE pipe = Open();
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string note = Message(PIPE_MSG_NOTIFY, 1, 4, "busy");
    ASSERT_TRUE(Write(pipe, note));
    ASSERT_EQ(WaitForSingleObject(inHandler, 20000), WAIT_OBJECT_0);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(Write(pipe, note));
    m_Server->Stop_Server();  // the reader is inside its handler: not waited for
    SetEvent(release);
    m_Server.reset();  // waits for it
    EXPECT_EQ(handled, 1);
    CloseHandle(pipe);
    CloseHandle(release);
    CloseHandle(inHandler);
}

// The close command's path: the callback sends synchronously to the UI
// thread, whose handler stops the server before it answers.
TEST_F(PipeServerTest, StopFromTheThreadThatTheCallbackWaitsForDoesNotDeadlock) {
    struct UiQueue {
        std::mutex lock;
        std::condition_variable changed;
        bool requested = false;
        bool answered = false;
    } ui;
    bool callbackReturned = false;
    bool gaveUp = false;
    m_Server = std::make_unique<ServerProbe>();
    m_Server->Set_PipeName(kName);
    m_Server->Set_MessageCallback([&](void*) {
        std::unique_lock<std::mutex> l(ui.lock);
        ui.requested = true;
        ui.changed.notify_all();
        // SendMessageW(WM_CLOSE); given up only if the stop deadlocked.
        gaveUp = !ui.changed.wait_for(l, kPatience, [&] { return ui.answered; });
        callbackReturned = true;
        return 1;
    });
    m_Server->Start_Server();
    ASSERT_TRUE(WaitForPipe());
    CNamedPipeClientMgr client;
    ASSERT_EQ(client.SendPipeCommand(kName, CloseRecord().data(), 20, 5), 0);
    {
        std::unique_lock<std::mutex> l(ui.lock);
        ASSERT_TRUE(ui.changed.wait_for(l, kPatience, [&] { return ui.requested; }));
    }
    // The UI thread runs WM_CLOSE: the form's close stops the server...
    m_Server->Stop_Server();
    {
        // ...and only then answers the send.
        std::lock_guard<std::mutex> g(ui.lock);
        ui.answered = true;
        ui.changed.notify_all();
    }
    // The destructor waits for that reader, so the server outlives its callback.
    m_Server.reset();
    EXPECT_TRUE(callbackReturned);
    EXPECT_FALSE(gaveUp) << "the stop waited for the reader that waited for it";
}

TEST_F(PipeServerTest, TheClientRetriesTheOpenUntilTheServerListens) {
    CNamedPipeClientMgr client;
    EXPECT_EQ(client.SendPipeCommand(kName, "x", 1, 0), 1);
    EXPECT_EQ(client.SendPipeCommand(kName, "x", 1, 1), 1);
    int result = -1;
    std::thread sender([&] { result = client.SendPipeCommand(kName, CloseRecord().data(), 20, 10); });
    StartServer();
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_Inbox.WaitFor(1));
}

TEST_F(PipeServerTest, ARoundTripBetweenTwoProcesses) {
    StartServer();
    const std::string name = win::ToUtf8(kName);
    EXPECT_EQ(Run({"pipe_peer", "request", name, "77", "payload"}), 0);
    EXPECT_EQ(Run({"pipe_peer", "send", name, Hex(CloseRecord()), "1"}), 0);
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    EXPECT_EQ(m_Inbox.Records()[0], CloseRecord());
    m_Server->Stop_Server();
    EXPECT_EQ(Run({"pipe_peer", "send", name, Hex(CloseRecord()), "1"}), 1);
}

TEST_F(PipeServerTest, SocatSendsTheCloseRecord) {
    if (std::system("command -v socat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh installs it)";
    StartServer();
    auto file = Root() / "close.bin";
    std::ofstream(file, std::ios::binary) << CloseRecord();
    // SOCK_SEQPACKET is type 5: socat sends what it reads as one record.
    std::string command = "socat -u OPEN:" + file.string() +
                          " UNIX-CONNECT:" + win::PipeSocketPath(kName).string() + ",type=5";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    EXPECT_EQ(m_Inbox.Records()[0], CloseRecord());
}

TEST_F(PipeServerTest, AClientOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing user needs root";
    StartServer();
    // Only the pipe itself may keep the other user out: the folders let
    // others in (and write nowhere), the socket's mode lets them connect, and
    // the record is sent as any program of theirs could send it.
    ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(win::RuntimeFolder().c_str(), 0755), 0);
    const std::string socket = win::PipeSocketPath(kName).string();
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);
    const std::string record = CloseRecord();
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(10);
        // The server may drop this end before the send: the record is lost either way.
        [[maybe_unused]] const ssize_t sent = ::send(fd, record.data(), record.size(), MSG_NOSIGNAL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string name = win::ToUtf8(kName);
    // The own user still gets through, and is the only one heard.
    EXPECT_EQ(Run({"pipe_peer", "send", name, Hex(U32(IPC_CMD_CLOSE_APP) + std::string(16, 'R')), "1"}), 0);
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    m_Server->Stop_Server();
    ASSERT_EQ(m_Inbox.Records().size(), 1u);
    EXPECT_EQ(m_Inbox.Records()[0].substr(4), std::string(16, 'R'));
}

// A pipe whose name another program already serves cannot be made: the
// program would run without its control pipe, so the server says so.
TEST_F(PipeServerTest, APipeThatCannotBeMadeIsLogged) {
    win::DebugCapture log;
    const std::string socket = win::PipeSocketPath(kName).string();
    const int taken = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 4), 0);
    m_Server = std::make_unique<ServerProbe>();
    m_Server->Set_PipeName(kName);
    m_Server->Start_Server();
    EXPECT_TRUE(LogGets(log, u"NamePipeServerMgr: ***** CreateNamedPipe ERROR! (\\\\.\\Pipe\\JQX_IPC_NamedPipeExt, error = 5) *****\n"))
        << win::ToUtf8(log.All());
    m_Server->Stop_Server();
    ::close(taken);
}

// Every connection held: the server takes no client past its bound, so a
// close that comes then waits in the pipe's queue and arrives once a served
// client goes; one that finds the queue full too is told so (the pipe was
// busy), never answered "sent" and dropped.
TEST_F(PipeServerTest, WithEveryConnectionHeldACloseArrivesLaterOrIsReportedBusy) {
    win::DebugCapture log;
    StartServer();
    const std::size_t bound = ServerProbe::kMaxConnections;
    std::vector<HANDLE> held;
    auto served = [&] {
        std::list<HANDLE> pipes;
        m_Server->Get_ConnectedPipes(pipes);
        return pipes.size();
    };
    for (auto end = std::chrono::steady_clock::now() + kPatience;
         served() < bound && std::chrono::steady_clock::now() < end;) {
        if (held.size() < bound) {
            HANDLE h = Open();
            if (h != INVALID_HANDLE_VALUE) held.push_back(h);
        }
        Sleep(1);
    }
    ASSERT_EQ(served(), bound);
    EXPECT_TRUE(LogGets(log, u"NamePipeServerMgr: ***** Too many connections, new clients wait! (hPipe = 0x"));

    CNamedPipeClientMgr client;
    EXPECT_EQ(client.SendPipeCommand(kName, CloseRecord().data(), 20, 1), 0) << "queued";
    // The rest of the queue taken by clients that hold their place.
    DWORD error = ERROR_SUCCESS;
    for (int i = 0; i < 4096 && error != ERROR_PIPE_BUSY; ++i) {
        HANDLE h = Open();
        if (h != INVALID_HANDLE_VALUE) held.push_back(h);
        else error = GetLastError();
    }
    ASSERT_EQ(error, DWORD(ERROR_PIPE_BUSY));
    EXPECT_EQ(client.SendPipeCommand(kName, CloseRecord().data(), 20, 1), 4) << "reported busy";
    EXPECT_TRUE(m_Inbox.Records().empty());
    EXPECT_EQ(served(), bound);

    for (HANDLE h : held) CloseHandle(h);
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    EXPECT_EQ(m_Inbox.Records()[0], CloseRecord());
    // Once the held ones are gone the server serves at once again.
    ASSERT_TRUE(Eventually([&] { return served() == 0; }));
    EXPECT_EQ(client.SendPipeCommand(kName, CloseRecord().data(), 20, 1), 0);
    ASSERT_TRUE(m_Inbox.WaitFor(2));
    EXPECT_EQ(m_Inbox.Records().size(), 2u);
}

// The highest descriptor this process has open.
int HighestDescriptor() {
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    return highest;
}

// With no descriptor left for the next client, waiting for it fails: the
// server goes on listening and serves that client once there is one again.
TEST_F(PipeServerTest, AWaitThatFailsLeavesTheServerListening) {
    StartServer();
    win::DebugCapture log;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = rlim_t(HighestDescriptor() + 2);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Every free descriptor but one taken: the client's end gets it, the
    // server's end of that client finds none.
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    ::close(fillers.back());
    fillers.pop_back();
    HANDLE client = Open();
    const DWORD openError = GetLastError();
    bool failed = false;
    for (auto end = std::chrono::steady_clock::now() + kPatience;
         !(failed = log.Contains(u"***** WaitConnectToNewClient ERROR! *****")) && std::chrono::steady_clock::now() < end;)
        Sleep(10);
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << openError;
    EXPECT_TRUE(failed);
    EXPECT_TRUE(Write(client, CloseRecord()));
    CloseHandle(client);
    ASSERT_TRUE(m_Inbox.WaitFor(1));
    EXPECT_EQ(m_Inbox.Records()[0], CloseRecord());
}

// Many clients at once, each gone as soon as it wrote, while the readers end
// their connections as fast as they can: the pipe never goes away between
// one instance and the next. The gap is short, so the round is repeated.
TEST_F(PipeServerTest, ConcurrentClientsAlwaysFindThePipe) {
    StartServer();
    constexpr int kRounds = 12, kClients = 150;
    // Sharper than the clients: whether the socket is ever gone meanwhile.
    const std::string socket = win::PipeSocketPath(kName).string();
    int gone = 0, missing = 0;
    for (int round = 0; round < kRounds && gone == 0 && missing == 0; ++round) {
        std::vector<DWORD> errors(kClients, ERROR_SUCCESS);
        std::vector<std::thread> clients;
        std::atomic<bool> go{false}, done{false};
        std::atomic<int> looks{0};
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                HANDLE h = CreateFileW(kName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (h == INVALID_HANDLE_VALUE) {
                    errors[std::size_t(i)] = GetLastError();
                    return;
                }
                Write(h, CloseRecord());
                CloseHandle(h);
            });
        std::thread watcher([&] {
            struct stat st {};
            while (!done) looks += ::stat(socket.c_str(), &st) != 0;
        });
        go = true;
        for (auto& t : clients) t.join();
        done = true;
        watcher.join();
        gone += looks;
        for (DWORD e : errors) missing += e == ERROR_FILE_NOT_FOUND;
    }
    EXPECT_EQ(gone, 0) << "times the socket was looked for and not found";
    EXPECT_EQ(missing, 0) << "clients that found no pipe";
}

}  // namespace
}  // namespace pipes_test
