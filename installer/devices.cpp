#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"

namespace INSTALLER {

namespace {

// Runs the restart utility once per present device with the switch; the
// utility is written for the first device.
int RunForEachDevice(CInstallWindow* window, const char16_t* format, const char16_t* errorLine) {
    const _PRESENT_DEVICE_LIST& list = window->m_PresentDeviceList;
    const WORD resourceId = window->m_Is64BitSystem ? 111 : 110;
    const int count = list.DeviceCount > DEVICEID_MGR::PRESENT_DEVICE_CAPACITY ? DEVICEID_MGR::PRESENT_DEVICE_CAPACITY
                                                                              : list.DeviceCount;
    for (int i = 0; i < count; ++i) {
        const std::u16string text = win::Format(format, unsigned(list.VID[i]), unsigned(list.PID[i]));
        const int result = window->m_InstallMgr.ExecuteRestartDevice(i == 0, resourceId, u"APP", text, 0);
        if (result != 0) {
            win::Log_Line(errorLine, result);
            return result;
        }
        window->Pause(1000);
    }
    return 0;
}

}  // namespace

int DisableDevices(CInstallWindow* window) {
    if (window->m_PresentDeviceList.DeviceCount == 0) return 0;
    window->m_IsDeviceDisabled = true;
    INSTALL_MGR::RememberPresentDevices(window->m_InstallMgr, window->m_PresentDeviceList);
    return RunForEachDevice(window, u"\"-D 0x%.4X 0x%.4X\"", u"@@@@@ Install Disable Device Error Code = %d @@@@@\n")
               ? int(0xE0000301)
               : 0;
}

int EnableDevices(CInstallWindow* window) {
    if (window->m_PresentDeviceList.DeviceCount == 0 || !window->m_IsDeviceDisabled) return 0;
    if (RunForEachDevice(window, u"\"-E 0x%.4X 0x%.4X\"", u"@@@@@ Enable Device Error Code = %d @@@@@\n") != 0)
        return int(0xE0000A01);
    // A device unplugged meanwhile stays disabled and on the list: the window
    // asks for it to be plugged in, and the next start enables it.
    window->m_InstallMgr.ForgetEnabledDevices();
    return 0;
}

}  // namespace INSTALLER
