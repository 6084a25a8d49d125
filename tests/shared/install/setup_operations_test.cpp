// The setup operations on a fresh simulated machine each: the service
// control sequence, the device filter lists, the restart utility's command
// lines, the registry entries, the driver, the update decision and the links.
#include <gtest/gtest.h>

#include <thread>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include <fstream>
#include <sstream>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/private_folder.h"
#include "platform/win/registry.h"
#include "platform/win/sync.h"
#include "platform/win/services.h"
#include "platform/win/setupapi.h"
#include "platform/win/sim_log.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "tests/support/system_root.h"

namespace {

using INSTALL_MGR::CInstallMgr;
using velquin::test::SystemRootTest;

// Leaves the service installed but stopped: the automatic start type takes effect when Windows
// boots, not on creation.
void MakeService(const char16_t* name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE s = CreateServiceW(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, u"C:\\s.exe", nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    // A fatal failure returns from this helper only; the calling test goes on without the service.
    ASSERT_NE(s, nullptr);
    CloseServiceHandle(s);
    CloseServiceHandle(manager);
}

// Gives the logged requests without the leading "create" line that MakeService causes, so a test
// compares just what the code under test asked for. One such line is dropped: after a second
// MakeService its line would stay in the list.
std::vector<std::string> ServiceRequests() {
    std::vector<std::string> lines = win::ReadSimLog("services.log");
    if (!lines.empty() && lines.front().rfind("create", 0) == 0) lines.erase(lines.begin());
    return lines;
}

// ---- Service control ----

class ServiceControlTest : public SystemRootTest {};

TEST_F(ServiceControlTest, RequestsAndResultsOfAHealthyService) {
    using INSTALL_MGR::ServiceControl;
    // The second argument chooses the action: 0 starts, 1 stops, and 128 is sent on as a control
    // code. A service that does not exist gives 2.
    EXPECT_EQ(ServiceControl(u"Missing", 0), 2);
    MakeService(u"JQXDeviceService");
    // Stopped: a stop needs no request; control 128 is refused by the service
    // and still counts as done.
    EXPECT_EQ(ServiceControl(u"JQXDeviceService", 1), 0);
    EXPECT_EQ(ServiceControl(u"JQXDeviceService", 128), 0);
    EXPECT_EQ(ServiceControl(u"JQXDeviceService", 0), 0);
    EXPECT_EQ(ServiceControl(u"JQXDeviceService", 0), 0);  // runs: no second start
    EXPECT_EQ(ServiceControl(u"JQXDeviceService", 128), 0);
    EXPECT_EQ(ServiceControl(u"JQXDeviceService", 1), 0);
    // Six calls leave four lines. The stop of a stopped service and the start of a running one are
    // answered from the queried state, while the first 128 is logged even though the service
    // refused it.
    EXPECT_EQ(ServiceRequests(), (std::vector<std::string>{"control JQXDeviceService 128", "start JQXDeviceService",
                                                           "control JQXDeviceService 128",
                                                           "control JQXDeviceService 1"}));
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), SERVICE_STOPPED);
}

TEST_F(ServiceControlTest, RefusedRequests) {
    MakeService(u"Svc");
    win::SetServiceBehaviour(u"Svc", u"refuse-start");
    EXPECT_EQ(INSTALL_MGR::ServiceControl(u"Svc", 0), 6);
    // The refusal is lifted so that the service can run. A stopped service would answer the stop
    // below with 0 and no request, and the refused stop would never be tried.
    win::SetServiceBehaviour(u"Svc", u"");
    ASSERT_EQ(INSTALL_MGR::ServiceControl(u"Svc", 0), 0);
    win::SetServiceBehaviour(u"Svc", u"refuse-stop");
    EXPECT_EQ(INSTALL_MGR::ServiceControl(u"Svc", 1), 4);
}

// A service that never gets there: thirty polls after the first status query,
// then 5 for a stop and 7 for a start.
TEST_F(ServiceControlTest, AServiceThatNeverStopsOrStartsIsGivenUpAfterThirtyPolls) {
    MakeService(u"Stops");
    ASSERT_EQ(INSTALL_MGR::ServiceControl(u"Stops", 0), 0);
    win::SetServiceBehaviour(u"Stops", u"hang-stop");
    // The successful start has already queried the state, so the count is taken before the stop
    // and subtracted afterwards.
    const DWORD before = win::ServiceQueryCount(u"Stops");
    EXPECT_EQ(INSTALL_MGR::ServiceControl(u"Stops", 1), 5);
    // One query before the request and thirty polls after it make 31. The start case below needs
    // no subtraction, because that service is new.
    EXPECT_EQ(win::ServiceQueryCount(u"Stops") - before, 31u);
    MakeService(u"Starts");
    win::SetServiceBehaviour(u"Starts", u"hang-start");
    EXPECT_EQ(INSTALL_MGR::ServiceControl(u"Starts", 0), 7);
    EXPECT_EQ(win::ServiceQueryCount(u"Starts"), 31u);
}

// ---- Hardware-ID patterns and filter lists ----

TEST(HardwareIdPattern, OnlyAnUpperCaseXMatchesAnyCharacter) {
    // The hardware ID is upper-cased and the group's text is taken as it stands. PID_51XX
    // therefore accepts both PID_5105 and PID_51ab, while the second text fails at its first
    // letter, "u" against "U", and the third at "x" against whatever upper-cased character stands
    // there.
    const INSTALL_MGR::DeviceIdTexts group = {{u"USB\\VID_E1E5&PID_51XX&REV_0100&MI_00", u""},
                                              {u"usb\\vid_e1e6&pid_5105&rev_0100&mi_00", u""},
                                              {u"USB\\VID_E1E7&PID_51xx&REV_0100&MI_00", u""}};
    struct Case {
        const char16_t* hardwareId;
        bool match;
    } cases[] = {
        {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00", true},
        {u"usb\\vid_e1e5&pid_51ab&rev_0100&mi_00", true},   // upper-cased first
        {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_0", false},   // another length
        {u"USB\\VID_E1E6&PID_5105&REV_0100&MI_00", false},  // a lower-case text matches nothing
        {u"USB\\VID_E1E7&PID_5105&REV_0100&MI_00", false},  // nor does a lower-case x
        {u"USB\\VID_E1E7&PID_51xx&REV_0100&MI_00", false},
        {u"USB\\VID_E1E5&PID_5105&REV_0101&MI_00", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(INSTALL_MGR::MatchHardwareIdPattern(group, c.hardwareId), c.match) << win::ToUtf8(c.hardwareId);
    // An empty group matches no device, so a removal run with it changes nothing.
    EXPECT_FALSE(INSTALL_MGR::MatchHardwareIdPattern({}, u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"));
}

class FilterLists : public SystemRootTest {
protected:
    // Exactly 36 characters long, the length that the tests below pass to DeleteFilterDriver. With
    // a shorter or longer text the device would be passed over and its list left as it was.
    static constexpr char16_t kId[] = u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00";
    const INSTALL_MGR::DeviceIdTexts m_Group = {{u"USB\\VID_E1E5&PID_51XX&REV_0100&MI_00", u""}};
    CInstallMgr m_Mgr;

    std::vector<std::u16string> Filters(const char16_t* instance) {
        std::vector<std::u16string> list;
        win::ReadSetupDeviceList(instance, u"LowerFilters", list);
        return list;
    }
};

TEST_F(FilterLists, TheNameLeavesEveryListThatHoldsIt) {
    using L = std::vector<std::u16string>;
    // Upper-casing shows whether a list was written back: "Other" becomes "OTHER" when a Kavex
    // entry beside it was removed, and keeps its spelling when there was nothing to remove.
    struct Case {
        L before, after;
    } cases[] = {
        {{u"Kavex"}, {}},                                       // the value goes
        {{u"Kavex", u"Other", u"kavex"}, {u"OTHER"}},           // every copy, any case; the rest upper-cased
        {{u"first", u"KAVEX", u"second"}, {u"FIRST", u"SECOND"}},  // order kept
        {{u"Other"}, {u"Other"}},                               // without the name: untouched
    };
    for (const Case& c : cases) {
        // The same instance is registered again in each pass, so every case begins with its own
        // list and not with the result of the one before.
        ASSERT_EQ(win::AddSetupDevice({u"USB\\VID_E1E5&PID_5105&MI_00\\1", {kId}, c.before, true, false}),
                  ERROR_SUCCESS);
        m_Mgr.DeleteFilterDriver(nullptr, 36, m_Group, u"Kavex", SPDRP_LOWERFILTERS);
        EXPECT_EQ(Filters(u"USB\\VID_E1E5&PID_5105&MI_00\\1"), c.after);
    }
}

TEST_F(FilterLists, OnlyDevicesWithAMatchingThirtySixCharacterFirstIdAreChangedAndOnlyPresentOnesRestarted) {
    // Four devices, one condition each. The first fits and is connected; the second fits through
    // PID_51XX but is not connected; the third has the fitting text only as its second ID, behind
    // one of 30 characters; the fourth has the right length but another VID.
    win::AddSetupDevice({u"USB\\VID_E1E5&PID_5105&MI_00\\1", {kId}, {u"Kavex"}, true, false});
    win::AddSetupDevice({u"USB\\VID_E1E5&PID_5104&MI_00\\2", {u"USB\\VID_E1E5&PID_5104&REV_0100&MI_00"}, {u"Kavex"},
                         false, false});
    win::AddSetupDevice({u"USB\\VID_E1E5&PID_5105\\3", {u"USB\\VID_E1E5&PID_5105&REV_0100", kId}, {u"Kavex"}, true,
                         false});
    win::AddSetupDevice({u"USB\\VID_1234&PID_5105&MI_00\\4", {u"USB\\VID_1234&PID_5105&REV_0100&MI_00"}, {u"Kavex"},
                         true, false});
    m_Mgr.DeleteFilterDriver(nullptr, 36, m_Group, u"Kavex", SPDRP_LOWERFILTERS);
    EXPECT_TRUE(Filters(u"USB\\VID_E1E5&PID_5105&MI_00\\1").empty());
    EXPECT_TRUE(Filters(u"USB\\VID_E1E5&PID_5104&MI_00\\2").empty());  // not connected: changed all the same
    EXPECT_EQ(Filters(u"USB\\VID_E1E5&PID_5105\\3"), std::vector<std::u16string>{u"Kavex"});
    EXPECT_EQ(Filters(u"USB\\VID_1234&PID_5105&MI_00\\4"), std::vector<std::u16string>{u"Kavex"});
    // A restart is one disable and two enables. The second device's list was changed too, yet it
    // has no line here because it is not connected.
    EXPECT_EQ(win::ReadSimLog("devices.log"),
              (std::vector<std::string>{"disable USB\\VID_E1E5&PID_5105&MI_00\\1", "enable USB\\VID_E1E5&PID_5105&MI_00\\1",
                                        "enable USB\\VID_E1E5&PID_5105&MI_00\\1"}));
    EXPECT_TRUE(win::SetupDeviceEnabled(u"USB\\VID_E1E5&PID_5105&MI_00\\1"));
}

TEST_F(FilterLists, IntelSmartSoundIsFoundByItsEnumeratorInAnyCase) {
    {
        // The capture has a block of its own, so it has ended before the one for the successful
        // search begins.
        win::DebugCapture log;
        EXPECT_FALSE(INSTALL_MGR::IsIntelSmartSoundPresent());
        EXPECT_TRUE(log.Contains(u"***** NOT Found the INTELAUDIO Device ERROR! *****\n"));
    }
    win::AddSetupDevice({u"IntelAudio\\FUNC_01\\1", {u"INTELAUDIO\\FUNC_01"}, {}, false, false});
    EXPECT_FALSE(INSTALL_MGR::IsIntelSmartSoundPresent());  // not connected
    // Registered again with only the connected flag changed, which alone turns the answer from
    // false to true. The instance is spelled "IntelAudio", so the enumerator has to be compared
    // without regard to case.
    win::AddSetupDevice({u"IntelAudio\\FUNC_01\\1", {u"INTELAUDIO\\FUNC_01"}, {}, true, false});
    win::DebugCapture log;
    EXPECT_TRUE(INSTALL_MGR::IsIntelSmartSoundPresent());
    EXPECT_TRUE(log.Contains(u"@@@@@ IsIntelSmartSoundPresent found the Intel Audio Device! @@@@@\n"));
}

// ---- The restart utility ----

class RestartUtility : public SystemRootTest {
protected:
    CInstallMgr m_Mgr;
};

// What a run unpacked for itself goes with it; the temporary folder keeps
// what others put there.
TEST_F(RestartUtility, TheRunsOwnFolderGoesWhenTheRunEnds) {
    std::u16string folder;
    // A bystander in the temporary folder: a clean-up that emptied the whole folder and not just
    // the run's own one would take it along.
    std::ofstream(win::MapPath(m_Mgr.m_TempFolder + u"someone-else.txt")) << "x";
    {
        // The inner block ends this manager's life before the checks. The folder's name is copied
        // out first, since it cannot be asked for afterwards.
        CInstallMgr run;
        ASSERT_EQ(run.ExecuteRestartDevice(true, 111, u"APP", u"\"-E 0x00AB 0x5105\"", 0), 0);
        ASSERT_EQ(run.WriteWindowsPatchFile(108, u"WindowPatch", u""), 0);
        folder = run.GetPrivateRunFolder();
        ASSERT_TRUE(FileExists(folder + u"JQX_RestartDevice.exe"));
    }
    EXPECT_FALSE(DirectoryExists(folder));
    EXPECT_TRUE(FileExists(m_Mgr.m_TempFolder + u"someone-else.txt"));
}

// A run killed on the way leaves its folder: the next run of either program
// takes it, and leaves a live run's folder, links and other names alone.
TEST_F(RestartUtility, TheFolderOfAKilledRunGoesWithTheNextRunAndALiveRunsStays) {
    const std::u16string temp = m_Mgr.m_TempFolder;
    std::ofstream(win::MapPath(temp + u"someone-else.txt")) << "x";
    // The killed run: its folder made, a file and a link to a file outside in it.
    int channel[2];
    // The pipe carries the folder's name from the child to this process, which cannot work it out
    // for itself.
    ASSERT_EQ(pipe(channel), 0);
    // A real second process is needed: SIGKILL runs no destructors, so the folder stays behind
    // exactly as after a killed setup. Destroying a manager in this process would remove its
    // folder.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::u16string folder = win::CreatePrivateFolder(temp, u"JQX_Setup");
        std::ofstream(win::MapPath(folder + u"JQX_RestartDevice.exe")) << "utility";
        // A link inside the folder to a file outside it: the clean-up has to remove the link and
        // leave its target, which is checked below.
        symlink(win::MapPath(temp + u"someone-else.txt").c_str(), win::MapPath(folder + u"link").c_str());
        const std::string name = win::ToUtf8(folder);
        // The child leaves through _exit wherever it ends. Returning or calling exit would run the
        // test framework's and the fixture's clean-up a second time, on the root it shares with
        // the parent.
        if (write(channel[1], name.data(), name.size()) != ssize_t(name.size())) _exit(1);
        close(channel[1]);
        // Keeps the child alive until the signal comes, so that it really ends by being killed.
        pause();
        _exit(0);
    }
    // The parent's copy of the writing end has to be closed before the read. Otherwise a child
    // that died without writing would leave the read waiting forever, as the pipe would still have
    // a writer.
    close(channel[1]);
    char buffer[512] = {};
    // One byte less than the buffer, so the text stays terminated. One read is enough, because the
    // name is written in a single short piece.
    const ssize_t n = read(channel[0], buffer, sizeof(buffer) - 1);
    close(channel[0]);
    kill(child, SIGKILL);
    // Waits until the process is really gone; until then its folder could still count as that of a
    // live run. The result of the read is asserted only after this, so a failure leaves no child
    // behind.
    waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    const std::u16string killed = win::FromUtf8(std::string(buffer, std::size_t(n)));
    ASSERT_TRUE(FileExists(killed + u"JQX_RestartDevice.exe"));
    // A folder from before the runs marked theirs, a live run's, a link of
    // the same form to a folder of someone else's, another program's folder.
    ASSERT_EQ(mkdir(win::MapPath(temp + u"JQX_Setup-Before").c_str(), 0700), 0);
    // Held in an optional so that this run can be ended in the middle of the test with reset(),
    // while the other managers live on.
    std::optional<CInstallMgr> live(std::in_place);
    const std::u16string running = live->GetPrivateRunFolder();
    ASSERT_FALSE(running.empty());
    ASSERT_EQ(mkdir(win::MapPath(temp + u"Theirs").c_str(), 0700), 0);
    std::ofstream(win::MapPath(temp + u"Theirs\\keep.txt")) << "x";
    ASSERT_EQ(symlink(win::MapPath(temp + u"Theirs").c_str(), win::MapPath(temp + u"JQX_Setup-Linked").c_str()), 0);
    ASSERT_EQ(mkdir(win::MapPath(temp + u"Other_Setup-123456").c_str(), 0700), 0);

    CInstallMgr next;
    win::DebugCapture log;
    // Two are taken: the killed run's folder and the unmarked "Before" one. The live run's folder,
    // the link and the folder with the other prefix do not count.
    EXPECT_EQ(next.RemoveEndedRunFolders(), 2);
    EXPECT_TRUE(log.Contains(u"@@@@@ Removed 2 run folder(s) that ended runs left @@@@@\n"));
    EXPECT_FALSE(DirectoryExists(killed));
    EXPECT_FALSE(DirectoryExists(temp + u"JQX_Setup-Before"));
    EXPECT_TRUE(DirectoryExists(running));
    EXPECT_TRUE(FileExists(temp + u"someone-else.txt"));
    // Read through the link, so this one check shows that both the link and the folder behind it
    // were left.
    EXPECT_TRUE(FileExists(temp + u"JQX_Setup-Linked\\keep.txt"));
    EXPECT_TRUE(DirectoryExists(temp + u"Other_Setup-123456"));
    // Once the live run has ended, its folder is gone with it and there is
    // nothing left to take.
    live.reset();
    EXPECT_FALSE(DirectoryExists(running));
    EXPECT_EQ(next.RemoveEndedRunFolders(), 0);
}

TEST_F(RestartUtility, ParametersGetOneMorePairOfQuotesAndTheUtilityLiesInAPrivateFolder) {
    win::DebugCapture log;
    // The first argument says whether to unpack the utility before running it. The second call
    // passes false and runs the file that the first one left in the private folder.
    ASSERT_EQ(m_Mgr.ExecuteRestartDevice(true, 111, u"APP", u"\"-D 0x00AB 0x5105\"", 0), 0);
    ASSERT_EQ(m_Mgr.ExecuteRestartDevice(false, 111, u"APP", u"\"-E 0x00AB 0x5105\"", 0), 0);
    // The parameters arrive with quotes of their own and are wrapped once more, which is why the
    // log shows them doubled on both sides.
    EXPECT_EQ(win::ReadSimLog("restart_device.log"),
              (std::vector<std::string>{"JQX_RestartDevice \"\"-D 0x00AB 0x5105\"\" -> 0",
                                        "JQX_RestartDevice \"\"-E 0x00AB 0x5105\"\" -> 0"}));
    const std::u16string folder = m_Mgr.GetPrivateRunFolder();
    ASSERT_FALSE(folder.empty());
    // Together with the next check: the folder lies below the temporary one but is not that folder
    // itself.
    EXPECT_EQ(folder.compare(0, m_Mgr.m_TempFolder.size(), m_Mgr.m_TempFolder), 0);
    EXPECT_NE(folder, m_Mgr.m_TempFolder);
    EXPECT_FALSE(FileExists(m_Mgr.m_TempFolder + u"JQX_RestartDevice.exe"));
    EXPECT_TRUE(FileExists(folder + u"JQX_RestartDevice.exe"));
    struct stat st{};
    ASSERT_EQ(::stat(win::MapPath(folder).c_str(), &st), 0);
    // Readable, writable and searchable for the owner alone, so other users of a shared temporary
    // folder cannot exchange the program between unpacking and start.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(log.Contains(u"UnPack JQX_RestartDevice.exe to " + folder + u"JQX_RestartDevice.exe\n"));
}

// The codes tell the stage: 3 when the program could not be started, 1 when its resource was not
// found. The empty log at the end shows that neither call ran anything.
TEST_F(RestartUtility, AUtilityThatCannotBeStartedOrWrittenIsAFailure) {
    // Nothing unpacked yet: nothing to start.
    EXPECT_EQ(m_Mgr.ExecuteRestartDevice(false, 110, u"APP", u"\"-E 0x0001 0x0002\"", 0), 3);
    EXPECT_EQ(m_Mgr.ExecuteRestartDevice(true, 119, u"APP", u"\"-E 0x0001 0x0002\"", 0), 1);
    EXPECT_TRUE(win::ReadSimLog("restart_device.log").empty());
}

TEST_F(RestartUtility, ProgramsWrittenIntoTheSystemFolderAndRun) {
    // The device service stand-in installs itself; then the service is started.
    ASSERT_EQ(m_Mgr.RunExeAndWait(u"JQXDeviceService", 104, u"Service", u"/silent /install"), 0);
    // Looked up on the host and not through the Windows layer, where System32 is redirected for
    // this program. The file has to be in the native folder.
    EXPECT_TRUE(std::filesystem::exists(Root() / "drive_c" / "Windows" / "System32" / "JQXDeviceService.exe"));
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), SERVICE_RUNNING);
    EXPECT_EQ(m_Mgr.RunExeAndWait(u"JQXDeviceService", 109, u"Service", u"/silent /install"), 1);
    // The results of this method differ from those of RunExeAndWait: a run that took place, shown
    // by the service being gone, gives 2, and a program that is not there gives 0. A caller must
    // not take 0 for success.
    EXPECT_EQ(m_Mgr.RunSystemExeAndWait(u"JQXDeviceService", u"/silent /uninstall"), 2);
    // 0 is none of the Windows service states, which begin at SERVICE_STOPPED with 1; here it
    // means that the service no longer exists.
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), 0u);
    EXPECT_EQ(m_Mgr.RunSystemExeAndWait(u"NoSuchProgram", u""), 0);
}

// A link left at the program's name leads the write nowhere: the program
// there is neither written nor started, and the file the link names stays.
TEST_F(RestartUtility, AProgramIsNeverWrittenThroughALinkAtItsName) {
    const std::filesystem::path elsewhere = Root() / "elsewhere.bin";
    std::ofstream(elsewhere, std::ios::binary) << "precious";
    const std::filesystem::path program = Root() / "drive_c" / "Windows" / "System32" / "JQXDeviceService.exe";
    // The link is placed by hand, so its folder has to exist before the program under test has
    // made anything.
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_symlink(elsewhere, program);
    // 2 is a failed write, as opposed to 1 for a missing resource. The two checks below show the
    // rest: the target's bytes are unchanged, and the service was not installed, so nothing was
    // started.
    EXPECT_EQ(m_Mgr.RunExeAndWait(u"JQXDeviceService", 104, u"Service", u"/silent /install"), 2);
    std::ifstream in(elsewhere, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    EXPECT_EQ(win::ServiceState(u"JQXDeviceService"), 0u);
}

// ---- Registry entries and the driver ----

class RegistryEntries : public SystemRootTest {
protected:
    CInstallMgr m_Mgr;
};

TEST_F(RegistryEntries, UninstallEntryWrittenOverAndRemoved) {
    const std::u16string path = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex";
    // The order is key path, display name, uninstall command, icon, version, publisher and size.
    // The command carries its own quotes because its path has a space; they belong to the value
    // and appear doubled in the dump.
    _REG_UNINSTALL_INFO info{path, u"Velquin Audio", u"\"C:\\P F\\U.exe\"", u"C:\\P F\\U.exe", u"1.0.0.0", u"Velquin", 0};
    ASSERT_EQ(m_Mgr.InstallUninstallProgram(107, u"UNINSTALL", u"C:\\U.exe", &info), 0);
    std::string bytes;
    ASSERT_EQ(win::ReadWholeFile(u"C:\\U.exe", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "uninstaller bytes\n");
    info.DisplayName = u"Again";
    // Writing over an existing key replaces its values: the dump shows "Again" and no trace of the
    // first name.
    ASSERT_TRUE(m_Mgr.WriteUninstallKey(&info));
    // The path was given without WOW6432Node and is found below it, so the entry is written in the
    // 32-bit view of the registry.
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                                                    u"Uninstall\\JQXKavex"),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXKavex]\n"
              "\"DisplayName\"=REG_SZ:\"Again\"\n"
              "\"UninstallString\"=REG_SZ:\"\"C:\\P F\\U.exe\"\"\n"
              "\"DisplayIcon\"=REG_SZ:\"C:\\P F\\U.exe\"\n"
              "\"DisplayVersion\"=REG_SZ:\"1.0.0.0\"\n"
              "\"Publisher\"=REG_SZ:\"Velquin\"\n"
              "\"EstimatedSize\"=REG_DWORD:0x00000000\n");
    m_Mgr.DeleteUninstallKey(path);
    m_Mgr.DeleteUninstallKey(path);  // missing: no error
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                                                    u"Uninstall\\JQXKavex"),
              "");
    // 1 for a resource that does not exist, 2 for a target whose folder is missing.
    EXPECT_EQ(m_Mgr.InstallUninstallProgram(199, u"UNINSTALL", u"C:\\U2.exe", &info), 1);
    EXPECT_EQ(m_Mgr.InstallUninstallProgram(107, u"UNINSTALL", u"C:\\Missing\\U.exe", &info), 2);
}

TEST_F(RegistryEntries, RunValueReplacedAndRemoved) {
    ASSERT_EQ(m_Mgr.WriteRunValue(u"VelquinApp_x32", u"\"C:\\A\\VelquinApp_x32\" -boot"), 0);
    // An empty text is stored as a value and does not delete it; deletion is a call of its own,
    // and repeating it is quiet.
    ASSERT_EQ(m_Mgr.WriteRunValue(u"VelquinApp_x32", u""), 0);
    const std::string dump = win::RegistryDump(HKEY_LOCAL_MACHINE,
                                               u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_NE(dump.find("\"VelquinApp_x32\"=REG_SZ:\"\"\n"), std::string::npos) << dump;
    m_Mgr.DeleteRunValue(u"VelquinApp_x32");
    m_Mgr.DeleteRunValue(u"VelquinApp_x32");
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run")
                  .find("VelquinApp_x32"),
              std::string::npos);
}

TEST_F(RegistryEntries, DriverKeyThenFileIntoTheNativeDriversFolder) {
    ASSERT_EQ(m_Mgr.m_IsWow64, 1);
    ASSERT_EQ(m_Mgr.InstallFilterDriverFile(u"Kavex", 103, u"DRIVER"), 0);
    // No WOW6432Node here: the SYSTEM branch is shared by both registry views, so the key lands
    // where Windows looks for drivers.
    EXPECT_EQ(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Kavex"),
              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Kavex]\n"
              "\"ErrorControl\"=REG_DWORD:0x00000001\n"
              "\"Start\"=REG_DWORD:0x00000003\n"
              "\"Type\"=REG_DWORD:0x00000001\n"
              "\"ImagePath\"=REG_EXPAND_SZ:\"System32\\DRIVERS\\Kavex.sys\"\n");
    // This program sees System32 redirected: look at the machine's folders.
    std::ifstream in(Root() / "drive_c" / "Windows" / "System32" / "drivers" / "Kavex.sys");
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), "driver 64\n");
    EXPECT_FALSE(std::filesystem::exists(Root() / "drive_c" / "Windows" / "SysWOW64" / "drivers" / "Kavex.sys"));
    EXPECT_TRUE(win::System32IsRedirected());  // switched back on
    // The key is written before the file. A missing resource therefore gives 2 with the key
    // already there, and a caller that gives up at this point has to remove it itself.
    EXPECT_EQ(m_Mgr.InstallFilterDriverFile(u"Other", 199, u"DRIVER"), 2);
    EXPECT_NE(win::RegistryDump(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Other"), "");
    // The redirection must be on again after a failure as well; left off, later System32 paths of
    // this program would reach the native folder.
    EXPECT_TRUE(win::System32IsRedirected());
}

// ---- The Windows 7 update ----

class WindowsUpdate : public SystemRootTest {
protected:
    // Files opened through the shell go to the program named here, which leaves a line in
    // update_package.log. The variable belongs to the process and would outlive the test, so
    // TearDown takes it away.
    void SetUp() override { ::setenv("VELQUIN_SHELL_OPEN", UPDATE_PACKAGE_EXE, 1); }
    void TearDown() override { ::unsetenv("VELQUIN_SHELL_OPEN"); }
};

TEST_F(WindowsUpdate, TheDecisionTable) {
    const std::u16string cache =
        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\ApplicabilityEvaluationCache\\";
    const std::u16string packages = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages\\";
    // A result of 0 covers "not needed" and "package opened" alike, so the opened column tells
    // them apart. Only a package file that should be opened and is missing gives 1. A null line
    // means that the log text is not checked.
    struct Case {
        const char* what;
        DWORD major, minor;
        WORD servicePack, architecture;
        std::u16string key;  // made in the 64-bit view beforehand
        bool writePackage;
        int result;
        const char16_t* line;
        bool opened;
    } cases[] = {
        {"Windows 10", 10, 0, 0, PROCESSOR_ARCHITECTURE_AMD64, u"", true, 0, u"##### The OS is not Win7 #####\n", false},
        {"Windows 7 without a service pack", 6, 1, 0, PROCESSOR_ARCHITECTURE_AMD64, u"", true, 0,
         u"##### The OS is Win7, but not install the service pack! #####\n", false},
        {"evaluated already", 6, 1, 1, PROCESSOR_ARCHITECTURE_AMD64,
         cache + u"Package_for_KB3033929~31bf3856ad364e35~amd64~~6.1.1.1", true, 0, nullptr, false},
        {"installed already", 6, 1, 1, PROCESSOR_ARCHITECTURE_INTEL,
         packages + u"Package_for_KB3033929~31bf3856ad364e35~x86~~6.1.1.2", true, 0, nullptr, false},
        {"a package of another letter case does not count", 6, 1, 1, PROCESSOR_ARCHITECTURE_AMD64,
         packages + u"package_for_KB3033929~31bf3856ad364e35~amd64~~6.1.1.1", true, 0,
         u"***** Service pack KB3033929 not EXIST! *****\n", true},
        {"the 32-bit name is no answer on 64-bit Windows", 6, 1, 1, PROCESSOR_ARCHITECTURE_AMD64,
         cache + u"Package_for_KB3033929~31bf3856ad364e35~x86~~6.1.1.1", true, 0, nullptr, true},
        {"missing and no package file", 6, 1, 1, PROCESSOR_ARCHITECTURE_AMD64, u"", false, 1,
         u"***** InstallKB3033929 *****\n", false},
    };
    for (const Case& c : cases) {
        // A machine of its own for each case inside the fixture's: a key or a package left by one
        // row would otherwise answer the next.
        velquin::test::ScopedSystemRoot root;
        win::SystemFacts facts;
        facts.major = c.major;
        facts.minor = c.minor;
        facts.servicePack = c.servicePack;
        facts.architecture = c.architecture;
        ASSERT_EQ(win::WriteSystemFacts(facts), ERROR_SUCCESS);
        if (!c.key.empty()) {
            HKEY key = nullptr;
            // Without the 64-bit flag this would land below WOW6432Node, and the update check,
            // which has to look into the view Windows itself uses, would not find it.
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, c.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                      nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        // Constructed after the facts are written, since bitness and version are read during
        // construction; the choice of the resource below depends on that.
        CInstallMgr mgr;
        if (c.writePackage) {
            ASSERT_EQ(mgr.WriteWindowsPatchFile(mgr.m_Is64BitSystem ? 108 : 117, u"WindowPatch", u""), 0) << c.what;
        }
        win::DebugCapture log;
        EXPECT_EQ(mgr.InstallKB3033929(u""), c.result) << c.what;
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line)) << c.what << "\n" << win::ToUtf8(log.All());
        }
        // One line per opening, so this also catches a package that was opened twice.
        EXPECT_EQ(win::ReadSimLog("update_package.log").size(), c.opened ? 1u : 0u) << c.what;
        if (c.opened) {
            EXPECT_TRUE(log.Contains(u"@@@@@ KB File Name = " + mgr.GetPrivateRunFolder() + u"Windows6.1-KB3033929.msu\n"));
        }
    }
}

TEST_F(WindowsUpdate, ThePackageFileLiesInTheRunsOwnFolderUnlessAFolderIsGiven) {
    CInstallMgr mgr;
    ASSERT_EQ(mgr.WriteWindowsPatchFile(108, u"WindowPatch", u""), 0);
    EXPECT_TRUE(FileExists(mgr.GetPrivateRunFolder() + u"Windows6.1-KB3033929.msu"));
    EXPECT_FALSE(FileExists(mgr.m_TempFolder + u"Windows6.1-KB3033929.msu"));
    CreateDirectoryW(u"C:\\Given", nullptr);
    // A folder that is given has to end with a backslash, as the file name is put directly behind
    // it. Resource 117 is the 32-bit package, which its text confirms.
    ASSERT_EQ(mgr.WriteWindowsPatchFile(117, u"WindowPatch", u"C:\\Given\\"), 0);
    std::string bytes;
    ASSERT_EQ(win::ReadWholeFile(u"C:\\Given\\Windows6.1-KB3033929.msu", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, "KB3033929 x86\n");
    // The same pair of codes as for the other unpacking calls: 1 for a missing resource, 2 for a
    // file that cannot be written.
    EXPECT_EQ(mgr.WriteWindowsPatchFile(109, u"WindowPatch", u""), 1);
    EXPECT_EQ(mgr.WriteWindowsPatchFile(108, u"WindowPatch", u"C:\\Missing\\"), 2);
}

// ---- Shell links ----

class Shortcuts : public SystemRootTest {
protected:
    CInstallMgr m_Mgr;
    // A complete, valid description without a sub-folder. Each failure test takes a fresh one and
    // spoils a single thing, so the code returned belongs to that thing.
    _SHORTCUT_INFO Link() {
        _SHORTCUT_INFO info;
        info.TargetPath = u"C:\\Program Files (x86)\\Velquin Audio\\LinkRelay.exe";
        info.LinkFileName = u"Velquin Audio.lnk";
        info.Arguments = u"VelquinApp_x32";
        info.WorkingDirectory = u"C:\\Program Files (x86)\\Velquin Audio\\";
        info.SpecialFolderId = CSIDL_COMMON_PROGRAMS;
        info.IconLocation = u"C:\\Program Files (x86)\\Velquin Audio\\VelquinApp.ico";
        return info;
    }
    std::u16string Programs() {
        char16_t path[MAX_PATH] = {};
        // FALSE asks for the path without creating the folder, so the test does not prepare what
        // CreateShortcutV2 has to cope with.
        SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_PROGRAMS, FALSE);
        return path;
    }
};

TEST_F(Shortcuts, SubFoldersOfAnyDepthAreMadeAndALinkIsReplaced) {
    _SHORTCUT_INFO info = Link();
    ASSERT_EQ(m_Mgr.CreateShortcutV2(info), 0);
    EXPECT_TRUE(FileExists(Programs() + u"\\Velquin Audio.desktop"));
    info.SubFolderName = u"A\\B";
    ASSERT_EQ(m_Mgr.CreateShortcutV2(info), 0);
    // Saved again with another target: the new link takes the old one's place.
    info.TargetPath += u"2";
    ASSERT_EQ(m_Mgr.CreateShortcutV2(info), 0);
    std::string text;
    ASSERT_EQ(win::ReadWholeFile(Programs() + u"\\A\\B\\Velquin Audio.desktop", text), 0u);
    EXPECT_NE(text.find(win::MapPath(info.TargetPath).string()), std::string::npos) << text;
    info.LinkFileName = u"NoExtension";
    ASSERT_EQ(m_Mgr.CreateShortcutV2(info), 0);
    // Only a name with the .lnk ending is stored as .desktop; one without it keeps its name.
    EXPECT_TRUE(FileExists(Programs() + u"\\A\\B\\NoExtension"));
}

TEST_F(Shortcuts, FailuresHaveTheirCodesAndWriteNothing) {
    _SHORTCUT_INFO info = Link();
    // 300 characters are more than MAX_PATH, which is 260. Target, arguments and working directory
    // are told apart by 3, 4 and 2.
    info.TargetPath = std::u16string(300, u'a');
    EXPECT_EQ(m_Mgr.CreateShortcutV2(info), 3);
    info = Link();
    info.Arguments = std::u16string(300, u'a');
    EXPECT_EQ(m_Mgr.CreateShortcutV2(info), 4);
    info = Link();
    info.SubFolderName = u"Never";
    info.WorkingDirectory = std::u16string(300, u'a');
    EXPECT_EQ(m_Mgr.CreateShortcutV2(info), 2);
    // The over-long working directory has to be noticed before the sub-folder is made; otherwise a
    // failed call would leave an empty folder in the menu.
    EXPECT_FALSE(DirectoryExists(Programs() + u"\\Never"));
    info = Link();
    info.SpecialFolderId = 0x7F;  // no such folder
    EXPECT_EQ(m_Mgr.CreateShortcutV2(info), 7);
    info = Link();
    // 250 characters are within the limit alone, but not with the special folder's path in front.
    // This shares the code 7 with an unknown special folder.
    info.SubFolderName = std::u16string(250, u'b');
    EXPECT_EQ(m_Mgr.CreateShortcutV2(info), 7);
}

// A link that was not saved must not be reported as saved.
TEST_F(Shortcuts, ALinkThatCannotBeSavedIsAFailure) {
    _SHORTCUT_INFO info = Link();
    // A folder with the stored link's name stands in the way, so the link is complete in every
    // field and just the saving fails.
    CreateDirectoryW((Programs() + u"\\Velquin Audio.desktop").c_str(), nullptr);
    EXPECT_EQ(m_Mgr.CreateShortcutV2(info), 7);
}

// ---- Folders ----

class Folders : public SystemRootTest {
protected:
    CInstallMgr m_Mgr;
    // Does not make parent folders; a test has to call CreateFolderPath first.
    static void Write(const std::u16string& path, const std::string& text) {
        std::ofstream(win::MapPath(path)) << text;
    }
    static std::string Read(const std::u16string& path) {
        std::string bytes;
        win::ReadWholeFile(path, bytes);
        return bytes;
    }
};

TEST_F(Folders, CopiesUnderTheSourcesNameOrIntoAFolderOfThatName) {
    m_Mgr.CreateFolderPath(u"C:\\Setup\\Skin\\Default\\Deep");
    Write(u"C:\\Setup\\Skin\\SkinSetting.ini", "a");
    Write(u"C:\\Setup\\Skin\\Default\\Deep\\p.png", "b");
    // The copies must lose this attribute. The first two cases land in the same folder, and the
    // second could not write over a read-only copy left by the first.
    SetFileAttributesW(u"C:\\Setup\\Skin\\SkinSetting.ini", FILE_ATTRIBUTE_READONLY);
    m_Mgr.CreateFolderPath(u"C:\\Program\\skin");
    // If the target's last level equals the source's name, it is used as it is; otherwise the name
    // is appended. "C:\Program\Skin" stays, while "C:\Program\skin" differs in one letter's case
    // and becomes "C:\Program\skin\Skin".
    struct Case {
        const char16_t* target;
        const char16_t* lands;
        bool result;
    } cases[] = {
        {u"C:\\Program\\", u"C:\\Program\\Skin\\", true},
        {u"C:\\Program\\Skin", u"C:\\Program\\Skin\\", true},
        {u"C:\\Program\\skin", u"C:\\Program\\skin\\Skin\\", true},  // exact comparison
        {u"C:\\Missing\\", nullptr, false},                           // nothing made, nothing copied
        {u"Bare", nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_Mgr.CopyFolderTree(u"C:\\Setup\\Skin", c.target), c.result) << win::ToUtf8(c.target);
        if (!c.lands) continue;
        const std::u16string d = c.lands;
        EXPECT_EQ(Read(d + u"SkinSetting.ini"), "a") << win::ToUtf8(d);
        EXPECT_EQ(Read(d + u"Default\\Deep\\p.png"), "b") << win::ToUtf8(d);
        EXPECT_EQ(GetFileAttributesW((d + u"SkinSetting.ini").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    }
    EXPECT_FALSE(DirectoryExists(u"C:\\Missing"));
    // A drive's root has no name under which a copy could be placed, so it is refused as a source.
    EXPECT_FALSE(m_Mgr.CopyFolderTree(u"C:\\", u"C:\\Program\\"));
    // A missing source leaves an empty folder of its name.
    EXPECT_FALSE(m_Mgr.CopyFolderTree(u"C:\\Setup\\Language", u"C:\\Program\\"));
    EXPECT_TRUE(DirectoryExists(u"C:\\Program\\Language"));
}

// A file that cannot be copied does not stop the walk, but the copy says
// it is not whole.
TEST_F(Folders, ACopyThatIsNotWholeSaysSoAndCopiesTheRest) {
    m_Mgr.CreateFolderPath(u"C:\\Setup\\Skin\\Default");
    Write(u"C:\\Setup\\Skin\\Default\\a.png", "a");
    Write(u"C:\\Setup\\Skin\\Default\\b.png", "b");
    Write(u"C:\\Setup\\Skin\\c.ini", "c");
    m_Mgr.CreateFolderPath(u"C:\\Program\\Skin\\Default\\a.png");  // a folder where the file goes
    EXPECT_FALSE(m_Mgr.CopyFolderTree(u"C:\\Setup\\Skin", u"C:\\Program\\"));
    EXPECT_EQ(Read(u"C:\\Program\\Skin\\Default\\b.png"), "b");
    EXPECT_EQ(Read(u"C:\\Program\\Skin\\c.ini"), "c");
    // With the obstacle gone, the same call succeeds over the files already copied, so a partial
    // copy can be completed by repeating it.
    RemoveDirectoryW(u"C:\\Program\\Skin\\Default\\a.png");
    EXPECT_TRUE(m_Mgr.CopyFolderTree(u"C:\\Setup\\Skin", u"C:\\Program\\"));
}

// A destination inside the source would copy the copies again and again.
TEST_F(Folders, ACopyIntoItsOwnSourceIsRefused) {
    m_Mgr.CreateFolderPath(u"C:\\Setup\\Skin");
    Write(u"C:\\Setup\\a.txt", "a");
    // The copy would go to C:\Setup\Skin\Setup, which the walk through C:\Setup would then meet as
    // one more source folder.
    EXPECT_FALSE(m_Mgr.CopyFolderTree(u"C:\\Setup", u"C:\\Setup\\Skin\\"));
    EXPECT_FALSE(m_Mgr.CopyFolderTree(u"C:\\Setup\\\\", u"C:\\Setup\\Skin\\"));  // an empty name's doubled "\"
    // The refusal has to come before anything is created: neither the folder for the copy nor the
    // file is there.
    EXPECT_FALSE(DirectoryExists(u"C:\\Setup\\Skin\\Setup"));
    EXPECT_FALSE(FileExists(u"C:\\Setup\\Skin\\a.txt"));
}

// Folders that were there keep their attributes; only new ones get plain ones.
TEST_F(Folders, FolderCreationTouchesOnlyTheFoldersItMakes) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Locked", nullptr));
    ASSERT_TRUE(SetFileAttributesW(u"C:\\Locked", FILE_ATTRIBUTE_READONLY));
    ASSERT_NE(GetFileAttributesW(u"C:\\Locked") & FILE_ATTRIBUTE_READONLY, 0u);
    m_Mgr.CreateFolderPath(u"C:\\Locked\\A\\B");
    // The whole path exists by now and ends with a backslash; both must be accepted without
    // changing the folders.
    m_Mgr.CreateFolderPath(u"C:\\Locked\\A\\B\\");
    EXPECT_TRUE(DirectoryExists(u"C:\\Locked\\A\\B"));
    EXPECT_NE(GetFileAttributesW(u"C:\\Locked") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Locked\\A") & FILE_ATTRIBUTE_READONLY, 0u);
    // Made plain again so that the removal of the test's tree does not meet a read-only folder.
    SetFileAttributesW(u"C:\\Locked", FILE_ATTRIBUTE_NORMAL);
}

}  // namespace

namespace {

// One setup program at a time: a second one is refused while the first
// holds the lock, and gets it once the first has ended, a killed one too.
class SetupLockTest : public velquin::test::SystemRootTest {};

TEST_F(SetupLockTest, ASecondSetupIsRefusedUntilTheFirstHasEnded) {
    HANDLE first = INSTALL_MGR::AcquireSetupLock();
    ASSERT_NE(first, nullptr);
    // Not null to begin with, so the null checked below must have been stored by the call in the
    // thread.
    HANDLE second = reinterpret_cast<HANDLE>(1);
    // Another thread is needed because a Windows mutex can be taken again by the thread that owns
    // it; on this thread the second request would succeed.
    std::thread([&] { second = INSTALL_MGR::AcquireSetupLock(); }).join();
    EXPECT_EQ(second, nullptr);
    ReleaseMutex(first);
    CloseHandle(first);
    // This one ends without letting go, as a killed run does.
    HANDLE killed = nullptr;
    // The thread ends while it owns the mutex, which leaves it abandoned. The next wait reports
    // that with a result of its own, and the lock has to count as obtained then too, or one killed
    // setup would block later ones.
    std::thread([&] { killed = INSTALL_MGR::AcquireSetupLock(); }).join();
    EXPECT_NE(killed, nullptr);
    HANDLE next = INSTALL_MGR::AcquireSetupLock();
    EXPECT_NE(next, nullptr);
    CloseHandle(next);
    // Kept open until here so that the mutex object lives on; with its last handle closed, the
    // next request would have met a new mutex and not the abandoned one.
    CloseHandle(killed);
}

}  // namespace
