// An install through the installation engine in the test's own process, as
// the installer program does it (layout, uninstall entry, the device-ID list
// import, the present devices, the ten steps, the start-up value), without
// the installer's window. The test program carries the installer's
// resources. The layout and files are those of setupFolder, as if the
// installer ran from there.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "installer/install_window.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/process.h"

namespace velquin::test {

class EngineInstallWindow final : public INSTALLER::CInstallWindow {
public:
    void ShowProgress(int) override {}
    // The engine's pauses only give a user time to read; a test needs none.
    void Pause(DWORD) override {}
    void PostInstallDone(DWORD code) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Code = code;
        m_Done = true;
        m_Changed.notify_all();
    }
    DWORD WaitForResult() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Done; });
        return m_Code;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Done = false;
    DWORD m_Code = 0;
};

// The install's result: 0, 0xF0000000 + a failed step, or 2 when the
// device-ID list could not be imported.
inline DWORD InstallWithEngine(const std::filesystem::path& setupFolder) {
    EngineInstallWindow window;
    const std::u16string self = win::UnmapPath(setupFolder / "Velquin_Setup_x32");
    int isWow64 = 0;
    window.m_InstallMgr.m_VersionInfoMgr.GetSystemBitness(&window.m_Is64BitSystem, &isWow64);
    window.m_FileVersion = u"1.0.0.0";
    LoadSetupLayout(u"SetupLayout.ini", self, &window.m_ApplicationFolderPath);
    window.Set_UninstallInfo();
    window.m_LanguageName = window.m_ApplicationFolderPath.DefaultLanguage;
    const std::u16string folder = window.m_ApplicationFolderPath.SourceFolderFullPath;
    if (window.m_DeviceIdMgr.ReadDeviceIdGroupFromIni(folder + u"DeviceConfig.ini", u"AUDIO_VID_PID") != 0 ||
        window.m_DeviceIdMgr.WriteDeviceIdGroupToRegistry(u"JQX AUDIO DeviceId Group") != 0)
        return 2;
    window.m_PresentDeviceList = _PRESENT_DEVICE_LIST{};
    window.m_DeviceIdMgr.SearchPresentDevice(window.m_PresentDeviceList);
    window.m_IsDeviceDisabled = false;
    window.m_IsInstalling = true;
    HANDLE thread = CreateThread(nullptr, 0, INSTALLER::InstallThreadProc, &window, 0, nullptr);
    if (!thread) return INSTALLER::INSTALL_STEP_FAILED;
    const DWORD code = window.WaitForResult();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    const _APPLICATION_FOLDER_PATH& layout = window.m_ApplicationFolderPath;
    if (code != 0) INSTALLER::RollbackInstallRegistry(&window);
    else if (layout.Boot_StartAPP_OnOff == u"1")
        window.m_InstallMgr.WriteRunValue(layout.AppFileName,
                                          INSTALL_MGR::Boot_Run_Data(layout.TargetFolderFullPath, layout.AppFileName));
    return code;
}

}  // namespace velquin::test
