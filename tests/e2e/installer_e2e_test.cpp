// The installer window run for real in a fresh system root, as a user would:
// its programs are the stand-ins of outside/, its files lie beside it as they
// ship. The language is changed in its box, Install clicked, the done page
// answered; what the installation leaves is checked as the engine's tests
// check it, and a second run finds the first installation.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "platform/win/setupapi.h"
#include "platform/win/sim_log.h"
#include "tests/e2e/setup_fixture.h"
#include "tests/support/shipped_files.h"
#include "tests/support/registry_hold.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;
namespace fs = std::filesystem;

class InstallerEndToEnd : public SetupEndToEnd {
protected:
    // The installer's window found: the fixture's helpers act on it.
    bool Start(Program& setup) {
        if (!StartInstaller(Root(), setup, m_Window)) return false;
        m_Origin = Origin();
        return !SettledScreen("installer").isNull();
    }
    void ClickAt(std::pair<int, int> point) { Click(point.first, point.second); }
    QImage Picture(const std::string& name) const {
        return QImage(QString::fromStdString((m_Setup / "Skin" / "Default" / "Install" / name).string()));
    }
    // Whether the picture of the skin stands where the [Install] entry puts it.
    bool ShowsAt(const QImage& screen, const std::string& control, const std::string& picture, bool onPage) {
        const auto middle = install_run::Middle(m_Setup, "Install", control, onPage);
        const QImage p = Picture(picture);
        return Shows(screen, middle.first - p.width() / 2, middle.second - p.height() / 2, p);
    }
    static std::set<std::string> Files(const fs::path& folder) { return Entries(folder, true); }

    // What the installation leaves in the registry that the product owns.
    static std::string ProductRegistry() {
        return Dump({u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex",
                     u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
                     u"SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group", u"SYSTEM\\CurrentControlSet\\Services\\Kavex",
                     u"SYSTEM\\CurrentControlSet\\Services\\JQXDeviceService"});
    }
};

TEST_F(InstallerEndToEnd, AUserInstallsInGermanAndStartsTheApplicationFromTheDonePage) {
    Program service;
    ASSERT_TRUE(service.Start({kBin + "/velquin-audio-service", "--program-folder=" + Target().string()},
                              (Root() / "service.err").string()));
    Program setup;
    ASSERT_TRUE(Start(setup)) << setup.Err();
    const QImage first = SettledScreen("e2e_installer_page0");
    Keep(first, "e2e_installer_page0");
    // The skin's pictures where it puts them (those that no caption covers).
    ASSERT_TRUE(ShowsAt(first, "Image_CompanyName", "CompanyName.png", true));
    ASSERT_TRUE(ShowsAt(first, "Image_Logo", "Install_Logo.png", false));

    // German from the language box: the captions change at once.
    const auto box = install_run::Middle(m_Setup, "Install", "ComboBox_Select_Language", true);
    const QImage caption = Area(first, 340, 266, 160, 46);
    ClickAt(box);
    RunToEnd({"xdotool", "sleep", "0.5", "key", "Down", "sleep", "0.2", "key", "Return"}, "/dev/null");
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return Difference(Area(s, 340, 266, 160, 46), caption) > 0.02; }))
        << "the Install caption did not change";
    Keep(SettledScreen("e2e_installer_german"), "e2e_installer_german");

    // Install: the ten steps with the progress bar advancing.
    ClickAt(install_run::InstallButton(m_Setup));
    bool progressSeen = false;
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) {
        for (int p = 10; p <= 100 && !progressSeen; p += 10) {
            char name[32];
            std::snprintf(name, sizeof name, "Percent_%03d.png", p);
            progressSeen = ShowsAt(s, "ImageXS_Install_Percent", name, true);
        }
        return progressSeen || setup.Count(install_run::kInstallDoneOk) > 0;
    }, 60000));
    EXPECT_TRUE(progressSeen) << "no progress picture was seen";
    ASSERT_TRUE(setup.WaitForCount(install_run::kInstallDoneOk, 1, 60000)) << setup.Err();
    std::size_t at = 0;
    for (int p = 0; p <= 100; p += 10) {
        const std::string line = "@@@@@ Install progress = " + std::to_string(p) + " @@@@@";
        const std::size_t found = setup.Err().find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found;
    }
    const QImage done = SettledScreen("e2e_installer_done");
    Keep(done, "e2e_installer_done");
    EXPECT_TRUE(ShowsAt(done, "Image2S_BootStart_CheckBox", "CheckBox_On.png", true));
    EXPECT_TRUE(ShowsAt(done, "Image_Install_Done", "Install_Done.png", true));

    // No: the installed application, started with "-startup", comes through
    // the audio service.
    EXPECT_EQ(AnswerDonePage(Root(), setup, m_Window, DoneAnswer::StartApp), 0) << setup.Err();
    ASSERT_TRUE(service.WaitForCount(kReady, 1, 30000)) << service.Err();
    const std::string started = ReadFile((Root() / "sim" / "audio_service.log").string());
    EXPECT_NE(started.find("file=" + (Target() / "VelquinApp_x32").string()), std::string::npos) << started;
    // The hand-over writes to the installer's output, which it inherits.
    EXPECT_TRUE(WaitFor([&] { return setup.Count("ParamStr(1) = -startup") == 1; })) << setup.Err();

    // The tree, the registry, the service, the devices and the links.
    const std::set<std::string> files = Files(Target());
    for (const char* f : {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini", "VelquinSetup.ico",
                          "VelquinUninstall.ico", "DeviceActive.ico", "DeviceUnactive.ico", "LinkRelay.exe",
                          "VelquinApp_x32", "VelquinUninstall_x32", "Language/English/Language.ini",
                          "Language/German/Language.ini", "Skin/Default/SkinSetting.ini"})
        EXPECT_EQ(files.count(f), 1u) << f;
    // Compared whole, but not printed: a diff of two programs would not fit in memory.
    EXPECT_TRUE(ReadFile((Target() / "VelquinApp_x32").string()) ==
                ReadFile(std::string(VELQUIN_CARRIED_DIR) + "/VelquinApp_x32"))
        << "the installed application is not the one the setup program carries";
    const std::string layout = ReadFile((Target() / "SetupLayout.ini").string());
    EXPECT_NE(layout.find("AppLanguage=German"), std::string::npos);
    EXPECT_NE(layout.find("DefaultLanguage=German"), std::string::npos);
    EXPECT_TRUE(fs::exists(Drive() / "Windows" / "System32" / "JQXDeviceService.exe"));
    EXPECT_TRUE(fs::exists(Drive() / "Windows" / "System32" / "drivers" / "Kavex.sys"));
    const std::string target = "C:\\Program Files (x86)\\Velquin Audio\\";
    const std::string registry = ProductRegistry();
    // The group's first value is the shipped list's first ID in code-unit order.
    const std::vector<std::string> ids = velquin::test::ShippedDeviceIds();
    const std::string firstId = *std::min_element(ids.begin(), ids.end());
    for (const std::string& line : std::vector<std::string>{
             "\"DisplayName\"=REG_SZ:\"Velquin Audio\"\n",
             "\"UninstallString\"=REG_SZ:\"\"" + target + "VelquinUninstall_x32\"\"\n",
             "\"DisplayIcon\"=REG_SZ:\"" + target + "VelquinUninstall_x32\"\n",
             "\"DisplayVersion\"=REG_SZ:\"1.0.0.0\"\n",
             "\"Publisher\"=REG_SZ:\"Velquin\"\n",
             "\"VelquinApp_x32\"=REG_SZ:\"\"" + target + "VelquinApp_x32\" -boot\"\n",
             "\"1\"=REG_SZ:\"" + firstId + ",",
             "\"ImagePath\"=REG_EXPAND_SZ:\"System32\\DRIVERS\\Kavex.sys\"\n",
             "\"Start\"=REG_DWORD:0x00000003\n",
         })
        EXPECT_NE(registry.find(line), std::string::npos) << line << "\n" << registry;
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), SERVICE_RUNNING);
    EXPECT_EQ(win::ReadSimLog("restart_device.log"),
              (std::vector<std::string>{"JQX_RestartDevice \"\"-D 0xE1E5 0x5105\"\" -> 0",
                                        "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 0"}));
    EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    const fs::path programs = Drive() / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
                              "Velquin Audio";
    const std::vector<fs::path> links = {programs / "Velquin Audio.desktop", programs / "Uninstall Velquin Audio.desktop",
                                         Drive() / "Users" / "Public" / "Desktop" / "Velquin Audio.desktop"};
    for (const fs::path& link : links) {
        ASSERT_TRUE(fs::exists(link)) << link;
        if (OnPath("desktop-file-validate")) {
            EXPECT_EQ(RunToEnd({"desktop-file-validate", link.string()}), 0) << ReadFile(link.string());
        }
    }
    EXPECT_NE(ReadFile(links[0].string()).find("LinkRelay.exe\" VelquinApp_x32\n"), std::string::npos);
    EXPECT_TRUE(win::ReadSimLog("shutdown.log").empty());

    // The started application ends on its close command, and so does the service.
    ASSERT_EQ(RunToEnd({kBin + "/velquin-app-control", "close"}, "/dev/null"), 0);
    EXPECT_TRUE(WaitFor([&] { return service.Count("@@@@@ Application Close Message by NamedPipe @@@@@") == 1; }));
    kill(service.Pid(), SIGTERM);
    EXPECT_EQ(service.WaitExit(), 0) << service.Err();
    EXPECT_TRUE(WaitFor([&] { return Leftovers().empty(); })) << Join(Leftovers());
}

TEST_F(InstallerEndToEnd, ASecondRunFindsTheEarlierInstallationAndChangesNothing) {
    {
        Program setup;
        std::string window;
        ASSERT_TRUE(RunInstallerToDonePage(Root(), setup, window)) << setup.Err();
        // Yes: the restart is recorded, never carried out.
        EXPECT_EQ(AnswerDonePage(Root(), setup, window, DoneAnswer::Restart), 0) << setup.Err();
        EXPECT_EQ(win::ReadSimLog("shutdown.log"), std::vector<std::string>{"exit-windows 0x2 0x0"});
    }
    const std::set<std::string> files = Files(Target());
    const std::string registry = ProductRegistry();
    const std::vector<std::string> service = win::ReadSimLog("device_service.log");

    Program setup;
    ASSERT_TRUE(Start(setup)) << setup.Err();
    ClickAt(install_run::InstallButton(m_Setup));
    // The notice over the window.
    std::string notice;
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& id : install_run::ShownWindows(setup.Pid()))
            if (id != m_Window) notice = id;
        return !notice.empty();
    })) << setup.Err();
    const QImage shown = SettledScreen("e2e_installer_notice");
    Keep(shown, "e2e_installer_notice");
    install_run::ClickIn(notice, install_run::NoticeOkButton(m_Setup));
    ASSERT_TRUE(WaitFor([&] { return install_run::ShownWindows(setup.Pid()).size() == 1; })) << "the notice stays";
    EXPECT_EQ(setup.Count("@@@@@ Install progress"), 0) << setup.Err();
    // Still the first page: the window closes from it.
    ClickAt(install_run::CloseButton(m_Setup));
    EXPECT_EQ(setup.WaitExit(), 0) << setup.Err();
    EXPECT_EQ(Files(Target()), files);
    EXPECT_EQ(ProductRegistry(), registry);
    EXPECT_EQ(win::ReadSimLog("device_service.log"), service);
    EXPECT_TRUE(WaitFor([&] { return Leftovers().empty(); })) << Join(Leftovers());
}

// A second installer while one runs: its notice says so and, after OK, it
// ends with status 1; the first one goes on and closes with 0.
TEST_F(InstallerEndToEnd, ASecondInstallerWhileOneRunsIsRefusedWithAFailedStatus) {
    Program first;
    ASSERT_TRUE(Start(first)) << first.Err();
    Program second;
    ASSERT_TRUE(second.Start({(m_Setup / "Velquin_Setup_x32").string()}, (Root() / "second.err").string()));
    ASSERT_TRUE(second.WaitForCount("***** Another setup program is running! *****", 1)) << second.Err();
    std::string notice;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> shown = install_run::ShownWindows(second.Pid());
        if (!shown.empty()) notice = shown[0];
        return !notice.empty() || second.Exited();
    })) << second.Err();
    ASSERT_FALSE(notice.empty()) << second.Err();
    // The notice answers once it has drawn.
    ASSERT_FALSE(SettledScreen("e2e_installer_refused").isNull());
    install_run::ClickIn(notice, install_run::NoticeOkButton(m_Setup));
    EXPECT_EQ(second.WaitExit(), 1) << second.Err();
    EXPECT_FALSE(first.Exited());
    ClickAt(install_run::CloseButton(m_Setup));
    EXPECT_EQ(first.WaitExit(), 0) << first.Err();
    EXPECT_FALSE(fs::exists(Target()));
}

// An icon beside the installer that no reader takes: the start shows the
// box that says so, installs nothing and, after OK, ends with status 1.
TEST_F(InstallerEndToEnd, AnIconThatCannotBeReadEndsTheStartWithItsBoxAndAFailedStatus) {
    const fs::path file = m_Setup / "DeviceActive.ico";
    for (const DamagedIcon& c : DamagedIcons(file)) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(StartToItsBox(m_Setup / "Velquin_Setup_x32", (Root() / (std::string(c.name) + ".err")).string(),
                                "JQX Audio Setup"),
                  1);
        EXPECT_FALSE(fs::exists(Target()));
    }
}

// A run that fails in a middle step, as a user meets it: the done page names
// the step's code and no notice says the installation is complete, the
// device the run disabled stays on the record while the registry cannot take
// its state, and the next start, once it can, turns it back on.
class FailedInstallEndToEnd : public InstallerEndToEnd {
protected:
    void SetUp() override {
        // The whole machine on a disk of its own, which a case may fill.
        if (::mount("tmpfs", Root().c_str(), "tmpfs", 0, "size=400m,mode=0700") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
        m_Mounted = true;
        // The screenshots stay off that disk: how full it is when one is
        // taken depends on what the failed run could free by then.
        std::string shots = (fs::temp_directory_path() / "velquin-shots-XXXXXX").string();
        ASSERT_NE(::mkdtemp(shots.data()), nullptr);
        m_Shots = shots;
        InstallerEndToEnd::SetUp();
    }
    void TearDown() override {
        InstallerEndToEnd::TearDown();
        if (m_Mounted) ::umount2(Root().c_str(), MNT_DETACH);
        if (!m_Shots.empty()) fs::remove_all(m_Shots);
    }
    // What the copy step writes: the carried application, the drawn skins
    // and the languages.
    static std::uintmax_t WhatTheCopyWrites() {
        std::uintmax_t bytes = fs::file_size(fs::path(VELQUIN_CARRIED_DIR) / "VelquinApp_x32");
        for (const char* folder : {"Skin", "Language"})
            for (const auto& entry : fs::recursive_directory_iterator(velquin::test::ShippedItem(folder)))
                if (entry.is_regular_file()) bytes += entry.file_size();
        return bytes;
    }
    // Leaves room for a little more than half of what the copy step writes.
    // The registry's log starts empty, so that each commit after that has to
    // grow it, as on a disk that has long been filling.
    void FillTheDiskSoon() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(win::RegistryPath().string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const std::uintmax_t used = fs::space(Root()).capacity - fs::space(Root()).free;
        const std::string size = "size=" + std::to_string((used + WhatTheCopyWrites() * 6 / 10) / 1024) + "k,mode=0700";
        ASSERT_EQ(::mount("tmpfs", Root().c_str(), "tmpfs", MS_REMOUNT, size.c_str()), 0);
    }
    void RoomAgain() { ASSERT_EQ(::mount("tmpfs", Root().c_str(), "tmpfs", MS_REMOUNT, "size=400m,mode=0700"), 0); }

    // Install clicked; atStep6, where given, runs when the sixth step begins.
    // The run's end: its code line seen, the done page settled.
    void RunToItsEnd(Program& setup, const std::function<void()>& atStep6, const std::string& doneLine) {
        ASSERT_TRUE(Start(setup)) << setup.Err();
        ClickAt(install_run::InstallButton(m_Setup));
        if (atStep6) {
            ASSERT_TRUE(setup.WaitForCount("===== Install STEP6 =====", 1, 60000)) << setup.Err();
            atStep6();
        }
        ASSERT_TRUE(setup.WaitForCount("##### Install done", 1, 90000)) << setup.Err();
        EXPECT_EQ(setup.Count(doneLine), 1) << setup.Err();
        m_Done = SettledScreen("failed_done");
        // Every check of the page below would pass on an empty picture.
        ASSERT_FALSE(m_Done.isNull()) << "the done page never settled";
    }
    // What the window shows over its done page: a notice is a second window.
    void ExpectTheFailedPageAlone(Program& setup, const std::string& name) {
        Keep(m_Done, name);
        EXPECT_FALSE(ShowsAt(m_Done, "Image_Install_Done", "Install_Done.png", true));
        EXPECT_EQ(install_run::ShownWindows(setup.Pid()).size(), 1u) << "a notice shows over the failed run's page";
    }
    static bool OnTheRecord() {
        return Dump({u"SOFTWARE\\WOW6432Node\\JQX Disabled Devices"}).find("VID_E1E5&PID_5105") != std::string::npos;
    }
    // The next start turns the device back on, and the window comes up.
    void NextStartEnablesTheDevice() {
        Program next;
        ASSERT_TRUE(Start(next)) << next.Err();
        EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
        EXPECT_FALSE(OnTheRecord());
        ClickAt(install_run::CloseButton(m_Setup));
        EXPECT_EQ(next.WaitExit(), 0) << next.Err();
    }

    bool m_Mounted = false;
    QImage m_Done;
};

TEST_F(FailedInstallEndToEnd, AFullDiskFailsTheCopyAndNoNoticeCallsTheRunComplete) {
    FillTheDiskSoon();
    Program setup;
    RunToItsEnd(setup, nullptr, "##### Install done (ret = 0xF0000004) #####");
    ExpectTheFailedPageAlone(setup, "e2e_installer_full_disk");
    EXPECT_NE(setup.Err().find("database or disk is full"), std::string::npos) << setup.Err();
    // The registry could not take the enable: the utility says so, and the
    // device stays disabled and on the record.
    EXPECT_EQ(win::ReadSimLog("restart_device.log").back(), "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 5");
    EXPECT_FALSE(win::SetupDeviceEnabled(kDevice));
    EXPECT_TRUE(OnTheRecord());
    ClickAt(install_run::CloseButton(m_Setup));
    EXPECT_EQ(setup.WaitExit(), 0) << setup.Err();
    RoomAgain();
    NextStartEnablesTheDevice();
}

TEST_F(FailedInstallEndToEnd, ARegistryHeldFromTheSixthStepFailsTheSeventhAndNoNoticeCallsTheRunComplete) {
    Program setup;
    std::unique_ptr<RegistryHold> hold;
    RunToItsEnd(setup, [&] {
        hold = std::make_unique<RegistryHold>();
        ASSERT_TRUE(hold->Held());
    }, "##### Install done (ret = 0xF0000007) #####");
    ExpectTheFailedPageAlone(setup, "e2e_installer_held_registry");
    EXPECT_EQ(win::ReadSimLog("restart_device.log").back(), "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 5");
    EXPECT_FALSE(win::SetupDeviceEnabled(kDevice));
    EXPECT_TRUE(OnTheRecord());
    hold.reset();
    ClickAt(install_run::CloseButton(m_Setup));
    EXPECT_EQ(setup.WaitExit(), 0) << setup.Err();
    NextStartEnablesTheDevice();
}

}  // namespace
