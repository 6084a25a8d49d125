// Every small program of the repository as a real process: "--help" and "-h"
// give its usage and do nothing else, wherever they stand on the line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/system_root.h"

// Runs each listed program with lines that contain a help request and checks that it prints its
// usage, succeeds and leaves no file behind. Each run starts in an emptied work folder outside the
// simulated system root, so the two can be checked separately for stray files. Output goes to
// files next to the work folder, which are read back once the program has ended or been killed.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A guard against a program that goes on serving, never a measure.
constexpr auto kPatience = std::chrono::seconds(20);

// The build passes the paths as one text, a path to a line; blank lines are skipped.
std::vector<fs::path> Programs() {
    std::vector<fs::path> programs;
    std::istringstream list(VELQUIN_TOOL_PROGRAMS);
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) programs.emplace_back(line);
    return programs;
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Goes into subfolders too, so an empty result means that nothing at all was created, not even a
// folder.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().string());
    return names;
}

class ToolHelpTest : public velquin::test::SystemRootTest {
protected:
    struct Result {
        int exitCode = -1;
        std::string out, err;
    };
    // Runs `program` with `args` in an empty folder of its own.
    Result Run(const fs::path& program, std::vector<std::string> args) {
        const fs::path work = m_Outside / "work";
        // Emptied before each run, so a file found afterwards was left by this run and no earlier
        // one.
        fs::remove_all(work);
        fs::create_directories(work);
        args.insert(args.begin(), program.string());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Beside the work folder and not in it, or the captured output would count as files the
        // program wrote.
        const std::string out = (m_Outside / "out.txt").string();
        const std::string err = (m_Outside / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Only the child changes folder. It does so before the program is started, so a relative
        // program path would be looked up from the work folder; the listed paths need to be
        // absolute.
        posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Result result;
        if (spawned != 0) return result;
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + kPatience;
        // Polls instead of blocking, so that the deadline can be enforced; zero means the program
        // is still running.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                // The killed program has been reaped, and as it did not exit by itself its exit
                // code stays -1.
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        result.out = Slurp(out);
        result.err = Slurp(err);
        return result;
    }

    void SetUp() override {
        // A sibling of the root: /tmp/velquin-root-abc123 gets /tmp/velquin-root-abc123-outside.
        // The root's name is unique, which keeps parallel tests apart. Removing the root does not
        // remove this folder, so TearDown must.
        m_Outside = Root().parent_path() / (Root().filename().string() + "-outside");
        fs::create_directories(m_Outside);
    }
    void TearDown() override { fs::remove_all(m_Outside); }

    fs::path m_Outside;
};

TEST_F(ToolHelpTest, HelpGivesTheUsageAndDoesNothingElse) {
    const std::vector<fs::path> programs = Programs();
    ASSERT_FALSE(programs.empty());
    // Lines that would each make the program act (write a file, read a folder,
    // plug a device, serve a pipe) but for the help request among them.
    const std::vector<std::vector<std::string>> lines = {
        {"--help"}, {"-h"}, {"close", "--help"}, {"plug", "E1E5", "5105", "-h"}, {"USB\\VID_E1E5&PID_5105", "--help"},
        {"--once", "--help"}, {"--help", "shot.png"},
    };
    for (const fs::path& program : programs) {
        const std::string name = program.filename().string();
        for (const auto& line : lines) {
            std::string shown;
            for (const auto& a : line) shown += " " + a;
            SCOPED_TRACE(name + shown);
            const Result r = Run(program, line);
            EXPECT_EQ(r.exitCode, 0);
            // Finding the text at position 0 means the output starts with it. The space after the
            // name rules out a longer program name.
            EXPECT_EQ(r.out.rfind("usage: " + name + " ", 0), 0u) << r.out;
            // More than one line is asked for, so a bare usage line is not enough.
            EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "the usage says what the program does";
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Entries(m_Outside / "work"), std::vector<std::string>{}) << "no file written";
            EXPECT_EQ(Entries(Root()), std::vector<std::string>{}) << "the simulated machine untouched";
        }
    }
}

}  // namespace
