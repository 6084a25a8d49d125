// Real programs and a real X server for the tests that drive the desktop:
// an Xvfb on a free display, programs started with their output in files,
// and waits on what they write.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velquin::test {

inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string file = all.substr(start, end - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Starts a program (looked up on PATH) with this process's environment;
// stdout and stderr go to the files named, when named. -1 when it could not start.
inline pid_t Spawn(std::vector<std::string> args, const std::string& out = {}, const std::string& err = {}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Runs a program to its end: its exit code, -1 when it did not exit normally.
inline int RunToEnd(std::vector<std::string> args, const std::string& out = {}) {
    pid_t pid = Spawn(std::move(args), out);
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Its stdout, its exit code in *code.
inline std::string Capture(std::vector<std::string> args, int* code = nullptr) {
    char tmpl[] = "/tmp/velquin-capture-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    const int result = RunToEnd(std::move(args), tmpl);
    if (code) *code = result;
    std::ifstream in(tmpl);
    std::stringstream text;
    text << in.rdbuf();
    unlink(tmpl);
    return text.str();
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls until done() holds; false after the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class XServer {
public:
    // Xvfb's own pick of a free display (-displayfd alone) races with servers
    // starting at the same time where dead servers' lock files are left: the
    // clients of one then fail to connect now and then (seen with sixteen
    // tests at once). A number drawn from a wide range is as good as free;
    // when it is taken, that Xvfb ends and the next number is tried.
    bool Start(const std::string& screen = "1280x800x24") {
        std::mt19937 pick(std::random_device{}());
        std::uniform_int_distribution<int> number(1000, 29999);
        for (int attempt = 0; attempt < 20; ++attempt)
            if (TryStart(number(pick), screen)) return true;
        return false;
    }
    ~XServer() {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_Display; }
    pid_t Pid() const { return m_Pid; }

private:
    // Xvfb on that display writes its number to the pipe once it serves.
    bool TryStart(int display, const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        // -noreset: without it the server resets when its last client goes,
        // and a client that connects meanwhile (a test's xdotool right after
        // the installer closed) fails with "Can't open display".
        m_Pid = Spawn({"Xvfb", ":" + std::to_string(display), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                       screen, "-nolisten", "tcp", "-noreset"});
        close(fds[1]);
        if (m_Pid <= 0) {
            close(fds[0]);
            m_Pid = -1;
            return false;
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
            m_Pid = -1;
            return false;
        }
        m_Display = ":" + number;
        return true;
    }

    pid_t m_Pid = -1;
    std::string m_Display;
};

// A program that runs beside the test, its stderr in a file.
class Program {
public:
    bool Start(std::vector<std::string> args, const std::string& errFile) {
        m_ErrFile = errFile;
        m_Pid = Spawn(std::move(args), {}, errFile);
        return m_Pid > 0;
    }
    ~Program() {
        if (m_Pid > 0 && !m_Exited) {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return m_Pid; }
    std::string Err() const { return ReadFile(m_ErrFile); }
    // How often the text stands in its stderr.
    int Count(const std::string& text) const {
        const std::string all = Err();
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
        return n;
    }
    bool WaitForCount(const std::string& text, int count, int ms = 20000) {
        return WaitFor([&] { return Count(text) >= count || Exited(); }, ms) && Count(text) >= count;
    }
    bool Exited() {
        if (m_Exited) return true;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid) {
            m_Exited = true;
            m_Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_Exited;
    }
    // The exit code, or -2 when it is still running after the time.
    int WaitExit(int ms = 20000) { return WaitFor([&] { return Exited(); }, ms) ? m_Code : -2; }

private:
    pid_t m_Pid = -1;
    bool m_Exited = false;
    int m_Code = -1;
    std::string m_ErrFile;
};

}  // namespace velquin::test
