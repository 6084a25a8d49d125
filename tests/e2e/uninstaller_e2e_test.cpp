// The uninstaller run for real, as a user runs it: the product installed into
// a fresh system root by the installer through its window, then the installed
// uninstaller on an Xvfb display: confirm, let it finish, OK. Afterwards
// nothing of the product is left, the devices work and another product
// beside it is untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "platform/win/setupapi.h"
#include "platform/win/sim_log.h"
#include "platform/win/sync.h"
#include "platform/win/sysinfo.h"
#include "tests/e2e/setup_fixture.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;
namespace fs = std::filesystem;

class UninstallerEndToEnd : public SetupEndToEnd {
protected:
    void SetUp() override {
        SetupEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The standard folders of the machine, as Windows has them before any install.
        char16_t folder[MAX_PATH] = {};
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, folder, CSIDL_PROGRAM_FILES, FALSE));
        // Another product beside ours.
        m_Other = Drive() / "Program Files (x86)" / "Other Product" / "readme.txt";
        fs::create_directories(m_Other.parent_path());
        std::ofstream(m_Other) << "not ours";
        m_Before = Everything();
        BeforeInstall();
        if (InstalledFirst()) Install();
    }
    virtual bool InstalledFirst() const { return true; }
    // For a case's change to the layout the installer ships.
    virtual void BeforeInstall() {}

    // The install as a user does it: Install, then the done page closed,
    // which neither restarts nor starts the application.
    void Install() {
        Program setup;
        std::string window;
        ASSERT_TRUE(RunInstallerToDonePage(Root(), setup, window)) << setup.Err();
        ASSERT_EQ(AnswerDonePage(Root(), setup, window, DoneAnswer::Close), 0) << setup.Err();
        ASSERT_TRUE(win::ReadSimLog("shutdown.log").empty());
        // The filter in the device's list, as the driver's INF puts it, beside
        // another product's filter.
        const std::u16string filters(u"OtherFilter\0kavex\0", 18);
        HKEY device = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (u"SYSTEM\\CurrentControlSet\\Enum\\" + std::u16string(kDevice)).c_str(),
                                0, KEY_WRITE, &device),
                  ERROR_SUCCESS);
        const LSTATUS written = RegSetValueExW(device, u"LowerFilters", 0, REG_MULTI_SZ,
                                               reinterpret_cast<const BYTE*>(filters.c_str()),
                                               static_cast<DWORD>((filters.size() + 1) * sizeof(char16_t)));
        RegCloseKey(device);
        ASSERT_EQ(written, ERROR_SUCCESS);
        ASSERT_EQ(Filters(), (std::vector<std::u16string>{u"OtherFilter", u"kavex"}));
    }
    static std::vector<std::u16string> Filters() {
        std::vector<std::u16string> filters;
        win::ReadSetupDeviceList(kDevice, u"LowerFilters", filters);
        return filters;
    }
    // A whole run of the installed uninstaller through its window: Uninstall,
    // every step (STEP10 follows only them), OK; then the relay has taken the
    // install folder.
    void UninstallWhole() {
        // The done page's picture, read before the run takes the folder.
        const QImage doneMark(
            QString::fromStdString((Target() / "Skin" / "Default" / "Uninstall" / "Uninstall_Done.png").string()));
        ASSERT_FALSE(doneMark.isNull());
        Program uninstaller;
        ASSERT_TRUE(StartUninstaller(uninstaller)) << uninstaller.Err();
        Click(326 + 57, 51 + 230 + 23);
        // One press on OK once the done page is up. A screen of the progress
        // page is no mark to wait against: a run with nothing to disable ends
        // within seconds, and on a loaded machine the screen may settle only
        // on the done page itself.
        ASSERT_TRUE(uninstaller.WaitForCount("===== Uninstall STEP10 =====", 1, 60000)) << uninstaller.Err();
        ASSERT_TRUE(WaitForScreen([&](const QImage& screen) { return Shows(screen, 250, 51 + 30, doneMark); }))
            << uninstaller.Err();
        Click(243 + 57, 51 + 230 + 23);
        EXPECT_EQ(uninstaller.WaitExit(20000), 0) << uninstaller.Err();
        ASSERT_TRUE(WaitFor([&] { return !fs::exists(Target()); }, 20000)) << uninstaller.Err();
        EXPECT_EQ(ProductRegistry(), "");
        EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    }

    std::set<std::string> Everything() const { return Entries(Drive(), false); }
    static std::string ProductRegistry() {
        std::string all = Dump({u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex",
                                u"SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group",
                                u"SOFTWARE\\WOW6432Node\\JQX USB DeviceId Group",
                                u"SOFTWARE\\WOW6432Node\\JQX HID DeviceId Group",
                                u"SOFTWARE\\WOW6432Node\\JQX HIDSYM DeviceId Group",
                                u"SYSTEM\\CurrentControlSet\\Services\\JQXDeviceService"});
        const std::string run = Dump({u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"});
        if (run.find("VelquinApp_x32") != std::string::npos) all += run;
        return all;
    }
    // The uninstaller as the user starts it, from the install folder; its
    // window shown.
    bool StartUninstaller(Program& uninstaller) {
        // Started as the install left it.
        const fs::path program = Target() / "VelquinUninstall_x32";
        if (!uninstaller.Start({program.string()}, (Root() / "uninstall.err").string()))
            return false;
        m_Window = FindWindow(uninstaller.Pid());
        m_Origin = Origin();
        return !m_Window.empty() && !SettledScreen("confirm").isNull();
    }

    fs::path m_Other;
    std::set<std::string> m_Before;
};

TEST_F(UninstallerEndToEnd, AConfirmedUninstallLeavesNothingOfTheProductAndTheDevicesWork) {
    ASSERT_TRUE(fs::exists(Target() / "VelquinUninstall_x32"));
    ASSERT_NE(ProductRegistry(), "");
    Program uninstaller;
    ASSERT_TRUE(StartUninstaller(uninstaller)) << uninstaller.Err();
    EXPECT_EQ(Size(), std::make_pair(600, 400));
    Keep(SettledScreen("confirm"), "uninstaller/e2e_confirm");

    // The done page's picture, read before the run takes the folder.
    const QImage doneMark(QString::fromStdString((Target() / "Skin" / "Default" / "Uninstall" / "Uninstall_Done.png").string()));
    ASSERT_FALSE(doneMark.isNull());

    // Uninstall (its caption lies over the button: the caption takes the click).
    Click(326 + 57, 51 + 230 + 23);
    ASSERT_TRUE(uninstaller.WaitForCount("===== Uninstall STEP1 =====", 1)) << uninstaller.Err();
    Keep(SettledScreen("running"), "uninstaller/e2e_running");
    ASSERT_TRUE(uninstaller.WaitForCount("===== Uninstall STEP10 =====", 1, 60000)) << uninstaller.Err();
    // The last step's pause still shows the progress page: the done page is
    // up once its picture is.
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, 250, 51 + 30, doneMark); }))
        << uninstaller.Err();
    const QImage done = SettledScreen("done");
    Keep(done, "uninstaller/e2e_done");
    // Each error line opens and closes with five stars.
    EXPECT_EQ(uninstaller.Count("*****"), 2 * uninstaller.Count("***** NOT Found the INTELAUDIO Device ERROR! *****"))
        << uninstaller.Err();

    // OK: the window closes, the program ends and the relay takes the folders.
    Click(243 + 57, 51 + 230 + 23);
    EXPECT_EQ(uninstaller.WaitExit(20000), 0) << uninstaller.Err();
    ASSERT_TRUE(WaitFor([] { return !win::ReadSimLog("tidewipe.log").empty(); }, 20000));
    EXPECT_EQ(win::ReadSimLog("tidewipe.log"),
              std::vector<std::string>{"Tidewipe \"C:\\Program Files (x86)\\Velquin Audio\" -> 0"});

    // The devices came back: the enable runs without being waited for.
    ASSERT_TRUE(WaitFor([] {
        const auto runs = win::ReadSimLog("restart_device.log");
        return std::count(runs.begin(), runs.end(), "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 0") == 2;
    }));
    EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    // Our filter left the device; the other stays (upper-cased, as the list is written).
    EXPECT_EQ(Filters(), std::vector<std::u16string>{u"OTHERFILTER"});

    // Nothing of the product is left: every entry now was there before the
    // install, but for the filter driver's file, which its removal leaves.
    std::set<std::string> left;
    const std::set<std::string> now = Everything();
    std::set_difference(now.begin(), now.end(), m_Before.begin(), m_Before.end(), std::inserter(left, left.end()));
    EXPECT_EQ(left, (std::set<std::string>{"Windows/System32/drivers/Kavex.sys"}));
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(ProductRegistry(), "");
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), 0u);
    EXPECT_EQ(ReadFile(m_Other.string()), "not ours");
    // Neither program left what it unpacked for itself.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Drive() / "Users" / "User" / "AppData" / "Local" / "Temp", ec))
        ADD_FAILURE() << "left in the temporary folder: " << entry.path().filename();
}

// A run that fails (its utility cannot be written: the temporary folder is
// a file) leaves what the install left of the programs, and a second run,
// once the cause is gone, removes the product.
TEST_F(UninstallerEndToEnd, AFailedRunLeavesWhatASecondRunNeedsAndTheSecondRunRemovesTheProduct) {
    const fs::path temp = Drive() / "Users" / "User" / "AppData" / "Local" / "Temp";
    fs::remove_all(temp);
    std::ofstream(temp) << "in the way";
    const QImage doneMark(
        QString::fromStdString((Target() / "Skin" / "Default" / "Uninstall" / "Uninstall_Done.png").string()));
    {
        Program uninstaller;
        ASSERT_TRUE(StartUninstaller(uninstaller)) << uninstaller.Err();
        Click(326 + 57, 51 + 230 + 23);
        ASSERT_TRUE(uninstaller.WaitForCount("===== Uninstall STEP3 =====", 1, 30000)) << uninstaller.Err();
        // The failure text, and no success picture above it.
        const QImage okButton(
            QString::fromStdString((Target() / "Skin" / "Default" / "Uninstall" / "Ok_Button_Normal.png").string()));
        ASSERT_TRUE(WaitForScreen([&](const QImage& screen) { return Shows(screen, 243, 51 + 230, okButton.copy(0, 0, 30, 12)); }))
            << uninstaller.Err();
        EXPECT_FALSE(Shows(SettledScreen("failed"), 250, 51 + 30, doneMark));
        Keep(SettledScreen("failed"), "uninstaller/e2e_failed");
        Click(243 + 57, 51 + 230 + 23);
        EXPECT_EQ(uninstaller.WaitExit(20000), 0) << uninstaller.Err();
    }
    EXPECT_TRUE(win::ReadSimLog("tidewipe.log").empty());
    for (const char* left : {"VelquinUninstall_x32", "LinkRelay.exe", "AppConfig-V2.ini", "VelquinApp_x32"})
        EXPECT_TRUE(fs::exists(Target() / left)) << left;
    EXPECT_EQ(Filters(), (std::vector<std::u16string>{u"OtherFilter", u"kavex"}));

    fs::remove(temp);
    fs::create_directories(temp);
    Program second;
    ASSERT_TRUE(StartUninstaller(second)) << second.Err();
    Click(326 + 57, 51 + 230 + 23);
    ASSERT_TRUE(second.WaitForCount("===== Uninstall STEP10 =====", 1, 60000)) << second.Err();
    ASSERT_TRUE(WaitForScreen([&](const QImage& screen) { return Shows(screen, 250, 51 + 30, doneMark); }))
        << second.Err();
    Click(243 + 57, 51 + 230 + 23);
    EXPECT_EQ(second.WaitExit(20000), 0) << second.Err();
    ASSERT_TRUE(WaitFor([] { return !win::ReadSimLog("tidewipe.log").empty(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(Target()); }, 20000));
    EXPECT_EQ(ProductRegistry(), "");
    EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    EXPECT_EQ(Filters(), std::vector<std::u16string>{u"OTHERFILTER"});
}

// The install folder became a link to a folder elsewhere (the user moved it):
// nothing is removed through the link, so the run does not say it removed
// the product; it names what stays, and once the folder is the product's own
// again a second run removes the product.
TEST_F(UninstallerEndToEnd, AnInstallFolderThatIsALinkStaysNamedAndASecondRunRemovesItOnceMended) {
    const fs::path elsewhere = Drive() / "Program Files (x86)" / "Elsewhere";
    fs::rename(Target(), elsewhere);
    fs::create_directory_symlink("Elsewhere", Target());
    const QImage doneMark(
        QString::fromStdString((elsewhere / "Skin" / "Default" / "Uninstall" / "Uninstall_Done.png").string()));
    {
        Program uninstaller;
        ASSERT_TRUE(StartUninstaller(uninstaller)) << uninstaller.Err();
        Click(326 + 57, 51 + 230 + 23);
        // The notice over the failed run's page names the folder.
        std::string notice;
        ASSERT_TRUE(WaitFor([&] {
            for (const std::string& id : install_run::ShownWindows(uninstaller.Pid()))
                if (id != m_Window) notice = id;
            return !notice.empty();
        }, 60000)) << uninstaller.Err();
        EXPECT_EQ(uninstaller.Count("***** Could not remove C:\\Program Files (x86)\\Velquin Audio\\ *****"), 1)
            << uninstaller.Err();
        EXPECT_EQ(uninstaller.Count("===== Uninstall STEP6 ====="), 0) << uninstaller.Err();
        const QImage failed = SettledScreen("link");
        Keep(failed, "uninstaller/e2e_link_notice");
        EXPECT_FALSE(Shows(failed, 250, 51 + 30, doneMark));
        install_run::ClickIn(notice, install_run::Middle(Target(), "Uninstall_InformationDlg", "Image_InfoOk_Button",
                                                          false));
        ASSERT_TRUE(WaitFor([&] { return install_run::ShownWindows(uninstaller.Pid()).size() == 1; }))
            << "the notice stays";
        Keep(SettledScreen("link-failed"), "uninstaller/e2e_link_failed");
        Click(243 + 57, 51 + 230 + 23);
        EXPECT_EQ(uninstaller.WaitExit(20000), 0) << uninstaller.Err();
    }
    EXPECT_TRUE(win::ReadSimLog("tidewipe.log").empty());
    for (const char* left : {"VelquinUninstall_x32", "VelquinApp_x32", "SetupLayout.ini", "AppConfig-V2.ini"})
        EXPECT_TRUE(fs::exists(elsewhere / left)) << left;
    EXPECT_NE(ProductRegistry(), "");
    EXPECT_TRUE(WaitFor([] { return win::SetupDeviceEnabled(kDevice); }));

    // Mended: the folder is where the product put it.
    fs::remove(Target());
    fs::rename(elsewhere, Target());
    UninstallWhole();
}

// An icon in the install folder that no reader takes: the uninstaller's
// start shows the box that says so, removes nothing and, after OK, ends with
// status 1.
TEST_F(UninstallerEndToEnd, AnIconThatCannotBeReadEndsTheStartWithItsBoxAndAFailedStatus) {
    const fs::path file = Target() / "DeviceActive.ico";
    const std::set<std::string> installed = Everything();
    for (const DamagedIcon& c : DamagedIcons(file)) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(StartToItsBox(Target() / "VelquinUninstall_x32", (Root() / (std::string(c.name) + ".err")).string(),
                                "Vorna Audio Uninstall"),
                  1);
        EXPECT_EQ(Everything(), installed);
        EXPECT_NE(ProductRegistry(), "");
    }
}

// The uninstaller while the installer runs: its notice says that a setup
// program runs and, after OK, it ends with status 1, removing nothing.
TEST_F(UninstallerEndToEnd, AnUninstallerWhileTheInstallerRunsIsRefusedWithAFailedStatus) {
    const std::set<std::string> installed = Everything();
    Program setup;
    std::string setupWindow;
    ASSERT_TRUE(StartInstaller(Root(), setup, setupWindow)) << setup.Err();
    Program uninstaller;
    ASSERT_TRUE(uninstaller.Start({(Target() / "VelquinUninstall_x32").string()}, (Root() / "refused.err").string()));
    ASSERT_TRUE(uninstaller.WaitForCount("***** Another setup program is running! *****", 1)) << uninstaller.Err();
    std::string notice;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> shown = VisibleWindows(uninstaller.Pid());
        if (!shown.empty()) notice = shown[0];
        return !notice.empty() || uninstaller.Exited();
    })) << uninstaller.Err();
    ASSERT_FALSE(notice.empty()) << uninstaller.Err();
    // The notice answers once it has drawn.
    ASSERT_FALSE(SettledScreen("e2e_uninstaller_refused").isNull());
    install_run::ClickIn(notice, install_run::Middle(Target(), "Uninstall_InformationDlg", "Image_InfoOk_Button", false));
    EXPECT_EQ(uninstaller.WaitExit(), 1) << uninstaller.Err();
    EXPECT_EQ(Everything(), installed);
    install_run::ClickIn(setupWindow, install_run::CloseButton(m_Setup));
    EXPECT_EQ(setup.WaitExit(), 0) << setup.Err();
}

// The window's language gone (its folder named but missing): without its
// texts the window would show its design captions off their buttons, so the
// start ends with the box that says so and a failed status, and nothing is
// removed.
TEST_F(UninstallerEndToEnd, AMissingLanguageEndsTheStartWithItsBox) {
    SetIniKey(Target() / "SetupLayout.ini", "AppLanguage", "French");
    const std::set<std::string> before = Everything();
    Program uninstaller;
    ASSERT_TRUE(uninstaller.Start({(Target() / "VelquinUninstall_x32").string()}, (Root() / "uninstall.err").string()));
    const std::string box = FindWindow(uninstaller.Pid());
    ASSERT_FALSE(box.empty()) << uninstaller.Err();
    m_Window = box;
    m_Origin = Origin();
    Keep(SettledScreen("language_box"), "uninstaller/e2e_missing_language");
    EXPECT_EQ(install_run::ShownWindows(uninstaller.Pid()).size(), 1u);
    EXPECT_NE(Capture({"xdotool", "getwindowname", box}).find("Velquin Audio Uninstall"), std::string::npos);
    // Its OK button, at the box's lower right.
    const std::string shell = Capture({"xdotool", "getwindowgeometry", "--shell", box});
    auto value = [&](const std::string& key) {
        const std::size_t at = shell.find("\n" + key + "=");
        return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + key.size() + 2);
    };
    install_run::ClickIn(box, {value("WIDTH") - 51, value("HEIGHT") - 23});
    EXPECT_EQ(uninstaller.WaitExit(20000), 1) << uninstaller.Err();
    EXPECT_EQ(uninstaller.Count("===== Uninstall STEP"), 0) << uninstaller.Err();
    EXPECT_EQ(Everything(), before);
}

TEST_F(UninstallerEndToEnd, CancelRemovesNothing) {
    const std::set<std::string> installed = Everything();
    const std::string registry = ProductRegistry();
    Program uninstaller;
    ASSERT_TRUE(StartUninstaller(uninstaller)) << uninstaller.Err();
    Click(160 + 57, 51 + 230 + 23);
    EXPECT_EQ(uninstaller.WaitExit(20000), 0) << uninstaller.Err();
    EXPECT_EQ(Everything(), installed);
    EXPECT_EQ(ProductRegistry(), registry);
    EXPECT_EQ(Filters(), (std::vector<std::u16string>{u"OtherFilter", u"kavex"}));
    EXPECT_TRUE(win::ReadSimLog("tidewipe.log").empty());
}

// The application started from its entry while the uninstall runs (after
// step 1 closed it): it is closed again before the files go, so nothing of the
// product keeps running from the emptied folder.
TEST_F(UninstallerEndToEnd, AnApplicationStartedDuringTheUninstallDoesNotOutliveIt) {
    Program service;
    ASSERT_TRUE(service.Start({kBin + "/velquin-audio-service", "--program-folder=" + Target().string()},
                              (Root() / "service.err").string()));
    Program uninstaller;
    ASSERT_TRUE(StartUninstaller(uninstaller)) << uninstaller.Err();
    Click(326 + 57, 51 + 230 + 23);
    ASSERT_TRUE(uninstaller.WaitForCount("===== Uninstall STEP2 =====", 1, 30000)) << uninstaller.Err();
    // The entry's command: the relay starts the application beside it.
    Program started;
    ASSERT_TRUE(started.Start({(Target() / "LinkRelay.exe").string(), "VelquinApp_x32"}, (Root() / "app.err").string()));
    ASSERT_TRUE(WaitFor([&] { return ReadFile((Root() / "sim" / "audio_service.log").string()).find("VelquinApp_x32") !=
                                     std::string::npos; },
                        20000));
    ASSERT_TRUE(uninstaller.WaitForCount("===== Uninstall STEP10 =====", 1, 60000)) << uninstaller.Err();
    EXPECT_EQ(uninstaller.Count("@@@@@ The application was started during the uninstall"), 1) << uninstaller.Err();
    HANDLE running = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"JQX_{C6348577-B66D-4015-BEBF-14B782110290}");
    EXPECT_EQ(running, nullptr);
    if (running) CloseHandle(running);
    // OK once the done page is up.
    EXPECT_TRUE(WaitFor([&] {
        Click(243 + 57, 51 + 230 + 23);
        return uninstaller.WaitExit(500) != -2;
    }, 20000)) << uninstaller.Err();
    EXPECT_EQ(uninstaller.WaitExit(), 0) << uninstaller.Err();
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(Target()); }, 20000));
    kill(service.Pid(), SIGTERM);
    service.WaitExit();
    started.WaitExit(5000);
    EXPECT_TRUE(WaitFor([&] { return Leftovers().empty(); })) << Join(Leftovers());
}

// Either program killed at each of its steps (at the step's log line), then
// run again as a user would: every machine ends with a working install or
// one the uninstaller removes, and the devices enabled.
struct KilledRun {
    bool installer;
    int step;
    // The installed layout asks for the device before an uninstall.
    bool deviceCheck = false;
};

// A first run that did not end well, and the second runs a user then makes.
class SecondRuns : public UninstallerEndToEnd {
protected:
    // Install pressed: the run has begun, or its refusal's notice is up.
    bool StartInstall(Program& setup) {
        std::string window;
        if (!StartInstaller(Root(), setup, window)) return false;
        const auto install = install_run::InstallButton(m_Setup);
        return WaitFor([&] {
            install_run::ClickIn(window, install);
            return setup.WaitForCount("@@@@@ Install progress = 0 @@@@@", 1, 2000) || Refused(setup);
        }, 20000);
    }
    static bool Refused(Program& setup) { return install_run::ShownWindows(setup.Pid()).size() > 1; }

    // The installer run again over what a first run left: it installs, or it
    // refuses as installed; then the uninstaller that run left removes the
    // product, and an install after that works.
    void SecondInstall() {
        Program second;
        ASSERT_TRUE(StartInstall(second)) << second.Err();
        ASSERT_TRUE(WaitFor([&] {
            return second.Count(install_run::kInstallDoneOk) > 0 || Refused(second) || second.Exited();
        }, 60000)) << second.Err();
        const bool refused = second.Count(install_run::kInstallDoneOk) == 0;
        EXPECT_EQ(second.Count("Install done (ret = 0xF"), 0) << second.Err();
        kill(second.Pid(), SIGKILL);
        second.WaitExit();
        if (refused) {
            EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
            ASSERT_TRUE(fs::exists(Target() / "VelquinUninstall_x32")) << second.Err();
            UninstallWhole();
            Install();
        }
        EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
        for (const char* file : {"VelquinApp_x32", "VelquinUninstall_x32", "SetupLayout.ini", "AppConfig-V2.ini"})
            EXPECT_TRUE(fs::exists(Target() / file)) << file;
        EXPECT_NE(ProductRegistry(), "");
    }
    // The uninstaller a first run left in the install folder finishes the removal.
    void SecondUninstall() {
        ASSERT_TRUE(fs::exists(Target() / "VelquinUninstall_x32"));
        UninstallWhole();
    }
};

// An impatient user: from the progress page on, the same presses every 50 ms
// until the program has ended: on the uninstaller's done page OK alone, or OK,
// the close button and Escape in turn; on the installer's done page and on its
// failure page (the temporary folder is a file: step 3 fails) the close
// button and Escape. The window closes once and the program ends well.
struct RepeatedPress {
    bool installer;
    bool failed;
    bool mixed;
};

void PrintTo(const RepeatedPress& row, std::ostream* out) {
    *out << (row.installer ? "installer" : "uninstaller") << (row.failed ? " failed" : " done")
         << (row.mixed ? " mixed" : " OK");
}

class RepeatedPresses : public SecondRuns, public testing::WithParamInterface<RepeatedPress> {
protected:
    bool InstalledFirst() const override { return !GetParam().installer; }
};

TEST_P(RepeatedPresses, UntilTheEndCloseTheWindowOnce) {
    const RepeatedPress row = GetParam();
    const fs::path temp = Drive() / "Users" / "User" / "AppData" / "Local" / "Temp";
    if (row.failed) {
        fs::remove_all(temp);
        std::ofstream(temp) << "in the way";
    }
    Program program;
    std::pair<int, int> origin;
    std::vector<std::vector<std::string>> presses;
    auto at = [&](std::pair<int, int> point) {
        return std::vector<std::string>{"mousemove", std::to_string(origin.first + point.first),
                                        std::to_string(origin.second + point.second), "click", "1"};
    };
    if (row.installer) {
        ASSERT_TRUE(StartInstall(program)) << program.Err();
        const std::string shown = Capture({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.Pid())});
        origin = install_run::WindowOrigin(shown.substr(0, shown.find('\n')));
        presses = {at(install_run::CloseButton(m_Setup)), {"key", "Escape"}};
    } else {
        ASSERT_TRUE(StartUninstaller(program)) << program.Err();
        Click(326 + 57, 51 + 230 + 23);
        ASSERT_TRUE(program.WaitForCount("===== Uninstall STEP1 =====", 1, 30000)) << program.Err();
        origin = Origin();
        presses = {at({243 + 57, 51 + 230 + 23}), at({510 + 24, 24}), {"key", "Escape"}};
    }
    for (std::size_t n = 0; !program.Exited(); ++n) {
        std::vector<std::string> args = {"xdotool"};
        const auto& press = presses[row.mixed ? n % presses.size() : 0];
        args.insert(args.end(), press.begin(), press.end());
        RunToEnd(args, "/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_LT(n, 2000u) << program.Err();
    }
    EXPECT_EQ(program.WaitExit(), 0) << program.Err();
    EXPECT_EQ(program.Count("QObject"), 0) << program.Err();
    if (row.installer) {
        EXPECT_EQ(program.Count(row.failed ? "##### Install done (ret = 0xF0000003) #####" : install_run::kInstallDoneOk), 1)
            << program.Err();
        EXPECT_EQ(fs::exists(Target() / "VelquinUninstall_x32"), !row.failed);
    } else {
        EXPECT_EQ(program.Count("===== Uninstall STEP10 ====="), 1) << program.Err();
        ASSERT_TRUE(WaitFor([&] { return !fs::exists(Target()); }, 20000)) << program.Err();
        EXPECT_EQ(ProductRegistry(), "");
    }
    EXPECT_TRUE(WaitFor([] { return win::SetupDeviceEnabled(kDevice); }));
}

const RepeatedPress kRepeatedPresses[] = {
    {false, false, false},
    {false, false, true},
    {true, false, true},
    {true, true, true},
};

INSTANTIATE_TEST_SUITE_P(OnTheLastPage, RepeatedPresses, testing::ValuesIn(kRepeatedPresses),
                         [](const testing::TestParamInfo<RepeatedPress>& info) {
                             return std::string(info.param.installer ? "Installer" : "Uninstaller") +
                                    (info.param.failed ? "Failed" : "Done") + (info.param.mixed ? "Mixed" : "Ok");
                         });

class KilledSetupRun : public SecondRuns, public testing::WithParamInterface<KilledRun> {
protected:
    bool InstalledFirst() const override { return !GetParam().installer; }
};

void PrintTo(const KilledRun& row, std::ostream* out) {
    *out << (row.installer ? "installer" : "uninstaller") << " step " << row.step
         << (row.deviceCheck ? ", device asked for" : "");
}

TEST_P(KilledSetupRun, ASecondRunEndsWithAWorkingInstallOrARemovedProduct) {
    const KilledRun row = GetParam();
    if (row.deviceCheck) SetIniKey(Target() / "SetupLayout.ini", "Uninstall_CheckHardwareDevice", "1");
    {
        Program killed;
        std::string line;
        if (row.installer) {
            ASSERT_TRUE(StartInstall(killed)) << killed.Err();
            line = "===== Install STEP" + std::to_string(row.step) + " =====";
        } else {
            ASSERT_TRUE(StartUninstaller(killed)) << killed.Err();
            Click(326 + 57, 51 + 230 + 23);
            line = "===== Uninstall STEP" + std::to_string(row.step) + " =====";
        }
        ASSERT_TRUE(killed.WaitForCount(line, 1, 60000)) << killed.Err();
        kill(killed.Pid(), SIGKILL);
        ASSERT_EQ(killed.WaitExit(), -1);
    }
    // What an uninstaller killed before its close leaves can be removed from
    // its uninstall entry.
    if (!row.installer && fs::exists(Target() / "VelquinUninstall_x32")) {
        EXPECT_NE(Dump({u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex"}), "");
    }
    // A device the killed run left disabled is enabled by the repair at the
    // next start, before that run's own step 3 disables it again: the second
    // run's step 9 must not be what brings it back. What the killed run
    // started (the restart utility) ends first.
    ASSERT_TRUE(WaitFor([&] { return Leftovers().empty(); }, 20000)) << Join(Leftovers());
    const bool leftDisabled = !win::SetupDeviceEnabled(kDevice);
    const std::size_t changesBefore = win::ReadSimLog("devices.log").size();
    if (row.installer) SecondInstall();
    else SecondUninstall();
    if (leftDisabled) {
        const std::vector<std::string> changes = win::ReadSimLog("devices.log");
        ASSERT_GT(changes.size(), changesBefore);
        EXPECT_EQ(changes[changesBefore].rfind("enable ", 0), 0u) << changes[changesBefore];
    }
}

// The device unplugged while the run has it disabled (after the installer's
// step 3, at the uninstaller's step 4): the run ends with a notice to plug it
// in, not with plain success; plugged in, it stays disabled until the next
// start of a setup program enables it.
class UnpluggedWhileDisabled : public SecondRuns, public testing::WithParamInterface<bool> {
protected:
    bool InstalledFirst() const override { return !GetParam(); }
};

TEST_P(UnpluggedWhileDisabled, TheRunAsksForTheDeviceAndTheNextStartEnablesIt) {
    const bool installer = GetParam();
    const char16_t* const record = u"SOFTWARE\\WOW6432Node\\JQX Disabled Devices";
    {
        Program run;
        if (installer) {
            ASSERT_TRUE(StartInstall(run)) << run.Err();
        } else {
            ASSERT_TRUE(StartUninstaller(run)) << run.Err();
            Click(326 + 57, 51 + 230 + 23);
        }
        ASSERT_TRUE(run.WaitForCount(installer ? "===== Install STEP5 =====" : "===== Uninstall STEP4 =====", 1, 60000))
            << run.Err();
        ASSERT_EQ(RunToEnd({(fs::path(install_run::kProgramDir) / "velquin-sim").string(), "unplug", "E1E5", "5105"},
                           "/dev/null"),
                  0);
        ASSERT_TRUE(run.WaitForCount(installer ? install_run::kInstallDoneOk : "===== Uninstall STEP10 =====", 1, 60000))
            << run.Err();
        // The notice comes up over the done page.
        EXPECT_TRUE(WaitFor([&] { return install_run::ShownWindows(run.Pid()).size() > 1; })) << run.Err();
        kill(run.Pid(), SIGKILL);
        run.WaitExit();
    }
    EXPECT_FALSE(win::SetupDeviceEnabled(kDevice));
    EXPECT_NE(Dump({record}), "");
    ASSERT_EQ(RunToEnd({(fs::path(install_run::kProgramDir) / "velquin-sim").string(), "plug", "E1E5", "5105"},
                       "/dev/null"),
              0);
    EXPECT_FALSE(win::SetupDeviceEnabled(kDevice));
    Program next;
    std::string window;
    ASSERT_TRUE(StartInstaller(Root(), next, window)) << next.Err();
    EXPECT_TRUE(WaitFor([] { return win::SetupDeviceEnabled(kDevice); }, 20000)) << next.Err();
    EXPECT_EQ(Dump({record}), "");
    kill(next.Pid(), SIGKILL);
    next.WaitExit();
}

INSTANTIATE_TEST_SUITE_P(DuringARun, UnpluggedWhileDisabled, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Installer" : "Uninstaller");
                         });

std::vector<KilledRun> KilledRuns() {
    std::vector<KilledRun> rows;
    for (int step = 1; step <= 10; ++step) rows.push_back({true, step});
    for (int step = 1; step <= 10; ++step) rows.push_back({false, step});
    // Killed after the step that takes the registry entries, or on the done
    // page: the second run still finds the device it asks for.
    for (int step : {8, 10}) rows.push_back({false, step, true});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, KilledSetupRun, testing::ValuesIn(KilledRuns()),
                         [](const testing::TestParamInfo<KilledRun>& info) {
                             return std::string(info.param.installer ? "Installer" : "Uninstaller") + "Step" +
                                    std::to_string(info.param.step) + (info.param.deviceCheck ? "DeviceAskedFor" : "");
                         });

// Either program failing for real at a step (something in the way of what
// the step writes: a file where a folder must be, or a folder where a file
// must be; or what it removes made immutable), then run again once the cause
// is gone.
enum class Block { File, Folder, Immutable };

struct FailedRun {
    bool installer;
    int step;
    const char* blocked;  // below drive C
    Block block;
    const char* layout = "2";  // MainForm_UI_Type
};

void PrintTo(const FailedRun& row, std::ostream* out) {
    *out << (row.installer ? "installer" : "uninstaller") << " step " << row.step << ": " << row.blocked;
}

class FailedSetupRun : public SecondRuns, public testing::WithParamInterface<FailedRun> {
protected:
    bool InstalledFirst() const override { return !GetParam().installer; }
    void BeforeInstall() override { SetIniKey(m_Setup / "SetupLayout.ini", "MainForm_UI_Type", GetParam().layout); }
};

TEST_P(FailedSetupRun, TheRunFailsAtItsStepAndASecondRunOnceMendedEndsWhole) {
    const FailedRun& row = GetParam();
    const fs::path blocked = Drive() / row.blocked;
    // The immutable mark goes whatever the test's end, or the root stays.
    struct Unmark {
        fs::path path;
        ~Unmark() {
            if (!path.empty()) RunToEnd({"chattr", "-i", path.string()}, "/dev/null");
        }
    } unmark;
    if (row.block == Block::Immutable) {
        if (!OnPath("chattr") || RunToEnd({"chattr", "+i", blocked.string()}, "/dev/null") != 0)
            GTEST_SKIP() << "this file system takes no immutable mark";
        unmark.path = blocked;
    } else {
        std::error_code ec;
        fs::remove_all(blocked, ec);
        fs::create_directories(blocked.parent_path());
        if (row.block == Block::File) {
            std::ofstream(blocked) << "in the way";
        } else {
            fs::create_directories(blocked);
            std::ofstream(blocked / "keep") << "in the way";
        }
    }
    const std::string failed = (row.installer ? "STEP" : "Uninstall STEP") + std::to_string(row.step) + " =====";
    const std::string next = (row.installer ? "STEP" : "Uninstall STEP") + std::to_string(row.step + 1) + " =====";
    {
        Program first;
        if (row.installer) {
            ASSERT_TRUE(StartInstall(first)) << first.Err();
            ASSERT_TRUE(first.WaitForCount("##### Install done (ret = 0x", 1, 60000)) << first.Err();
            char code[16];
            std::snprintf(code, sizeof(code), "0x%X", 0xF0000000u + unsigned(row.step));
            EXPECT_EQ(first.Count(std::string("##### Install done (ret = ") + code + ") #####"), 1) << first.Err();
        } else {
            ASSERT_TRUE(StartUninstaller(first)) << first.Err();
            Click(326 + 57, 51 + 230 + 23);
            ASSERT_TRUE(first.WaitForCount(failed, 1, 60000)) << first.Err();
            // The done page's OK, and a notice's OK where one is up.
            ASSERT_TRUE(WaitFor([&] {
                const std::vector<std::string> shown = install_run::ShownWindows(first.Pid());
                for (const std::string& id : shown)
                    if (id != m_Window)
                        install_run::ClickIn(id, install_run::Middle(m_Setup, "Uninstall_InformationDlg",
                                                                      "Image_InfoOk_Button", false));
                if (shown.size() == 1) Click(243 + 57, 51 + 230 + 23);
                return first.Exited();
            }, 60000)) << first.Err();
            EXPECT_TRUE(win::ReadSimLog("tidewipe.log").empty());
        }
        EXPECT_EQ(first.Count(next), 0) << first.Err();
        kill(first.Pid(), SIGKILL);
        first.WaitExit();
    }
    EXPECT_TRUE(WaitFor([] { return win::SetupDeviceEnabled(kDevice); }));
    // Mended.
    if (row.block == Block::Immutable) {
        ASSERT_EQ(RunToEnd({"chattr", "-i", blocked.string()}, "/dev/null"), 0);
        unmark.path.clear();
    } else {
        fs::remove_all(blocked);
        if (blocked.filename() == "Temp") fs::create_directories(blocked);
    }
    if (row.installer) SecondInstall();
    else SecondUninstall();
}

const FailedRun kFailedRuns[] = {
    {true, 3, "Users/User/AppData/Local/Temp", Block::File},
    {true, 4, "Program Files (x86)/Velquin Audio/Skin", Block::File},
    {true, 5, "ProgramData/Microsoft/Windows/Start Menu/Programs/Velquin Audio", Block::File},
    {true, 6, "ProgramData/Microsoft/Windows/Start Menu/Programs/Velquin Audio/Velquin Audio.desktop", Block::Folder},
    {true, 7, "Windows/System32/drivers/Kavex.sys", Block::Folder},
    {true, 8, "Windows/System32/JQXDeviceService.exe", Block::Folder},
    {false, 3, "Users/User/AppData/Local/Temp", Block::File},
    // The skin folder keeps its entries: the skins the window does not use stay.
    {false, 5, "Program Files (x86)/Velquin Audio/Skin", Block::Immutable},
    {false, 6, "Program Files (x86)/Velquin Audio/AppConfig-V2.ini", Block::Immutable},
    // The type-1 window's settings are the other file; this one is named too.
    {false, 6, "Program Files (x86)/Velquin Audio/AppConfig-V2.ini", Block::Immutable, "1"},
};

INSTANTIATE_TEST_SUITE_P(
    AtEachStep, FailedSetupRun, testing::ValuesIn(kFailedRuns), [](const testing::TestParamInfo<FailedRun>& info) {
        return std::string(info.param.installer ? "Installer" : "Uninstaller") + "Step" + std::to_string(info.param.step) +
               (std::string(info.param.layout) == "1" ? "Layout1" : "");
    });

}  // namespace
