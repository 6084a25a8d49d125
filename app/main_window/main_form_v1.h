// The main window of layout 1: an 800 x 500 borderless, skinned window with
// one notebook page per feature, a row of page captions that selects the
// pages, and the Save, Load and Setting buttons. It carries the same start-up
// as the type-2 window; with layout 2 in use it stays inert.
#pragma once

#include <string>

#include "app/main_window/mgr_forward.h"
#include "platform/vcl/vcl.h"

namespace BASIC_MGR {
class CBasicMgr;
}

// The settings file of this window, beside the program.
inline constexpr const char16_t* MAIN_FORM_V1_CONFIG_FILE = u"AppConfig-V1.ini";

class TMainForm_V1 : public TForm {
public:
    explicit TMainForm_V1(TComponent* Owner);
    ~TMainForm_V1() override;

    // Frame controls. The controls of the seven pages are made from tables
    // and found by name (FindComponent).
    TImage* Image_App_Background;
    TImage* Image_App_Save_Button;
    TImage* Image_App_Load_Button;
    TImage* Image_App_Setting_Button;
    TLabel* Label_App_Save_Button;
    TLabel* Label_App_Load_Button;
    TLabel* Label_App_Setting_Button;
    TLabel* Label_App_Device_Status;
    TImage* Image_App_Minimize_Button;
    TImage* Image_App_Close_Button;
    TLabel* Label_EQ_Last_Profile;
    TLabel* Label_EQ_Caption;
    TLabel* Label_SoundField_Caption;
    TLabel* Label_Mic_Caption;
    TLabel* Label_Surround_Caption;
    TLabel* Label_Enc_Caption;
    TLabel* Label_Magician_Caption;
    TLabel* Label_LED_Caption;
    TNotebook* Notebook_App;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void Image_App_BackgroundMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_App_Close_ButtonClick(TObject* Sender);
    void Image_App_Minimize_ButtonClick(TObject* Sender);
    void Image_App_Setting_ButtonClick(TObject* Sender);
    void Image_App_Save_ButtonClick(TObject* Sender);
    void Image_App_Load_ButtonClick(TObject* Sender);

    void On_MIC_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_MIC_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_MIC_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_ENC_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_ENC_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_ENC_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Surround_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void On_Surround_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void On_Surround_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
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
    void On_LED_DblClick(TObject* Sender);

    // Cuts the window to the region data block in the file; a file that does
    // not hold one leaves the window rectangular.
    void Set_FormRegion(const std::u16string& fileName);

    void WndProc(TMessage& Message) override;
    void On_QueryEndSession(TMessage& Message);
    void On_WimData(TMessage& Message);

    BEGIN_MESSAGE_MAP
    VCL_MESSAGE_HANDLER(WM_QUERYENDSESSION, TMessage, On_QueryEndSession)
    VCL_MESSAGE_HANDLER(MM_WIM_DATA, TMessage, On_WimData)
    END_MESSAGE_MAP(TForm)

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
    int m_MainForm_UI_Type = 2;
    bool m_IsConfigLoaded = false;

    // The first-show flag of this window class: the start-up runs once per
    // process, whatever its outcome. Only a fresh start clears it.
    static bool s_IsStartUp;

private:
    void Create_Controls();
    void Route_MouseDown(BASIC_MGR::CBasicMgr* mgr, int pageId, TObject* Sender, TMouseButton Button,
                         TShiftState Shift, int X, int Y);
    void Route_MouseMove(BASIC_MGR::CBasicMgr* mgr, int pageId, TObject* Sender, TShiftState Shift, int X, int Y);
    void Route_MouseUp(BASIC_MGR::CBasicMgr* mgr, int pageId, TObject* Sender, TMouseButton Button,
                       TShiftState Shift, int X, int Y);
};

extern TMainForm_V1* MainForm_V1;

// "App_Background.rgn" of the skin that AppSkin names, under the skin root.
std::u16string Get_RegionFileName();
// The tray's first restore cuts the layout-1 window to that region when the
// file is there, whichever layout is in use; the program registers it.
void Cut_FormRegion_V1();
