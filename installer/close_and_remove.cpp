/*
 * Clears the way for a new install: one step asks the running application over the pipe to close,
 * the next removes the device service and the filter entry on the audio devices. Both return 0
 * whatever their calls report, so neither can stop the install sequence.
 */
#include <cstring>

#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/setupapi.h"
#include "shared/install/product_names.h"

namespace INSTALLER {

using INSTALL_MGR::kDeviceService;
using INSTALL_MGR::kFilterName;
using INSTALL_MGR::kHardwareIdLength;
using INSTALL_MGR::KSCATEGORY_AUDIO;

int NotifyIpcPipe(CInstallWindow* window) {
    const int sent = window->m_NamedPipeClientMgr.SendCloseApp(1);
    win::Log_Line(u"ControlTheService ret = %d\n", sent);
    window->Pause(1000);
    return 0;
}

int RemoveDeviceServiceAndFilter(CInstallWindow* window) {
    INSTALL_MGR::ServiceControl(kDeviceService, 0);
    INSTALL_MGR::ServiceControl(kDeviceService, 128);
    // The service's own uninstaller runs only when this call returns 0; the filter is deleted
    // either way.
    if (INSTALL_MGR::ServiceControl(kDeviceService, 1) == 0)
        window->m_InstallMgr.RunSystemExeAndWait(kDeviceService, u"/silent /uninstall");
    window->m_InstallMgr.DeleteFilterDriver(&KSCATEGORY_AUDIO, kHardwareIdLength, window->m_DeviceIdMgr.m_DeviceIdMap,
                                            kFilterName, SPDRP_LOWERFILTERS);
    OutputDebugStringW(u"##### DeleteFilterDriver #####\n");
    return 0;
}

}  // namespace INSTALLER
