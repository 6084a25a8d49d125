// velquin-app-control as a real process against a control pipe served here:
// the close record it sends, and what it says when it cannot.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/pipes.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_server_mgr.h"
#include "tests/support/system_root.h"

// Starts the control program with posix_spawn and checks its exit code, its standard output and
// the bytes that arrive on the pipe. The pipe's other end is the application's own server class in
// one test, a bare message pipe in another, and absent in the rest. The environment is handed on
// to the child, so it works in the same system root as the test that serves the pipe.
extern char** environ;

namespace {

using namespace NAMEDPIPE_MGR;

// A limit for waits that should end much sooner, so a failure does not hang the test.
constexpr auto kPatience = std::chrono::seconds(20);
// The lengths are given because the text holds zero bytes: 4 + 16 = 20 bytes. A plain literal
// would end at its first byte.
const std::string kCloseRecord = std::string("\x00\x10\x00\x80", 4) + std::string(16, '\0');

class AppControlTest : public velquin::test::SystemRootTest {
protected:
    struct Result {
        int exitCode;
        std::string out;
    };
    // Waits for the program without a time limit and returns its standard output; standard error
    // is not captured. The exit code is -1 when the program did not start or was ended by a
    // signal.
    Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), APP_CONTROL);
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must not change until the spawn is
        // done.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outFile = (Root() / "out.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Truncation matters where one test runs the program several times: no run sees the output
        // of the one before.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, APP_CONTROL, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return {-1, ""};
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::ifstream in(outFile);
        std::stringstream text;
        text << in.rdbuf();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
    static bool WaitForPipe() {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!WaitNamedPipeW(IPC_PIPE_NAME, 10))
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    }
};

TEST_F(AppControlTest, CloseReachesTheApplicationsServerAsItsCloseCommand) {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> received;
    CNamedPipeServerMgr server;
    server.Set_PipeName(IPC_PIPE_NAME);
    server.Set_MessageCallback([&](void* data) {
        std::lock_guard<std::mutex> g(lock);
        // Exactly 20 bytes are copied, since the record's zeros would end a C string at once.
        received.emplace_back(static_cast<const char*>(data), 20);
        changed.notify_all();
        return 1;
    });
    server.Start_Server();
    ASSERT_TRUE(WaitForPipe());

    const Result result = Run({"close"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "close sent to \\\\.\\Pipe\\JQX_IPC_NamedPipeExt\n");
    std::unique_lock<std::mutex> l(lock);
    // The predicate also covers a record that came before the wait began.
    ASSERT_TRUE(changed.wait_for(l, kPatience, [&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{kCloseRecord});
    // Released before the server stops, so that a callback waiting for the lock can finish.
    l.unlock();
    server.Stop_Server();
}

TEST_F(AppControlTest, TheRecordIsTwentyBytesInOneMessage) {
    HANDLE pipe = CreateNamedPipeW(IPC_PIPE_NAME, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                   1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string record;
    DWORD error = ERROR_SUCCESS;
    std::thread reader([&] {
        // A client that connects before this call makes it fail with ERROR_PIPE_CONNECTED, which
        // is still a connection.
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        char buffer[64];
        DWORD bytes = 0;
        // One read takes one message. The buffer is larger than the record, so a longer message
        // would show in the comparison, and a record split in two would come up short.
        error = ReadFile(pipe, buffer, sizeof buffer, &bytes, nullptr) ? ERROR_SUCCESS : GetLastError();
        record.assign(buffer, bytes);
    });
    const Result result = Run({"close"});
    // The reader writes record and error without a lock; they may be read only after the join.
    reader.join();
    CloseHandle(pipe);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(error, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(record, kCloseRecord);
}

TEST_F(AppControlTest, WithoutTheApplicationNothingIsSentAndItSaysSo) {
    const Result result = Run({"close"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out,
              "close not sent to \\\\.\\Pipe\\JQX_IPC_NamedPipeExt: the pipe could not be opened (ret = 1)\n");
}

TEST_F(AppControlTest, ABadCommandLineSendsNothing) {
    const std::vector<std::vector<std::string>> lines = {
        {}, {"open"}, {"close", "now"}, {"close", "--attempts"}, {"close", "--attempts", "0"}, {"close", "--attempts", "2x"},
    };
    for (const auto& line : lines) {
        // back() may not be called on an empty line, hence the separate text.
        SCOPED_TRACE(line.empty() ? "(none)" : line.back());
        const Result result = Run(line);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
