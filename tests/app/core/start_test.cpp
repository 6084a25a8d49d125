// WinMain's first steps: the start flags, the command line, the start request
// handed to the audio service.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>

#include "app/core/program_mgr.h"
#include "app/core/win_main.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/sync.h"
#include "shared/device/named_pipe_client_mgr.h"
#include "shared/device/named_pipe_server_mgr.h"
#include "tests/support/system_root.h"

namespace {

using velquin::test::SystemRootTest;

// The arguments and the two flags, BootStartMinimize and StartMenuMinimize, go in; the other
// fields are the expected outcome.
struct ParseCase {
    std::vector<std::u16string> args;
    std::u16string boot, startMenu;
    bool minimise, handOver, ide;
    std::u16string switchText;
};

// The first switch that is recognised decides and the rest are ignored: -BOOT before -MINIMIZE
// hands over, the other way round minimises. Empty or unknown arguments are passed over, while a
// slash, a leading space or an extra letter makes a switch unknown. -BOOT and -STARTUP hand over
// whatever their flag holds, but pass on -MINIMIZE just when it is exactly "1"; "2" and an empty
// flag do not count. No arguments at all means a hand-over with -NoParam.
TEST(CommandLine, SwitchTable) {
    const std::vector<ParseCase> table = {
        {{}, u"1", u"0", false, true, false, u" -NoParam"},
        {{u"-BOOT"}, u"1", u"0", false, true, false, u" -MINIMIZE"},
        {{u"-boot"}, u"1", u"0", false, true, false, u" -MINIMIZE"},
        {{u"-Boot"}, u"0", u"0", false, true, false, u""},
        {{u"-BOOT"}, u"", u"0", false, true, false, u""},
        {{u"-BOOT"}, u"2", u"1", false, true, false, u""},
        {{u"-STARTUP"}, u"1", u"0", false, true, false, u""},
        {{u"-startup"}, u"0", u"1", false, true, false, u" -MINIMIZE"},
        {{u"-MINIMIZE"}, u"1", u"0", true, false, false, u""},
        {{u"-NoParam"}, u"1", u"0", false, false, false, u""},
        {{u"-minimize", u"-BOOT"}, u"1", u"0", true, false, false, u""},
        {{u"-BOOT", u"-MINIMIZE"}, u"1", u"0", false, true, false, u" -MINIMIZE"},
        {{u"-IDE", u"-MINIMIZE"}, u"1", u"0", false, false, true, u""},
        {{u"/MINIMIZE"}, u"1", u"0", false, false, false, u""},
        {{u"-MINIMIZEX"}, u"1", u"0", false, false, false, u""},
        {{u" -MINIMIZE"}, u"1", u"0", false, false, false, u""},
        {{u"", u"-MINIMIZE"}, u"1", u"0", true, false, false, u""},
        {{u"x", u"-STARTUP"}, u"1", u"1", false, true, false, u" -MINIMIZE"},
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ParseCase& c = table[i];
        // The -IDE row sets this global, so it is cleared before each row and once more after the
        // table for the tests that follow.
        g_IsIDE = false;
        bool handOver = false;
        std::u16string switchText = u"keep";
        // A row that expects a text starts from "keep", so a text left alone or appended to would
        // fail. A row that expects none starts empty.
        if (c.switchText.empty()) switchText.clear();
        const bool minimise = ParseArguments(c.args, c.boot, c.startMenu, handOver, switchText);
        EXPECT_EQ(minimise, c.minimise) << "row " << i;
        EXPECT_EQ(handOver, c.handOver) << "row " << i;
        EXPECT_EQ(g_IsIDE, c.ide) << "row " << i;
        EXPECT_EQ(switchText, c.switchText) << "row " << i;
    }
    g_IsIDE = false;
}

TEST(CommandLine, TheSwitchTextIsReplacedNotAppended) {
    bool handOver = false;
    std::u16string switchText = u" -Old";
    ParseArguments({}, u"1", u"0", handOver, switchText);
    EXPECT_EQ(switchText, u" -NoParam");
    ParseArguments({u"-BOOT"}, u"1", u"0", handOver, switchText);
    EXPECT_EQ(switchText, u" -MINIMIZE");
}

TEST(CommandLine, LogLinesOfTheArgumentsAndTheBootSwitch) {
    win::DebugCapture log;
    // The numbering starts at 0 with the program's path, and an empty argument still gets its
    // line.
    LogArguments({u"Z:\\opt\\app\\VelquinApp_x32.exe", u"-BOOT", u""});
    bool handOver = false;
    std::u16string switchText;
    ParseArguments({u"-BOOT"}, u"1", u"0", handOver, switchText);
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"ParamStr(0) = Z:\\opt\\app\\VelquinApp_x32.exe\n",
                                                         u"ParamStr(1) = -BOOT\n", u"ParamStr(2) = \n",
                                                         u"@@@@@ BootParam: BootStartMinimize = 1 @@@@@\n"}));
}

class StartFlags : public SystemRootTest {
protected:
    // Rewrites the same SetupLayout.ini on every call and returns its path in Windows form, as the
    // readers expect it.
    std::u16string Put(const std::string& text) {
        std::ofstream(Root() / "SetupLayout.ini", std::ios::binary) << text;
        return win::UnmapPath(Root() / "SetupLayout.ini");
    }
};

// Once the file exists, a key that is missing, empty or in another section gives the default "1",
// "0" or "0", not the caller's preset: the UI type goes in as "2" and comes out as "0". Other
// values pass through unchecked and untrimmed, such as "2" and " 1".
TEST_F(StartFlags, ReadFromTheApplicationSectionWithTheirDefaults) {
    struct Case {
        std::string file;
        std::u16string boot, startMenu, uiType;
        std::size_t lines;
    };
    const std::vector<Case> table = {
        {"[Application]\r\nBootStartMinimize=0\r\nStartMenuMinimize=1\r\nMainForm_UI_Type=1\r\n", u"0", u"1", u"1", 3},
        {"[Application]\r\nBootStartMinimize=\r\nMainForm_UI_Type=\r\n", u"1", u"0", u"0", 3},
        {"[Other]\r\nBootStartMinimize=0\r\n", u"1", u"0", u"0", 3},
        {"[Application]\r\nBootStartMinimize=2\r\nMainForm_UI_Type= 1\r\n", u"2", u"0", u" 1", 3},
    };
    for (const Case& c : table) {
        const std::u16string path = Put(c.file);
        std::u16string boot = u"1", startMenu = u"0", uiType = u"2";
        win::DebugCapture log;
        ReadStartMinimizeFlagsFrom(path, boot, startMenu);
        ReadMainFormUiTypeFrom(path, uiType);
        EXPECT_EQ(boot, c.boot) << c.file;
        EXPECT_EQ(startMenu, c.startMenu) << c.file;
        EXPECT_EQ(uiType, c.uiType) << c.file;
        // The checks below index into the list, so a wrong number of lines has to end the test
        // here. The first reader logs two lines and the second one.
        ASSERT_EQ(log.Texts().size(), c.lines);
        EXPECT_EQ(log.Texts()[0], u"@@@@@ BootStartMinimize = " + c.boot + u" @@@@@\n");
        EXPECT_EQ(log.Texts()[2], u"@@@@@ MainForm_UI_Type = " + c.uiType + u" @@@@@\n");
    }
}

TEST_F(StartFlags, AMissingFileKeepsThePresetsAndLogsNothing) {
    std::u16string boot = u"1", startMenu = u"0", uiType = u"2";
    win::DebugCapture log;
    const std::u16string path = win::UnmapPath(Root() / "SetupLayout.ini");
    ReadStartMinimizeFlagsFrom(path, boot, startMenu);
    ReadMainFormUiTypeFrom(path, uiType);
    EXPECT_EQ(boot, u"1");
    EXPECT_EQ(startMenu, u"0");
    // Without a file the preset "2" survives, whereas a file that lacks the key would have turned
    // it into "0".
    EXPECT_EQ(uiType, u"2");
    EXPECT_TRUE(log.Texts().empty());
}

TEST(TaskbarFlags, FollowTheMinimiseFlag) {
    bool onTaskBar = false, show = true;
    g_IsMinimizeApp = false;
    win::DebugCapture log;
    SetTaskbarFlags(onTaskBar, show);
    EXPECT_TRUE(onTaskBar);
    EXPECT_TRUE(show);
    g_IsMinimizeApp = true;
    SetTaskbarFlags(onTaskBar, show);
    EXPECT_FALSE(onTaskBar);
    EXPECT_FALSE(show);
    // The flag is global, so it is put back for the tests that run later.
    g_IsMinimizeApp = false;
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{
                               u"@@@@@ g_IsMinimizeApp == false, MainFormOnTaskBar = true @@@@@\n",
                               u"@@@@@ g_IsMinimizeApp == true, MainFormOnTaskBar = false, ShowMainForm = false @@@@@\n"}));
}

// Builds the record independently of the code under test: 133 in byte 0, the text as UTF-16 with
// the low byte first from byte 4 on, and zeros everywhere else. A leading 'C' thus gives 0x43 in
// byte 4 and 0 in byte 5.
std::vector<BYTE> Expected(const std::u16string& commandLine) {
    std::vector<BYTE> bytes(2048, 0);
    bytes[0] = 133;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        bytes[4 + 2 * i] = BYTE(commandLine[i] & 0xFF);
        bytes[5 + 2 * i] = BYTE(commandLine[i] >> 8);
    }
    return bytes;
}

TEST(StartRequest, ByteForByte) {
    BYTE record[START_REQUEST_SIZE];
    // Filled with a value other than zero, so that any byte Build_StartRequest does not write
    // shows up in the comparison.
    std::memset(record, 0xCC, sizeof record);
    Build_StartRequest(u"C:\\Program Files\\Velquin\\VelquinApp_x32.exe", u" -NoParam", record);
    EXPECT_EQ(std::vector<BYTE>(record, record + 2048), Expected(u"C:\\Program Files\\Velquin\\VelquinApp_x32.exe -NoParam"));
    // The record still holds the longer text of the call before, so this also proves that its tail
    // is cleared.
    Build_StartRequest(u"C:\\A\\\u00e9.exe", u"", record);
    EXPECT_EQ(std::vector<BYTE>(record, record + 2048), Expected(u"C:\\A\\\u00e9.exe"));
    EXPECT_EQ(record[4 + 2 * 5], 0xE9);
    EXPECT_EQ(record[5 + 2 * 5], 0x00);
    // A command line longer than the record holds is cut and stays terminated.
    const std::u16string longPath(1500, u'x');
    // From byte 4 on there is room for (2048 - 4) / 2 = 1022 characters, the last of them the
    // terminator, which leaves 1021 for the text. The path alone fills that, so the switch is cut
    // off entirely.
    Build_StartRequest(longPath, u" -MINIMIZE", record);
    EXPECT_EQ(std::vector<BYTE>(record, record + 2048), Expected(std::u16string(1021, u'x')));
    EXPECT_EQ(record[2046], 0);
    EXPECT_EQ(record[2047], 0);
}

class HandOver : public SystemRootTest {};

// A service stand-in on the service pipe receives the program's path and the
// switch text in one 2048-byte record.
TEST_F(HandOver, TheServiceReceivesTheRecordOverItsPipe) {
    NAMEDPIPE_MGR::CNamedPipeServerMgr service;
    std::mutex lock;
    std::vector<BYTE> received;
    std::atomic<int> count{0};
    service.Set_PipeName(NAMEDPIPE_MGR::AUDIO_SERVICE_PIPE_NAME);
    service.Set_MessageCallback([&](void* data) {
        std::lock_guard<std::mutex> g(lock);
        received.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + 2048);
        ++count;
        return 1;
    });
    // The pipe has to be served before the hand-over, which expects to find the service there.
    service.Start_Server();
    win::DebugCapture log;
    HandOverToService(u" -MINIMIZE");
    // Waits at most 200 times 10 ms, about two seconds, and goes on as soon as a record has
    // arrived.
    for (int i = 0; i < 200 && count == 0; ++i) Sleep(10);
    // Stopped before received is read below without the lock, and before the locals that the
    // callback refers to go out of scope.
    service.Stop_Server();
    ASSERT_EQ(count, 1);
    // The switch text brings its own leading space, so path and switch are joined without a
    // separator.
    EXPECT_EQ(received, Expected(Application->ExeName() + u" -MINIMIZE"));
    EXPECT_EQ(log.Texts().front(), u"===== Service Control Execution =====\n");
    EXPECT_TRUE(log.Contains(u"ControlTheService ret = 0\n"));
}

}  // namespace
