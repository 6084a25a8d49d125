// The simulated machine's service manager, device tree, shell links and
// restart record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/private_folder.h"
#include "platform/win/registry.h"
#include "platform/win/services.h"
#include "platform/win/setupapi.h"
#include "tests/support/device_state.h"
#include "platform/win/shell_link.h"
#include "platform/win/shutdown.h"
#include "platform/win/sim_log.h"
#include "platform/win/text.h"
#include "tests/support/registry_hold.h"
#include "tests/support/system_root.h"

namespace {

using velquin::test::SystemRootTest;

class Services : public SystemRootTest {
protected:
    // Gives an open service handle that the caller closes, or null if the creation is refused.
    // Tests read the last error after this returns, so closing the manager must leave the error of
    // CreateServiceW in place.
    SC_HANDLE Create(const char16_t* name) {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                           SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, u"C:\\Windows\\System32\\s.exe",
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
        CloseServiceHandle(manager);
        return service;
    }
};

TEST_F(Services, CreatedServiceStartsStopsAndTakesItsOwnControls) {
    SC_HANDLE s = Create(u"Svc");
    ASSERT_NE(s, nullptr);
    SERVICE_STATUS status;
    ASSERT_TRUE(QueryServiceStatus(s, &status));
    // Automatic start concerns the start of the machine; creating the service does not run it.
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    // Codes 128 to 255 are left to each service for its own use. A stopped service cannot take
    // one, so the same call is made again once it runs.
    EXPECT_FALSE(ControlService(s, 128, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    ASSERT_TRUE(StartServiceW(s, 0, nullptr));
    EXPECT_FALSE(StartServiceW(s, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    EXPECT_TRUE(ControlService(s, 128, &status));
    // 7 lies below the range a service may define, so it is refused even while the service runs.
    EXPECT_FALSE(ControlService(s, 7, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(win::ServiceState(u"Svc"), SERVICE_RUNNING);
    ASSERT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    ASSERT_TRUE(DeleteService(s));
    CloseServiceHandle(s);
    // Zero is not a service state, as SERVICE_STOPPED is 1, so it can stand for a service that
    // does not exist. The handle is closed first because Windows keeps a deleted service until its
    // last handle is gone.
    EXPECT_EQ(win::ServiceState(u"Svc"), 0u);
    // The control sent to the stopped service is recorded although it was refused, while the
    // second start and code 7 leave no line. Control 1 is SERVICE_CONTROL_STOP.
    EXPECT_EQ(win::ReadSimLog("services.log"),
              (std::vector<std::string>{"create Svc C:\\Windows\\System32\\s.exe", "control Svc 128", "start Svc",
                                        "control Svc 128", "control Svc 1", "delete Svc"}));
}

TEST_F(Services, MissingServiceAndSecondCreationAreRefused) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    EXPECT_EQ(OpenServiceW(manager, u"Nothing", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    CloseServiceHandle(manager);
    SC_HANDLE s = Create(u"Svc");
    ASSERT_NE(s, nullptr);
    CloseServiceHandle(s);
    // Closing the handle did not remove the service, so its name is still taken.
    EXPECT_EQ(Create(u"Svc"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    EXPECT_EQ(OpenSCManagerW(u"OTHER", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
}

TEST_F(Services, BehavioursOfAServiceThatMisbehaves) {
    SC_HANDLE s = Create(u"Svc");
    ASSERT_NE(s, nullptr);
    SERVICE_STATUS status;
    // A behaviour is set by name and acts on later calls, also through a handle opened before.
    win::SetServiceBehaviour(u"Svc", u"refuse-start");
    EXPECT_FALSE(StartServiceW(s, 0, nullptr));
    win::SetServiceBehaviour(u"Svc", u"hang-start");
    // The call succeeds but the service stays in the pending state. This is the case for callers
    // that wait for a service to run and need a limit to their waiting.
    EXPECT_TRUE(StartServiceW(s, 0, nullptr));
    EXPECT_EQ(win::ServiceState(u"Svc"), SERVICE_START_PENDING);
    win::SetServiceBehaviour(u"Svc", u"");
    CloseServiceHandle(s);
    s = Create(u"Other");
    ASSERT_TRUE(StartServiceW(s, 0, nullptr));
    // Set only after the start, so the stop meets a running service. The refused stop leaves it
    // running, and the next behaviour can be tried on it.
    win::SetServiceBehaviour(u"Other", u"refuse-stop");
    EXPECT_FALSE(ControlService(s, SERVICE_CONTROL_STOP, &status));
    win::SetServiceBehaviour(u"Other", u"hang-stop");
    EXPECT_TRUE(ControlService(s, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(win::ServiceState(u"Other"), SERVICE_STOP_PENDING);
    QueryServiceStatus(s, &status);
    // Only the QueryServiceStatus call above counts. Reading the state by name and the controls
    // that fill a status do not, so a test can count how often the code under test polls.
    EXPECT_EQ(win::ServiceQueryCount(u"Other"), 1u);
    CloseServiceHandle(s);
}

class DeviceTree : public SystemRootTest {
protected:
    // The two devices differ on purpose. The USB one is present and has two lower filters; the
    // INTELAUDIO one is absent, has no filters and asks for a reboot when its state changes.
    void SetUp() override {
        ASSERT_EQ(win::AddSetupDevice({u"USB\\VID_E1E5&PID_5105&MI_00\\1", {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"},
                                       {u"Kavex", u"Other"}, true, false}),
                  ERROR_SUCCESS);
        ASSERT_EQ(win::AddSetupDevice({u"INTELAUDIO\\FUNC_01\\2", {u"INTELAUDIO\\FUNC_01"}, {}, false, true}),
                  ERROR_SUCCESS);
    }
    // A state change for the class installer.
    static SP_PROPCHANGE_PARAMS Change(DWORD state, DWORD scope) {
        SP_PROPCHANGE_PARAMS p{};
        // The size of the header alone, not of the whole structure; the full size is passed
        // separately when the parameters are set.
        p.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
        p.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
        p.StateChange = state;
        p.Scope = scope;
        return p;
    }
};

TEST_F(DeviceTree, ListsPresentOrAllDevicesWithTheirProperties) {
    HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    HDEVINFO present = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof(d);
    EXPECT_TRUE(SetupDiEnumDeviceInfo(all, 1, &d));
    // Index 2 is past the end, so the full list has exactly two devices and the absent one is
    // among them.
    EXPECT_FALSE(SetupDiEnumDeviceInfo(all, 2, &d));
    // From here d describes the USB device, and the property calls below use it. The failing call
    // that follows must therefore leave d as it is.
    EXPECT_TRUE(SetupDiEnumDeviceInfo(present, 0, &d));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(present, 1, &d));
    DWORD type = 0, size = 0;
    // No buffer and size 0 ask only for the size that is needed.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(present, &d, SPDRP_LOWERFILTERS, &type, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Kavex and Other take 6 characters each with their closing zero, and one more zero ends the
    // list: 13 characters of 2 bytes, 26 in all.
    EXPECT_EQ(size, (6u + 6u + 1u) * 2);
    std::vector<BYTE> buffer(size);
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(present, &d, SPDRP_LOWERFILTERS, &type, buffer.data(), size, nullptr));
    EXPECT_EQ(type, REG_MULTI_SZ);
    char16_t name[64] = {};
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(present, &d, SPDRP_ENUMERATOR_NAME, &type,
                                                  reinterpret_cast<BYTE*>(name), sizeof(name), nullptr));
    // The enumerator is the part of the instance id before the first backslash.
    EXPECT_EQ(std::u16string(name), u"USB");
    // Removing the list with no data.
    ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(present, &d, SPDRP_LOWERFILTERS, nullptr, 0));
    std::vector<std::u16string> list;
    // Looked up by instance id, outside the device list. False means that the value itself is
    // gone.
    EXPECT_FALSE(win::ReadSetupDeviceList(u"USB\\VID_E1E5&PID_5105&MI_00\\1", u"LowerFilters", list));
    SetupDiDestroyDeviceInfoList(all);
    SetupDiDestroyDeviceInfoList(present);
}

TEST_F(DeviceTree, StateChangesAndTheRebootFlag) {
    HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof(d);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(all, 0, &d));  // INTELAUDIO sorts first
    // A fatal check inside a helper ends only the helper. This wrapper ends the test as well, so
    // the state is not examined after a failed change.
    ASSERT_NO_FATAL_FAILURE(velquin::test::ChangeDeviceState(all, &d, DICS_DISABLE, DICS_FLAG_CONFIGSPECIFIC));
    EXPECT_FALSE(win::SetupDeviceEnabled(u"INTELAUDIO\\FUNC_01\\2"));
    ASSERT_NO_FATAL_FAILURE(velquin::test::ChangeDeviceState(all, &d, DICS_ENABLE, DICS_FLAG_CONFIGSPECIFIC));
    EXPECT_TRUE(win::SetupDeviceEnabled(u"INTELAUDIO\\FUNC_01\\2"));
    SP_DEVINSTALL_PARAMS_W install{};
    install.cbSize = sizeof(install);
    ASSERT_TRUE(SetupDiGetDeviceInstallParamsW(all, &d, &install));
    // Only this bit is compared, since other flags may be set beside it.
    EXPECT_EQ(install.Flags & DI_NEEDREBOOT, DI_NEEDREBOOT);
    EXPECT_EQ(win::ReadSimLog("devices.log"),
              (std::vector<std::string>{"disable INTELAUDIO\\FUNC_01\\2", "enable INTELAUDIO\\FUNC_01\\2"}));
    SetupDiDestroyDeviceInfoList(all);
}

// Another program holding the registry: a state change the tree cannot store
// fails and is not recorded, through either way of making it.
TEST_F(DeviceTree, AStateTheRegistryDoesNotTakeIsAFailureAndChangesNothing) {
    constexpr char16_t kNode[] = u"USB\\VID_E1E5&PID_5105&MI_00\\1";
    HDEVINFO all = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA d{};
    d.cbSize = sizeof(d);
    // INTELAUDIO has index 0, so index 1 is the device that kNode names.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(all, 1, &d));
    SP_PROPCHANGE_PARAMS p = Change(DICS_DISABLE, DICS_FLAG_GLOBAL);
    // The parameters stay with the device in this list, so the call refused below can be repeated
    // later without setting them again.
    ASSERT_TRUE(SetupDiSetClassInstallParamsW(all, &d, &p.ClassInstallHeader, sizeof(p)));
    {
        // The registry is held until the end of this block, and the success after it depends on
        // that.
        velquin::test::RegistryHold hold;
        ASSERT_TRUE(hold.Held());
        win::SetRegistryWait(win::kWindowRegistryWaitMs);
        EXPECT_FALSE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, all, &d));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_REGISTRY_IO_FAILED));
        // The second way of making the change, by instance id and without the class installer.
        EXPECT_NE(win::SetSetupDeviceEnabled(kNode, false), DWORD(ERROR_SUCCESS));
        win::SetRegistryWait(5000);
    }
    // Checked after the hold has ended, so the answer comes from a free registry. The unchanged
    // state and the empty log together show that a change is recorded only once it is stored.
    EXPECT_TRUE(win::SetupDeviceEnabled(kNode));
    EXPECT_TRUE(win::ReadSimLog("devices.log").empty());
    // Once the registry is free the same call takes.
    EXPECT_TRUE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, all, &d));
    EXPECT_FALSE(win::SetupDeviceEnabled(kNode));
    SetupDiDestroyDeviceInfoList(all);
}

class ShellLinks : public SystemRootTest {
protected:
    // Call it once in a test: each CoInitialize needs its own CoUninitialize, and TearDown makes
    // one. The caller must release the link before the test ends, and checks for null, as a
    // function that returns a value can use only EXPECT.
    IShellLinkW* NewLink() {
        CoInitialize(nullptr);
        IShellLinkW* link = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        return link;
    }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ShellLinks, ALinkIsSavedAsAValidDesktopEntry) {
    IShellLinkW* link = NewLink();
    ASSERT_NE(link, nullptr);
    // The dollar and the percent sign are there because both have a special meaning in the Exec
    // line of a desktop entry.
    ASSERT_EQ(link->SetPath(u"C:\\Program Files (x86)\\Velquin $Audio\\Link%Relay.exe"), S_OK);
    ASSERT_EQ(link->SetArguments(u"VelquinApp_x32 \"two words\""), S_OK);
    ASSERT_EQ(link->SetWorkingDirectory(u"C:\\Program Files (x86)\\Velquin $Audio\\"), S_OK);
    ASSERT_EQ(link->SetIconLocation(u"C:\\Program Files (x86)\\Velquin $Audio\\App.ico", 0), S_OK);
    IPersistFile* persist = nullptr;
    // The second interface carries its own reference, so both pointers are released below.
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)), S_OK);
    CreateDirectoryW(u"C:\\Links", nullptr);
    ASSERT_EQ(persist->Save(u"C:\\Links\\Velquin Audio.lnk", TRUE), S_OK);
    persist->Release();
    link->Release();
    // The ending is matched without regard to letter case: the link was saved as .lnk and is asked
    // for as .LNK.
    EXPECT_EQ(win::ShortcutFilePath(u"C:\\Links\\Velquin Audio.LNK"), u"C:\\Links\\Velquin Audio.desktop");
    const std::filesystem::path file = Root() / "drive_c" / "Links" / "Velquin Audio.desktop";
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string base = (Root() / "drive_c" / "Program Files (x86)" / "Velquin $Audio").string();
    EXPECT_NE(text.str().find("Name=Velquin Audio\n"), std::string::npos) << text.str();
    // The literal puts two backslashes before the dollar. Reading the entry's value turns them
    // into one, and the quoting rules then take backslash and dollar as a plain dollar. The
    // percent sign is doubled, as a single one would start a field code. The insertion goes before
    // the first dollar in the path, so the root's own path must not contain one.
    EXPECT_NE(text.str().find("Exec=\"" + std::string(base).insert(base.find('$'), "\\\\") +
                              "/Link%%Relay.exe\" VelquinApp_x32 \"two words\"\n"),
              std::string::npos)
        << text.str();
    // Comes after the checks that need no tool, so those have run even where the test is reported
    // as skipped.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps.sh)";
    // The quotes keep the path together for the shell, since the file name has a space in it.
    EXPECT_EQ(std::system(("desktop-file-validate '" + file.string() + "'").c_str()), 0) << text.str();
}

TEST_F(ShellLinks, SaveFailsWhereNoFileCanBeWritten) {
    IShellLinkW* link = NewLink();
    link->SetPath(u"C:\\a.exe");
    IPersistFile* persist = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    EXPECT_NE(persist->Save(u"C:\\Missing\\a.lnk", TRUE), S_OK);
    // A folder already has the name the saved file would get, because Taken.lnk is stored as
    // Taken.desktop.
    CreateDirectoryW(u"C:\\Taken.desktop", nullptr);
    EXPECT_NE(persist->Save(u"C:\\Taken.lnk", TRUE), S_OK);
    // 300 characters are more than the 260 of MAX_PATH; the path is refused and not cut short.
    EXPECT_EQ(link->SetPath(std::u16string(300, u'a').c_str()), E_INVALIDARG);
    persist->Release();
    link->Release();
}

class SimulatedMachine : public SystemRootTest {};

TEST_F(SimulatedMachine, RestartsAreRecordedNotDone) {
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0x80000000u));
    // EWX_REBOOT is 2 and EWX_FORCE is 4, hence 0x6; the second number is the reason, passed on
    // unchanged.
    EXPECT_EQ(win::ReadSimLog("shutdown.log"), (std::vector<std::string>{"exit-windows 0x6 0x80000000"}));
}

// Root writes these records too: their folder is never one another user can
// write, whatever the umask, and a link in its place is not followed.
TEST_F(SimulatedMachine, TheRecordsFolderIsItsOwnersAloneAndNoLinkIsFollowed) {
    // A mask of 0 removes no permission bits, so the mode found below is what the code asked for
    // itself. The mask belongs to the whole process and is put back right after the call.
    const mode_t umaskBefore = ::umask(0);
    win::AppendSimLog("shutdown.log", "first");
    ::umask(umaskBefore);
    struct stat st{};
    // lstat looks at the entry itself, so a link to a folder would not pass as a folder.
    ASSERT_EQ(::lstat((Root() / "sim").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(win::ReadSimLog("shutdown.log"), (std::vector<std::string>{"first"}));

    std::filesystem::remove_all(Root() / "sim");
    std::filesystem::create_directories(Root() / "elsewhere");
    std::filesystem::create_directory_symlink(Root() / "elsewhere", Root() / "sim");
    win::AppendSimLog("shutdown.log", "second");
    // The append gives the caller no result, so the empty target folder is the proof that nothing
    // was written through the link.
    EXPECT_TRUE(std::filesystem::is_empty(Root() / "elsewhere"));
}

TEST_F(SimulatedMachine, PrivateFoldersAreNewAndOnlyTheirOwnersCanEnterThem) {
    const std::u16string a = win::CreatePrivateFolder(u"C:\\", u"Run");
    // The same arguments again have to give another folder: the name is only a base, and an
    // existing folder is not reused.
    const std::u16string b = win::CreatePrivateFolder(u"C:\\", u"Run");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // The closing backslash lets callers add a file name directly.
    EXPECT_EQ(a.back(), u'\\');
    struct stat st{};
    ASSERT_EQ(::stat(win::MapPath(a).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An empty path is the sign of failure, here because the parent does not exist and is not
    // created.
    EXPECT_TRUE(win::CreatePrivateFolder(u"C:\\Missing\\", u"Run").empty());
}

}  // namespace
