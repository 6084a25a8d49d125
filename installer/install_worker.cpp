#include "installer/install_window.h"
#include "platform/win/debug.h"

namespace INSTALLER {

namespace {

constexpr int kSteps = 10;
constexpr int kStepPauseMs = 500;

constexpr InstallStep kInstallSteps[kSteps] = {
    NotifyIpcPipe,      RemoveDeviceServiceAndFilter, DisableDevices,       CopyInstallFiles, InstallUninstaller,
    CreateAppShortcuts, InstallFilterDriver,          InstallDeviceService, EnableDevices,    InstallWindowsPatch,
};

}  // namespace

DWORD InstallThreadProc(LPVOID parameter) {
    auto* window = static_cast<CInstallWindow*>(parameter);
    window->m_IsInstallFinished = false;
    RunInstallSequence(window);
    return 0;
}

void RunInstallSequence(CInstallWindow* window) { RunInstallSequenceWith(window, kInstallSteps); }

void RunInstallSequenceWith(CInstallWindow* window, const InstallStep (&steps)[10]) {
    window->m_IsSmartSound = INSTALL_MGR::IsIntelSmartSoundPresent();
    SetInstallProgress(window, 0, 0);
    for (int n = 1; n <= kSteps; ++n) {
        win::Log_Line(u"===== Install STEP%d =====\n", n);
        const bool skipped = (n == 3 || n == 9) && window->m_IsSmartSound;
        const int result = skipped ? 0 : steps[n - 1](window);
        if (result != 0) {
            // The devices come back after a failed middle step; EnableDevices
            // does nothing unless step 3 really disabled them.
            if (n >= 3 && n <= 8) steps[8](window);
            // Here, with the worker's wait: the window's brief one would
            // leave the entry of a failed install behind a held registry.
            RollbackInstallRegistry(window);
            EndInstallRun(window, INSTALL_STEP_FAILED + DWORD(n));
            return;
        }
        SetInstallProgress(window, 10 * n, kStepPauseMs);
    }
    FinishInstall(window);
    EndInstallRun(window, 0);
}

// The record and the device tree are read here, not on the window's thread:
// there another program's hold on the registry would keep the done page from
// drawing, or cut the read short and lose the notice.
void EndInstallRun(CInstallWindow* window, DWORD code) {
    window->m_DevicesLeftDisabled = window->m_InstallMgr.ForgetEnabledDevices();
    window->PostInstallDone(code);
}

int SetInstallProgress(CInstallWindow* window, int value, int milliseconds) {
    window->ShowProgress(value);
    if (milliseconds != 0) window->Pause(DWORD(milliseconds));
    return 0;
}

int FinishInstall(CInstallWindow* window) {
    window->m_IsInstallFinished = true;
    const std::u16string path = window->m_ApplicationFolderPath.TargetFolderFullPath + u"SetupLayout.ini";
    if (SaveAppLanuageToIniFile(path, u"Language", window->m_LanguageName, window->m_LanguageName) != 0) {
        OutputDebugStringW(u"***** SaveAppLanuageToIniFile ERROR! *****\n");
        return 1;
    }
    return 0;
}

void RollbackInstallRegistry(CInstallWindow* window) {
    window->m_InstallMgr.DeleteUninstallKey(kUninstallKeyPath);
    window->m_InstallMgr.DeleteRunValue(window->m_ApplicationFolderPath.AppFileName);
}

}  // namespace INSTALLER
