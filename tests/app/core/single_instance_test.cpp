// One instance per logon: a second start restores the first and ends.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/system_root.h"

extern char** environ;

namespace {

// A probe process with its output on a pipe.
struct Probe {
    // 0 marks a probe that did not start, for which Wait returns -1 without waiting.
    pid_t pid = 0;
    FILE* out = nullptr;

    explicit Probe(const char* mode) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string program = INSTANCE_PROBE, arg = mode;
        char* argv[] = {program.data(), arg.data(), nullptr};
        // A failed spawn leaves the value of pid unspecified, so it goes back to 0 for the checks
        // on it.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its own copy of the write end. If it stayed open, fgets would block
        // instead of reporting end of file once the probe has exited.
        close(fds[1]);
        out = fdopen(fds[0], "r");
    }
    ~Probe() {
        if (out) fclose(out);
    }
    std::string Line() {
        char buffer[256] = {};
        if (!out || !fgets(buffer, sizeof buffer, out)) return {};
        std::string s = buffer;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Gives the exit code, -1 when there is no child to wait for, or -2 when a signal ended it. A
    // second call gives -1, as the child is already reaped.
    int Wait() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
};

class SingleInstance : public velquin::test::SystemRootTest {};

TEST_F(SingleInstance, TheSecondStartRestoresTheFirstAndEnds) {
    Probe first("wait");
    ASSERT_GT(first.pid, 0);
    EXPECT_EQ(first.Line(), "instance=0");
    // Reading "ready" holds the second start back until the first has got this far.
    ASSERT_EQ(first.Line(), "ready");

    Probe second("wait");
    EXPECT_EQ(second.Line(), "instance=1");
    EXPECT_EQ(second.Wait(), 0);

    EXPECT_EQ(first.Line(), "restored");
    EXPECT_EQ(first.Wait(), 0);

    // With the first instance gone its marker is gone too.
    Probe third("once");
    EXPECT_EQ(third.Line(), "instance=0");
    EXPECT_EQ(third.Wait(), 0);
}

}  // namespace
