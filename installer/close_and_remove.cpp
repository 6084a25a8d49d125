#include <cstring>

#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/setupapi.h"

namespace INSTALLER {

namespace {

constexpr char16_t kDeviceService[] = u"JQXDeviceService";
constexpr char16_t kFilterName[] = u"Kavex";
constexpr int kHardwareIdLength = 36;
constexpr GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

}  // namespace

int NotifyIpcPipe(CInstallWindow* window) {
    const int sent = window->m_NamedPipeClientMgr.SendCloseApp(1);
    win::Log_Line(u"ControlTheService ret = %d\n", sent);
    window->Pause(1000);
    return 0;
}

int RemoveDeviceServiceAndFilter(CInstallWindow* window) {
    INSTALL_MGR::ServiceControl(kDeviceService, 0);
    INSTALL_MGR::ServiceControl(kDeviceService, 128);
    if (INSTALL_MGR::ServiceControl(kDeviceService, 1) == 0)
        window->m_InstallMgr.RunSystemExeAndWait(kDeviceService, u"/silent /uninstall");
    window->m_InstallMgr.DeleteFilterDriver(&KSCATEGORY_AUDIO, kHardwareIdLength, window->m_DeviceIdMgr.m_DeviceIdMap,
                                            kFilterName, SPDRP_LOWERFILTERS);
    OutputDebugStringW(u"##### DeleteFilterDriver #####\n");
    return 0;
}

}  // namespace INSTALLER
