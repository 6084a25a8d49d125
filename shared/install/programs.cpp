/*
 * Runs the programs that setup work depends on: payloads come out of this executable's own
 * resources, go to disk as files and are started, with a service stopped first where the program
 * needs it. The unpacking runs chain UnpackResource, WriteResourceToFile and a process start, and
 * give up at the first step that fails, with that step's code. They rely on the folders and the
 * bitness read at construction, so after an overlapped start Finish_Init has to come first. The
 * private run folder is made on demand and then shared by later calls on the same object.
 */
#include <cstdio>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/modules.h"
#include "platform/win/private_folder.h"
#include "platform/win/process.h"
#include "platform/win/resources.h"
#include "platform/win/services.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "shared/install/message_pump.h"

namespace INSTALL_MGR {

// Both setup programs make their run folders under this name.
constexpr char16_t kRunFolderPrefix[] = u"JQX_Setup";

namespace {

// 30 polls, 300 ms apart, give a service about 9 seconds to change state.
constexpr int kServicePolls = 30;
constexpr DWORD kServicePollMs = 300;
constexpr DWORD kProgramWaitMs = 100000;
constexpr char16_t kRestartDeviceName[] = u"JQX_RestartDevice.exe";

// Polls until the service reaches the state: true when it did.
bool PollForState(SC_HANDLE service, DWORD state) {
    // A failed query counts as "not there yet" and is tried again, so one bad answer does not end
    // the wait. The state is read before the first sleep, which lets a quick service return at
    // once.
    for (int i = 0; i < kServicePolls; ++i) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == state) return true;
        Sleep(kServicePollMs);
    }
    return false;
}

}  // namespace

// Asking for a state the service already has gives 0 without sending anything, so callers may stop
// or start without looking first. The stop and start branches first send the request and then
// poll, because Windows accepts both before the service has finished changing.
int ServiceControl(std::u16string serviceName, unsigned int control) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) return 1;
    SC_HANDLE service = OpenServiceW(manager, serviceName.c_str(), SERVICE_ALL_ACCESS);
    if (!service) {
        CloseServiceHandle(manager);
        return 2;
    }
    int result = 0;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
        result = 3;
    } else if (control == 1) {
        if (status.dwCurrentState != SERVICE_STOPPED) {
            if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) result = 4;
            else if (!PollForState(service, SERVICE_STOPPED)) result = 5;
        }
    } else if (control == 0) {
        if (status.dwCurrentState != SERVICE_RUNNING) {
            if (!StartServiceW(service, 0, nullptr)) result = 6;
            else if (!PollForState(service, SERVICE_RUNNING)) result = 7;
        }
    } else {
        // The outcome of a custom control is not reported: the result stays 0 even when the
        // service refuses the code.
        ControlService(service, control, &status);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

// The pointer leads into the loaded image of this executable, so the caller must not free it or
// write to it, and it stays valid as long as the program runs. An empty resource counts as none.
const BYTE* CInstallMgr::UnpackResource(WORD resourceId, std::u16string typeName, DWORD* size) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(resourceId), typeName.c_str());
    if (!found) return nullptr;
    const DWORD bytes = SizeofResource(nullptr, found);
    if (bytes == 0) return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (!loaded) return nullptr;
    const void* data = LockResource(loaded);
    if (!data) return nullptr;
    if (size) *size = bytes;
    return static_cast<const BYTE*>(data);
}

int CInstallMgr::WriteResourceToFile(std::u16string path, const BYTE* data, DWORD size) {
    FILE* file = _wfopen(path.c_str(), u"wb");
    if (!file) return 1;
    // Null data with size 0 writes an empty file and succeeds; null data with any other size ends
    // as 2, since 0 bytes were written.
    const std::size_t written = data && size ? std::fwrite(data, 1, size, file) : 0;
    // Closing flushes what is still buffered, so a full disk may show only here; a failed close
    // therefore counts as a short write.
    const bool closed = std::fclose(file) == 0;
    if (written != size || !closed) return 2;
    // The programs among the payloads must start from where they are written,
    // by a desktop entry as well as by this program.
    win::KeepProgramRunnable(path);
    return 0;
}

int CInstallMgr::RunExeAndWait(std::u16string name, WORD resourceId, std::u16string typeName,
                               std::u16string arguments) {
    ServiceControl(name, 1);
    void* redirection = nullptr;
    const bool switched = m_IsWow64 == 1;
    // In a 32-bit process on 64-bit Windows, the native system path would otherwise be redirected
    // to the 32-bit system folder, and both the write and the start would use the wrong place.
    if (switched) DisableWow64FsRedirection(&redirection);
    // Every return after the switch passes through here, so that the thread gets its redirection
    // back whatever the outcome.
    auto done = [&](int result) {
        if (switched) RevertWow64FsRedirection(redirection);
        return result;
    };
    DWORD size = 0;
    const BYTE* data = UnpackResource(resourceId, typeName, &size);
    if (!data) return done(1);
    const std::u16string path = m_NativeSystemFolder + name + u".exe";
    if (WriteResourceToFile(path, data, size) != 0) return done(2);
    // CreateProcessW may write into its command line, which is why a modifiable string is passed
    // with data().
    std::u16string commandLine = path + u" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, HIGH_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &process))
        return done(4);
    const DWORD wait = WaitForSingleObject(process.hProcess, kProgramWaitMs);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (wait != WAIT_OBJECT_0) return done(3);
    // Called for its effect alone: redirection is restored before the service is started again.
    done(0);
    ServiceControl(name, 0);
    return 0;
}

int CInstallMgr::RunSystemExeAndWait(std::u16string name, std::u16string arguments) {
    ServiceControl(name, 1);
    void* redirection = nullptr;
    const bool switched = m_IsWow64 == 1;
    if (switched) DisableWow64FsRedirection(&redirection);
    std::u16string commandLine = m_NativeSystemFolder + name + u".exe" + u" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    int result = 0;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, HIGH_PRIORITY_CLASS, nullptr, nullptr,
                       &startup, &process)) {
        // A program that outlasts the 100 s is not ended; just the handles to it are closed.
        result = WaitForSingleObject(process.hProcess, kProgramWaitMs) == WAIT_OBJECT_0 ? 2 : 1;
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    if (switched) RevertWow64FsRedirection(redirection);
    return result;
}


// A negative wait blocks without handling messages. A positive one pumps messages for the whole
// time, even when the program ends sooner: 500 takes about half a second either way.
int CInstallMgr::CreateProcessAndWait(std::u16string commandLine, int showState, int wait, DWORD creationFlags) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = WORD(showState);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                        &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    if (wait < 0) WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    if (wait > 0) PumpMessagesFor(wait);
    return 0;
}

int CInstallMgr::ShellExecuteAndWait(std::u16string file, int, int wait) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) return 1;
    // The shell can succeed without giving a process handle, for instance when a running program
    // takes the file over. There is then nothing to wait for, and the result is still 0.
    if (info.hProcess) {
        if (wait < 0) WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    if (wait > 0) PumpMessagesFor(wait);
    return 0;
}

std::u16string CInstallMgr::GetPrivateRunFolder() {
    // An empty result is not remembered as a failure: the next call tries to make the folder
    // again.
    if (m_PrivateRunFolder.empty() && !m_TempFolder.empty())
        m_PrivateRunFolder = win::CreatePrivateFolder(m_TempFolder, kRunFolderPrefix);
    return m_PrivateRunFolder;
}

int CInstallMgr::RemoveEndedRunFolders() {
    if (m_TempFolder.empty()) return 0;
    // The shared name prefix lets either setup program find the other's leftovers.
    const int removed = win::RemoveEndedPrivateFolders(m_TempFolder, kRunFolderPrefix);
    if (removed != 0) win::Log_Line(u"@@@@@ Removed %d run folder(s) that ended runs left @@@@@\n", removed);
    return removed;
}

namespace {

// The utility's exit 5: the device tree did not take a device's new state, so
// the device is not what was asked (an unplugged one, exit 4, is the record's
// to bring back). 5 then, else 0.
int RestartDeviceNotTaken(HANDLE process) {
    // To be called once the process has ended and before its handle is closed. An exit code that
    // can't be read counts as 0, like every code other than 5.
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code) || code != 5) return 0;
    OutputDebugStringW(u"***** JQX_RestartDevice.exe: the device tree did not take the change *****\n");
    return 5;
}

}  // namespace

int CInstallMgr::ExecuteRestartDevice(bool unpack, WORD resourceId, std::u16string typeName,
                                      std::u16string parameters, int mode) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (unpack) {
        data = UnpackResource(resourceId, typeName, &size);
        if (!data) return 1;
    }
    // Elevated: the utility lies in this run's own folder, never under a
    // fixed name in the shared temporary folder.
    const std::u16string folder = GetPrivateRunFolder();
    // Joined without a separator, so the folder has to end in a backslash. Without unpack, the
    // utility must already be there from an earlier call on this object, which used the same
    // folder.
    const std::u16string path = folder + kRestartDeviceName;
    OutputDebugStringW((u"UnPack JQX_RestartDevice.exe to " + path + u"\n").c_str());
    if (unpack) {
        // With no private folder the path would be a bare file name, so nothing is written and the
        // call ends with 2.
        const int written = folder.empty() ? 1 : WriteResourceToFile(path, data, size);
        if (written != 0) {
            win::Log_Line(u"***** WriteResourceToFile ERROR! (ret = %d) *****\n", written);
            return 2;
        }
    }
    // The quotes keep parameters with spaces together: a b is passed as "a b", one argument.
    const std::u16string quoted = u"\"" + parameters + u"\"";
    if (mode == 0) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpFile = path.c_str();
        info.lpParameters = quoted.c_str();
        info.nShow = SW_HIDE;
        if (!ShellExecuteExW(&info) || !info.hProcess) {
            win::Log_Line(u"***** ShellExecuteEx ERROR! (ret = 0x%X) *****\n", unsigned(GetLastError()));
            return 3;
        }
        const DWORD wait = WaitForSingleObject(info.hProcess, kProgramWaitMs);
        const int untaken = wait == WAIT_OBJECT_0 ? RestartDeviceNotTaken(info.hProcess) : 0;
        CloseHandle(info.hProcess);
        if (wait != WAIT_OBJECT_0) {
            OutputDebugStringW(u"***** JQX_RestartDevice.exe did not end in time! *****\n");
            return 4;
        }
        if (untaken != 0) return untaken;
    } else if (mode == 1) {
        const INT_PTR r =
            reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, path.c_str(), quoted.c_str(), nullptr, SW_HIDE));
        // ShellExecuteW reports success as a value above 32; 32 and below are error codes.
        if (r <= 32) {
            win::Log_Line(u"***** ShellExecute ERROR! (ret = 0x%X) *****\n", unsigned(r));
            return 3;
        }
    } else if (mode == 2) {
        const std::u16string commandLine = u"\"" + path + u"\" " + quoted;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION process{};
        // A copy for CreateProcessW to alter, which leaves commandLine intact for the log.
        std::u16string line = commandLine;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                            &startup, &process)) {
            OutputDebugStringW(u"***** ExecuteRestartDevice ERROR! *****\n");
            OutputDebugStringW(commandLine.c_str());
            OutputDebugStringW(u"\n");
            return 3;
        }
        CloseHandle(process.hThread);
        const DWORD wait = WaitForSingleObject(process.hProcess, kProgramWaitMs);
        const int untaken = wait == WAIT_OBJECT_0 ? RestartDeviceNotTaken(process.hProcess) : 0;
        CloseHandle(process.hProcess);
        if (wait != WAIT_OBJECT_0) return 4;
        if (untaken != 0) return untaken;
    }
    return 0;
}

}  // namespace INSTALL_MGR
