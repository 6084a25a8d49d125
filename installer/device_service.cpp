/*
 * Runs the device service's setup and the Windows patch as two install steps, each turning a
 * nonzero result into its own error code, which ends the install run.
 */
#include "installer/install_window.h"
#include "shared/install/product_names.h"

namespace INSTALLER {

int InstallDeviceService(CInstallWindow* window) {
    const WORD id = window->m_Is64BitSystem ? 105 : 104;
    if (window->m_InstallMgr.RunExeAndWait(INSTALL_MGR::kDeviceService, id, u"Service", u"/silent /install") != 0)
        return int(0xE0000801);
    INSTALL_MGR::ServiceControl(INSTALL_MGR::kDeviceService, 0);
    return 0;
}

int InstallWindowsPatch(CInstallWindow* window) {
    return window->m_InstallMgr.InstallKB3033929(u"") != 0 ? int(0xE0000901) : 0;
}

}  // namespace INSTALLER
