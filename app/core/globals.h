// The control application's long-lived objects. InitGlobals builds them in
// this order and ExitGlobals destroys them in reverse; the program runs the
// two around WinMain. Until InitGlobals runs only their addresses may be
// taken.
#pragma once

#include <string>

#include "app/core/setting_cache.h"

namespace NAMEDPIPE_MGR {
class CNamedPipeServerMgr;
}
namespace VERSIONINFO_MGR {
class CVersionInfoMgr;
}
namespace USBQ4XX_MGR {
class CUsbQ4xxMgr;
}
namespace DEVICEID_MGR {
class CDeviceIdMgr;
}
namespace REGINI_MGR {
class CIniMgr;
}
namespace SKIN_MGR {
class CSkinMgr;
}
namespace MULTI_LANGUAGE_MGR {
class CLanguageMgr;
}
namespace INSTALL_MGR {
class CInstallMgr;
}
namespace PROGRAM_MGR {
class CProgramMgr;
}
namespace APP_MAIN_MGR {
class CAppMainMgr;
}
namespace SPEAKER_MGR {
class CSpeakerMgr;
}
namespace MIC_MGR {
class CMicMgr;
}
namespace ENC_MGR {
class CEncMgr;
}
namespace AGC_MGR {
class CAgcMgr;
}
namespace BOOST_MGR {
class CBoostMgr;
}
namespace PLAYGAIN_MGR {
class CPlayGainMgr;
}
namespace SURROUND_MGR {
class CSurroundMgr;
}
namespace MAGICIAN_MGR {
class CMagicianMgr;
}
namespace SOUNDFIELD_MGR {
class CSoundFieldMgr;
}
namespace EQ_MGR {
class CEqMgr;
}
namespace LED_MGR {
class CLedMgr;
}
namespace GPIO_MGR {
class CGpioMgr;
}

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
