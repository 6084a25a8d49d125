/*
 * Holds the slots of the managers and fixes the order in which their objects come and go. The
 * references are bound to the slots before the objects exist, so InitGlobals can first hand their
 * addresses to the coordinator and the main windows and then construct the managers one by one.
 * Finish_InitGlobals completes what an overlapped start leaves open, and ExitGlobals ends the
 * managers before the shared objects.
 */
#include "app/program/composition.h"

#include "app/core/global_slot.h"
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
#include "app/main_window/main_form_v1.h"
#include "app/main_window/main_form_v2.h"
#include "app/main_window/main_form_startup.h"
#include "shared/install/install_mgr.h"

namespace {

// A slot's object begins with Make and ends with Destroy, which leaves the order to InitGlobals
// and ExitGlobals instead of static initialisation.
_GLOBAL_SLOT<APP_MAIN_MGR::CAppMainMgr> s_AppMainMgr;
_GLOBAL_SLOT<SPEAKER_MGR::CSpeakerMgr> s_SpeakerMgr;
_GLOBAL_SLOT<MIC_MGR::CMicMgr> s_MicMgr;
_GLOBAL_SLOT<ENC_MGR::CEncMgr> s_EncMgr;
_GLOBAL_SLOT<AGC_MGR::CAgcMgr> s_AgcMgr;
_GLOBAL_SLOT<BOOST_MGR::CBoostMgr> s_BoostMgr;
_GLOBAL_SLOT<PLAYGAIN_MGR::CPlayGainMgr> s_PlayGainMgr;
_GLOBAL_SLOT<SURROUND_MGR::CSurroundMgr> s_SurroundMgr;
_GLOBAL_SLOT<MAGICIAN_MGR::CMagicianMgr> s_MagicianMgr;
_GLOBAL_SLOT<SOUNDFIELD_MGR::CSoundFieldMgr> s_SoundFieldMgr;
_GLOBAL_SLOT<EQ_MGR::CEqMgr> s_EqMgr;
_GLOBAL_SLOT<LED_MGR::CLedMgr> s_LedMgr;
_GLOBAL_SLOT<GPIO_MGR::CGpioMgr> s_GpioMgr;
_GLOBAL_SLOT<INSTALL_MGR::CInstallMgr> s_InstallMgr;

}  // namespace

// These references must stay below the slots: statics of one source file are initialised in the
// order they are defined. Until Make has run, only the address of the object may be used.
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

void InitGlobals(DeviceStart start) {
    // A start of the program (each test's too): no main window has had its
    // first show.
    TMainForm_V1::s_IsStartUp = false;
    TMainForm_V2::s_IsStartUp = false;
    // Comes before the first Make, as the mirror of ExitGlobals, which destroys the shared objects
    // last.
    Make_SharedObjects(start);
    // Addresses only: none of the managers is constructed yet.
    PROGRAM_MGR::CProgramMgr& program = g_ProgramMgr;
    // Lists the 13 managers in the order of the Make calls below; a new manager needs its place in
    // both, and in ExitGlobals. The install manager is not in the list.
    program.m_MgrList = {&g_AppMainMgr, &g_SpeakerMgr, &g_MicMgr,        &g_EncMgr,       &g_AgcMgr,
                         &g_BoostMgr,   &g_PlayGainMgr, &g_SurroundMgr,  &g_MagicianMgr,  &g_SoundFieldMgr,
                         &g_EqMgr,      &g_LedMgr,      &g_GpioMgr};
    program.m_AppMainMgr = &g_AppMainMgr;
    program.m_SpeakerMgr = &g_SpeakerMgr;
    program.m_MicMgr = &g_MicMgr;
    program.m_SurroundMgr = &g_SurroundMgr;
    // The same order as m_MgrList, but with 12 entries: it ends at g_LedMgr and leaves out
    // g_GpioMgr.
    MAIN_FORM::g_MainFormMgrs = {&g_AppMainMgr,  &g_SpeakerMgr,  &g_MicMgr,      &g_EncMgr,
                                 &g_AgcMgr,      &g_BoostMgr,    &g_PlayGainMgr, &g_SurroundMgr,
                                 &g_MagicianMgr, &g_SoundFieldMgr, &g_EqMgr,     &g_LedMgr};
    // The constructors from here on run with both lists already filled, yet an entry whose Make is
    // still to come must not be called through them.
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
    // The OverlappedStart tag selects another constructor for the same slot; Finish_InitGlobals
    // then has to follow.
    if (start == DeviceStart::Overlapped)
        s_InstallMgr.Make(INSTALL_MGR::CInstallMgr::OverlappedStart{});
    else
        s_InstallMgr.Make();
}

// Keeps the order of InitGlobals: the shared objects are completed first, the install manager
// after them.
void Finish_InitGlobals() {
    Finish_SharedObjects();
    g_InstallMgr.Finish_Init();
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
    // Emptied so that the main windows' list keeps no pointers to the managers destroyed above.
    MAIN_FORM::g_MainFormMgrs = {};
    Destroy_SharedObjects();
}
