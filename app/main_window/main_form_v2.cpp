/*
 * Builds the window of layout 2 and passes what the user does in it to the feature managers. The
 * constructor makes the controls, binds the manager pointers and then enters the shared MAIN_FORM
 * start-up; the handlers follow those pointers, so none of them may run before the binding. A
 * press on a feature control first selects its panel group and then reaches the manager unless the
 * channel-off check refuses it; moves and releases pass the same check but leave the selection
 * alone. When m_MainForm_UI_Type is 1, the show, close, restore and session-end work is skipped.
 */
#include "app/main_window/main_form_v2.h"

#include "app/core/main_forms.h"
#include "app/core/program_mgr.h"
#include "app/dialogs/setting_form.h"
#include "app/features/equaliser/eq_mgr.h"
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
#include "app/main_window/main_form_startup.h"
#include "shared/forms/deferred_forms.h"

// Null while no window is registered here; the destructor resets it, so a reader has to test it
// before use.
TMainForm_V2* MainForm_V2 = nullptr;

namespace {

using APP_MAIN_MGR::GROUP_EFFECT;
using APP_MAIN_MGR::GROUP_EQ;
using APP_MAIN_MGR::GROUP_LED;
using APP_MAIN_MGR::GROUP_SURROUND;
using APP_MAIN_MGR::GROUP_VOLUMECONTROL;

}  // namespace

bool TMainForm_V2::s_IsStartUp = false;

// The order matters: the controls must exist before Design_MainForm lays them out, and the
// managers must be bound before Construct_MainForm receives m_ProgramMgr.
TMainForm_V2::TMainForm_V2(TComponent* Owner) : TForm(Owner) {
    APP_MAIN_MGR::Register_MainForm_V2(this);
    Name = u"MainForm_V2";
    Caption = u"JQX Velquin App";
    Color = clBlack;
    BorderIcons = TBorderIcons{biMinimize};
    Create_Controls();
    MAIN_FORM::Design_MainForm(this, 1000, 700);
    // The company name lies over the background and takes the presses that land on it. Sharing the
    // handler lets the user drag the window there too. The copy is taken at this moment, so it has
    // to follow the layout call; Create_Controls binds no handler to the background.
    Image_App_CompanyName->OnMouseDown = Image_App_Background->OnMouseDown;

    // The manager pointers have no initial value in the class, and the next statement already
    // reads m_ProgramMgr.
    MAIN_FORM::Bind_Managers(this);

    // A false result ends the constructor at once: the window object exists with its controls, but
    // the minimised start below is not run.
    if (!MAIN_FORM::Construct_MainForm(this, m_ProgramMgr, 1, 2, MAIN_FORM_V2_CONFIG_FILE, m_MainForm_UI_Type,
                                       m_IsConfigLoaded))
        return;
    // A window that is never shown gets no show event.
    if (g_IsMinimizeApp) FormShow(Owner);
    PROGRAM_MGR::Log_Line(u"<== TMainForm_V2::TMainForm_V2\n");
}

TMainForm_V2::~TMainForm_V2() {
    // Whoever asks for the window later gets none rather than this one.
    APP_MAIN_MGR::Unregister_MainForm(this);
    // The comparison keeps a pointer that already names another window from being cleared by the
    // end of this one.
    if (MainForm_V2 == this) MainForm_V2 = nullptr;
}

// Reached from the show event and, in a minimised start, straight from the constructor. Both paths
// hand over the same s_IsStartUp, which is how a later show can tell that the start-up has been
// done.
void TMainForm_V2::FormShow(TObject*) {
    if (m_MainForm_UI_Type == 1) return;
    MAIN_FORM::Run_StartUp(this, m_ProgramMgr, m_IsConfigLoaded, s_IsStartUp);
}

// With layout 1 in use, Action goes back to the caller as it came in.
void TMainForm_V2::FormClose(TObject* Sender, TCloseAction& Action) {
    if (m_MainForm_UI_Type == 1) return;
    m_ProgramMgr->On_FormClose(Sender, Action);
}

void TMainForm_V2::FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift) {
    m_ProgramMgr->On_FormKeyUp(Sender, Key, Shift);
}

void TMainForm_V2::Image_App_BackgroundMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    MAIN_FORM::Drag_Window(this, Button);
}

void TMainForm_V2::Image_App_Close_ButtonClick(TObject* Sender) {
    PROGRAM_MGR::Log_Line(u"@@@@@ ==> Image_App_Close_ButtonClick @@@@@\n");
    m_ProgramMgr->On_Image_App_Close_ButtonClick(Sender);
}

// Minimises through Application, so the whole program goes down and not this form alone.
void TMainForm_V2::Image_App_Minimize_ButtonClick(TObject*) {
    PROGRAM_MGR::Log_Line(u"@@@@@ ==> Image_App_Minimize_ButtonClick @@@@@\n");
    Application->Minimize();
}

void TMainForm_V2::Image_App_Setting_ButtonClick(TObject*) {
    // No dialog opens when Need_Form yields null. ShowModal returns after the dialog is closed, so
    // this handler stays on the stack until then.
    if (TSettingForm* form = SHARED_FORMS::Need_Form(SettingForm)) form->ShowModal();
}

// Passes the selected group and the new one together, so Select_Group knows both sides of the
// change. With any group type other than 1 a press changes no selection.
void TMainForm_V2::Select_PanelGroup(int groupId) {
    if (m_AppMainMgr->Get_GroupType() == 1) m_AppMainMgr->Select_Group(m_AppMainMgr->Get_SelectGroup(), groupId);
}

void TMainForm_V2::Route_MouseDown(BASIC_MGR::CBasicMgr* mgr, int groupId, TObject* Sender, TMouseButton Button,
                                   TShiftState Shift, int X, int Y) {
    // Runs ahead of the channel check, so a press on a refused control still selects its panel.
    Select_PanelGroup(groupId);
    if (!FEATURE_MGR::Refuse_ChannelOff(mgr, false)) mgr->On_MouseDown(Sender, Button, Shift, X, Y, -1);
}

// Defines the press and release handlers of one family. The release calls the manager directly,
// without Route_MouseDown, because the press has already chosen the group; it also gives
// Refuse_ChannelOff true where press and move give false.
#define ROUTE_FAMILY(Family, Mgr, Group)                                                                      \
    void TMainForm_V2::On_##Family##_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, \
                                               int Y) {                                                        \
        Route_MouseDown(Mgr, Group, Sender, Button, Shift, X, Y);                                              \
    }                                                                                                          \
    void TMainForm_V2::On_##Family##_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,   \
                                             int Y) {                                                          \
        if (!FEATURE_MGR::Refuse_ChannelOff(Mgr, true)) Mgr->On_MouseUp(Sender, Button, Shift, X, Y, -1);      \
    }
#define ROUTE_MOVE(Family, Mgr)                                                                   \
    void TMainForm_V2::On_##Family##_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y) { \
        if (!FEATURE_MGR::Refuse_ChannelOff(Mgr, false)) Mgr->On_MouseMove(Sender, Shift, X, Y, -1); \
    }

// The first six families share one panel and so one group. Magician and SoundField get no
// ROUTE_MOVE, which matches the header and the null move entries in kFamilies; adding one means
// changing all three places.
ROUTE_FAMILY(Speaker, m_SpeakerMgr, GROUP_VOLUMECONTROL)
ROUTE_MOVE(Speaker, m_SpeakerMgr)
ROUTE_FAMILY(MIC, m_MicMgr, GROUP_VOLUMECONTROL)
ROUTE_MOVE(MIC, m_MicMgr)
ROUTE_FAMILY(ENC, m_EncMgr, GROUP_VOLUMECONTROL)
ROUTE_MOVE(ENC, m_EncMgr)
ROUTE_FAMILY(AGC, m_AgcMgr, GROUP_VOLUMECONTROL)
ROUTE_MOVE(AGC, m_AgcMgr)
ROUTE_FAMILY(Boost, m_BoostMgr, GROUP_VOLUMECONTROL)
ROUTE_MOVE(Boost, m_BoostMgr)
ROUTE_FAMILY(PlayGain, m_PlayGainMgr, GROUP_VOLUMECONTROL)
ROUTE_MOVE(PlayGain, m_PlayGainMgr)
ROUTE_FAMILY(Surround, m_SurroundMgr, GROUP_SURROUND)
ROUTE_MOVE(Surround, m_SurroundMgr)
ROUTE_FAMILY(Magician, m_MagicianMgr, GROUP_EFFECT)
ROUTE_FAMILY(SoundField, m_SoundFieldMgr, GROUP_EFFECT)
ROUTE_FAMILY(EQ, m_EqMgr, GROUP_EQ)
ROUTE_MOVE(EQ, m_EqMgr)
ROUTE_FAMILY(LED, m_LedMgr, GROUP_LED)
ROUTE_MOVE(LED, m_LedMgr)

#undef ROUTE_FAMILY
#undef ROUTE_MOVE

void TMainForm_V2::On_LED_DblClick(TObject* Sender) { m_LedMgr->On_LED_DblClick(Sender); }

// A press on the bare panel has no manager to go to, so selecting the group is all it does.
void TMainForm_V2::On_VolumeControl_MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Select_PanelGroup(GROUP_VOLUMECONTROL);
}

void TMainForm_V2::On_Effect_MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Select_PanelGroup(GROUP_EFFECT);
}

void TMainForm_V2::MenuItem_LED_MeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height) {
    m_LedMgr->MenuItem_LED_MeasureItem(Sender, ACanvas, Width, Height);
}

void TMainForm_V2::MenuItem_LED_DrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected) {
    m_LedMgr->MenuItem_LED_DrawItem(Sender, ACanvas, ARect, Selected);
}

void TMainForm_V2::MenuItem_LED_Click(TObject* Sender) { m_LedMgr->MenuItem_LED_Click(Sender); }

// The restore check sees each message before the form does, and the message goes on to TForm
// whatever the check made of it.
void TMainForm_V2::WndProc(TMessage& Message) {
    if (m_MainForm_UI_Type != 1) PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(m_ProgramMgr, Message);
    TForm::WndProc(Message);
}

// Stops the timers before the answer is given, then lets TForm handle the message. The qualified
// call is needed: an unqualified Dispatch would come back through the message map to this handler.
void TMainForm_V2::On_QueryEndSession(TMessage& Message) {
    if (m_MainForm_UI_Type != 1) MAIN_FORM::Stop_Timers();
    TForm::Dispatch(&Message);
}
