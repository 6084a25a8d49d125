// The install worker over fake steps, and the ten steps on a fresh simulated
// machine each, with the stand-ins this test program carries.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "platform/win/setupapi.h"
#include "platform/win/shell_link.h"
#include "platform/win/sim_log.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "tests/support/registry_hold.h"
#include "tests/support/system_root.h"

namespace {

using namespace INSTALLER;
using velquin::test::SystemRootTest;

// Turns what the installer would show, wait for or post into plain records. Progress, pauses and
// fake steps share one list, so a single comparison checks their order against each other, while
// posted codes are kept apart and can be compared as an exact list: a second post would fail the
// test too.
class TestWindow : public CInstallWindow {
public:
    void ShowProgress(int value) override { events.push_back("progress " + std::to_string(value)); }
    void PostInstallDone(DWORD code) override { posted.push_back(code); }
    // Nothing sleeps here. A full run asks for ten waits of 500 ms, and a test run sees just their
    // text.
    void Pause(DWORD milliseconds) override { events.push_back("pause " + std::to_string(milliseconds)); }

    std::vector<std::string> events;
    std::vector<DWORD> posted;
    // Steps count from 1, so the starting value 0 matches no step and lets the whole run succeed.
    int failAt = 0;
};

// A fake step records itself and fails when its number is the window's failAt.
template <int N>
int FakeStep(CInstallWindow* w) {
    // The cast is unchecked, so a fake step may be given nothing but a TestWindow. Each test in
    // this program passes one.
    auto* t = static_cast<TestWindow*>(w);
    t->events.push_back("step " + std::to_string(N));
    // Any nonzero result counts as a failure. The value differs from the posted codes on purpose
    // of comparison: a failing step 4 returns 0x1234, yet 0xF0000004 is posted, which shows that
    // the number of the step goes out and not its own result.
    return t->failAt == N ? 0x1234 : 0;
}

// The position decides the step number: entry 0 is step 1 and entry 9 is step 10. Swapping two
// entries would break the order the tests below expect.
constexpr InstallStep kFakes[10] = {FakeStep<1>, FakeStep<2>, FakeStep<3>, FakeStep<4>, FakeStep<5>,
                                    FakeStep<6>, FakeStep<7>, FakeStep<8>, FakeStep<9>, FakeStep<10>};

class Worker : public SystemRootTest {
protected:
    TestWindow w;
};

// The list holds 31 entries: the opening zero, then three for each step. It ends with "step 10",
// "progress 100", "pause 500", so the last step gets its pause as well.
TEST_F(Worker, ACompleteRunShowsEveryTenthAndPostsZero) {
    RunInstallSequenceWith(&w, kFakes);
    std::vector<std::string> expected = {"progress 0"};
    for (int n = 1; n <= 10; ++n) {
        expected.push_back("step " + std::to_string(n));
        expected.push_back("progress " + std::to_string(10 * n));
        expected.push_back("pause 500");
    }
    EXPECT_EQ(w.events, expected);
    EXPECT_EQ(w.posted, std::vector<DWORD>{0});
    EXPECT_TRUE(w.m_IsInstallFinished);
}

// With n = 4 the list runs through steps 1 to 3 with their progress and pauses, then "step 4",
// then "step 9" as the restore, and 0xF0000004 is posted. Steps 1 and 2 come before the disable,
// and from step 9 on the enable has had its own turn, so those failures add no restore.
TEST_F(Worker, AFailedStepPostsItsNumberAndOnlyMiddleStepsBringTheDevicesBack) {
    for (int n = 1; n <= 10; ++n) {
        TestWindow t;
        t.failAt = n;
        win::DebugCapture log;
        RunInstallSequenceWith(&t, kFakes);
        std::vector<std::string> expected = {"progress 0"};
        for (int k = 1; k <= n; ++k) {
            expected.push_back("step " + std::to_string(k));
            // The failing step is recorded, but no progress or pause follows it, so the bar stays
            // at the value of the step before.
            if (k == n) break;
            expected.push_back("progress " + std::to_string(10 * k));
            expected.push_back("pause 500");
        }
        // Step 3 is in the range too: it can fail after some devices are already off.
        if (n >= 3 && n <= 8) expected.push_back("step 9");
        EXPECT_EQ(t.events, expected) << "step " << n;
        EXPECT_EQ(t.posted, std::vector<DWORD>{0xF0000000u + DWORD(n)}) << "step " << n;
        EXPECT_FALSE(t.m_IsInstallFinished);
        // The banner of the following step must not be in the log. For n = 8 this says more: step
        // 9 has run as the restore, yet without the banner "STEP9", so a reader of the log can
        // tell a restore from a regular step.
        EXPECT_FALSE(log.Contains(win::Format(u"===== Install STEP%d =====\n", n + 1))) << n;
    }
}

// The window is not told about the sound hardware. The sequence finds the added device by itself
// and sets m_IsSmartSound, which then decides about steps 3 and 9.
TEST_F(Worker, WithIntelSmartSoundStepsThreeAndNineAreSkippedButLogged) {
    win::AddSetupDevice({u"INTELAUDIO\\FUNC_01\\1", {u"INTELAUDIO\\FUNC_01"}, {}, true, false});
    win::DebugCapture log;
    RunInstallSequenceWith(&w, kFakes);
    EXPECT_TRUE(w.m_IsSmartSound);
    for (const char* skipped : {"step 3", "step 9"})
        EXPECT_EQ(std::count(w.events.begin(), w.events.end(), skipped), 0) << skipped;
    // A skipped step still moves the bar, so 30 and 90 appear once each and the display does not
    // jump from 20 to 40.
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "progress 30"), 1);
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "progress 90"), 1);
    for (int n = 1; n <= 10; ++n) EXPECT_TRUE(log.Contains(win::Format(u"===== Install STEP%d =====\n", n)));
}

// The language is saved after the steps, into SetupLayout.ini in the target folder. The file
// starts with DefaultLanguage=English and no AppLanguage; afterwards both say German, one replaced
// and one added. In the second half the target folder does not exist, and the failure goes to the
// log while the run still counts as a success.
TEST_F(Worker, FinishInstallWritesTheLanguageAndItsFailureStillPostsZero) {
    CreateDirectoryW(u"C:\\Target", nullptr);
    // A layout without the key of the program's language gets it.
    std::ofstream(win::MapPath(u"C:\\Target\\SetupLayout.ini")) << "[Language]\r\nDefaultLanguage=English\r\n";
    w.m_ApplicationFolderPath.TargetFolderFullPath = u"C:\\Target\\";
    w.m_LanguageName = u"German";
    {
        win::DebugCapture quiet;
        RunInstallSequenceWith(&w, kFakes);
        EXPECT_FALSE(quiet.Contains(u"***** SaveAppLanuageToIniFile ERROR! *****\n"));
    }
    std::string text;
    win::ReadWholeFile(u"C:\\Target\\SetupLayout.ini", text);
    EXPECT_NE(text.find("DefaultLanguage=German"), std::string::npos) << text;
    EXPECT_NE(text.find("AppLanguage=German"), std::string::npos) << text;

    TestWindow missing;
    missing.m_ApplicationFolderPath.TargetFolderFullPath = u"C:\\Nowhere\\";
    win::DebugCapture log;
    RunInstallSequenceWith(&missing, kFakes);
    EXPECT_EQ(missing.posted, std::vector<DWORD>{0});
    EXPECT_TRUE(log.Contains(u"***** SaveAppLanuageToIniFile ERROR! *****\n"));
}

// The rollback must undo both registry entries and also cope with finding neither, since it can be
// called when they were not written or are already gone.
TEST_F(Worker, RollbackRemovesTheUninstallEntryAndTheRunValue) {
    w.m_ApplicationFolderPath.AppFileName = u"VelquinApp_x32";
    // The Run value carries the application's file name, so the window needs the same name as the
    // value written below or the rollback would look for another one.
    _REG_UNINSTALL_INFO info{kUninstallKeyPath, u"n", u"u", u"i", u"v", u"p", 0};
    ASSERT_TRUE(w.m_InstallMgr.WriteUninstallKey(&info));
    // The two writers report success differently: WriteUninstallKey gives true, WriteRunValue
    // gives 0.
    ASSERT_EQ(w.m_InstallMgr.WriteRunValue(u"VelquinApp_x32", u"x"), 0);
    RollbackInstallRegistry(&w);
    RollbackInstallRegistry(&w);  // nothing left: quiet
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE,
                                u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex"),
              "");
    // The Run key is shared with other programs and may stay, so the check looks for this one name
    // instead of expecting an empty dump.
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run")
                  .find("VelquinApp_x32"),
              std::string::npos);
}

// ---- Devices: steps 3 and 9 through the restart utility ----

class Devices : public SystemRootTest {
protected:
    // Replaces the window's device list, so a second call does not add to the first. The device
    // IDs are given as vendor and product pairs, in the order the steps will work through them.
    void List(std::initializer_list<std::pair<WORD, WORD>> devices) {
        w.m_PresentDeviceList = {};
        for (auto [v, p] : devices) {
            w.m_PresentDeviceList.VID[w.m_PresentDeviceList.DeviceCount] = v;
            // The count moves on here, after both halves of the pair have used the same index.
            // Raising it in the line above would put the product ID one place too far.
            w.m_PresentDeviceList.PID[w.m_PresentDeviceList.DeviceCount++] = p;
        }
    }
    std::vector<std::string> Runs() { return win::ReadSimLog("restart_device.log"); }
    // The simulated device plugged in, listed and taken down by step 3.
    void DisableTheDevice() {
        win::AddSetupDevice({kNode, {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"}, {}, true, false});
        List({{0xE1E5, 0x5105}});
        // A failed ASSERT leaves just this helper, not the test that called it. The calling test
        // would go on and report its own failures as well.
        ASSERT_EQ(DisableDevices(&w), 0);
    }
    static constexpr char16_t kNode[] = u"USB\\VID_E1E5&PID_5105&MI_00\\1";
    static constexpr char16_t kRecord[] = u"SOFTWARE\\WOW6432Node\\JQX Disabled Devices";
    TestWindow w;
};

// Disabling and enabling each start the utility once per listed device, in list order. IDs are
// written as four upper-case hex digits: 0x0c0d becomes 0x0C0D and 0x1 becomes 0x0001. Just the
// second device is added to the device tree here, and the utility ends with 0 for the other two
// all the same.
TEST_F(Devices, EachPresentDeviceIsDisabledAndEnabledWithItsOwnCommandLine) {
    w.m_Is64BitSystem = 1;
    List({{0xE1E5, 0x5105}, {0x00AB, 0x0c0d}, {0x1, 0x2}});
    win::AddSetupDevice({u"USB\\VID_00AB&PID_0C0D&MI_00\\1", {u"USB\\VID_00AB&PID_0C0D&REV_0100&MI_00"}, {}, true,
                         false});
    ASSERT_EQ(DisableDevices(&w), 0);
    EXPECT_TRUE(w.m_IsDeviceDisabled);
    EXPECT_FALSE(win::SetupDeviceEnabled(u"USB\\VID_00AB&PID_0C0D&MI_00\\1"));
    // Until the enable, the machine knows what to bring back should this run
    // end here.
    const std::string remembered = win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\JQX Disabled Devices");
    for (const char* id : {"VID_E1E5&PID_5105", "VID_00AB&PID_0C0D", "VID_0001&PID_0002"})
        EXPECT_NE(remembered.find(id), std::string::npos) << remembered;
    ASSERT_EQ(EnableDevices(&w), 0);
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\JQX Disabled Devices"), "");
    // The flag says that step 3 has begun its work, and the enable does not take it back. The
    // registry record, not this flag, tells whether a device is still waiting.
    EXPECT_TRUE(w.m_IsDeviceDisabled);
    EXPECT_TRUE(win::SetupDeviceEnabled(u"USB\\VID_00AB&PID_0C0D&MI_00\\1"));
    EXPECT_EQ(Runs(), (std::vector<std::string>{
                          "JQX_RestartDevice \"\"-D 0xE1E5 0x5105\"\" -> 0",
                          "JQX_RestartDevice \"\"-D 0x00AB 0x0C0D\"\" -> 0",
                          "JQX_RestartDevice \"\"-D 0x0001 0x0002\"\" -> 0",
                          "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 0",
                          "JQX_RestartDevice \"\"-E 0x00AB 0x0C0D\"\" -> 0",
                          "JQX_RestartDevice \"\"-E 0x0001 0x0002\"\" -> 0",
                      }));
    // Three disables and three enables, with a pause of one second for each run of the utility.
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "pause 1000"), 6);
}

// Unplugged between the disable and the enable: the device stays disabled,
// and on the record, until a start of either program finds it plugged in.
TEST_F(Devices, ADeviceUnpluggedWhileDisabledStaysOnTheRecordUntilItIsEnabled) {
    DisableTheDevice();
    win::SetSetupDevicePresent(kNode, false);
    // An unplugged device is no failure of the step. The utility ends with 4, seen two lines
    // below, and EnableDevices still returns 0, so the installation can finish.
    EXPECT_EQ(EnableDevices(&w), 0);
    EXPECT_FALSE(win::SetupDeviceEnabled(kNode));
    EXPECT_EQ(Runs().back(), "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 4");
    EXPECT_NE(win::RegistryDump(HKEY_LOCAL_MACHINE, kRecord).find("VID_E1E5&PID_5105"), std::string::npos);
    // The return value counts the devices still on the record: 1 here, and 0 at the end of the
    // test once the device has been enabled.
    EXPECT_EQ(w.m_InstallMgr.ForgetEnabledDevices(), 1);
    // The next start, still unplugged: the record stays.
    INSTALL_MGR::CInstallMgr next;
    // A new manager object plays the next start of a program, so what it knows comes from the
    // registry. The result is 0 although the device stays off, which means that this return value
    // does not tell whether a device was enabled.
    EXPECT_EQ(next.EnableRememberedDevices(110), 0);
    EXPECT_FALSE(win::SetupDeviceEnabled(kNode));
    EXPECT_NE(win::RegistryDump(HKEY_LOCAL_MACHINE, kRecord), "");
    // Plugged in: the start after that enables it and forgets it.
    win::SetSetupDevicePresent(kNode, true);
    INSTALL_MGR::CInstallMgr plugged;
    EXPECT_EQ(plugged.EnableRememberedDevices(110), 0);
    EXPECT_TRUE(win::SetupDeviceEnabled(kNode));
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, kRecord), "");
    EXPECT_EQ(plugged.ForgetEnabledDevices(), 0);
}

// Plugged in, but the registry held by another program past the utility's
// wait: the enable did not take, the utility and the step say so, and the
// device stays on the record for the next start.
TEST_F(Devices, AnEnableTheDeviceTreeCannotStoreFailsTheStepAndKeepsTheDeviceOnTheRecord) {
    DisableTheDevice();
    {
        // The hold lasts until the end of the block. It has to be gone before the record is read
        // and before the next start tries again, as that start needs the registry to store the
        // enabled state.
        velquin::test::RegistryHold hold;
        ASSERT_TRUE(hold.Held());
        // Unlike exit code 4 for an unplugged device, exit code 5 fails the step. The cast is
        // there because the step returns int and the code, written as unsigned hex, does not fit
        // its positive range.
        EXPECT_EQ(EnableDevices(&w), int(0xE0000A01));
    }
    EXPECT_EQ(Runs().back(), "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 5");
    EXPECT_FALSE(win::SetupDeviceEnabled(kNode));
    EXPECT_NE(win::RegistryDump(HKEY_LOCAL_MACHINE, kRecord).find("VID_E1E5&PID_5105"), std::string::npos);
    INSTALL_MGR::CInstallMgr next;
    EXPECT_EQ(next.EnableRememberedDevices(110), 0);
    EXPECT_TRUE(win::SetupDeviceEnabled(kNode));
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, kRecord), "");
}

// There are two separate reasons to do nothing. With an empty list the disable returns 0 and
// leaves the flag unset; then a device is listed, but with the flag still unset the enable returns
// 0 without starting the utility.
TEST_F(Devices, NothingToDoWithoutDevicesOrWithoutADisable) {
    EXPECT_EQ(DisableDevices(&w), 0);
    EXPECT_FALSE(w.m_IsDeviceDisabled);
    List({{0xE1E5, 0x5105}});
    EXPECT_EQ(EnableDevices(&w), 0);
    EXPECT_TRUE(Runs().empty());
}

TEST_F(Devices, AUtilityThatCannotBeWrittenFailsTheStepBeforeAnyDevice) {
    List({{0xE1E5, 0x5105}});
    w.m_InstallMgr.m_TempFolder = u"C:\\NoTemp\\";
    win::DebugCapture log;
    EXPECT_EQ(DisableDevices(&w), int(0xE0000301));
    // The flag is set even though no device was touched. That is why the enable below does not
    // return early: it tries to write the utility again and fails in the same place with its own
    // code.
    EXPECT_TRUE(w.m_IsDeviceDisabled);
    EXPECT_EQ(EnableDevices(&w), int(0xE0000A01));
    EXPECT_TRUE(log.Contains(u"@@@@@ Install Disable Device Error Code = 2 @@@@@\n"));
    EXPECT_TRUE(log.Contains(u"@@@@@ Enable Device Error Code = 2 @@@@@\n"));
    EXPECT_TRUE(Runs().empty());
}

// The whole sequence with the real device steps: a failing middle step brings
// back what step 3 disabled, and nothing when step 3 did not run.
TEST_F(Devices, TheRestoreAfterAFailedStepEnablesOnlyWhatWasDisabled) {
    // Places 3 and 9 hold the real device steps and the rest stay fake, so failAt can stop the run
    // at a chosen point while the device log shows what was really done.
    constexpr InstallStep steps[10] = {FakeStep<1>, FakeStep<2>, DisableDevices, FakeStep<4>, FakeStep<5>,
                                       FakeStep<6>, FakeStep<7>, FakeStep<8>, EnableDevices, FakeStep<10>};
    struct Case {
        int failAt;
        bool smartSound;
        std::vector<std::string> runs;
    } cases[] = {
        {2, false, {}},
        {4, false, {"JQX_RestartDevice \"\"-D 0xE1E5 0x5105\"\" -> 0", "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 0"}},
        {5, true, {}},
        {10, false, {"JQX_RestartDevice \"\"-D 0xE1E5 0x5105\"\" -> 0", "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 0"}},
    };
    for (const Case& c : cases) {
        // A new root for each case starts with an empty utility log and no sound device from the
        // case before. It must exist before the device is added, or the device would land in the
        // other machine.
        velquin::test::ScopedSystemRoot root;
        if (c.smartSound) win::AddSetupDevice({u"INTELAUDIO\\FUNC_01\\1", {u"INTELAUDIO\\FUNC_01"}, {}, true, false});
        TestWindow t;
        t.m_PresentDeviceList.DeviceCount = 1;
        t.m_PresentDeviceList.VID[0] = 0xE1E5;
        t.m_PresentDeviceList.PID[0] = 0x5105;
        t.failAt = c.failAt;
        RunInstallSequenceWith(&t, steps);
        EXPECT_EQ(win::ReadSimLog("restart_device.log"), c.runs) << c.failAt;
        EXPECT_EQ(t.posted, std::vector<DWORD>{0xF0000000u + DWORD(c.failAt)});
    }
}

// ---- Steps 1, 2 and 8: the application and the device service ----

class ServiceSteps : public SystemRootTest {};

// The result of the service call is 1, but it goes to the log alone: the step returns 0 and the
// installation goes on.
TEST_F(ServiceSteps, TheCloseRequestIsSentAndItsResultLogged) {
    TestWindow w;
    win::DebugCapture log;
    EXPECT_EQ(NotifyIpcPipe(&w), 0);
    EXPECT_TRUE(log.Contains(u"ControlTheService ret = 1\n"));
    EXPECT_EQ(w.events, std::vector<std::string>{"pause 1000"});
}

TEST_F(ServiceSteps, TheDeviceServiceIsInstalledStartedAndLaterTakenDown) {
    TestWindow w;
    w.m_Is64BitSystem = 1;
    ASSERT_EQ(InstallDeviceService(&w), 0);
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), SERVICE_RUNNING);
    // Installed over the first time: the same state.
    ASSERT_EQ(InstallDeviceService(&w), 0);
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), SERVICE_RUNNING);
    ASSERT_EQ(RemoveDeviceServiceAndFilter(&w), 0);
    // Windows numbers its service states from 1, so 0 means that there is no such service at all,
    // not that it is stopped.
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), 0u);
    const std::vector<std::string> lines = win::ReadSimLog("device_service.log");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "JQXDeviceService /silent /uninstall -> 0");
    // The 32-bit service program is missing from this test program.
    w.m_Is64BitSystem = 0;
    EXPECT_EQ(InstallDeviceService(&w), int(0xE0000801));
    // No service: no uninstall run.
    const std::size_t runs = win::ReadSimLog("device_service.log").size();
    // The service is already gone, so the step must return 0 without starting the service program.
    // The log size is taken after the failed install above, so lines from that attempt cannot be
    // mistaken for an uninstall.
    EXPECT_EQ(RemoveDeviceServiceAndFilter(&w), 0);
    EXPECT_EQ(win::ReadSimLog("device_service.log").size(), runs);
}

// ---- Step 7 ----

class FilterDriver : public SystemRootTest {
protected:
    void SetUp() override {
        win::AddSetupDevice({u"INTELAUDIO\\FUNC_01\\1", {u"INTELAUDIO\\FUNC_01"}, {}, true, false});
        win::AddSetupDevice({u"USB\\VID_E1E5&PID_5105&MI_00\\1", {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"}, {},
                             true, false});
        // The step is called directly here, without the sequence that would look for the sound
        // device, so the flag is set by hand.
        w.m_IsSmartSound = true;
        w.m_PresentDeviceList.DeviceCount = 1;
        w.m_PresentDeviceList.VID[0] = 0xE1E5;
        w.m_PresentDeviceList.PID[0] = 0x5105;
    }
    TestWindow w;
};

TEST_F(FilterDriver, OnIntelSmartSoundTheUtilityUpdatesFromTheUnpackedInf) {
    win::DebugCapture log;
    ASSERT_EQ(InstallFilterDriver(&w), 0);
    const std::u16string folder = w.m_InstallMgr.GetPrivateRunFolder();
    // "INF" 114 is missing here: row 4 fails, the 32-bit files are there.
    EXPECT_TRUE(log.Contains(u"***** Upack To Windows Temp Folder:7 ***** \n"));
    for (const char16_t* name : {u"Kavex32.sys", u"Kavex64.sys", u"Kavex32.inf"})
        EXPECT_TRUE(FileExists(folder + name)) << win::ToUtf8(name);
    // There are two layers of quotes: the outer pair encloses the whole argument, the inner pair
    // the path, which may hold blanks. The log puts one more pair around what it was given, which
    // is also why the disable and enable lines above show doubled quotes.
    const std::u16string command = u"\"-U 0xE1E5 0x5105 \"" + folder + u"Kavex32.inf\"\"";
    EXPECT_TRUE(log.Contains(command));
    EXPECT_EQ(win::ReadSimLog("restart_device.log"),
              std::vector<std::string>{"JQX_RestartDevice \"" + win::ToUtf8(command) + "\" -> 0"});
    std::vector<std::u16string> filters;
    // Reading the filter list back from the device shows that the update took effect and that the
    // driver is listed once, not just that the utility ended with 0.
    win::ReadSetupDeviceList(u"USB\\VID_E1E5&PID_5105&MI_00\\1", u"LowerFilters", filters);
    EXPECT_EQ(filters, std::vector<std::u16string>{u"Kavex"});
}

// The update needs a device and the INF of this Windows: without them the
// utility would be sent after 0x0000 IDs or a file that is not there.
TEST_F(FilterDriver, NoUpdateWithoutADeviceOrWithoutTheInf) {
    w.m_PresentDeviceList.DeviceCount = 0;
    EXPECT_EQ(InstallFilterDriver(&w), 0);
    // The IDs are still in place 0 from SetUp, so raising the count brings the device back. This
    // time the 64-bit INF is what the step cannot find, and that is an error, while having no
    // device is not.
    w.m_PresentDeviceList.DeviceCount = 1;
    w.m_Is64BitSystem = 1;
    EXPECT_EQ(InstallFilterDriver(&w), int(0xE0000702));
    EXPECT_TRUE(win::ReadSimLog("restart_device.log").empty());
}

TEST_F(FilterDriver, ElsewhereTheDriverFileAndItsKeyAreWritten) {
    w.m_IsSmartSound = false;
    w.m_Is64BitSystem = 1;
    ASSERT_EQ(InstallFilterDriver(&w), 0);
    // Looking through the host's file system avoids the redirection of 32-bit programs. The driver
    // has to be in the real System32, not in the folder that a 32-bit program is sent to instead.
    EXPECT_TRUE(std::filesystem::exists(Root() / "drive_c" / "Windows" / "System32" / "drivers" / "Kavex.sys"));
    EXPECT_NE(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Kavex"), "");
    EXPECT_TRUE(win::ReadSimLog("restart_device.log").empty());
}

// ---- Steps 4, 5 and 6 on a layout ----

class Layout : public SystemRootTest {
protected:
    void SetUp() override {
        _APPLICATION_FOLDER_PATH& l = w.m_ApplicationFolderPath;
        l.SourceFolderFullPath = u"C:\\Setup\\";
        l.TargetFolderName = u"Velquin Audio";
        l.ProgramFilesFolderPath = w.m_InstallMgr.GetProgramFilesFolder();
        // The closing backslash belongs to the value, as file names are appended to it directly,
        // in Target() below too.
        l.TargetFolderFullPath = w.m_InstallMgr.GetProgramFilesFolder() + u"Velquin Audio\\";
        l.InstallIconFileName = u"Setup.ico";
        l.UninstallIconFileName = u"Setup.ico";
        l.DeviceActiveIconFileName = u"On.ico";
        l.DeviceUnactiveIconFileName = u"Off.ico";
        l.AppFileName = u"VelquinApp_x32";
        l.SkinFolderName = u"Skin";
        l.LanguageFolderName = u"Language";
        l.ShortcutFolderName = u"Velquin Audio";
        l.AppShortcutName = u"Velquin Audio.lnk";
        l.AppShortcutIconFileName = u"App.ico";
        l.UninstallShortcutName = u"Uninstall.lnk";
        l.UninstallFileName = u"VelquinUninstall_x32";
        l.UninstallDisplayName = u"Velquin Audio";
        l.Publisher = u"Velquin";
        w.m_Is64BitSystem = 1;
        w.m_FileVersion = u"3.2.1.0";
        w.Set_UninstallInfo();
        // The folders come first because a file stream does not create them, and a write into a
        // folder that is not there would fail without a word.
        w.m_InstallMgr.CreateFolderPath(u"C:\\Setup\\Skin\\Default");
        w.m_InstallMgr.CreateFolderPath(u"C:\\Setup\\Language\\English");
        for (const char16_t* f : {u"SetupLayout.ini", u"AppConfig-V1.ini", u"Setup.ico", u"On.ico", u"Off.ico",
                                  u"App.ico", u"Skin\\Default\\SkinSetting.ini",
                                  u"Language\\English\\Language.ini"})
            std::ofstream(win::MapPath(std::u16string(u"C:\\Setup\\") + f)) << win::ToUtf8(f);
        // A read-only source file shows whether the copy keeps the attribute. A copy that kept it
        // would get in the way of installing over it later.
        SetFileAttributesW(u"C:\\Setup\\On.ico", FILE_ATTRIBUTE_READONLY);
    }
    std::u16string Target(const char16_t* name) { return w.m_ApplicationFolderPath.TargetFolderFullPath + name; }
    bool Runnable(const char16_t* name) {
        using std::filesystem::perms;
        const perms p = std::filesystem::status(win::MapPath(Target(name))).permissions();
        // Both bits are needed: the installer may run as another user than the one who later
        // starts the program.
        return (p & perms::owner_exec) != perms::none && (p & perms::others_exec) != perms::none;
    }
    TestWindow w;
};

// A program written out starts as it is, from a desktop entry too; the
// settings and pictures beside it stay plain files.
TEST_F(Layout, TheInstalledProgramsStartAndTheFilesBesideThemDoNot) {
    ASSERT_EQ(CopyInstallFiles(&w), 0);
    ASSERT_EQ(InstallUninstaller(&w), 0);
    for (const char16_t* program : {u"VelquinApp_x32", u"VelquinUninstall_x32", u"LinkRelay.exe"})
        EXPECT_TRUE(Runnable(program)) << win::ToUtf8(program);
    for (const char16_t* file : {u"SetupLayout.ini", u"On.ico", u"Skin\\Default\\SkinSetting.ini"})
        EXPECT_FALSE(Runnable(file)) << win::ToUtf8(file);
}

// Every icon a desktop entry names is there once the steps have written it.
TEST_F(Layout, EveryIconTheDesktopEntriesNameIsInstalled) {
    w.m_ApplicationFolderPath.CreateDesktopShortcut = u"1";
    ASSERT_EQ(CopyInstallFiles(&w), 0);
    ASSERT_EQ(InstallUninstaller(&w), 0);
    ASSERT_EQ(CreateAppShortcuts(&w), 0);
    int entries = 0;
    for (const char16_t* folder : {u"C:\\Users\\Public\\Desktop\\",
                                   u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Velquin Audio\\"})
        for (const std::u16string& name : win::ListFolder(folder, false)) {
            std::string text;
            ASSERT_EQ(win::ReadWholeFile(folder + name, text), 0u);
            // The line break in front keeps a key that merely ends in "Icon=" from matching. The
            // text found is six characters long, so the path starts at at + 6 and ends before the
            // next line break: with at = 20 and a break at 40 it is the 14 characters from 26.
            const std::size_t at = text.find("\nIcon=");
            ASSERT_NE(at, std::string::npos) << text;
            const std::string icon = text.substr(at + 6, text.find('\n', at + 6) - at - 6);
            EXPECT_TRUE(std::filesystem::is_regular_file(icon)) << win::ToUtf8(name) << ": " << icon;
            ++entries;
        }
    // One link on the desktop and two in the start menu, for the application and the uninstaller.
    // Without this count the loops would also pass on empty folders.
    EXPECT_EQ(entries, 3);
}

TEST_F(Layout, StepFourFillsTheInstallFolder) {
    ASSERT_EQ(CopyInstallFiles(&w), 0);
    for (const char16_t* f : {u"SetupLayout.ini", u"AppConfig-V1.ini", u"Setup.ico", u"On.ico", u"Off.ico",
                              u"LinkRelay.exe", u"VelquinApp_x32", u"Skin\\Default\\SkinSetting.ini",
                              u"Language\\English\\Language.ini"})
        EXPECT_TRUE(FileExists(Target(f))) << win::ToUtf8(f);
    // This file is not in the source folder either, and the step still succeeded, so it is
    // optional.
    EXPECT_FALSE(FileExists(Target(u"AppConfig-V2.ini")));
    EXPECT_EQ(GetFileAttributesW(Target(u"On.ico").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(FileExists(w.m_InstallMgr.GetPrivateRunFolder() + u"Windows6.1-KB3033929.msu"));
    // Again over the first installation.
    EXPECT_EQ(CopyInstallFiles(&w), 0);
}

// Something in the way of a copied folder's file: a folder where the file
// goes, or a file where the folder goes (a read-only place, even for root).
void BlockCopiedFolder(TestWindow& t, const char16_t* name) {
    const std::u16string target = t.m_ApplicationFolderPath.TargetFolderFullPath + name;
    t.m_InstallMgr.CreateFolderPath(t.m_ApplicationFolderPath.TargetFolderFullPath);
    // A backslash in the name means a file inside a folder, so a folder is made under the file's
    // own name. A plain name means a folder, so a file takes its place. Either way the copy meets
    // the wrong kind of entry.
    if (std::u16string(name).find(u'\\') != std::u16string::npos) t.m_InstallMgr.CreateFolderPath(target);
    else std::ofstream(win::MapPath(target)) << "in the way";
}

TEST_F(Layout, StepFourFailures) {
    struct Case {
        const char* what;
        void (*change)(TestWindow&);
        int code;
    } cases[] = {
        {"no install folder", [](TestWindow& t) { t.m_ApplicationFolderPath.TargetFolderFullPath.clear(); },
         int(0xE0000400)},
        {"no application name", [](TestWindow& t) { t.m_ApplicationFolderPath.AppFileName.clear(); }, int(0xE0000402)},
        {"32-bit update package missing", [](TestWindow& t) { t.m_Is64BitSystem = 0; }, int(0xE0000405)},
        // A copy that is not whole: the program would come up without its
        // pictures or texts.
        {"skin folder not writable",
         [](TestWindow& t) { BlockCopiedFolder(t, u"Skin\\Default\\SkinSetting.ini"); }, int(0xE0000403)},
        {"language folder not writable", [](TestWindow& t) { BlockCopiedFolder(t, u"Language"); }, int(0xE0000404)},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left behind. Otherwise the folder that blocks the skin
        // file would still be there for the language case, and that case would end with 0xE0000403
        // instead of its own code.
        w.m_InstallMgr.DeleteFolderTree(w.m_ApplicationFolderPath.TargetFolderFullPath);
        TestWindow t;
        t.m_ApplicationFolderPath = w.m_ApplicationFolderPath;
        t.m_Is64BitSystem = 1;
        // Runs after the common values are set, since one case switches the 64-bit flag back to 0.
        c.change(t);
        EXPECT_EQ(CopyInstallFiles(&t), c.code) << c.what;
    }
}

// An install folder that the user made a link to another folder: what went
// through it could never be removed, as removals follow no link.
TEST_F(Layout, AnInstallFolderThatIsALinkIsRefusedAndNothingGoesThroughIt) {
    const std::filesystem::path programFiles = win::MapPath(w.m_InstallMgr.GetProgramFilesFolder());
    std::filesystem::create_directories(programFiles / "Elsewhere");
    // The relative target is resolved from the folder that holds the link, so it leads to the
    // Elsewhere folder next to it.
    std::filesystem::create_directory_symlink("Elsewhere", programFiles / "Velquin Audio");
    win::DebugCapture log;
    EXPECT_EQ(CopyInstallFiles(&w), int(0xE0000400));
    EXPECT_TRUE(log.Contains(u"***** The install folder is a link to another folder, nothing installed *****\n"));
    EXPECT_TRUE(std::filesystem::is_empty(programFiles / "Elsewhere"));
}

// Names from the layout are joined into paths written with full rights: a
// name that leads out of its folder is refused, not followed.
TEST_F(Layout, NamesThatLeadOutOfTheirFolderAreRefused) {
    struct Case {
        const char* what;
        void (*change)(_APPLICATION_FOLDER_PATH&);
        int (*step)(CInstallWindow*);
        int code;
        const char16_t* outside;
    } cases[] = {
        {"install folder", [](_APPLICATION_FOLDER_PATH& l) {
             // Name and full path are separate fields, so both are changed to agree. Going up from
             // the root of the drive stays at the root, so this path ends in C:\Windows.
             l.TargetFolderName = u"..\\..\\Windows";
             l.TargetFolderFullPath = u"C:\\Program Files (x86)\\..\\..\\Windows\\";
         }, CopyInstallFiles, int(0xE0000400), u"C:\\Windows\\VelquinApp_x32"},
        {"application", [](_APPLICATION_FOLDER_PATH& l) { l.AppFileName = u"..\\..\\Windows\\evil"; },
         CopyInstallFiles, int(0xE0000402), u"C:\\Windows\\evil"},
        {"uninstaller", [](_APPLICATION_FOLDER_PATH& l) { l.UninstallFileName = u"..\\..\\Windows\\evil"; },
         InstallUninstaller, int(0xE0000503), u"C:\\Windows\\evil"},
        {"app link", [](_APPLICATION_FOLDER_PATH& l) { l.AppShortcutName = u"..\\..\\..\\evil.lnk"; },
         CreateAppShortcuts, int(0xE0000603), nullptr},
        {"link folder", [](_APPLICATION_FOLDER_PATH& l) { l.ShortcutFolderName = u"..\\..\\Startup"; },
         CreateAppShortcuts, int(0xE0000604), nullptr},
    };
    for (const Case& c : cases) {
        TestWindow t;
        t.m_ApplicationFolderPath = w.m_ApplicationFolderPath;
        t.m_Is64BitSystem = 1;
        c.change(t.m_ApplicationFolderPath);
        t.Set_UninstallInfo();
        EXPECT_EQ(c.step(&t), c.code) << c.what;
        // The link cases name no outside file and are judged by their code alone. For the others,
        // redirection is switched off so that the path is looked up as written, and then restored
        // for the next case.
        if (c.outside) {
            void* old = nullptr;
            Wow64DisableWow64FsRedirection(&old);
            EXPECT_FALSE(FileExists(c.outside)) << c.what;
            Wow64RevertWow64FsRedirection(old);
        }
    }
}

// An empty folder name would copy the installer's own folder into the
// install folder.
TEST_F(Layout, AnEmptySkinOrLanguageFolderNameCopiesNothing) {
    w.m_ApplicationFolderPath.SkinFolderName.clear();
    w.m_ApplicationFolderPath.LanguageFolderName.clear();
    ASSERT_EQ(CopyInstallFiles(&w), 0);
    // No folder of the installer's reached the install folder, under any name.
    EXPECT_EQ(win::ListFolder(w.m_ApplicationFolderPath.TargetFolderFullPath, true), std::vector<std::u16string>{});
}

// The part after the last dot counts, in any letter case: "My.Audio.Lnk" passes and
// "Audio.lnk.old" does not. Having no dot at all gives one code, and a dot followed by something
// else, or by nothing as in "Audio.", gives the next higher one. Both steps apply the same rule
// with their own codes.
TEST_F(Layout, LinkNamesMustEndInLnk) {
    struct Case {
        const char16_t* name;
        int uninstallCode, appCode;
    } cases[] = {
        {u"Audio.lnk", 0, 0},
        {u"Audio.LNK", 0, 0},
        {u"My.Audio.Lnk", 0, 0},
        {u"Audio", int(0xE0000501), int(0xE0000602)},
        {u"", int(0xE0000501), int(0xE0000602)},
        {u"Audio.", int(0xE0000502), int(0xE0000603)},
        {u"Audio.exe", int(0xE0000502), int(0xE0000603)},
        {u"Audio.lnk.old", int(0xE0000502), int(0xE0000603)},
    };
    CopyInstallFiles(&w);
    for (const Case& c : cases) {
        w.m_ApplicationFolderPath.UninstallShortcutName = c.name;
        w.m_ApplicationFolderPath.AppShortcutName = c.name;
        EXPECT_EQ(InstallUninstaller(&w), c.uninstallCode) << win::ToUtf8(c.name);
        EXPECT_EQ(CreateAppShortcuts(&w), c.appCode) << win::ToUtf8(c.name);
    }
}

TEST_F(Layout, StepFiveWritesLinkUninstallerAndAQuotedUninstallEntry) {
    ASSERT_EQ(CopyInstallFiles(&w), 0);
    win::DebugCapture log;
    ASSERT_EQ(InstallUninstaller(&w), 0);
    EXPECT_TRUE(log.Contains(u"@@@@@ UninstallShortcutName = Uninstall.lnk @@@@@\n"));
    EXPECT_TRUE(log.Contains(u"@@@@@ ExtensionFileNameT = LNK @@@@@\n"));
    EXPECT_TRUE(FileExists(Target(u"VelquinUninstall_x32")));
    EXPECT_TRUE(FileExists(u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Velquin Audio\\Uninstall.desktop"));
    const std::string dump = win::RegistryDump(
        HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex");
    const std::string path = win::ToUtf8(Target(u"VelquinUninstall_x32"));
    // The path holds blanks: the command is quoted, the icon is a plain path.
    EXPECT_NE(dump.find("\"UninstallString\"=REG_SZ:\"\"" + path + "\"\"\n"), std::string::npos) << dump;
    // The dump puts its own quotes around a value. One pair here therefore means an unquoted path,
    // while the two pairs in the command above mean that the stored text has quotes itself.
    EXPECT_NE(dump.find("\"DisplayIcon\"=REG_SZ:\"" + path + "\"\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"DisplayVersion\"=REG_SZ:\"3.2.1.0\"\n"), std::string::npos) << dump;
}

TEST_F(Layout, StepSixWritesTheDesktopLinkOnlyWhenAskedWithOne) {
    ASSERT_EQ(CopyInstallFiles(&w), 0);
    const std::u16string desktop = u"C:\\Users\\Public\\Desktop\\Velquin Audio.desktop";
    // The setting is compared as text, not read as a number: "01" and " 1" do not count as 1.
    // These values come before the real "1", because a link written once would still be there and
    // spoil the later checks.
    for (const char16_t* value : {u"0", u"", u"true", u"01", u" 1"}) {
        w.m_ApplicationFolderPath.CreateDesktopShortcut = value;
        ASSERT_EQ(CreateAppShortcuts(&w), 0);
        EXPECT_FALSE(FileExists(desktop)) << win::ToUtf8(value);
    }
    w.m_ApplicationFolderPath.CreateDesktopShortcut = u"1";
    ASSERT_EQ(CreateAppShortcuts(&w), 0);
    EXPECT_TRUE(FileExists(desktop));
    EXPECT_TRUE(FileExists(u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Velquin Audio\\"
                           u"Velquin Audio.desktop"));
    // A desktop link that cannot be saved does not fail the step.
    DeleteFileW(desktop.c_str());
    // A folder with the link's own name takes its place, so the file cannot be written there.
    CreateDirectoryW(desktop.c_str(), nullptr);
    EXPECT_EQ(CreateAppShortcuts(&w), 0);
}

}  // namespace
