// Every program of the repository as a real process, given what a newcomer
// gets wrong: no display, a system root it cannot write, a bad argument. Each
// answers with a line that names what was wrong and a non-zero exit.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/other_user.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using velquin::test::ReadFile;

// Runs the built programs with wrong arguments, without a display or on a machine they cannot
// write, and checks the exit code and the message on standard error. Most cases are rows of a
// table that Check passes to Run, which sets the row's variables, starts the program, waits for it
// and restores the environment. A wrong command line is expected to end with 2 and show the usage;
// other failures end with 1. The skin maker lies outside the program folder and is therefore
// started directly.
fs::path Bin() { return fs::path(VELQUIN_BINARY_DIR) / "bin"; }

// Rows are filled by position, so the order of these fields is part of every table below.
struct Mistake {
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int exitCode;
    std::string says;  // in what the program writes to stderr
};

// Names a row in failure messages, such as "velquin-sim frob", with any variables after it as "
// [DISPLAY=:9973]".
std::string Shown(const Mistake& m) {
    std::string text = m.program;
    for (const auto& a : m.args) text += " " + a;
    for (const auto& [name, value] : m.env) text += " [" + name + "=" + value + "]";
    return text;
}

// Run only reports what happened, while Check also compares it with a row. Neither has a time
// limit, so a program that went on serving would hold up the test.
class ToolMistakeTest : public velquin::test::SystemRootTest {
protected:
    struct Result {
        int exitCode = -1;
        std::string out, err;
    };
    // `env`: variables to set for the run, an empty value unsets one.
    Result Run(const std::string& program, std::vector<std::string> args,
               const std::map<std::string, std::string>& env = {}, bool otherUser = false) {
        // An empty optional records that the variable was not set, so it is unset again afterwards
        // and not left as an empty text.
        std::map<std::string, std::optional<std::string>> old;
        for (const auto& [name, value] : env) {
            const char* was = std::getenv(name.c_str());
            // Copied before the variable changes, because setenv may invalidate the pointer.
            old[name] = was ? std::optional<std::string>(was) : std::nullopt;
            if (value.empty()) ::unsetenv(name.c_str());
            else ::setenv(name.c_str(), value.c_str(), 1);
        }
        // Beside the root and not in it, so that the captured output is no part of the simulated
        // machine. Removing the root does not cover these files, so they are removed below.
        const std::string out = (Root().string() + "-out.txt"), err = (Root().string() + "-err.txt");
        args.insert(args.begin(), (Bin() / program).string());
        Result r;
        if (otherUser) {
            r.exitCode = velquin::test::ProgramForOtherUser(Bin() / program).Run(args, velquin::test::kOtherUser, out, err);
        } else {
            const pid_t pid = velquin::test::Spawn(args, out, err);
            int status = 0;
            // The pid is tested first because waitpid takes -1 to mean any child. If the start
            // fails or a signal ends the program, the exit code stays -1, which no row expects.
            if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        }
        // The child received its environment when it started, so the restored values concern only
        // later runs in this process.
        for (const auto& [name, value] : old) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }
    // Runs the mistake: its exit status and its line are checked, the rest
    // of what it said is the caller's.
    Result Check(const Mistake& m) {
        // The trace ends with this function; callers name the row again in their own checks.
        SCOPED_TRACE(Shown(m));
        Result r = Run(m.program, m.args, m.env);
        EXPECT_EQ(r.exitCode, m.exitCode);
        // The expected text may stand anywhere in the output, so a row can leave out the program's
        // name or the end of a long message.
        EXPECT_NE(r.err.find(m.says), std::string::npos) << r.err;
        return r;
    }
};

TEST_F(ToolMistakeTest, ABadArgumentIsNamedWithWhatItMayBe) {
    // Puts the device on the machine first, so that a missing device cannot be the reason the rows
    // that name it are refused.
    ASSERT_EQ(Run("velquin-sim", {"plug", "E1E5", "5105"}).exitCode, 0);
    // A text that ends in a line break also proves that the message ends there; one without it
    // leaves the rest open. Limits are tried just outside the range, such as 0 and 101 for a range
    // of 1 to 100. A limit may also come from another argument: dump from 0x40 to 0x30 is refused
    // because the end must be at least 40.
    const std::vector<Mistake> mistakes = {
        {"velquin-sim", {"endpoint", "E1E5", "5105", "set", "speaker-volume", "150"}, {}, 2,
         "velquin-sim: speaker-volume 150: must be 0 to 100\n"},
        {"velquin-sim", {"endpoint", "E1E5", "5105", "set", "mic-boost", "4"}, {}, 2, "mic-boost 4: must be 0 to 3\n"},
        {"velquin-sim", {"endpoint", "E1E5", "5105", "set", "speaker-mute", "2"}, {}, 2,
         "speaker-mute 2: must be 0 or 1 (or off, on, no, yes)\n"},
        {"velquin-sim", {"endpoint", "E1E5", "5105", "set", "speaker-loudness", "3"}, {}, 2,
         "speaker-loudness 3: no such value (speaker-volume"},
        {"velquin-sim", {"plug", "E1G5", "5105"}, {}, 2, "VID E1G5: must be hexadecimal, 0 to FFFF\n"},
        {"velquin-sim", {"plug", "E1E5", "5105", "--shape", "6"}, {}, 2, "--shape 6: must be 5, 4 or 8\n"},
        {"velquin-sim", {"reg", "E1E5", "5105", "0x30", "0"}, {}, 2,
         "COUNT 0: must be a number (or 0x hexadecimal), 1 to 65536\n"},
        {"velquin-sim", {"dump", "E1E5", "5105", "0x40", "0x30"}, {}, 2, "TO 0x30: must be hexadecimal, 40 to FFFF\n"},
        {"velquin-sim", {"fault", "E1E5", "5105", "fail-at", "0"}, {}, 2, "N 0: must be a number"},
        {"velquin-sim", {"fault", "E1E5", "5105", "sideways"}, {}, 2, "fault sideways: must be none, no-answer"},
        {"velquin-sim", {"reg", "E1E5"}, {}, 2, "reg: the arguments are reg VID PID ADDR [COUNT]\n"},
        {"velquin-sim", {"frob"}, {}, 2, "velquin-sim: no command frob\n"},
        {"velquin-make-device-ids", {"notanid"}, {}, 2,
         "velquin-make-device-ids: notanid: not a device ID; the form is USB\\VID_hhhh&PID_hhhh"},
        {"velquin-make-device-ids", {"USB\\VID_E1E5&PID_5105", "USB\\VID_E1E5&PID_51"}, {}, 2,
         "USB\\VID_E1E5&PID_51: not a device ID"},
        {"velquin-app-control", {"close", "--attempts", "0"}, {}, 2,
         "velquin-app-control: --attempts 0: N must be a whole number, 1 to 100\n"},
        {"velquin-app-control", {"close", "--attempts", "101"}, {}, 2, "--attempts 101: N must be a whole number"},
        {"velquin-app-control", {"close", "--attempts", "open"}, {}, 2, "--attempts open: N must be a whole number"},
        {"velquin-app-control", {"close", "--attempts"}, {}, 2, "--attempts: N is missing"},
        {"velquin-app-control", {"close", "--tries", "2"}, {}, 2, "velquin-app-control: close --tries: no such option\n"},
        {"velquin-app-control", {"shut"}, {}, 2, "velquin-app-control: no command shut; the one command is close\n"},
        {"velquin-import-device-ids", {"a", "b"}, {}, 2, "velquin-import-device-ids: a b: one FOLDER at most\n"},
        {"velquin-audio-service", {"--bogus"}, {}, 2, "velquin-audio-service: --bogus: no such option\n"},
        {"velquin-audio-service", {"--program-folder=/nonexistent"}, {}, 2,
         "velquin-audio-service: --program-folder=/nonexistent: no such folder"},
        {"velquin-audio-service", {"--program-folder=/etc/hostname"}, {}, 2, "--program-folder=/etc/hostname: not a folder\n"},
        // The stand-ins the setup programs start log their command line; a
        // person who runs one by hand is told what was wrong with it too.
        {"velquin-tidewipe", {}, {}, 2, "velquin-tidewipe: no folder given\n"},
        {"velquin-tidewipe", {"C:\\nonexist"}, {}, 2,
         "velquin-tidewipe: 'C:\\nonexist': a drive's root or a folder right in it is no product's folder"},
        {"velquin-tidewipe", {"relative folder"}, {}, 2, "'\"relative folder\"': not a folder of a drive"},
        {"velquin-link-relay", {}, {}, 2, "velquin-link-relay: no program name given\n"},
        {"velquin-link-relay", {"a/b"}, {}, 2, "velquin-link-relay: 'a/b': a program's file name alone"},
        {"velquin-update-package", {}, {}, 2, "velquin-update-package: no package given\n"},
        {"velquin-restart-device", {"-D", "0xE1E5"}, {}, 2,
         "velquin-restart-device: '-D 0xE1E5': not one request in two pairs of double quotes"},
        {"velquin-device-service", {"/install"}, {}, 2,
         "velquin-device-service: '/install': the command line is /silent /install or /silent /uninstall\n"},
    };
    for (const Mistake& m : mistakes) {
        const Result r = Check(m);
        // The usage is expected on standard error with the message, and standard output stays
        // empty, so a script that reads the output gets nothing to mistake for a result.
        EXPECT_NE(r.err.find("usage: " + m.program), std::string::npos) << Shown(m) << ": " << r.err;
        EXPECT_EQ(r.out, "") << Shown(m);
    }
}

// A stand-in's failure that is no command-line mistake names its cause alone.
TEST_F(ToolMistakeTest, AStandInThatFailsSaysWhy) {
    const fs::path notAPackage = Root() / "notes.msu";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before a program reads it.
    std::ofstream(notAPackage) << "no package\n";
    // The two package rows tell a file with the wrong content from a file that does not exist;
    // each has its own message.
    const std::vector<Mistake> failures = {
        {"velquin-link-relay", {"NoSuchProgram"}, {}, 1, "NoSuchProgram: not started (error 2)\n"},
        {"velquin-update-package", {notAPackage.string()}, {}, 1, notAPackage.string() + ": not an update package"},
        {"velquin-update-package", {(Root() / "none.msu").string()}, {}, 1, "none.msu: cannot be read\n"},
    };
    for (const Mistake& m : failures) {
        const std::string said = Check(m).err;
        // The command line was well formed here, so a usage text would point the reader to the
        // wrong cause.
        EXPECT_EQ(said.find("usage:"), std::string::npos) << Shown(m) << ": " << said;
    }
}

// The skin maker, which lives with its sources, names a mistake too.
TEST_F(ToolMistakeTest, TheSkinMakerNamesABadArgument) {
    // Run looks only in the program folder, so the full path is put together here. The two
    // literals are joined at compile time, which needs the macro to be a string literal.
    const std::string maker = VELQUIN_BINARY_DIR "/tools/skin_maker/program/velquin-skin-maker";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--bogus", "a", "b"}, "velquin-skin-maker: --bogus: no such option (--description, --manifest, --contact-sheet)\n"},
        {{"a"}, "velquin-skin-maker: OUTPUT-FOLDER is missing\n"},
        {{"a", "b", "c"}, "velquin-skin-maker: c: one SOURCE-FOLDER and one OUTPUT-FOLDER only\n"},
        {{"a", "b", "--manifest"}, "velquin-skin-maker: --manifest: its value is missing\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), maker);
        // Both output files lie in the root and go away with it. Each case overwrites them, so
        // they are read before the next one starts.
        const std::string err = (Root() / "maker-err.txt").string();
        const pid_t pid = velquin::test::Spawn(args, (Root() / "maker-out.txt").string(), err);
        int status = 0;
        // The message is read only after the program has ended, when its output is complete.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
        const std::string said = ReadFile(err);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("usage: velquin-skin-maker"), std::string::npos) << said;
    }
}

TEST_F(ToolMistakeTest, WithoutADisplayAProgramSaysSoAndEndsWithOne) {
    const std::string advice = "; scripts/run.sh runs the program under Xvfb where there is none\n";
    // The empty values make Run unset all three. QT_QPA_PLATFORM is among them because a platform
    // such as offscreen, set for the test run, would let a Qt program start without a display.
    const std::map<std::string, std::string> none = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    // Only DISPLAY is set again; the other two stay unset, so the unreachable X server is the only
    // display on offer.
    std::map<std::string, std::string> gone = none;
    // A display number no server has.
    gone["DISPLAY"] = ":9973";
    const std::vector<Mistake> mistakes = {
        {"VelquinApp_x32", {"-NoParam"}, none, 1, "VelquinApp_x32: no display found (DISPLAY is not set)" + advice},
        {"Velquin_Setup_x32", {}, none, 1, "Velquin_Setup_x32: no display found (DISPLAY is not set)" + advice},
        {"VelquinUninstall_x32", {}, none, 1, "VelquinUninstall_x32: no display found (DISPLAY is not set)" + advice},
        {"velquin-screenshot", {"shot.png"}, none, 1, "velquin-screenshot: no display found (DISPLAY is not set)" + advice},
        {"VelquinApp_x32", {"-NoParam"}, gone, 1,
         "VelquinApp_x32: no display found (the X server of DISPLAY=:9973 cannot be reached)" + advice},
    };
    for (const Mistake& m : mistakes) {
        const std::string said = Check(m).err;
        // The word comes from Qt's own message about a platform plugin that fails to load. Its
        // absence shows that the program gave its own explanation instead.
        EXPECT_EQ(said.find("Reinstalling"), std::string::npos) << Shown(m) << ": " << said;
    }
}

// A machine the user may read but not write, as a read-only system root is.
TEST_F(ToolMistakeTest, AMachineThatCannotBeWrittenIsSaidSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing user needs root";
    // Run as root, so that the files of the simulated machine belong to root before the other user
    // tries them.
    ASSERT_EQ(Run("velquin-sim", {"plug", "E1E5", "5105"}).exitCode, 0);
    // Folders also need the execute bit, without which nothing inside them can be reached. The
    // bits are added to those already there, and write permission is given to no one.
    for (const auto& e : fs::recursive_directory_iterator(Root()))
        fs::permissions(e.path(), fs::perms::others_read | fs::perms::group_read |
                                      (e.is_directory() ? fs::perms::others_exec | fs::perms::group_exec
                                                        : fs::perms::none),
                        fs::perm_options::add);
    // The iterator visits what is in the root but not the root itself, which mkdtemp made for its
    // owner alone.
    fs::permissions(Root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // The root and its run folder are the user's own, as the programs require; the simulated
    // machine below them stays root's, so the user may read it but not write it.
    for (const fs::path& own : {Root(), Root() / "run"})
        if (fs::exists(own)) {
            // The number must belong to the user that Run switches to, or the program would find a
            // root that is not its own.
            ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0) << own;
        }
    // The first two commands only show something, yet the same refusal is expected of them as of
    // the two that change the machine. The device to plug differs from the one already there, so a
    // duplicate cannot be the reason.
    const std::vector<std::vector<std::string>> lines = {
        {"list"}, {"reg", "E1E5", "5105", "0x30"}, {"plug", "E1E5", "5104"}, {"reset"}};
    for (const auto& line : lines) {
        SCOPED_TRACE("velquin-sim " + line[0]);
        const Result r = Run("velquin-sim", line, {}, true);
        EXPECT_EQ(r.exitCode, 1);
        // The message must name the path, so that the reader knows which folder's permissions to
        // look at.
        EXPECT_NE(r.err.find("velquin-sim: cannot read and write the simulated machine: " + Root().string() +
                             "/sim/devices"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
