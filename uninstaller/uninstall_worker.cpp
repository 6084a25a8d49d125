#include "platform/win/debug.h"
#include "uninstaller/uninstall_window.h"

namespace UNINSTALLER {

namespace {

constexpr int kSteps = 9;
constexpr int kStepPauseMs = 500;

constexpr UninstallStep kUninstallSteps[10] = {
    &CUninstallWindow::NotifyIpcPipe,         &CUninstallWindow::RemoveDeviceService,
    &CUninstallWindow::DisableDevicesForUninstall, &CUninstallWindow::DeleteShortcuts,
    &CUninstallWindow::DeleteInstallFolders,  &CUninstallWindow::DeleteConfigFiles,
    &CUninstallWindow::RemoveRegistryEntries, &CUninstallWindow::RemoveFilterDriver,
    &CUninstallWindow::EnableDevice,          &CUninstallWindow::RestartDevices,
};

}  // namespace

DWORD UninstallThreadProc(LPVOID parameter) {
    static_cast<CUninstallWindow*>(parameter)->RunUninstallSequence();
    return 0;
}

void CUninstallWindow::RunUninstallSequence() { RunUninstallSequenceWith(kUninstallSteps); }

void CUninstallWindow::RunUninstallSequenceWith(const UninstallStep (&steps)[10]) {
    m_IsIntelSmartSound = INSTALL_MGR::IsIntelSmartSoundPresent();
    for (int n = 1; n <= kSteps; ++n) {
        SetUninstallProgress(10 * (n - 1), n == 1 ? 0 : kStepPauseMs);
        win::Log_Line(u"===== Uninstall STEP%d =====\n", n);
        int result = 0;
        if (n == 3) {
            if (!m_IsIntelSmartSound) result = RunStep(steps[2]);
        } else if (n == 9) {
            if (m_IsIntelSmartSound) RunStep(steps[9]);  // its outcome does not end the run
            else result = RunStep(steps[8]);
        } else {
            result = RunStep(steps[n - 1]);
        }
        if (result != 0) {
            // Devices that step 3 took down come back, as far as that works:
            // a failed run must not leave the user without sound.
            if (n >= 3 && n <= 8 && !m_IsIntelSmartSound) RunStep(steps[8]);
            EndRun(UNINSTALL_STEP_FAILED + DWORD(n));
            return;
        }
    }
    SetUninstallProgress(90, kStepPauseMs);
    OutputDebugStringW(u"===== Uninstall STEP10 =====\n");
    SetUninstallProgress(100, kStepPauseMs);
    EndRun(0);
}

// The record and the device tree are read here, not on the window's thread:
// there another program's hold on the registry would keep the done page from
// drawing, or cut the read short and lose the notice.
void CUninstallWindow::EndRun(DWORD code) {
    m_DevicesLeftDisabled = m_InstallMgr.ForgetEnabledDevices();
    PostUninstallDone(code);
}

int CUninstallWindow::RunStep(UninstallStep step) {
    // Called through a copy: GCC's sanitizer build takes a call straight from
    // the table for a read of an unset value.
    const UninstallStep call = step;
    return call ? (this->*call)() : 0;
}

int CUninstallWindow::SetUninstallProgress(int percent, int pause) {
    ShowProgress(percent);
    if (pause != 0) Pause(DWORD(pause));
    return 0;
}

}  // namespace UNINSTALLER
