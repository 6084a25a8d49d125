// Steps 1, 2, 3, 8 and 9: the control application, the device service, the
// devices and the filter driver.
#include "platform/win/debug.h"
#include "platform/win/setupapi.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "shared/install/product_names.h"
#include "uninstaller/uninstall_window.h"

namespace UNINSTALLER {

namespace {

constexpr int kAppCloseWaitMs = 10000;
constexpr int kAppCloseCheckMs = 100;

}  // namespace

using INSTALL_MGR::kDeviceService;
using INSTALL_MGR::kFilterName;
using INSTALL_MGR::kHardwareIdLength;
using INSTALL_MGR::KSCATEGORY_AUDIO;

int CUninstallWindow::NotifyIpcPipe() {
    win::Log_Line(u"ControlTheService ret = %d\n", m_NamedPipeClientMgr.SendCloseApp(1));
    Pause(1000);
    return 0;
}

// An application started after step 1 (from its entry, before step 4 took
// it) must not keep running from the folder this run empties: it is closed
// again, and the files wait until it has ended.
void CUninstallWindow::CloseStartedApp() {
    HANDLE running = OpenEventW(EVENT_ALL_ACCESS, FALSE, NAMEDPIPE_MGR::APP_INSTANCE_EVENT_NAME);
    if (!running) return;
    CloseHandle(running);
    OutputDebugStringW(u"@@@@@ The application was started during the uninstall: it is closed again @@@@@\n");
    win::Log_Line(u"ControlTheService ret = %d\n", m_NamedPipeClientMgr.SendCloseApp(5));
    for (int waited = 0; waited < kAppCloseWaitMs; waited += kAppCloseCheckMs) {
        running = OpenEventW(EVENT_ALL_ACCESS, FALSE, NAMEDPIPE_MGR::APP_INSTANCE_EVENT_NAME);
        if (!running) return;
        CloseHandle(running);
        Sleep(kAppCloseCheckMs);
    }
    OutputDebugStringW(u"***** The application did not close *****\n");
}

int CUninstallWindow::RemoveDeviceService() {
    INSTALL_MGR::ServiceControl(kDeviceService, 0);
    INSTALL_MGR::ServiceControl(kDeviceService, 128);
    INSTALL_MGR::ServiceControl(kDeviceService, 1);
    const std::u16string program = m_ApplicationFolderPath.NativeSystemFolderPath + kDeviceService + u".exe";
    m_InstallMgr.RunSystemExeAndWait(kDeviceService, u"/silent /uninstall");
    m_InstallMgr.DeleteOneFile(program);
    return 0;
}

int CUninstallWindow::RunForEachDevice(const char16_t* format, int mode, bool logFailure) {
    const WORD resourceId = m_Is64BitSystem ? 111 : 110;
    const int count = m_PresentDeviceList.DeviceCount > DEVICEID_MGR::PRESENT_DEVICE_CAPACITY
                          ? DEVICEID_MGR::PRESENT_DEVICE_CAPACITY
                          : m_PresentDeviceList.DeviceCount;
    for (int i = 0; i < count; ++i) {
        const std::u16string text =
            win::Format(format, unsigned(m_PresentDeviceList.VID[i]), unsigned(m_PresentDeviceList.PID[i]));
        const int result = m_InstallMgr.ExecuteRestartDevice(i == 0, resourceId, u"APP", text, mode);
        if (result != 0) {
            if (logFailure) win::Log_Line(u"@@@@@ EnableDevice Error Code:%d @@@@@\n", result);
            return result;
        }
        Pause(1000);
    }
    return 0;
}

int CUninstallWindow::DisableDevicesForUninstall() {
    if (m_PresentDeviceList.DeviceCount == 0) return 0;
    m_IsDeviceDisabled = true;
    INSTALL_MGR::RememberPresentDevices(m_InstallMgr, m_PresentDeviceList);
    return RunForEachDevice(u"\"-D 0x%.4X 0x%.4X\"", 0, false) != 0 ? int(0xE0000301) : 0;
}

int CUninstallWindow::EnableDevice() {
    if (m_PresentDeviceList.DeviceCount == 0 || !m_IsDeviceDisabled) return 0;
    // Waited for, so that the device tree tells which came back: a device
    // unplugged meanwhile stays disabled and on the list, the window asks for
    // it to be plugged in, and the next start of a setup program enables it.
    if (RunForEachDevice(u"\"-E 0x%.4X 0x%.4X\"", 0, true) != 0) return int(0xE0000A01);
    m_InstallMgr.ForgetEnabledDevices();
    return 0;
}

// Gated like EnableDevice: only step 3 disables, and the sequence skips it
// where it calls this, so nothing is restarted there.
int CUninstallWindow::RestartDevices() {
    if (m_PresentDeviceList.DeviceCount == 0 || !m_IsDeviceDisabled) return 0;
    return RunForEachDevice(u"\"-R 0x%.4X 0x%.4X\"", 0, false) != 0 ? int(0xE0000A01) : 0;
}

int CUninstallWindow::UnpackFilterInf(const std::u16string& folder) {
    struct InfFile {
        WORD id;
        const char16_t* name;
    };
    constexpr InfFile kInfFiles[] = {{114, u"Kavex32.inf"}, {115, u"Kavex64.inf"}};
    int n = 1;
    for (const InfFile& file : kInfFiles) {
        DWORD size = 0;
        const BYTE* data = m_InstallMgr.UnpackResource(file.id, u"INF", &size);
        if (!data) return n;
        if (m_InstallMgr.WriteResourceToFile(folder + file.name, data, size) != 0) return n + 1;
        n += 2;
    }
    return 0;
}

int CUninstallWindow::RemoveFilterDriver() {
    const WORD resourceId = m_Is64BitSystem ? 111 : 110;
    if (m_IsIntelSmartSound) {
        // Elevated: the INF files go where only this run writes, beside the
        // utility that reads them.
        const std::u16string folder = m_InstallMgr.GetPrivateRunFolder();
        const int unpacked = folder.empty() ? 2 : UnpackFilterInf(folder);
        if (unpacked != 0) win::Log_Line(u"***** Upack To Windows Temp Folder:%d ***** \n", unpacked);
        const std::u16string inf = folder + (resourceId == 111 ? u"Kavex64.inf" : u"Kavex32.inf");
        const std::u16string text = win::Format(u"\"-M 0x%.4X 0x%.4X \"%s\"\"", unsigned(m_PresentDeviceList.VID[0]),
                                                unsigned(m_PresentDeviceList.PID[0]), inf.c_str());
        OutputDebugStringW(text.c_str());
        OutputDebugStringW(u"\n");
        const int result = m_InstallMgr.ExecuteRestartDevice(true, resourceId, u"APP", text, 0);
        if (result != 0) {
            win::Log_Line(u"@@@@@ ExecuteRestartDevice Error Code:%d @@@@@\n", result);
            return int(0xE0000A01);
        }
    }
    m_InstallMgr.DeleteFilterDriver(&KSCATEGORY_AUDIO, kHardwareIdLength, m_DeviceIdMgr.m_DeviceIdMap, kFilterName,
                                    SPDRP_LOWERFILTERS);
    return 0;
}

}  // namespace UNINSTALLER
