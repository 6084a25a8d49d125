// The installer window: three pages (confirm, installing, done) drawn from
// the "Install" section of the skin and the language. It owns everything the
// install worker works on (CInstallWindow); the worker's progress reaches it
// on its own thread, the result as WM_INSTALL_DONE.
#pragma once

#include <string>

#include "installer/install_window.h"
#include "platform/vcl/vcl.h"
#include "shared/forms/info_form.h"
#include "shared/languages/component_property.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace INSTALLER {

// Set by "-IDE": the layout is read from the developers' build output.
extern bool g_IsIDE;
// Where "-IDE" reads the layout from.
inline constexpr char16_t kDeveloperProgramPath[] = u"C:\\Velquin\\build\\bin\\VelquinApp_x32.exe";

inline constexpr char16_t kSection[] = u"Install";
inline constexpr char16_t kInfoSection[] = u"Install_InformationDlg";
inline constexpr char16_t kEarlierUninstallKeyPath[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JQXQ4xxKavex";
// The worker's progress, sent to the window's thread: WParam the value.
inline constexpr UINT WM_INSTALL_PROGRESS = 0x0400 + 34;

enum MESSAGE_TEXT {
    TEXT_INSTALL_ERROR,
    TEXT_REMOVE_DEVICE,
    TEXT_INSERT_DEVICE,
    TEXT_V1_INSTALLED,
    TEXT_V2_INSTALLED,
    TEXT_PLUG_DEVICE,
    MESSAGE_TEXT_COUNT
};
// Posted by the result once the done page is up: a device stayed disabled.
inline constexpr UINT WM_INSTALL_PLUG_DEVICE = 0x0400 + 35;
inline constexpr int PROGRESS_STEPS = 11;

// The start-with-Windows choice as Boot_StartAPP_OnOff gives it: a decimal
// number (leading blanks and a sign allowed, read up to the first non-digit),
// on when not 0.
bool Read_BootStartChoice(const std::u16string& value);

class TMainForm : public TForm, public CInstallWindow, public SHARED_FORMS::IFormLooksSource {
public:
    explicit TMainForm(TComponent* Owner);
    ~TMainForm() override;

    TImage* Image_Install_Background;
    TImage* Image_Logo;
    TImage* Image_Close_Button;
    TImage* Image_Minimize_Button;
    TImage* Image_Close_Disable;
    TImage* Image_Close_Enable;
    TNotebook* Notebook_Install;
    TImage* Image_Notebook_Page0_Background;
    TImage* Image_CompanyName;
    TLabel* Label_Install_Msg;
    TLabel* Label_Select_Language_Msg;
    TComboBox* ComboBox_Select_Language;
    TImage* Image_Install_Button;
    TLabel* Label_Install_Button;
    TImage* Image_Notebook_Page1_Background;
    TImage* ImageXS_Install_Percent;
    TLabel* Label_Installing_Msg;
    TImage* Image_Notebook_Page2_Background;
    TImage* Image_Install_Done;
    TLabel* Label_InstallSuccess_Msg;
    TImage* Image_RebootYes_Button;
    TLabel* Label_RebootYes_Button;
    TImage* Image_RebootNo_Button;
    TLabel* Label_RebootNo_Button;
    TImage* Image_BootStart_Button;
    TImage* Image2S_BootStart_CheckBox;
    TLabel* Label_BootStart_Button;
    TTaskbar* Taskbar_App;

    // CInstallWindow: the worker's side.
    void ShowProgress(int value) override;
    void PostInstallDone(DWORD code) override;

    SHARED_FORMS::_FORM_LOOKS Get_FormLooks() const override;

    // Construction steps.
    int GetDeviceIdFromINI(DEVICEID_MGR::CDeviceIdMgr* deviceIdMgr, const char* key, BYTE keyLength,
                           const std::u16string& fileName, const std::u16string& section,
                           const std::u16string& groupName);
    void EnableMinimizeBox();
    void Fill_LanguageBox();
    int Select_Skin_UI(bool skipInfoDlg, const std::u16string& skinFolderPath, const std::u16string& skinName,
                       const std::u16string& section);
    int Select_Language_UI(bool skipInfoDlg, const std::u16string& languageName, const std::u16string& section);
    int Create_ProgressImages(const std::u16string& skinFolderPath, const std::u16string& skinName);
    int Set_ComponentVisible_UI(const std::u16string& section);

    // Events.
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void WndProc(TMessage& Message) override;
    void Image_Install_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Install_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Close_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Minimize_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Minimize_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Install_BackgroundMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_RebootYes_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_RebootYes_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_RebootNo_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_RebootNo_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image2S_BootStart_CheckBoxMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ComboBox_Select_LanguageChange(TObject* Sender);

    // The result of the worker (WM_INSTALL_DONE).
    void Install_Done(DWORD code);
    bool Is_Installing();

    bool m_IsInitOK = false;
    SKIN_MGR::CSkinMgr m_SkinMgr;
    std::u16string m_SkinEncrypt;
    std::u16string m_SkinName;
    std::u16string m_SkinFolderPath;
    MULTI_LANGUAGE_MGR::CLanguageMgr m_LanguageMgr;
    MULTI_LANGUAGE_MGR::CTextComponent m_MessageTexts[MESSAGE_TEXT_COUNT];
    TImage* m_ProgressImages[PROGRESS_STEPS] = {};
    SKIN_MGR::CImageLinkerComponent m_ImageLinkers[PROGRESS_STEPS];
    TIcon* m_AppIcon = nullptr;
    bool m_IsBootStart = false;
    // Set only by a result of 0: the start-up value is written at the close
    // only after a finished installation.
    bool m_IsInstallSucceeded = false;
    // The worker of this window's one run, waited for after its result.
    HANDLE m_InstallThread = nullptr;

protected:
    // The worker's thread: null when it cannot be started.
    virtual HANDLE Start_InstallThread();
    // The gate's search of m_PresentDeviceList: 0 when it ran.
    virtual int Search_PresentDevices();

private:
    // The design from the rows of main_form.cpp.
    void Build_Design();
    void Construct();
    void Show_Notice(MESSAGE_TEXT text, const char16_t* section);
    void Set_ButtonPicture(TImage* image, int picture);
};

extern TMainForm* MainForm;

// The program's entry: arguments as the command line gives them (0 the
// program's path). 0 once the window was set up and the message loop
// ended; 1 for a start that was refused or failed.
int InstallerWinMain(const std::vector<std::u16string>& arguments);

}  // namespace INSTALLER
