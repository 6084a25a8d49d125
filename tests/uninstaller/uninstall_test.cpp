// The uninstall worker over fake steps, the start check, and the real steps
// on a simulated machine that the installation engine has just installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <set>

#include "platform/sim/machine.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/resources.h"
#include "platform/win/services.h"
#include "platform/win/setupapi.h"
#include "platform/win/sim_log.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "shared/install/device_id_writer.h"
#include "tests/support/desktop.h"
#include "tests/support/engine_install.h"
#include "tests/support/shipped_files.h"
#include "tests/support/sim_device.h"
#include "tests/support/version_block.h"
#include "shared/install/version_info_mgr.h"
#include "uninstaller/uninstall_window.h"

namespace {

namespace fs = std::filesystem;
using namespace UNINSTALLER;
using velquin::test::ScopedDeviceSelection;
using velquin::test::SystemRootTest;

// Overrides the three calls by which the worker reaches the window and the clock, so a sequence
// runs in the test's own thread without real waiting. Progress, pauses and fake steps share one
// list, because their order relative to each other is what the worker tests compare; the final
// codes are kept apart.
class TestWindow : public CUninstallWindow {
public:
    void ShowProgress(int percent) override { events.push_back("progress " + std::to_string(percent)); }
    void PostUninstallDone(DWORD code) override { posted.push_back(code); }
    void Pause(DWORD milliseconds) override { events.push_back("pause " + std::to_string(milliseconds)); }
    // A fake step records itself and fails when its number is failAt.
    int Fake(int n) {
        events.push_back("step " + std::to_string(n));
        // Any nonzero result is a failure. The value differs from every code the window posts, so
        // a test would notice if a step's own result were posted in place of its number.
        return failAt == n ? 0x1234 : 0;
    }
    std::vector<std::string> events;
    std::vector<DWORD> posted;
    // Zero matches no step, since they count from 1, so by default every fake step succeeds.
    int failAt = 0;
};

// Step 9's two forms are 9 (enable) and 10 (restart).
struct Fakes : TestWindow {
    // The table holds member functions without arguments, so each slot needs its own function with
    // its number built in.
    int S1() { return Fake(1); }
    int S2() { return Fake(2); }
    int S3() { return Fake(3); }
    int S4() { return Fake(4); }
    int S5() { return Fake(5); }
    int S6() { return Fake(6); }
    int S7() { return Fake(7); }
    int S8() { return Fake(8); }
    int S9() { return Fake(9); }
    int S10() { return Fake(10); }
    void Run() {
        // The casts turn pointers to members of Fakes into pointers to members of the base window.
        // Calling them is valid only on an object that really is a Fakes, which holds because the
        // sequence runs on this same object.
        const UninstallStepTable steps = {
            static_cast<UninstallStep>(&Fakes::S1), static_cast<UninstallStep>(&Fakes::S2),
            static_cast<UninstallStep>(&Fakes::S3), static_cast<UninstallStep>(&Fakes::S4),
            static_cast<UninstallStep>(&Fakes::S5), static_cast<UninstallStep>(&Fakes::S6),
            static_cast<UninstallStep>(&Fakes::S7), static_cast<UninstallStep>(&Fakes::S8),
            static_cast<UninstallStep>(&Fakes::S9), static_cast<UninstallStep>(&Fakes::S10)};
        RunUninstallSequenceWith(steps);
    }
};

// The program's file as a tool reads it: the file's and the product's
// version, and the texts of its version block.
class ProgramFile : public SystemRootTest {};

TEST_F(ProgramFile, TheVersionBlockNamesTheProductAndItsMaker) {
    const std::u16string program = win::UnmapPath(VELQUIN_UNINSTALLER_EXE);
    std::u16string version;
    ASSERT_EQ(VERSIONINFO_MGR::CVersionInfoMgr().GetFileVersion(program, &version), 0);
    EXPECT_EQ(version, u"7.2.2025.728");
    const std::vector<unsigned char> block = velquin::test::VersionBlock(program);
    ASSERT_FALSE(block.empty());
    void* value = nullptr;
    UINT length = 0;
    // The path "\\" asks for the fixed part of the block. The pointer returned points into the
    // block, so the block must stay alive until the copy below is made.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    // Each half packs two numbers: 0x00010000 is 1.0, and the low half is 2021 and 503. Together
    // they are the 1.0.2021.503 that the ProductVersion text repeats; the file's version is a
    // different one.
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwProductVersionLS, (2021u << 16) | 503u);
    const std::pair<const char16_t*, const char16_t*> texts[] = {
        {u"CompanyName", u"JQX"},
        {u"FileDescription", u"JQX Uninstall"},
        {u"FileVersion", u"7.2.2025.728"},
        {u"InternalName", u"JQX Uninstall"},
        {u"OriginalFilename", u"JQX Uninstall"},
        {u"ProductName", u"JQX Uninstall"},
        {u"ProductVersion", u"1.0.2021.503"},
    };
    // The key holds language 0409 and code page 04E4 in hex, and must agree with the translation
    // entry checked below, because readers build the key from that entry.
    for (const auto& [name, text] : texts)
        EXPECT_EQ(velquin::test::VersionText(block, (u"\\StringFileInfo\\040904E4\\" + std::u16string(name)).c_str()),
                  std::u16string(text))
            << win::ToUtf8(name);
    EXPECT_EQ(velquin::test::VersionTranslation(block), "0409 04E4");  // U.S. English, Windows-1252
}

class Worker : public SystemRootTest {};

TEST_F(Worker, ACompleteRunShowsEveryTenthWritesTenLinesAndPostsZero) {
    Fakes w;
    win::DebugCapture log;
    w.Run();
    // Step 1 follows the first progress at once. Each later step comes after the progress of the
    // one before it and a pause: for n = 2 that is "progress 10", "pause 500", "step 2".
    std::vector<std::string> expected = {"progress 0", "step 1"};
    for (int n = 2; n <= 9; ++n)
        for (const std::string& e : {"progress " + std::to_string(10 * (n - 1)), std::string("pause 500"),
                                     "step " + std::to_string(n)})
            expected.push_back(e);
    // No "step 10" is expected: slot 10 is the restart form of step 9 and isn't used in this run,
    // although the tenth log line is still written.
    for (const char* e : {"progress 90", "pause 500", "progress 100", "pause 500"}) expected.push_back(e);
    EXPECT_EQ(w.events, expected);
    EXPECT_EQ(w.posted, std::vector<DWORD>{0});
    // Each search starts where the last line was found, so the ten lines must appear in order. The
    // text after the number keeps STEP1 from matching STEP10.
    std::size_t at = 0;
    for (int n = 1; n <= 10; ++n) {
        const std::string line = win::ToUtf8(win::Format(u"===== Uninstall STEP%d =====\n", n));
        at = win::ToUtf8(log.All()).find(line, at);
        ASSERT_NE(at, std::string::npos) << n;
    }
}

TEST_F(Worker, AFailedStepPostsItsNumberAndBringsDisabledDevicesBack) {
    // Slot 10 is left out, because this run without Intel Smart Sound doesn't call it.
    for (int n = 1; n <= 9; ++n) {
        Fakes w;
        w.failAt = n;
        win::DebugCapture log;
        w.Run();
        // The code is 0xF0000000 plus the step's number, so a failure in step 3 posts 0xF0000003.
        EXPECT_EQ(w.posted, std::vector<DWORD>{0xF0000000u + DWORD(n)}) << n;
        // The progress stays where it was before the step.
        const std::string last = "progress " + std::to_string(10 * (n - 1));
        // For n = 3, "progress 20" was shown once before the step and "progress 30" must not
        // appear.
        EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "progress " + std::to_string(10 * n)), 0) << n;
        EXPECT_EQ(std::count(w.events.begin(), w.events.end(), last), 1) << n;
        // Steps 3 to 8 failing: step 9's enable runs once, best effort.
        EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "step 9"), (n >= 3 && n <= 8) || n == 9 ? 1 : 0) << n;
        EXPECT_TRUE(win::ToUtf8(log.All()).find(win::ToUtf8(win::Format(u"===== Uninstall STEP%d =====\n", n))) !=
                    std::string::npos);
        // The next step must not even be announced in the log. For n = 9 this also covers the
        // tenth line.
        EXPECT_EQ(win::ToUtf8(log.All()).find(win::ToUtf8(win::Format(u"===== Uninstall STEP%d =====\n", n + 1))),
                  std::string::npos)
            << n;
    }
}

TEST_F(Worker, WithIntelSmartSoundStepThreeIsSkippedAndARestartFailureIsIgnored) {
    // Added before the run, because the sequence itself looks for this device and sets the flag
    // checked below.
    win::AddSetupDevice({u"INTELAUDIO\\FUNC_01\\1", {u"INTELAUDIO\\FUNC_01"}, {}, true, false});
    Fakes w;
    w.failAt = 10;  // the restart
    win::DebugCapture log;
    w.Run();
    EXPECT_TRUE(w.m_IsIntelSmartSound);
    // With the flag set, neither the disabling of step 3 nor the enabling of slot 9 is called;
    // slot 10, the restart, runs in their place.
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "step 3"), 0);
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "step 9"), 0);
    EXPECT_EQ(std::count(w.events.begin(), w.events.end(), "step 10"), 1);
    // The restart returned 0x1234, and the run still counts as complete.
    EXPECT_EQ(w.posted, std::vector<DWORD>{0});
    // The log line of a skipped step is still written, so a line in the log doesn't prove that the
    // step ran.
    EXPECT_TRUE(log.Contains(u"===== Uninstall STEP3 =====\n"));
}

// ---- The start check ----

class Start : public velquin::test::SimDeviceTest {
protected:
    void SetUp() override {
        const std::u16string config = win::UnmapPath(fs::path(VELQUIN_SOURCE_DIR) / "data" / "DeviceConfig.ini");
        // The check counts only devices of this group, so it must be loaded before CheckStart is
        // called.
        ASSERT_EQ(w.m_DeviceIdMgr.ReadDeviceIdGroupFromIni(config, u"AUDIO_VID_PID"), 0);
    }
    TestWindow w;
};

TEST_F(Start, TheDeviceConditionDecidesBetweenNoticeAndStart) {
    // Condition 1 needs at least one listed device and condition 2 needs none; every other text
    // starts without a condition. The match is exact, so " 1" with a leading space is no
    // condition. A foreign device neither satisfies 1 nor blocks 2.
    const struct {
        const char16_t* condition;
        int listed;    // supported devices plugged
        bool foreign;  // a device that is not in the group plugged too
        StartCheck result;
    } rows[] = {
        {u"1", 1, false, StartCheck::Start},        {u"1", 0, false, StartCheck::InsertNotice},
        {u"1", 0, true, StartCheck::InsertNotice},  {u"2", 2, false, StartCheck::RemoveNotice},
        {u"2", 0, false, StartCheck::Start},        {u"2", 0, true, StartCheck::Start},
        {u"", 1, false, StartCheck::Start},         {u"0", 0, false, StartCheck::Start},
        {u"3", 2, false, StartCheck::Start},        {u" 1", 0, false, StartCheck::Start},
    };
    for (const auto& row : rows) {
        // All rows share one machine and one window, so the devices of the row before are taken
        // out first.
        for (WORD pid : {0x5105, 0x5104, 0x5108}) machine.Unplug(0xE1E5, pid);
        machine.Unplug(0x1234, 0x0001);
        if (row.listed >= 1) {
            ASSERT_TRUE(machine.Plug(0xE1E5, 0x5105, {}));
        }
        if (row.listed >= 2) {
            ASSERT_TRUE(machine.Plug(0xE1E5, 0x5104, {}));
        }
        if (row.foreign) {
            ASSERT_TRUE(machine.Plug(0x1234, 0x0001, {}));
        }
        w.m_ApplicationFolderPath.Uninstall_CheckHardwareDevice = row.condition;
        w.m_PresentDeviceList.DeviceCount = 99;  // a stale list is replaced
        win::DebugCapture log;
        EXPECT_EQ(w.CheckStart(), row.result) << win::ToUtf8(row.condition) << " " << row.listed;
        EXPECT_EQ(w.m_PresentDeviceList.DeviceCount, row.listed) << win::ToUtf8(row.condition);
        // The devices are logged only when they stand in the way. The row with condition 3 has two
        // plugged as well and must log nothing.
        const bool lines = row.result == StartCheck::RemoveNotice;
        EXPECT_EQ(log.Contains(u"Present VID = 0x"), lines);
        if (lines) {
            const std::string text = win::ToUtf8(log.All());
            const std::size_t first = text.find("Present VID = 0xE1E5, PID = 0x5105\n");
            const std::size_t second = text.find("Present VID = 0xE1E5, PID = 0x5104\n");
            EXPECT_NE(first, std::string::npos) << text;
            EXPECT_NE(second, std::string::npos) << text;
        }
    }
}

// ---- The real steps after a real install ----

class Installed : public velquin::test::SimDeviceTest {
protected:
    void SetUp() override {
        // The setup files are copied into the test's own root, so a test can rearrange them
        // without touching the shipped ones.
        setup = Root() / "Setup";
        velquin::test::CopyShipped(setup, {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini", "DeviceConfig.ini",
                                           "DeviceActive.ico", "DeviceUnactive.ico", "VelquinSetup.ico",
                                           "VelquinUninstall.ico", "Skin", "Language"});
        // The device is entered twice: on the simulated USB bus, where the start check counts it,
        // and in the setup device list, where it can be disabled and carries its filters.
        ASSERT_TRUE(machine.Plug(0xE1E5, 0x5105, {}));
        ASSERT_EQ(win::AddSetupDevice({kDevice, {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"}, {}, true, false}),
                  ERROR_SUCCESS);
        // Another product beside ours, in Program Files and in the menu.
        programFiles = win::MapPath(INSTALL_MGR::CInstallMgr().GetProgramFilesFolder());
        Write(programFiles / "Other Product" / "other.exe");
        Write(Programs() / "Other Product" / "Other.desktop");
    }
    // A failed ASSERT leaves only this function and not the calling test, which goes on with its
    // next line.
    void Install() { ASSERT_EQ(velquin::test::InstallWithEngine(setup), 0u); }
    // The installed uninstaller's view: its layout read from the install folder.
    void Load(TestWindow& w) {
        const std::u16string target = win::UnmapPath(Target());
        // The second argument is the path of the installed uninstaller, so the layout is read from
        // beside that program and not from the setup folder.
        LoadSetupLayout(u"SetupLayout.ini", target + u"\\VelquinUninstall_x32", &w.m_ApplicationFolderPath);
        int isWow64 = 0;
        w.m_InstallMgr.m_VersionInfoMgr.GetSystemBitness(&w.m_Is64BitSystem, &isWow64);
        // The group comes from the registry, where the install wrote it, as the shipped
        // DeviceConfig.ini is not consulted here.
        ASSERT_EQ(w.m_DeviceIdMgr.ReadDeviceIdGroupFromRegistry(kAudioDeviceIdGroup), 0);
        // Besides deciding, CheckStart fills the list of present devices. It comes after the
        // layout and the group because it depends on both: the condition is in the one, the
        // supported IDs in the other.
        ASSERT_EQ(w.CheckStart(), StartCheck::Start);
        w.MarkStarted();
    }
    // The close's final removal; the relay is not started (it would wait for
    // this test to end), only its parameters are kept.
    static std::vector<std::u16string> Close(CUninstallWindow& w) {
        std::vector<std::u16string> relay;
        win::SetShellRequestRecorder([&](const std::u16string&, const std::u16string& file, const std::u16string& p) {
            // Other requests to the shell pass through the same recorder; only those for the relay
            // are kept.
            if (file.ends_with(u"Tidewipe.exe")) relay.push_back(p);
        });
        w.FinalCleanupOnClose();
        // The recorder holds a reference to the local list, so it must be taken out before this
        // function returns.
        win::SetShellRequestRecorder(nullptr);
        return relay;
    }
    static void Write(const fs::path& p, const std::string& text = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    fs::path Target() const { return programFiles / "Velquin Audio"; }
    static fs::path Programs() {
        char16_t path[MAX_PATH] = {};
        // TRUE creates the folder when it is missing, so this works before anything has been
        // installed.
        SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_PROGRAMS, TRUE);
        return win::MapPath(path);
    }
    // Every entry of the drive outside the temporary folders, with its size.
    std::set<std::string> Drive() const {
        std::set<std::string> all;
        const fs::path drive = Root() / "drive_c";
        std::error_code ec;
        // The error code makes a failed walk end the loop instead of throwing.
        for (auto it = fs::recursive_directory_iterator(drive, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const std::string rel = fs::relative(it->path(), drive).string();
            // Temporary files are left out so that they don't count as a difference between two
            // snapshots.
            if (rel.find("AppData/Local/Temp") != std::string::npos) continue;
            all.insert(rel);
        }
        return all;
    }
    static std::string ProductRegistry() {
        // Gathers what the product has in the registry into one text, so that an empty result
        // means nothing of it is left.
        std::string all;
        for (const char16_t* key : {u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex",
                                    u"SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group",
                                    u"SYSTEM\\CurrentControlSet\\Services\\JQXDeviceService"})
            all += win::RegistryDump(HKEY_LOCAL_MACHINE, key);
        const std::string run =
            win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
        // The Run key is shared with other programs, so its contents count only while they name
        // our program.
        if (run.find("VelquinApp_x32") != std::string::npos) all += run;
        return all;
    }
    // One ID for every call: the tests use it to change, disable and look up the same simulated
    // device.
    static constexpr char16_t kDevice[] = u"USB\\VID_E1E5&PID_5105&MI_00\\1";
    fs::path setup, programFiles;
};

TEST_F(Installed, AnInstallGoesWholeAndOtherProductsBesideItStay) {
    // Taken before the install but after the other product was written, so that product's files
    // belong to the expected state.
    const std::set<std::string> before = Drive();
    Install();
    ASSERT_TRUE(fs::exists(Target() / "VelquinApp_x32"));
    ASSERT_NE(ProductRegistry(), "");
    // The filter in the device's list, as the driver's INF puts it, beside
    // another product's filter.
    ASSERT_EQ(win::AddSetupDevice({kDevice, {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"}, {u"OtherFilter", u"kavex"},
                                   true, false}),
              ERROR_SUCCESS);
    TestWindow w;
    Load(w);
    w.RunUninstallSequence();
    EXPECT_EQ(w.posted, std::vector<DWORD>{0});
    // On the done page the uninstall entry still names what is left: an end
    // before the close leaves a product that its entry can remove.
    EXPECT_NE(win::RegistryDump(HKEY_LOCAL_MACHINE,
                                u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex"),
              "");
    // The uninstaller's own file must outlast the sequence; it goes at the close.
    EXPECT_TRUE(fs::exists(Target() / "VelquinUninstall_x32"));
    const std::vector<std::u16string> relay = Close(w);

    // What stays of the install is its empty folder, for the relay.
    std::set<std::string> after = Drive();
    // erase returns 1 only if the folder was still in the snapshot, so this checks that it exists
    // and takes it out of the comparison below.
    EXPECT_EQ(after.erase(fs::relative(Target(), Root() / "drive_c").string()), 1u);
    // Finds only entries that are new since before the install. An entry wrongly removed wouldn't
    // show here, which is why the other product is checked separately.
    std::set<std::string> left;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(left, left.end()));
    // The filter driver's file stays, as its removal step leaves it.
    EXPECT_EQ(left, (std::set<std::string>{"Windows/System32/drivers/Kavex.sys"}));
    EXPECT_TRUE(fs::is_empty(Target()));
    EXPECT_TRUE(fs::exists(programFiles / "Other Product" / "other.exe"));
    EXPECT_TRUE(fs::exists(Programs() / "Other Product" / "Other.desktop"));
    EXPECT_EQ(ProductRegistry(), "");
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), 0u);
    // The relay gets one parameter, the install folder in quotes, because the path contains
    // spaces.
    EXPECT_EQ(relay, std::vector<std::u16string>{u"\"" + win::UnmapPath(Target()) + u"\""});
    // The devices went down with the install and with the uninstall, and came
    // back (the last enable is started, not waited for).
    ASSERT_TRUE(velquin::test::WaitFor([] { return win::ReadSimLog("restart_device.log").size() >= 4; }));
    EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    std::vector<std::u16string> filters;
    // The list is read back from the device entry itself, to see that only our own filter was
    // taken out.
    win::ReadSetupDeviceList(kDevice, u"LowerFilters", filters);
    // The other filter stays (its name upper-cased, as the list is written).
    EXPECT_EQ(filters, std::vector<std::u16string>{u"OTHERFILTER"});
    const std::vector<std::string> runs = win::ReadSimLog("restart_device.log");
    // Two runs belong to the install and two to the uninstall, so index 2 is the uninstall taking
    // the device down.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[2], "JQX_RestartDevice \"\"-D 0xE1E5 0x5105\"\" -> 0");
}

TEST_F(Installed, AFileOfTheUserInTheInstallFolderKeepsItAndTheTopFolderOfTwoLevelsIsShared) {
    Install();
    Write(Target() / "Skin" / "my-own.png");  // inside a copied folder: goes with it
    Write(Target() / "notes.txt");           // beside: stays, and so does the folder
    TestWindow w;
    Load(w);
    w.RunUninstallSequence();
    Close(w);
    std::set<std::string> left;
    // Folders are listed as well as files, so even an empty Skin folder left behind would fail the
    // comparison.
    for (const auto& e : fs::recursive_directory_iterator(Target())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"notes.txt"});
}

// A run that ends after step 7 (killed: nothing after it runs, no enable)
// leaves the devices disabled and no icons, but the device-ID group, which
// goes only at the close: a second run that asks for the device still finds
// it, takes it down and brings it back itself, removes the rest, and the
// close takes the folders and the group.
struct KilledAfterSeven : TestWindow {
    // Sits in slot 8 and fails, which ends the sequence after seven real steps.
    int Killed() { return 1; }
    // Fills slots 9 and 10. A failure in step 8 makes the sequence call slot 9 to enable the
    // devices; with the real step there they would come back, and the state of a killed run would
    // be lost.
    int Nothing() { return 0; }
    void Run() {
        // The first seven slots are the window's real steps, so the install really is taken apart
        // up to that point.
        const UninstallStepTable steps = {
            &CUninstallWindow::NotifyIpcPipe,         &CUninstallWindow::RemoveDeviceService,
            &CUninstallWindow::DisableDevicesForUninstall, &CUninstallWindow::DeleteShortcuts,
            &CUninstallWindow::DeleteInstallFolders,  &CUninstallWindow::DeleteConfigFiles,
            &CUninstallWindow::RemoveRegistryEntries, static_cast<UninstallStep>(&KilledAfterSeven::Killed),
            static_cast<UninstallStep>(&KilledAfterSeven::Nothing), static_cast<UninstallStep>(&KilledAfterSeven::Nothing)};
        RunUninstallSequenceWith(steps);
    }
};

TEST_F(Installed, ASecondRunFinishesWhatAnInterruptedOneLeft) {
    Install();
    {
        // The first window lives only in this block, so nothing it holds in memory can help the
        // second run; that has only the disk, the registry and the devices.
        KilledAfterSeven first;
        Load(first);
        first.Run();
    }
    // Both lines check the starting point: the device is down, and the layout that the second run
    // must read is still there.
    ASSERT_FALSE(win::SetupDeviceEnabled(kDevice));
    ASSERT_TRUE(fs::exists(Target() / "SetupLayout.ini"));
    TestWindow second;
    const std::u16string target = win::UnmapPath(Target());
    // Load isn't used here, because its CheckStart would run before the condition below could be
    // set.
    LoadSetupLayout(u"SetupLayout.ini", target + u"\\VelquinUninstall_x32", &second.m_ApplicationFolderPath);
    EXPECT_EQ(second.m_DeviceIdMgr.ReadDeviceIdGroupFromRegistry(kAudioDeviceIdGroup), 0);
    // The hardest case for a second run: the device must be found although the first run left it
    // disabled.
    second.m_ApplicationFolderPath.Uninstall_CheckHardwareDevice = u"1";
    ASSERT_EQ(second.CheckStart(), StartCheck::Start);
    second.MarkStarted();
    second.RunUninstallSequence();
    EXPECT_EQ(second.posted, std::vector<DWORD>{0});
    EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    // Once the device is back, the key for disabled devices must be empty, or a later run would
    // find an entry with no disabled device behind it.
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\JQX Disabled Devices"), "");
    // The device-ID group is still there after the sequence; only the close empties the product's
    // registry.
    EXPECT_NE(ProductRegistry(), "");
    EXPECT_EQ(Close(second), std::vector<std::u16string>{u"\"" + target + u"\""});
    EXPECT_TRUE(fs::is_empty(Target()));
    EXPECT_EQ(ProductRegistry(), "");
}

TEST_F(Installed, StepThreeFailsOnAMissingUtilityAndTheDevicesAreTriedAgain) {
    Install();
    TestWindow w;
    Load(w);
    w.m_InstallMgr.m_TempFolder = u"C:\\No\\Such\\Temp\\";  // the utility can't be written
    win::DebugCapture log;
    w.RunUninstallSequence();
    EXPECT_EQ(w.posted, std::vector<DWORD>{0xF0000003u});
    // The flag is set although the disabling failed, and step 9 then tries to enable the devices.
    // That fails as well, for want of the same utility, and leaves the second error in the log.
    EXPECT_TRUE(w.m_IsDeviceDisabled);
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(log.Contains(win::Format(u"===== Uninstall STEP%d =====\n", n))) << n;
    // A failure in step 3 must stop the run before shortcuts, folders or registry entries are
    // touched.
    EXPECT_FALSE(log.Contains(u"===== Uninstall STEP4 =====\n"));
    EXPECT_TRUE(log.Contains(u"***** WriteResourceToFile ERROR! (ret = 1) *****\n"));
    EXPECT_TRUE(log.Contains(u"@@@@@ EnableDevice Error Code:2 @@@@@\n"));
    // Nothing after step 2 was removed.
    EXPECT_TRUE(fs::exists(Target() / "VelquinApp_x32"));
    EXPECT_NE(ProductRegistry(), "");
    // The utility never ran, so the device was never taken down.
    EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    std::string lastProgress;
    for (const std::string& e : w.events)
        if (e.rfind("progress", 0) == 0) lastProgress = e;
    // Steps 1 and 2 finished, which is 20; the failed step adds nothing.
    EXPECT_EQ(lastProgress, "progress 20");
}

TEST_F(Installed, EmptyAbsoluteAndDottedLayoutNamesDeleteNothingOutsideTheInstallFolder) {
    Install();
    // Files and folders of our names where a bad name would point the
    // removal (the top of Program Files, the other product, the drive's
    // root), laid out again for each row.
    const auto decoys = [&] {
        // The decoys carry the product's own names, because a removal that joins a bad folder name
        // with a known file name would hit exactly these.
        for (const fs::path& folder : {programFiles, programFiles / "Other Product", Root() / "drive_c"})
            for (const char* name : {"Skin/theirs.png", "Language/theirs.ini", "AppConfig-V2.ini", "SetupLayout.ini",
                                     "LinkRelay.exe", "VelquinApp_x32", "VelquinUninstall_x32"})
                Write(folder / name);
    };
    decoys();
    // Taken after the decoys are laid out, so they are among the entries that must survive each
    // row.
    const std::set<std::string> installed = Drive();
    // Each row reads the names from the installed layout, which a row's close may remove.
    const std::string layout = velquin::test::ReadFile((Target() / "SetupLayout.ini").string());
    // Guards the rows below: each writes this text back, and an empty one would leave the window
    // without a layout.
    ASSERT_NE(layout.find("TargetFolderName="), std::string::npos);
    const std::u16string top = u"\"" + win::UnmapPath(Target()) + u"\"";
    const std::string target = fs::relative(Target(), Root() / "drive_c").string();
    // Each row changes one field, named by a pointer to member, and leaves the rest of the
    // installed layout valid, so a failure points at that one name.
    const struct {
        std::u16string _APPLICATION_FOLDER_PATH::*field;
        const char16_t* value;
    } rows[] = {
        {&_APPLICATION_FOLDER_PATH::TargetFolderName, u""},
        {&_APPLICATION_FOLDER_PATH::TargetFolderName, u"\\Velquin Audio"},
        {&_APPLICATION_FOLDER_PATH::TargetFolderName, u"Velquin Audio\\..\\Other Product"},
        {&_APPLICATION_FOLDER_PATH::TargetFolderName, u"..\\.."},
        {&_APPLICATION_FOLDER_PATH::SkinFolderName, u""},
        {&_APPLICATION_FOLDER_PATH::SkinFolderName, u".."},
        {&_APPLICATION_FOLDER_PATH::SkinFolderName, u"..\\..\\Other Product"},
        {&_APPLICATION_FOLDER_PATH::LanguageFolderName, u""},
        {&_APPLICATION_FOLDER_PATH::LanguageFolderName, u"C:\\Windows"},
        {&_APPLICATION_FOLDER_PATH::ShortcutFolderName, u"..\\Other Product"},
        {&_APPLICATION_FOLDER_PATH::ShortcutFolderName, u"\\"},
        {&_APPLICATION_FOLDER_PATH::AppFileName, u"..\\Other Product\\other.exe"},
        {&_APPLICATION_FOLDER_PATH::SurroundDemoFileName, u"..\\Other Product\\other.exe"},
        {&_APPLICATION_FOLDER_PATH::UninstallFileName, u"..\\Other Product\\other.exe"},
        {&_APPLICATION_FOLDER_PATH::ExtraCopyFolder, u"..\\..\\Other Product"},
        {&_APPLICATION_FOLDER_PATH::Uninstall_DeleteFolder, u"1"},
        {&_APPLICATION_FOLDER_PATH::Uninstall_DeleteFolder, u"Velquin Audio"},
        {&_APPLICATION_FOLDER_PATH::Uninstall_DeleteFolder, u"..\\Other Product"},
        {&_APPLICATION_FOLDER_PATH::Uninstall_DeleteFolder, u"Other Product"},
    };
    for (const auto& row : rows) {
        // The removals of one row must not carry over into the next, so decoys and layout are
        // written again first.
        decoys();
        Write(Target() / "SetupLayout.ini", layout);
        // And the device-ID group, which a row's close removes.
        DEVICEID_MGR::CDeviceIdMgr group;
        // Load reads the group from the registry and asserts that it is there, so it is written
        // again for each row.
        ASSERT_EQ(group.ReadDeviceIdGroupFromIni(win::UnmapPath(setup / "DeviceConfig.ini"), u"AUDIO_VID_PID"), 0);
        ASSERT_EQ(group.WriteDeviceIdGroupToRegistry(kAudioDeviceIdGroup), 0);
        TestWindow w;
        Load(w);
        // Replaced after Load, so the layout is read and the start check passes with good names,
        // and only the removal sees the bad one.
        w.m_ApplicationFolderPath.*row.field = row.value;
        // The computed folder follows the name as the layout reader builds it.
        w.m_ApplicationFolderPath.TargetFolderFullPath =
            w.m_ApplicationFolderPath.ProgramFilesFolderPath + w.m_ApplicationFolderPath.TargetFolderName + u"\\";
        // Only the steps that delete files run, followed by the close. Their results are ignored,
        // since a step may refuse a bad name; what counts is what is gone from the drive.
        for (int (CUninstallWindow::*step)() : {&CUninstallWindow::DeleteShortcuts,
                                                &CUninstallWindow::DeleteInstallFolders,
                                                &CUninstallWindow::DeleteConfigFiles})
            (w.*step)();
        // The relay, if it is started at all, takes the product's folder only.
        for (const std::u16string& folder : Close(w)) EXPECT_EQ(folder, top) << win::ToUtf8(row.value);
        std::set<std::string> gone;
        const std::set<std::string> now = Drive();
        // Entries below the install folder, in the Start menu and on the desktop may go, as they
        // belong to the product. Anything else that was there before and is missing now was
        // removed wrongly.
        for (const std::string& e : installed)
            if (!now.count(e) && e.rfind(target, 0) != 0 && e.find("Start Menu") == std::string::npos &&
                e.find("Desktop") == std::string::npos)
                gone.insert(e);
        EXPECT_EQ(gone, std::set<std::string>{}) << win::ToUtf8(row.value);
        EXPECT_TRUE(fs::exists(programFiles / "Other Product" / "other.exe")) << win::ToUtf8(row.value);
        // Checked by itself, because the filter above lets every Start menu entry pass.
        EXPECT_TRUE(fs::exists(Programs() / "Other Product" / "Other.desktop")) << win::ToUtf8(row.value);
    }
}

TEST_F(Installed, TheExtraFolderIsTakenOnlyStrictlyInsideTheProductsTopFolder) {
    // Both names are relative to Program Files, and the top folder is the first part of the
    // target: Vendor for Vendor\Product. Vendor\Old lies inside it and is taken, in any case of
    // letters. Vendor itself, the target, a folder that holds the target and a name with ".." are
    // refused. With the target Product, the top folder is the target, so Product\Old is inside.
    const struct {
        const char16_t* target;
        const char16_t* extra;
        bool taken;
    } rows[] = {
        {u"Vendor\\Product", u"Vendor\\Old", true},     {u"Vendor\\Product", u"vendor\\old\\deeper", true},
        {u"Vendor\\Product", u"Vendor", false},         {u"Vendor\\Product", u"Vendor\\Product", false},
        {u"Vendor\\Product\\Sub", u"Vendor\\Product", false}, {u"Vendor\\Product", u"Other\\Old", false},
        {u"Product", u"Product\\Old", true},            {u"Product", u"1", false},
        {u"Vendor\\Product", u"Vendor\\..\\Windows", false},  {u"Vendor\\Product", u"", false},
    };
    for (const auto& row : rows) {
        const std::string what = win::ToUtf8(row.target) + " " + win::ToUtf8(row.extra);
        TestWindow w;
        // Nothing is installed in this test; the fields that the check and the close need are
        // filled in by hand.
        _APPLICATION_FOLDER_PATH& layout = w.m_ApplicationFolderPath;
        layout.ProgramFilesFolderPath = w.m_InstallMgr.GetProgramFilesFolder();
        layout.TargetFolderName = row.target;
        layout.TargetFolderFullPath = layout.ProgramFilesFolderPath + row.target + u"\\";
        layout.Uninstall_DeleteFolder = row.extra;
        EXPECT_EQ(w.ExtraDeleteFolderUsable(), row.taken) << what;
        // What the close does with it: the folder goes, with what is in it,
        // exactly when it is taken.
        const fs::path extra = win::MapPath(layout.ProgramFilesFolderPath + row.extra) / "kept.txt";
        // A file that isn't the product's keeps the target folder from being removed, so the last
        // check can tell whether the close went too far.
        Write(win::MapPath(layout.TargetFolderFullPath) / "notes.txt");
        // With an empty name the path would be Program Files itself, so there is no folder to
        // create or look for.
        if (*row.extra) Write(extra);
        Close(w);
        if (*row.extra) {
            // The file must be gone when the folder is taken and still there when it is not.
            EXPECT_EQ(fs::exists(extra), !row.taken) << what;
        }
        EXPECT_TRUE(fs::exists(win::MapPath(layout.TargetFolderFullPath) / "notes.txt")) << what;
        std::error_code ec;
        // The next rows use the same folder names, so what this row left must not be there when
        // they start.
        fs::remove_all(programFiles / "Vendor", ec);
        fs::remove_all(programFiles / "Product", ec);
    }
}

TEST_F(Installed, AFolderNameOfSeveralLevelsIsRemovedWhereTheInstallerPutIt) {
    fs::rename(setup / "Skin", setup / "Skins");
    fs::create_directories(setup / "Data");
    // The skins now lie two levels deep in the setup copy, at Data\Skin, and the layout is changed
    // below to say so.
    fs::rename(setup / "Skins", setup / "Data" / "Skin");
    std::string layout;
    {
        std::ifstream in(setup / "SetupLayout.ini", std::ios::binary);
        layout.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = layout.find("SkinFolderName=Skin");
    ASSERT_NE(at, std::string::npos);
    // 19 is the length of "SkinFolderName=Skin". Only this text is replaced; the line ending and
    // the rest of the file stay, and so the file is read and written in binary.
    layout.replace(at, 19, "SkinFolderName=Data\\Skin");
    std::ofstream(setup / "SetupLayout.ini", std::ios::binary) << layout;
    Install();
    // The installer keeps only the last part of the name: Data\Skin ends up as Skin in the install
    // folder. The removal must shorten the name the same way, or it would look for a Data folder
    // that isn't there.
    ASSERT_TRUE(fs::exists(Target() / "Skin"));
    TestWindow w;
    Load(w);
    EXPECT_EQ(w.DeleteInstallFolders(), 0);
    // Step 5 leaves the skin and the language in use, so the two folders can be gone only after
    // the close.
    Close(w);
    EXPECT_FALSE(fs::exists(Target() / "Skin"));
    EXPECT_FALSE(fs::exists(Target() / "Language"));
}

// Step 5 leaves the skin and the language the window draws with: the done
// page's pictures are read at its first show, and the window of a run after
// an interrupted one comes up whole. They go at the close.
TEST_F(Installed, StepFiveKeepsTheWindowsSkinAndLanguageUntilTheClose) {
    Install();
    TestWindow w;
    Load(w);
    const _APPLICATION_FOLDER_PATH& layout = w.m_ApplicationFolderPath;
    // The names are taken from the installed layout, so the test follows whichever skin and
    // language it sets.
    const fs::path skin = Target() / "Skin" / win::ToUtf8(layout.DefaultSkin);
    const fs::path language = Target() / "Language" / win::ToUtf8(layout.AppLanguage);
    ASSERT_TRUE(fs::exists(skin / "SkinSetting.ini"));
    ASSERT_TRUE(fs::exists(language / "Language.ini"));
    // Each exists() counts as 0 or 1. Both skins must be installed, or step 5 would have no unused
    // skin to remove and the count below would prove nothing.
    ASSERT_EQ(fs::exists(Target() / "Skin" / "Compact") + fs::exists(Target() / "Skin" / "Default"), 2);
    EXPECT_EQ(w.DeleteInstallFolders(), 0);
    EXPECT_TRUE(fs::exists(skin / "SkinSetting.ini"));
    EXPECT_TRUE(fs::exists(language / "Language.ini"));
    for (const fs::path& folder : {Target() / "Skin", Target() / "Language"}) {
        std::size_t left = 0;
        for (const auto& entry : fs::directory_iterator(folder)) left += entry.exists() ? 1 : 0;
        // One entry left means that the folder in use stayed and the others went.
        EXPECT_EQ(left, 1u) << folder;
    }
    // By the close the window has no more pages to show, so its skin and language can go too.
    Close(w);
    EXPECT_FALSE(fs::exists(Target() / "Skin"));
    EXPECT_FALSE(fs::exists(Target() / "Language"));
}

}  // namespace
