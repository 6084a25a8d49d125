/*
 * Reserves static storage for the shared objects, publishes a reference to each, and builds and
 * destroys them on explicit request. The references are bound to the raw storage at program start,
 * before any object in it exists, so other code can keep addresses early but must not use the
 * objects until Make_SharedObjects has run. Destruction mirrors the build order, so a later object
 * may still rely on an earlier one while it goes.
 */
#include "app/core/globals.h"

#include "app/core/global_slot.h"
#include "app/core/program_mgr.h"
#include "shared/device/device_id_mgr.h"
#include "shared/device/named_pipe_server_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/install/version_info_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace {

_GLOBAL_SLOT<NAMEDPIPE_MGR::CNamedPipeServerMgr> s_NamedPipeServerMgr;
_GLOBAL_SLOT<VERSIONINFO_MGR::CVersionInfoMgr> s_VersionInfoMgr;
_GLOBAL_SLOT<USBQ4XX_MGR::CUsbQ4xxMgr> s_UsbQ4xxMgr;
_GLOBAL_SLOT<DEVICEID_MGR::CDeviceIdMgr> s_DeviceIdMgr;
_GLOBAL_SLOT<REGINI_MGR::CIniMgr> s_AppIniMgr;
_GLOBAL_SLOT<SKIN_MGR::CSkinMgr> s_SkinMgr;
_GLOBAL_SLOT<std::u16string> s_SkinFolderPath;
_GLOBAL_SLOT<std::u16string> s_SkinName;
_GLOBAL_SLOT<MULTI_LANGUAGE_MGR::CLanguageMgr> s_LanguageMgr;
_GLOBAL_SLOT<std::u16string> s_LanguageName;
_GLOBAL_SLOT<PROGRAM_MGR::CProgramMgr> s_ProgramMgr;

}  // namespace

NAMEDPIPE_MGR::CNamedPipeServerMgr& g_NamedPipeServerMgr = s_NamedPipeServerMgr.Ref();
VERSIONINFO_MGR::CVersionInfoMgr& g_VersionInfoMgr = s_VersionInfoMgr.Ref();
USBQ4XX_MGR::CUsbQ4xxMgr& g_UsbQ4xxMgr = s_UsbQ4xxMgr.Ref();
DEVICEID_MGR::CDeviceIdMgr& g_DeviceIdMgr = s_DeviceIdMgr.Ref();
REGINI_MGR::CIniMgr& g_AppIniMgr = s_AppIniMgr.Ref();
SKIN_MGR::CSkinMgr& g_SkinMgr = s_SkinMgr.Ref();
std::u16string& g_SkinFolderPath = s_SkinFolderPath.Ref();
std::u16string& g_SkinName = s_SkinName.Ref();
MULTI_LANGUAGE_MGR::CLanguageMgr& g_LanguageMgr = s_LanguageMgr.Ref();
std::u16string& g_LanguageName = s_LanguageName.Ref();
PROGRAM_MGR::CProgramMgr& g_ProgramMgr = s_ProgramMgr.Ref();
// Unlike the slots, this is an ordinary global: it is constructed at program start and is not part
// of the make and destroy pair.
_SETTING_CACHE g_SettingCache;

void Make_SharedObjects(DeviceStart start) {
    s_NamedPipeServerMgr.Make();
    s_VersionInfoMgr.Make();
    // With Overlapped the facade is still starting when this function returns, and the objects
    // made below it must not reach it before Finish_SharedObjects.
    if (start == DeviceStart::Overlapped)
        s_UsbQ4xxMgr.Make(USBQ4XX_MGR::CUsbQ4xxMgr::OverlappedStart{});
    else
        s_UsbQ4xxMgr.Make();
    s_DeviceIdMgr.Make();
    s_AppIniMgr.Make();
    s_SkinMgr.Make();
    s_SkinFolderPath.Make();
    s_SkinName.Make();
    s_LanguageMgr.Make();
    s_LanguageName.Make();
    s_ProgramMgr.Make();
}

void Finish_SharedObjects() { g_UsbQ4xxMgr.Finish_Init(); }

// A slot does not record whether it holds an object, so this must run exactly once for each
// Make_SharedObjects; otherwise destructors would run on raw or already destroyed storage.
void Destroy_SharedObjects() {
    s_ProgramMgr.Destroy();
    s_LanguageName.Destroy();
    s_LanguageMgr.Destroy();
    s_SkinName.Destroy();
    s_SkinFolderPath.Destroy();
    s_SkinMgr.Destroy();
    s_AppIniMgr.Destroy();
    s_DeviceIdMgr.Destroy();
    s_UsbQ4xxMgr.Destroy();
    s_VersionInfoMgr.Destroy();
    s_NamedPipeServerMgr.Destroy();
}
