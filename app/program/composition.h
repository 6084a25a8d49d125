// The program's composition: the one place that names every concrete
// manager. InitGlobals builds the shared objects, the managers in MGR_KIND
// order and the install manager, hands the managers to the coordinator and
// to the main windows, and ExitGlobals destroys everything in reverse; the
// program runs the two around WinMain.
#pragma once

#include "app/core/globals.h"
#include "app/main_window/mgr_forward.h"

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

// With DeviceStart::Overlapped, the device facade's start and the install
// manager's folder look-ups go on until Finish_InitGlobals.
void InitGlobals(DeviceStart start = DeviceStart::Now);
void Finish_InitGlobals();
void ExitGlobals();

// The forms of the start, in their order: the main window of the layout in
// use is made (it becomes the application's main form); the other main
// window, the four dialogs and the layout tool wait for their first use.
void Create_Forms();
// The settings file that the main window Create_Forms makes loads.
const char16_t* MainForm_ConfigFileName();
// The four dialogs, deferred after the two main windows in their order
// (confirmation, settings, notice, colour picker), and the features' hooks
// pointed at them; Unwire_Dialogs points the hooks at nothing again.
void Create_Dialogs();
void Wire_Dialogs();
void Unwire_Dialogs();
