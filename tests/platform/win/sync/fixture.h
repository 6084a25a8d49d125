// Each test gets its own simulated system root, and with it its own name
// space of named objects; helpers for tests that fork.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "tests/support/system_root.h"

class SystemRootTest : public velquin::test::SystemRootTest {
protected:
    const std::filesystem::path& root() const { return Root(); }
};

// A pipe that parent and child use to step through a scenario in order.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(pipe(fds), 0); }
    ~Signal() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void Send(char c) { EXPECT_EQ(write(fds[1], &c, 1), 1); }
    // The next byte, or 0 when none came within a generous bound.
    char Receive(int timeoutMs = 20000) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return 0;
        char c = 0;
        return read(fds[0], &c, 1) == 1 ? c : 0;
    }
};

// Runs body in a forked child that ends with its result and never returns
// into the test runner.
inline pid_t Fork(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

// The child's exit status, or -1 when it did not exit normally.
inline int Reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
