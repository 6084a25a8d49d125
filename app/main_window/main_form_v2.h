// The default main window (layout 2): a borderless 1000 x 700 window with
// every feature panel on one page. It carries the start-up of the
// application and routes each mouse event of a feature control to the
// manager that owns the control; with layout 1 in use it stays inert.
#pragma once

#include "app/main_window/mgr_forward.h"
#include "platform/vcl/vcl.h"

namespace BASIC_MGR {
// A declaration is enough, since this header uses the class just as a pointer parameter.
class CBasicMgr;
}

// The settings file of this window, beside the program.
inline constexpr const char16_t* MAIN_FORM_V2_CONFIG_FILE = u"AppConfig-V2.ini";

// The form owns the controls it creates, so they are freed with it. The managers are different:
// the destructor deletes none of them, and the window merely points to them.
class TMainForm_V2 : public TForm {
public:
    explicit TMainForm_V2(TComponent* Owner);
    ~TMainForm_V2() override;

    // Window-level controls. The feature controls of the five panels are
    // made from one table and found by name (FindComponent).
    TImage* Image_App_Background;
    TImage* Image_App_Logo;
    TImage* Image_App_CompanyName;
    TImage* Image_App_Setting_Button;
    TImage* Image_App_Minimize_Button;
    TImage* Image_App_Close_Button;
    // Page 0 is the connect page and page 1 the main page. Code that reaches a page by number
    // relies on the order in which Create_Controls adds them.
    TNotebook* Notebook_App;
    TImage* Image_Notebook_Page0_Background;
    TImage* Image_App_DeviceUnconnect;
    TLabel* Label_ConnectDevice_Msg;
    TImage* Image_Notebook_Page1_Background;
    // This background and the three members after it belong to panels that hold several features,
    // so they are made by hand and not as rows of the feature table.
    TImage* Image_VolumeControl_Background;
    TLabel* Label_VolumeControl_Caption;
    TImage* Image_Effect_Background;
    TLabel* Label_Effect_Caption;
    // Both parts of the cover are created hidden, above the lighting controls.
    TImage* Image_LED_Logo_Pad;
    TLabel* Label_LED_Logo_Pad;
    TLabel* Label_LED_Speed_Value;
    TShape* Shape_LED_Select_Color;
    // Created without items and with AutoPopup off, so it opens when code asks for it.
    TPopupMenu* PopupMenu_LED_Mode;

    // Also called by the constructor, so it must not assume that the window is visible.
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void Image_App_BackgroundMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_App_Close_ButtonClick(TObject* Sender);
    void Image_App_Minimize_ButtonClick(TObject* Sender);
    void Image_App_Setting_ButtonClick(TObject* Sender);

    // The handlers from here to On_Effect_MouseDown have to stay public: the kFamilies table takes
    // their addresses from outside the class. Their signatures must fit the table's columns.
    void On_Speaker_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Speaker_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_Speaker_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_MIC_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_MIC_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_MIC_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_ENC_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_ENC_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_ENC_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_AGC_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_AGC_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_AGC_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Boost_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Boost_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_Boost_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_PlayGain_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_PlayGain_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_PlayGain_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Surround_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Surround_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_Surround_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // Magician and SoundField consist of buttons and captions with nothing to drag, so they have
    // no move handler.
    void On_Magician_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Magician_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_SoundField_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_SoundField_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_EQ_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_EQ_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_EQ_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_LED_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_LED_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_LED_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // The one double-click handler; it goes to the lighting manager without the channel check.
    void On_LED_DblClick(TObject* Sender);
    // These two serve the backgrounds and captions of the shared panels.
    void On_VolumeControl_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Effect_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // Width and Height are references, so the sizes that the manager sets go back to the menu.
    void MenuItem_LED_MeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height);
    void MenuItem_LED_DrawItem(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected);
    void MenuItem_LED_Click(TObject* Sender);

    void WndProc(TMessage& Message) override;
    void On_QueryEndSession(TMessage& Message);

    BEGIN_MESSAGE_MAP
    VCL_MESSAGE_HANDLER(WM_QUERYENDSESSION, TMessage, On_QueryEndSession)
    END_MESSAGE_MAP(TForm)

    int m_MainForm_UI_Type = 2;
    // Handed to Construct_MainForm and later to Run_StartUp, so it carries the state of the
    // settings from construction to the first show.
    bool m_IsConfigLoaded = false;
    // This pointer and the ones after it have no initialiser. They are not to be read before
    // Bind_Managers has run in the constructor.
    PROGRAM_MGR::CProgramMgr* m_ProgramMgr;
    APP_MAIN_MGR::CAppMainMgr* m_AppMainMgr;
    SPEAKER_MGR::CSpeakerMgr* m_SpeakerMgr;
    MIC_MGR::CMicMgr* m_MicMgr;
    ENC_MGR::CEncMgr* m_EncMgr;
    AGC_MGR::CAgcMgr* m_AgcMgr;
    BOOST_MGR::CBoostMgr* m_BoostMgr;
    PLAYGAIN_MGR::CPlayGainMgr* m_PlayGainMgr;
    SURROUND_MGR::CSurroundMgr* m_SurroundMgr;
    MAGICIAN_MGR::CMagicianMgr* m_MagicianMgr;
    SOUNDFIELD_MGR::CSoundFieldMgr* m_SoundFieldMgr;
    EQ_MGR::CEqMgr* m_EqMgr;
    LED_MGR::CLedMgr* m_LedMgr;

    // The first-show flag of this window class: the start-up runs once per
    // process, whatever its outcome. Only a fresh start clears it.
    static bool s_IsStartUp;

private:
    // Called once, before the layout and the manager binding; a second call would create the same
    // component names again.
    void Create_Controls();
    // Needs the notebook and its second page, so it is called from within Create_Controls.
    void Create_FeatureControls();
    // Takes the managers by their base class, so one body serves the press of each routed family.
    void Route_MouseDown(BASIC_MGR::CBasicMgr* mgr, int groupId, TObject* Sender, TMouseButton Button,
                         TShiftState Shift, int X, int Y);
    void Select_PanelGroup(int groupId);
};

extern TMainForm_V2* MainForm_V2;
