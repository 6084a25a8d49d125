// The control application's long-lived objects. InitGlobals builds them in
// this order and ExitGlobals destroys them in reverse; the program runs the
// two around WinMain. Until InitGlobals runs only their addresses may be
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
extern APP_MAIN_MGR::CAppMainMgr& g_AppMainMgr;
extern SPEAKER_MGR::CSpeakerMgr& g_SpeakerMgr;
extern MIC_MGR::CMicMgr& g_MicMgr;
extern ENC_MGR::CEncMgr& g_EncMgr;
extern AGC_MGR::CAgcMgr& g_AgcMgr;
extern BOOST_MGR::CBoostMgr& g_BoostMgr;
extern PLAYGAIN_MGR::CPlayGainMgr& g_PlayGainMgr;
extern SURROUND_MGR::CSurroundMgr& g_SurroundMgr;
extern MAGICIAN_MGR::CMagicianMgr& g_MagicianMgr;
extern SOUNDFIELD_MGR::CSoundFieldMgr& g_SoundFieldMgr;
extern EQ_MGR::CEqMgr& g_EqMgr;
extern LED_MGR::CLedMgr& g_LedMgr;
extern GPIO_MGR::CGpioMgr& g_GpioMgr;
extern INSTALL_MGR::CInstallMgr& g_InstallMgr;
extern _SETTING_CACHE g_SettingCache;

void InitGlobals();
void ExitGlobals();
