// scripts/run.sh as a newcomer runs it, in a copy of the repository whose
// build has only what ships beside the programs (data/) and whose programs
// are stand-ins that record how they were started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using velquin::test::ReadFile;

void Write(const fs::path& file, const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    fs::permissions(file, mode);
}

// The value of KEY= in an ini file's text, without its line end.
std::string Value(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "(missing)";
    const std::size_t from = at + key.size() + 2;
    std::string v = text.substr(from, text.find('\n', from) - from);
    if (!v.empty() && v.back() == '\r') v.pop_back();
    return v;
}

// Sets KEY= in the file, as the program does when a setting changes.
void Change(const fs::path& file, const std::string& key, const std::string& value) {
    std::string text = ReadFile(file.string());
    const std::size_t at = text.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key << " in " << file;
    const std::size_t from = at + key.size() + 2;
    std::size_t end = text.find('\n', from);
    if (end > from && text[end - 1] == '\r') --end;
    text.replace(from, end - from, value);
    Write(file, text);
}

class RunScriptTest : public velquin::test::SystemRootTest {
protected:
    void SetUp() override {
        m_Tree = Root().parent_path() / (Root().filename().string() + "-tree");
        const fs::path source = VELQUIN_SOURCE_DIR;
        fs::create_directories(m_Tree / "scripts");
        for (const char* script : {"run.sh", "build.sh", "screenshot-run.sh"})
            fs::copy_file(source / "scripts" / script, m_Tree / "scripts" / script);
        // What is installed is not what this test is about.
        Write(m_Tree / "scripts/install-deps.sh", "exit 0\n");
        fs::create_directory_symlink(source / "data", m_Tree / "data");
        fs::create_directory_symlink(source / "cmake", m_Tree / "cmake");
        Write(m_Tree / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\n"
              "project(shipped NONE)\n"
              "include(cmake/Velquin.cmake)\n"
              "set(VELQUIN_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)\n"
              "function(velquin_skin)\nendfunction()\n"
              "add_executable(velquin-ship-settings IMPORTED)\n"
              "set_target_properties(velquin-ship-settings PROPERTIES IMPORTED_LOCATION " VELQUIN_SHIP_SETTINGS ")\n"
              "add_subdirectory(data)\n");
        const auto exec = fs::perms::owner_all;
        Write(Bin() / "VelquinApp_x32", "#!/bin/sh\necho \"$@\" >\"$(dirname \"$0\")/app-started\"\n", exec);
        Write(Bin() / "velquin-import-device-ids", "#!/bin/sh\n", exec);
        Write(Bin() / "velquin-sim", "#!/bin/sh\n", exec);
        // A display of its own name, which the stand-in of xdotool says
        // answers: the program is started, not Xvfb (whose stand-in records
        // how it was started).
        // It finds no window.
        Write(m_Tree / "path/xdotool",
              "#!/bin/sh\n[ \"$1\" = search ] && exit 1\n[ \"$DISPLAY\" = :velquin-run-script-test ]\n", exec);
        Write(m_Tree / "path/xvfb-run", "#!/bin/sh\necho \"$@\" >\"" + (m_Tree / "xvfb-started").string() + "\"\n", exec);
        m_Path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((m_Tree / "path").string() + ":" + m_Path).c_str(), 1);
        ::setenv("DISPLAY", ":velquin-run-script-test", 1);
        ::setenv("VELQUIN_DEVICE", "sim", 1);
        ::unsetenv("VELQUIN_BUILD_DIR");
    }
    void TearDown() override {
        ::setenv("PATH", m_Path.c_str(), 1);
        fs::remove_all(m_Tree);
    }

    fs::path Bin() const { return m_Tree / "build/bin"; }
    bool Built() const { return fs::exists(m_Tree / "build/CMakeCache.txt"); }
    bool Started() const { return fs::exists(Bin() / "app-started"); }

    struct Result {
        int exitCode = -1;
        std::string out, err;
    };
    Result Run(std::vector<std::string> args, const std::string& script = "run.sh") {
        args.insert(args.begin(), {"bash", (m_Tree / "scripts" / script).string()});
        const std::string out = (m_Tree / "out.txt").string(), err = (m_Tree / "err.txt").string();
        Result r;
        const pid_t pid = velquin::test::Spawn(args, out, err);
        if (pid <= 0) return r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    fs::path m_Tree;
    std::string m_Path;
};

TEST_F(RunScriptTest, EverySettingChangedKeepsThroughLaterRuns) {
    ASSERT_EQ(Run({}).exitCode, 0);
    ASSERT_TRUE(Started());
    // What a user set in the window.
    Change(Bin() / "SetupLayout.ini", "AppLanguage", "German");
    Change(Bin() / "AppConfig-V1.ini", "Magician_LastOnOff", "1");
    Change(Bin() / "AppConfig-V2.ini", "Magician_LastOnOff", "1");
    const std::string before = ReadFile((Bin() / "SetupLayout.ini").string());

    const Result layout = Run({"--layout", "1"});
    ASSERT_EQ(layout.exitCode, 0) << layout.err;
    std::string text = ReadFile((Bin() / "SetupLayout.ini").string());
    EXPECT_EQ(Value(text, "MainForm_UI_Type"), "1");
    EXPECT_EQ(Value(text, "DefaultSkin"), "Compact");
    EXPECT_EQ(Value(text, "AppSkin"), "Compact");
    // Only the keys the switch names changed.
    std::string expected = before;
    for (const char* key : {"MainForm_UI_Type", "DefaultSkin", "AppSkin"}) {
        std::string want = Value(text, key);
        const std::size_t at = expected.find(std::string("\n") + key + "=") + std::string(key).size() + 2;
        expected.replace(at, expected.find('\r', at) - at, want);
    }
    EXPECT_EQ(text, expected);

    // A later build and run, with or without the switch, keeps all of it.
    for (const std::vector<std::string>& line : {std::vector<std::string>{}, {"--layout", "1"}}) {
        ASSERT_EQ(Run(line).exitCode, 0);
        text = ReadFile((Bin() / "SetupLayout.ini").string());
        EXPECT_EQ(Value(text, "AppLanguage"), "German");
        EXPECT_EQ(Value(text, "MainForm_UI_Type"), "1");
        EXPECT_EQ(Value(text, "AppSkin"), "Compact");
        EXPECT_EQ(Value(ReadFile((Bin() / "AppConfig-V1.ini").string()), "Magician_LastOnOff"), "1");
        EXPECT_EQ(Value(ReadFile((Bin() / "AppConfig-V2.ini").string()), "Magician_LastOnOff"), "1");
    }
}

TEST_F(RunScriptTest, ASettingsFileThatIsMissingIsShippedAgain) {
    ASSERT_EQ(Run({}).exitCode, 0);
    fs::remove(Bin() / "AppConfig-V2.ini");
    ASSERT_EQ(Run({}).exitCode, 0);
    EXPECT_EQ(ReadFile((Bin() / "AppConfig-V2.ini").string()),
              ReadFile((fs::path(VELQUIN_SOURCE_DIR) / "data/AppConfig-V2.ini").string()));
}

// The script's own arguments are answered before it installs or builds anything.
TEST_F(RunScriptTest, ItsOwnArgumentsAreCheckedBeforeAnything) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;  // texts that must be in each
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "usage: scripts/run.sh [--layout 1|2]", ""},
        {{"-h"}, 0, "usage: scripts/run.sh [--layout 1|2]", ""},
        {{"--layout", "3"}, 2, "", "--layout 3: the layout is 1 or 2"},
        {{"--layout"}, 2, "", "--layout: the layout is 1 or 2"},
        {{"--layout", "one"}, 2, "", "--layout one: the layout is 1 or 2"},
        {{"--layout", "1", "--help"}, 0, "usage: scripts/run.sh [--layout 1|2]", ""},
        {{"--Layout", "1"}, 2, "", "scripts/run.sh: --Layout: no such option"},
        {{"--layout", "1", "--minimise"}, 2, "", "--minimise: no such option"},
        {{"-MINIMISE"}, 2, "", "-MINIMISE: not a switch of the program (-NoParam, -MINIMIZE"},
        {{"--layout", "2", "1"}, 2, "", "scripts/run.sh: 1: not a switch of the program"},
        {{"-ide"}, 2, "", "-ide: the program would read its layout from the developers' Windows build folder"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += " " + a;
        SCOPED_TRACE("run.sh" + shown);
        const Result r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.exitCode != 0) {
            EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        }
        EXPECT_FALSE(Built());
        EXPECT_FALSE(Started());
    }
}

// The program's switches, in any letter case, go to it as they are.
TEST_F(RunScriptTest, TheProgramsSwitchesArePassedOn) {
    const Result r = Run({"--layout", "2", "-minimize"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile((Bin() / "app-started").string()), "-minimize\n");
}

// A layout asked for while the program runs (hidden to the tray) comes at
// its next start: the start only brings the running window back, and the
// script says so.
TEST_F(RunScriptTest, ALayoutAskedForWhileTheProgramRunsIsSaidToComeAtItsNextStart) {
    const fs::path instance = Root() / "run" / "event-local-JQX_{C6348577-B66D-4015-BEBF-14B782110290}.ref";
    Write(instance, "");
    const std::string note =
        "VelquinApp_x32 runs already: this start brings its window back as it is. The type-1 window";
    EXPECT_EQ(Run({"--layout", "1"}).err.find(note), std::string::npos) << "nothing holds the instance";
    const int held = ::open(instance.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);  // as the running program holds it
    const Result r = Run({"--layout", "1"});
    ::close(held);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
    EXPECT_TRUE(Started());
    EXPECT_EQ(Run({}).err.find("runs already"), std::string::npos) << "said only for a layout";
}

// A DISPLAY that does not answer is said so, and Xvfb runs the program.
TEST_F(RunScriptTest, ADisplayThatDoesNotAnswerFallsBackToXvfb) {
    ::setenv("DISPLAY", ":2059", 1);
    const Result r = Run({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("DISPLAY=:2059 does not answer"), std::string::npos) << r.err;
    EXPECT_FALSE(Started()) << "not on the display that does not answer";
    EXPECT_NE(ReadFile((m_Tree / "xvfb-started").string()).find("scripts/screenshot-run.sh build/bin build/screenshot.png -NoParam"),
              std::string::npos);
}

// Under Xvfb the program's own failure is the script's, not a screenshot.
TEST_F(RunScriptTest, UnderXvfbTheProgramsFailureIsReported) {
    const auto exec = fs::perms::owner_all;
    Write(Bin() / "VelquinApp_x32", "#!/bin/sh\necho 'velquin: refusing the system folder' >&2\nexit 78\n", exec);
    Write(Bin() / "velquin-screenshot", "#!/bin/sh\ntouch \"$1\"\n", exec);
    Write(Bin() / "velquin-app-control", "#!/bin/sh\nexit 1\n", exec);
    const Result r = Run({Bin().string(), (m_Tree / "shot.png").string(), "-NoParam"}, "screenshot-run.sh");
    EXPECT_EQ(r.exitCode, 78);
    EXPECT_EQ(r.out.find("Screenshot:"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("VelquinApp_x32 refused to start (exit status 78): velquin: refusing the system folder"),
              std::string::npos)
        << r.err;
}

// A start the program refuses with a message box (a system folder others may
// write to) is said to be that, with the program's own reason, not taken for
// a screenshot of its window and a close command that failed.
TEST_F(RunScriptTest, UnderXvfbARefusedStartIsSaidWithItsReason) {
    const auto exec = fs::perms::owner_all;
    const std::string pidFile = (m_Tree / "app.pid").string();
    // The box waits for its answer; Return ends the program with 78.
    Write(Bin() / "VelquinApp_x32",
          "#!/bin/bash\necho $$ >'" + pidFile +
              "'\necho 'velquin: refusing the system folder /x: mode 0777' >&2\n"
              "trap 'exit 78' USR1\nwhile :; do sleep 0.05; done\n",
          exec);
    Write(
        m_Tree / "path/xdotool",
        "#!/bin/sh\ncase \"$1\" in\n  search) echo 4711 ;;\n  key) kill -USR1 \"$(cat '" + pidFile + "')\" ;;\nesac\n",
        exec);
    Write(Bin() / "velquin-screenshot", "#!/bin/sh\ntouch \"$1\"\n", exec);
    Write(Bin() / "velquin-app-control", "#!/bin/sh\nexit 1\n", exec);
    const Result r = Run({Bin().string(), (m_Tree / "shot.png").string(), "-NoParam"}, "screenshot-run.sh");
    EXPECT_EQ(r.exitCode, 78);
    EXPECT_EQ(r.out.find("Screenshot:"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("VelquinApp_x32 refused to start (exit status 78): velquin: refusing the system folder /x: "
                         "mode 0777\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("close command"), std::string::npos) << r.err;
}

}  // namespace
