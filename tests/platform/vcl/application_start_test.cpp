// The application's start in a program of its own: Qt's font list is filled
// on a worker beside the first windows, so the program must measure text at
// once and may end at any moment of that work.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vcl/vcl.h"
#include "tests/support/system_root.h"

namespace {

constexpr const char* kChild = "VELQUIN_START_CHILD";

// Runs this test program again with only `test` and the child's switch set to
// `mode`; the child's exit status.
int RunChild(const std::string& test, const std::string& mode) {
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back(std::string(kChild) + "=" + mode);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// The child side: makes the application and, as each mode asks, measures a
// caption, forks or does nothing before the program ends with exit(), its
// atexit work and static destructors included, while the font list may
// still be filling.
TEST(ApplicationStart, ChildSide) {
    const char* mode = std::getenv(kChild);
    if (!mode) GTEST_SKIP() << "run by ApplicationStart.EndsCleanlyWhileTheFontListFills";
    static velquin::test::ScopedSystemRoot root;
    Application->Initialize();
    const std::string what = mode;
    if (what == "measure") {
        const TFont font;
        if (QFontMetrics(font.ToQFont()).horizontalAdvance(QStringLiteral("Equaliser")) <= 0) std::_Exit(3);
    }
    if (what == "fork") {
        // A child that ends with exit() runs the same exit work in a copy of
        // the process that has none of its threads.
        const pid_t child = fork();
        if (child < 0) std::_Exit(4);
        if (child == 0) {
            alarm(20);
            std::exit(0);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::_Exit(5);
    }
    std::exit(0);
}

TEST(ApplicationStart, EndsCleanlyWhileTheFontListFills) {
    for (const char* mode : {"end", "measure", "fork"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(RunChild("ApplicationStart.ChildSide", mode), 0);
    }
}
