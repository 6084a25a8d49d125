// The installer run for real in a fresh system root: the programs it carries
// are the stand-ins of outside/, its files lie beside it as they ship. It has
// no window yet, so no display is needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "platform/win/setupapi.h"
#include "platform/win/sim_log.h"
#include "tests/e2e/app_fixture.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;
namespace fs = std::filesystem;

class InstallerEndToEnd : public SystemRootTest {
protected:
    void SetUp() override {
        SystemRootTest::SetUp();
        setenv("VELQUIN_DEVICE", "sim", 1);
        setenv("VELQUIN_DEBUG", "1", 1);
        m_Setup = Root() / "Setup";
        fs::create_directories(m_Setup);
        for (const char* item : {"Velquin_Setup_x32", "SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini",
                                 "DeviceConfig.ini", "DeviceActive.ico", "DeviceUnactive.ico", "VelquinSetup.ico",
                                 "VelquinUninstall.ico", "VelquinApp.ico", "Skin", "Language"})
            if (fs::exists(fs::path(kBin) / item))
                fs::copy(fs::path(kBin) / item, m_Setup / item, fs::copy_options::recursive);
        ASSERT_EQ(RunToEnd({kBin + "/velquin-sim", "plug", "E1E5", "5105"}, "/dev/null"), 0);
        // The same device in the machine's device tree.
        ASSERT_EQ(win::AddSetupDevice({u"USB\\VID_E1E5&PID_5105&MI_00\\1", {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"},
                                       {}, true, false}),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(ProcessesOfRoot(Root().string(), 0), std::vector<std::string>{});
        SystemRootTest::TearDown();
    }

    // Runs the installer to its end: its exit code; its stdout and log.
    int Install(std::string& out, std::string& log) {
        const std::string outFile = (Root() / "setup.out").string(), logFile = (Root() / "setup.log").string();
        pid_t pid = Spawn({(m_Setup / "Velquin_Setup_x32").string()}, outFile, logFile);
        if (pid <= 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        out = ReadFile(outFile);
        log = ReadFile(logFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path Drive() const { return Root() / "drive_c"; }
    fs::path Target() const { return Drive() / "Program Files (x86)" / "Velquin Audio"; }

    // Every file below a folder, relative to it.
    static std::set<std::string> Files(const fs::path& folder) {
        std::set<std::string> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file()) files.insert(fs::relative(it->path(), folder).string());
        return files;
    }

    // What the installation leaves in the registry that the product owns.
    static std::string ProductRegistry() {
        std::string all;
        for (const char16_t* key :
             {u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex",
              u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
              u"SOFTWARE\\WOW6432Node\\JQX AUDIO DeviceId Group", u"SYSTEM\\CurrentControlSet\\Services\\Kavex",
              u"SYSTEM\\CurrentControlSet\\Services\\JQXDeviceService"})
            all += win::RegistryDump(HKEY_LOCAL_MACHINE, key);
        return all;
    }

    fs::path m_Setup;
};

TEST_F(InstallerEndToEnd, AFreshInstallLeavesEverythingInPlace) {
    std::string out, log;
    ASSERT_EQ(Install(out, log), 0) << out << log;
    EXPECT_NE(out.find("Install result 0x0\n"), std::string::npos) << out;

    // The install folder.
    const std::set<std::string> files = Files(Target());
    for (const char* f : {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini", "VelquinSetup.ico",
                          "VelquinUninstall.ico", "DeviceActive.ico", "DeviceUnactive.ico", "LinkRelay.exe",
                          "VelquinApp_x32", "VelquinUninstall_x32", "Language/English/Language.ini",
                          "Language/German/Language.ini"})
        EXPECT_EQ(files.count(f), 1u) << f;
    if (fs::exists(m_Setup / "Skin" / "Default" / "SkinSetting.ini")) {
        EXPECT_EQ(files.count("Skin/Default/SkinSetting.ini"), 1u);
    }
    EXPECT_EQ(ReadFile((Target() / "VelquinApp_x32").string()), ReadFile(kBin + "/VelquinApp_x32"));
    EXPECT_NE(ReadFile((Target() / "SetupLayout.ini").string()).find("AppLanguage=English"), std::string::npos);
    EXPECT_TRUE(fs::exists(Drive() / "Windows" / "System32" / "JQXDeviceService.exe"));
    EXPECT_TRUE(fs::exists(Drive() / "Windows" / "System32" / "drivers" / "Kavex.sys"));

    // The registry.
    const std::string target = "C:\\Program Files (x86)\\Velquin Audio\\";
    const std::string registry = ProductRegistry();
    for (const std::string& line : std::vector<std::string>{
             "\"DisplayName\"=REG_SZ:\"Velquin Audio\"\n",
             "\"UninstallString\"=REG_SZ:\"\"" + target + "VelquinUninstall_x32\"\"\n",
             "\"DisplayIcon\"=REG_SZ:\"" + target + "VelquinUninstall_x32\"\n",
             "\"DisplayVersion\"=REG_SZ:\"1.0.0.0\"\n",
             "\"Publisher\"=REG_SZ:\"Velquin\"\n",
             "\"VelquinApp_x32\"=REG_SZ:\"\"" + target + "VelquinApp_x32\" -boot\"\n",
             "\"1\"=REG_SZ:\"USB\\VID_E1E5&PID_5104,",
             "\"ImagePath\"=REG_EXPAND_SZ:\"System32\\DRIVERS\\Kavex.sys\"\n",
             "\"Start\"=REG_DWORD:0x00000003\n",
         })
        EXPECT_NE(registry.find(line), std::string::npos) << line << "\n" << registry;

    // The device service runs; the device was taken down and is back.
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), SERVICE_RUNNING);
    EXPECT_EQ(win::ReadSimLog("restart_device.log"),
              (std::vector<std::string>{"JQX_RestartDevice \"\"-D 0xE1E5 0x5105\"\" -> 0",
                                        "JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 0"}));
    EXPECT_TRUE(win::SetupDeviceEnabled(u"USB\\VID_E1E5&PID_5105&MI_00\\1"));

    // The links, each a valid desktop entry.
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

    // The log: the ten steps in order and what each of them reports.
    std::size_t at = 0;
    for (const std::string& line : {
             std::string("***** NOT Found the INTELAUDIO Device ERROR! *****"), std::string("===== Install STEP1 ====="),
             std::string("ControlTheService ret = 1"), std::string("===== Install STEP2 ====="),
             std::string("##### DeleteFilterDriver #####"), std::string("===== Install STEP3 ====="),
             std::string("===== Install STEP4 ====="), std::string("===== Install STEP5 ====="),
             std::string("@@@@@ UninstallShortcutName = Uninstall Velquin Audio.lnk @@@@@"),
             std::string("@@@@@ ExtensionFileNameT = LNK @@@@@"), std::string("===== Install STEP6 ====="),
             std::string("@@@@@ AppShortcutName = Velquin Audio.lnk @@@@@"), std::string("===== Install STEP7 ====="),
             std::string("===== Install STEP8 ====="), std::string("===== Install STEP9 ====="),
             std::string("===== Install STEP10 ====="), std::string("##### The OS is not Win7 #####")}) {
        const std::size_t found = log.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + line.size();
    }
    EXPECT_EQ(log.find("ERROR!", log.find("===== Install STEP1")), std::string::npos) << log;
}

TEST_F(InstallerEndToEnd, ASecondInstallOverTheFirstLeavesTheSameState) {
    std::string out, log;
    ASSERT_EQ(Install(out, log), 0) << out << log;
    const std::set<std::string> files = Files(Target());
    const std::set<std::string> menu = Files(Drive() / "ProgramData" / "Microsoft" / "Windows" / "Start Menu");
    const std::string registry = ProductRegistry();
    ASSERT_EQ(Install(out, log), 0) << out << log;
    EXPECT_EQ(Files(Target()), files);
    EXPECT_EQ(Files(Drive() / "ProgramData" / "Microsoft" / "Windows" / "Start Menu"), menu);
    EXPECT_EQ(ProductRegistry(), registry);
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), SERVICE_RUNNING);
    EXPECT_TRUE(win::SetupDeviceEnabled(u"USB\\VID_E1E5&PID_5105&MI_00\\1"));
    // The second run took the first one's service down and put it up again.
    const std::vector<std::string> service = win::ReadSimLog("device_service.log");
    EXPECT_EQ(service, (std::vector<std::string>{"JQXDeviceService /silent /install -> 0",
                                                 "JQXDeviceService /silent /uninstall -> 0",
                                                 "JQXDeviceService /silent /install -> 0"}));
}

}  // namespace
