#include "platform/win/debug.h"
#include "uninstaller/uninstall_window.h"

namespace UNINSTALLER {

namespace {

// The numbered steps: the last is one of two entries.
constexpr int kSteps = kEnableDeviceStep + 1;
constexpr int kStepPauseMs = 500;

constexpr UninstallStepTable kUninstallSteps = {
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

void CUninstallWindow::RunUninstallSequenceWith(const UninstallStepTable& steps) {
    m_IsIntelSmartSound = INSTALL_MGR::IsIntelSmartSoundPresent();
    for (int entry = 0; entry < kSteps; ++entry) {
        const int n = entry + 1;
        SetUninstallProgress(10 * entry, entry == 0 ? 0 : kStepPauseMs);
        win::Log_Line(u"===== Uninstall STEP%d =====\n", n);
        int result = 0;
        if (entry == kDisableDevicesStep) {
            if (!m_IsIntelSmartSound) result = RunStep(steps[kDisableDevicesStep]);
        } else if (entry == kEnableDeviceStep) {
            if (m_IsIntelSmartSound) RunStep(steps[kRestartDevicesStep]);  // its outcome does not end the run
            else result = RunStep(steps[kEnableDeviceStep]);
        } else {
            result = RunStep(steps[entry]);
        }
        if (result != 0) {
            // Devices that step 3 took down come back, as far as that works:
            // a failed run must not leave the user without sound.
            if (entry >= kDisableDevicesStep && entry < kEnableDeviceStep && !m_IsIntelSmartSound)
                RunStep(steps[kEnableDeviceStep]);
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
