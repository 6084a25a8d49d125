// Velquin_Setup_x32 without its window: sets itself up as the installer window
// does (bitness, version, layout, the device-ID list import, the present
// devices), runs the install worker, rolls the registry back after a failure
// and registers the start with Windows when the layout's Boot_StartAPP_OnOff
// is "1". Prints "Install result 0x<code>"; exit 0 installed, 1 a step failed,
// 2 the device-ID list could not be imported.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace {

class CSilentInstallWindow final : public INSTALLER::CInstallWindow {
public:
    void ShowProgress(int value) override { std::printf("Progress %d\n", value); std::fflush(stdout); }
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

}  // namespace

int main() {
    CSilentInstallWindow window;
    char16_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    int isWow64 = 0;
    window.m_InstallMgr.m_VersionInfoMgr.GetSystemBitness(&window.m_Is64BitSystem, &isWow64);
    window.m_InstallMgr.m_VersionInfoMgr.GetFileVersion(self, &window.m_FileVersion);
    LoadSetupLayout(u"SetupLayout.ini", self, &window.m_ApplicationFolderPath);
    window.Set_UninstallInfo();
    window.m_LanguageName = window.m_ApplicationFolderPath.DefaultLanguage;

    const std::u16string folder = window.m_ApplicationFolderPath.SourceFolderFullPath;
    if (window.m_DeviceIdMgr.ReadDeviceIdGroupFromIni(folder + u"DeviceConfig.ini", u"AUDIO_VID_PID") != 0 ||
        window.m_DeviceIdMgr.WriteDeviceIdGroupToRegistry(u"JQX AUDIO DeviceId Group") != 0) {
        std::fprintf(stderr, "Velquin_Setup_x32: the device-ID list could not be imported\n");
        return 2;
    }
    window.m_PresentDeviceList = _PRESENT_DEVICE_LIST{};
    window.m_DeviceIdMgr.SearchPresentDevice(window.m_PresentDeviceList);

    EnterCriticalSection(&window.m_StateLock);
    window.m_IsDeviceDisabled = false;
    window.m_IsInstalling = true;
    LeaveCriticalSection(&window.m_StateLock);
    HANDLE thread = CreateThread(nullptr, 0, INSTALLER::InstallThreadProc, &window, 0, nullptr);
    if (!thread) return 1;
    const DWORD code = window.WaitForResult();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    const _APPLICATION_FOLDER_PATH& layout = window.m_ApplicationFolderPath;
    if (code != 0) INSTALLER::RollbackInstallRegistry(&window);
    else if (layout.Boot_StartAPP_OnOff == u"1")
        window.m_InstallMgr.WriteRunValue(layout.AppFileName,
                                          u"\"" + layout.TargetFolderFullPath + layout.AppFileName + u"\" -boot");
    std::printf("Install result 0x%X\n", unsigned(code));
    return code == 0 ? 0 : 1;
}
