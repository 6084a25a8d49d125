// What the two main windows share: the first steps of their construction, the
// start-up sequence of their first show, the caption drag and the timers'
// stop when the session ends. Each window keeps its own layout copy and its
// own first-show flag and passes them in.
#pragma once

#include "app/core/globals.h"
#include "app/main_window/mgr_forward.h"
#include "platform/vcl/vcl.h"
#include "shared/forms/window_drag.h"

namespace PROGRAM_MGR {
class CProgramMgr;
}

namespace MAIN_FORM {

// The managers that the windows route to. The program's composition fills
// this before any window is made; the windows never free them.
struct _MAIN_FORM_MGRS {
    APP_MAIN_MGR::CAppMainMgr* AppMainMgr;
    SPEAKER_MGR::CSpeakerMgr* SpeakerMgr;
    MIC_MGR::CMicMgr* MicMgr;
    ENC_MGR::CEncMgr* EncMgr;
    AGC_MGR::CAgcMgr* AgcMgr;
    BOOST_MGR::CBoostMgr* BoostMgr;
    PLAYGAIN_MGR::CPlayGainMgr* PlayGainMgr;
    SURROUND_MGR::CSurroundMgr* SurroundMgr;
    MAGICIAN_MGR::CMagicianMgr* MagicianMgr;
    SOUNDFIELD_MGR::CSoundFieldMgr* SoundFieldMgr;
    EQ_MGR::CEqMgr* EqMgr;
    LED_MGR::CLedMgr* LedMgr;
};
extern _MAIN_FORM_MGRS g_MainFormMgrs;

// The coordinator and the managers that a window routes to.
template <class Form>
void Bind_Managers(Form* form) {
    form->m_ProgramMgr = &g_ProgramMgr;
    form->m_AppMainMgr = g_MainFormMgrs.AppMainMgr;
    form->m_SpeakerMgr = g_MainFormMgrs.SpeakerMgr;
    form->m_MicMgr = g_MainFormMgrs.MicMgr;
    form->m_EncMgr = g_MainFormMgrs.EncMgr;
    form->m_AgcMgr = g_MainFormMgrs.AgcMgr;
    form->m_BoostMgr = g_MainFormMgrs.BoostMgr;
    form->m_PlayGainMgr = g_MainFormMgrs.PlayGainMgr;
    form->m_SurroundMgr = g_MainFormMgrs.SurroundMgr;
    form->m_MagicianMgr = g_MainFormMgrs.MagicianMgr;
    form->m_SoundFieldMgr = g_MainFormMgrs.SoundFieldMgr;
    form->m_EqMgr = g_MainFormMgrs.EqMgr;
    form->m_LedMgr = g_MainFormMgrs.LedMgr;
}

// What both windows are as designed: borderless, double-buffered, centred,
// Tahoma, key preview on (the hot key works in any control), and their form
// events and window buttons bound to their handlers.
template <class Form>
void Design_MainForm(Form* form, int clientWidth, int clientHeight) {
    form->BorderStyle = bsNone;
    form->DoubleBuffered = true;
    form->Font->Name = u"Tahoma";
    form->Font->Height = -11;
    form->KeyPreview = true;
    form->Position = poScreenCenter;
    form->ClientWidth = clientWidth;
    form->ClientHeight = clientHeight;
    form->OnShow = [form](TObject* s) { form->FormShow(s); };
    form->OnClose = [form](TObject* s, TCloseAction& a) { form->FormClose(s, a); };
    form->OnKeyUp = [form](TObject* s, WORD& k, TShiftState sh) { form->FormKeyUp(s, k, sh); };
    form->Image_App_Background->OnMouseDown = [form](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        form->Image_App_BackgroundMouseDown(s, b, sh, x, y);
    };
    form->Image_App_Close_Button->OnClick = [form](TObject* s) { form->Image_App_Close_ButtonClick(s); };
    form->Image_App_Minimize_Button->OnClick = [form](TObject* s) { form->Image_App_Minimize_ButtonClick(s); };
    form->Image_App_Setting_Button->OnClick = [form](TObject* s) { form->Image_App_Setting_ButtonClick(s); };
}

// Logs the program's path, centres the form and copies the layout number.
// When the layout is inertType the window stays inert and nothing more runs;
// otherwise loads the setup layout, hands the form to the coordinator with
// the given layout, opens the configuration file of that name beside the
// program and names the components. Returns whether the window is active.
bool Construct_MainForm(TForm* form, PROGRAM_MGR::CProgramMgr* programMgr, int inertType, int layout,
                        const char16_t* configName, int& uiType, bool& isConfigLoaded);

// The start-up sequence of the active window's first show. startFlag is the
// window class's own, set when the sequence begins and never cleared.
void Run_StartUp(TForm* form, PROGRAM_MGR::CProgramMgr* programMgr, bool isConfigLoaded, bool& startFlag);

// Logs the line and shows the same text in a message box.
void Log_AndShow(const std::u16string& line);

// The borderless window moves with the left button held on its background.
using SHARED_FORMS::Drag_Window;

// Windows asks to end the session: the data module's timers stop first.
void Stop_Timers();

}  // namespace MAIN_FORM
