// The control application's shared objects, which every manager reaches
// through pointers. Make_SharedObjects builds them in this order and
// Destroy_SharedObjects destroys them in reverse; the program's composition
// runs the two around its managers. Until then only their addresses may be
// taken.
#pragma once

#include <string>

#include "app/core/forward.h"
#include "app/core/setting_cache.h"

// g_ApplicationFolderPath, object 1, is the setup layout's own.
extern NAMEDPIPE_MGR::CNamedPipeServerMgr& g_NamedPipeServerMgr;
extern VERSIONINFO_MGR::CVersionInfoMgr& g_VersionInfoMgr;
extern USBQ4XX_MGR::CUsbQ4xxMgr& g_UsbQ4xxMgr;
extern DEVICEID_MGR::CDeviceIdMgr& g_DeviceIdMgr;
extern REGINI_MGR::CIniMgr& g_AppIniMgr;
extern SKIN_MGR::CSkinMgr& g_SkinMgr;
extern std::u16string& g_SkinFolderPath;
extern std::u16string& g_SkinName;
extern MULTI_LANGUAGE_MGR::CLanguageMgr& g_LanguageMgr;
extern std::u16string& g_LanguageName;
extern PROGRAM_MGR::CProgramMgr& g_ProgramMgr;
extern _SETTING_CACHE g_SettingCache;

// How the device facade starts: within Make_SharedObjects, or beside what
// the caller does next until Finish_SharedObjects (which must come before
// anything reaches the facade; the program's start is the one that overlaps).
enum class DeviceStart { Now, Overlapped };

// From g_NamedPipeServerMgr to g_ProgramMgr; the managers come after.
void Make_SharedObjects(DeviceStart start = DeviceStart::Now);
// The facade's overlapped start taken in; nothing to do after a plain one.
void Finish_SharedObjects();
void Destroy_SharedObjects();
