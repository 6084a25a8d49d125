// The soak's test of whether the program still runs, on process folders of
// its own making: a process that ends between two looks at its folder must
// read as ended, or the soak reports a hang that did not happen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/desktop.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using velquin::test::ReadFile;

// The soak's alive() as it stands in bench/soak.sh, reading `proc` for /proc.
std::string AliveFunction(const fs::path& proc) {
    const std::string script = ReadFile(VELQUIN_SOURCE_DIR "/bench/soak.sh");
    const std::size_t begin = script.find("\nalive() {");
    EXPECT_NE(begin, std::string::npos);
    if (begin == std::string::npos) return {};
    // On one line, or up to the "}" that closes it alone on a line.
    const std::size_t lineEnd = script.find('\n', begin + 1);
    const bool oneLine = lineEnd != std::string::npos && script[lineEnd - 1] == '}';
    const std::size_t end = oneLine ? lineEnd : script.find("\n}\n", begin) + 2;
    std::string function = script.substr(begin + 1, end - begin - 1);
    for (std::size_t at = 0; (at = function.find("/proc/", at)) != std::string::npos;) {
        function.replace(at, 5, proc.string());
        at += proc.string().size();
    }
    return function;
}

class SoakAlive : public velquin::test::SystemRootTest {};

TEST_F(SoakAlive, AProcessIsAliveOnlyWhileItsStatReadsAsRunning) {
    struct Row {
        const char* name;
        const char* stat;  // nullptr: the folder is there, its stat is gone
        bool alive;
    } rows[] = {
        {"sleeping", "4242 (VelquinApp_x32) S 1 4242", true},
        {"running", "4242 (VelquinApp_x32) R 1 4242", true},
        {"zombie", "4242 (VelquinApp_x32) Z 1 4242", false},
        {"dead", "4242 (VelquinApp_x32) X 1 4242", false},
        {"name with a bracket", "4242 (a) Z b) S 1 4242", true},
        {"ended between the looks", nullptr, false},
        {"empty read", "", false},
    };
    const fs::path proc = Root() / "proc";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(proc);
        fs::create_directories(proc / "4242");
        if (r.stat) std::ofstream(proc / "4242" / "stat") << r.stat << "\n";
        const fs::path script = Root() / "alive.sh";
        std::ofstream(script) << AliveFunction(proc) << "\napp_pid=4242\nalive\n";
        const std::string out = (Root() / "out.txt").string();
        const pid_t pid = velquin::test::Spawn({"bash", script.string()}, out, out);
        ASSERT_GT(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) == 0, r.alive) << ReadFile(out);
    }
}

}  // namespace
