#include "app/core/globals.h"

#include <new>

#include "app/core/program_mgr.h"
#include "app/features/equaliser/eq_mgr.h"
#include "app/features/equaliser/gpio_mgr.h"
#include "app/features/gain/agc_mgr.h"
#include "app/features/gain/boost_mgr.h"
#include "app/features/lighting/led_mgr.h"
#include "app/features/microphone/mic_mgr.h"
#include "app/features/noise/enc_mgr.h"
#include "app/features/sound_field/sound_field_mgr.h"
#include "app/features/speaker/play_gain_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "app/features/surround/surround_mgr.h"
#include "app/features/voice/magician_mgr.h"
#include "app/main_window/app_main_mgr.h"
#include "shared/device/device_id_mgr.h"
#include "shared/device/named_pipe_server_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/install/install_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/install/version_info_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace {

// Storage whose construction and destruction the program orders itself: the
// device facade must not start before the program (and a test) chose its
// system root.
template <class T>
struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T& Ref() { return *reinterpret_cast<T*>(bytes); }
    void Make() { new (bytes) T(); }
    // The object is exactly a T: the qualified call names its own destructor.
    void Destroy() { Ref().T::~T(); }
};

Slot<NAMEDPIPE_MGR::CNamedPipeServerMgr> s_NamedPipeServerMgr;
Slot<VERSIONINFO_MGR::CVersionInfoMgr> s_VersionInfoMgr;
Slot<USBQ4XX_MGR::CUsbQ4xxMgr> s_UsbQ4xxMgr;
Slot<DEVICEID_MGR::CDeviceIdMgr> s_DeviceIdMgr;
Slot<REGINI_MGR::CIniMgr> s_AppIniMgr;
Slot<SKIN_MGR::CSkinMgr> s_SkinMgr;
Slot<std::u16string> s_SkinFolderPath;
Slot<std::u16string> s_SkinName;
Slot<MULTI_LANGUAGE_MGR::CLanguageMgr> s_LanguageMgr;
Slot<std::u16string> s_LanguageName;
Slot<PROGRAM_MGR::CProgramMgr> s_ProgramMgr;
Slot<APP_MAIN_MGR::CAppMainMgr> s_AppMainMgr;
Slot<SPEAKER_MGR::CSpeakerMgr> s_SpeakerMgr;
Slot<MIC_MGR::CMicMgr> s_MicMgr;
Slot<ENC_MGR::CEncMgr> s_EncMgr;
Slot<AGC_MGR::CAgcMgr> s_AgcMgr;
Slot<BOOST_MGR::CBoostMgr> s_BoostMgr;
Slot<PLAYGAIN_MGR::CPlayGainMgr> s_PlayGainMgr;
Slot<SURROUND_MGR::CSurroundMgr> s_SurroundMgr;
Slot<MAGICIAN_MGR::CMagicianMgr> s_MagicianMgr;
Slot<SOUNDFIELD_MGR::CSoundFieldMgr> s_SoundFieldMgr;
Slot<EQ_MGR::CEqMgr> s_EqMgr;
Slot<LED_MGR::CLedMgr> s_LedMgr;
Slot<GPIO_MGR::CGpioMgr> s_GpioMgr;
Slot<INSTALL_MGR::CInstallMgr> s_InstallMgr;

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
APP_MAIN_MGR::CAppMainMgr& g_AppMainMgr = s_AppMainMgr.Ref();
SPEAKER_MGR::CSpeakerMgr& g_SpeakerMgr = s_SpeakerMgr.Ref();
MIC_MGR::CMicMgr& g_MicMgr = s_MicMgr.Ref();
ENC_MGR::CEncMgr& g_EncMgr = s_EncMgr.Ref();
AGC_MGR::CAgcMgr& g_AgcMgr = s_AgcMgr.Ref();
BOOST_MGR::CBoostMgr& g_BoostMgr = s_BoostMgr.Ref();
PLAYGAIN_MGR::CPlayGainMgr& g_PlayGainMgr = s_PlayGainMgr.Ref();
SURROUND_MGR::CSurroundMgr& g_SurroundMgr = s_SurroundMgr.Ref();
MAGICIAN_MGR::CMagicianMgr& g_MagicianMgr = s_MagicianMgr.Ref();
SOUNDFIELD_MGR::CSoundFieldMgr& g_SoundFieldMgr = s_SoundFieldMgr.Ref();
EQ_MGR::CEqMgr& g_EqMgr = s_EqMgr.Ref();
LED_MGR::CLedMgr& g_LedMgr = s_LedMgr.Ref();
GPIO_MGR::CGpioMgr& g_GpioMgr = s_GpioMgr.Ref();
INSTALL_MGR::CInstallMgr& g_InstallMgr = s_InstallMgr.Ref();
_SETTING_CACHE g_SettingCache;

void InitGlobals() {
    s_NamedPipeServerMgr.Make();
    s_VersionInfoMgr.Make();
    s_UsbQ4xxMgr.Make();
    s_DeviceIdMgr.Make();
    s_AppIniMgr.Make();
    s_SkinMgr.Make();
    s_SkinFolderPath.Make();
    s_SkinName.Make();
    s_LanguageMgr.Make();
    s_LanguageName.Make();
    s_ProgramMgr.Make();
    s_AppMainMgr.Make();
    s_SpeakerMgr.Make();
    s_MicMgr.Make();
    s_EncMgr.Make();
    s_AgcMgr.Make();
    s_BoostMgr.Make();
    s_PlayGainMgr.Make();
    s_SurroundMgr.Make();
    s_MagicianMgr.Make();
    s_SoundFieldMgr.Make();
    s_EqMgr.Make();
    s_LedMgr.Make();
    s_GpioMgr.Make();
    s_InstallMgr.Make();
}

void ExitGlobals() {
    s_InstallMgr.Destroy();
    s_GpioMgr.Destroy();
    s_LedMgr.Destroy();
    s_EqMgr.Destroy();
    s_SoundFieldMgr.Destroy();
    s_MagicianMgr.Destroy();
    s_SurroundMgr.Destroy();
    s_PlayGainMgr.Destroy();
    s_BoostMgr.Destroy();
    s_AgcMgr.Destroy();
    s_EncMgr.Destroy();
    s_MicMgr.Destroy();
    s_SpeakerMgr.Destroy();
    s_AppMainMgr.Destroy();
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
