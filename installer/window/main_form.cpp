#include "installer/window/main_form.h"

#include <memory>

#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/forms/control_makers.h"
#include "shared/forms/setup_running_notice.h"

namespace INSTALLER {

bool g_IsIDE = false;
TMainForm* MainForm = nullptr;

namespace {

// The settings key handed to the loaders; with the length 0 they read
// every file in plain form.
constexpr char kSettingsKey[] = "Pomvex";

const char16_t* const kMessageTextNames[MESSAGE_TEXT_COUNT] = {
    u"Text_Install_Error", u"Text_Remove_Device", u"Text_Insert_Device",
    u"Text_V1_Installed",  u"Text_V2_Installed",  u"Text_Plug_Device"};

using SHARED_FORMS::Design_SetupWindow;
using SHARED_FORMS::Make_Image;
using SHARED_FORMS::Make_Notebook;

TLabel* Make_Label(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top, int width,
                   int height, const char16_t* caption, int fontHeight, bool bold) {
    TLabel* label = SHARED_FORMS::Make_Label(owner, parent, name, left, top, width, height, caption);
    label->Transparent = true;
    SHARED_FORMS::Set_Font(label, clWhite, fontHeight, bold);
    return label;
}

// Button captions and messages stand in the middle of their boxes.
void Centre(TLabel* label) {
    label->Alignment = taCenter;
    label->Layout = tlCenter;
}

}  // namespace

bool Read_BootStartChoice(const std::u16string& value) {
    std::size_t at = 0;
    while (at < value.size() && (value[at] == u' ' || value[at] == u'\t')) ++at;
    if (at < value.size() && (value[at] == u'+' || value[at] == u'-')) ++at;
    bool any = false;
    for (; at < value.size() && value[at] >= u'0' && value[at] <= u'9'; ++at)
        if (value[at] != u'0') any = true;
    return any;
}

TMainForm::TMainForm(TComponent* Owner) : TForm(Owner) {
    Build_Design();
    Construct();
}

void TMainForm::Build_Design() {
    Design_SetupWindow(this, u"JQX Audio Setup");

    Image_Install_Background = Make_Image(this, this, u"Image_Install_Background", 0, 0, 600, 400);
    Image_Logo = Make_Image(this, this, u"Image_Logo", 0, 0, 48, 48);
    Image_Logo->AutoSize = true;
    Image_Close_Button = Make_Image(this, this, u"Image_Close_Button", 529, 0, 36, 36);
    Image_Minimize_Button = Make_Image(this, this, u"Image_Minimize_Button", 485, 0, 48, 48);
    Image_Close_Disable = Make_Image(this, this, u"Image_Close_Disable", 308, 0, 36, 36);
    Image_Close_Disable->AutoSize = true;
    Image_Close_Disable->Transparent = true;
    Image_Close_Enable = Make_Image(this, this, u"Image_Close_Enable", 378, 0, 48, 48);
    Image_Close_Enable->AutoSize = true;
    Image_Close_Enable->Transparent = true;
    Image_Close_Enable->Visible = false;

    Notebook_Install = Make_Notebook(this, this, u"Notebook_Install", 0, 50, 600, 338,
                                     {u"Page0_Comfirm", u"Page1_Installing", u"Page2_Done"});
    TPage* page0 = Notebook_Install->Page(0);
    TPage* page1 = Notebook_Install->Page(1);
    TPage* page2 = Notebook_Install->Page(2);

    Image_Notebook_Page0_Background = Make_Image(this, page0, u"Image_Notebook_Page0_Background", 0, 0, 600, 350);
    Image_CompanyName = Make_Image(this, page0, u"Image_CompanyName", 74, 46, 450, 80);
    Image_CompanyName->AutoSize = true;
    Label_Install_Msg = Make_Label(this, page0, u"Label_Install_Msg", 124, 140, 337, 23,
                                   u"Install USB Audio Velquin Application.", -19, false);
    Label_Select_Language_Msg =
        Make_Label(this, page0, u"Label_Select_Language_Msg", 100, 200, 158, 19, u"Choose your language", -16, false);
    ComboBox_Select_Language = new TComboBox(this);
    ComboBox_Select_Language->Name = u"ComboBox_Select_Language";
    ComboBox_Select_Language->Parent = page0;
    ComboBox_Select_Language->Style = csDropDownList;
    ComboBox_Select_Language->SetBounds(100, 230, 180, 27);
    ComboBox_Select_Language->ParentFont = false;
    ComboBox_Select_Language->Font->Name = u"Tahoma";
    ComboBox_Select_Language->Font->Height = -16;
    ComboBox_Select_Language->DoubleBuffered = false;
    ComboBox_Select_Language->OnChange = [this](TObject* s) { ComboBox_Select_LanguageChange(s); };
    Image_Install_Button = Make_Image(this, page0, u"Image_Install_Button", 340, 220, 114, 46);
    Label_Install_Button = Make_Label(this, page0, u"Label_Install_Button", 374, 233, 52, 19, u"Install", -16, true);

    Image_Notebook_Page1_Background = Make_Image(this, page1, u"Image_Notebook_Page1_Background", 0, 0, 600, 350);
    Image_Notebook_Page1_Background->AutoSize = true;
    ImageXS_Install_Percent = Make_Image(this, page1, u"ImageXS_Install_Percent", 188, 30, 238, 238);
    ImageXS_Install_Percent->AutoSize = true;
    Label_Installing_Msg =
        Make_Label(this, page1, u"Label_Installing_Msg", 258, 282, 124, 29, u"Installing ...", -24, false);

    Image_Notebook_Page2_Background = Make_Image(this, page2, u"Image_Notebook_Page2_Background", 0, 0, 600, 350);
    Image_Notebook_Page2_Background->AutoSize = true;
    Image_Install_Done = Make_Image(this, page2, u"Image_Install_Done", 260, 56, 100, 100);
    Image_Install_Done->AutoSize = true;
    Label_InstallSuccess_Msg = Make_Label(this, page2, u"Label_InstallSuccess_Msg", 206, 176, 220, 60,
                                          u"Do you want to reboot ?", -16, false);
    Label_InstallSuccess_Msg->WordWrap = true;
    Image_RebootYes_Button = Make_Image(this, page2, u"Image_RebootYes_Button", 336, 242, 114, 46);
    Image_RebootYes_Button->Transparent = true;
    Label_RebootYes_Button = Make_Label(this, page2, u"Label_RebootYes_Button", 378, 255, 29, 19, u"Yes", -16, true);
    Image_RebootNo_Button = Make_Image(this, page2, u"Image_RebootNo_Button", 146, 242, 114, 46);
    Image_RebootNo_Button->Transparent = true;
    Label_RebootNo_Button = Make_Label(this, page2, u"Label_RebootNo_Button", 194, 255, 22, 19, u"No", -16, true);
    Image_BootStart_Button = Make_Image(this, page2, u"Image_BootStart_Button", 487, 288, 78, 24);
    Image2S_BootStart_CheckBox = Make_Image(this, page2, u"Image2S_BootStart_CheckBox", 464, 288, 17, 20);
    Label_BootStart_Button =
        Make_Label(this, page2, u"Label_BootStart_Button", 492, 292, 68, 16, u"Boot Start", -13, true);

    for (TLabel* label : {Label_Install_Msg, Label_Install_Button, Label_Installing_Msg, Label_InstallSuccess_Msg,
                          Label_RebootYes_Button, Label_RebootNo_Button})
        Centre(label);
    Label_BootStart_Button->Layout = tlCenter;

    Taskbar_App = new TTaskbar(this);
    Taskbar_App->Name = u"Taskbar_App";
    Taskbar_App->ProgressState = TTaskBarProgressState::Normal;
    Taskbar_App->ProgressMaxValue = 100;

    Image_Install_Background->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_Install_BackgroundMouseDown(s, b, sh, x, y);
    };
    Image_Close_Button->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_Close_ButtonMouseUp(s, b, sh, x, y);
    };
    Image_Minimize_Button->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_Minimize_ButtonMouseDown(s, b, sh, x, y);
    };
    Image_Minimize_Button->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_Minimize_ButtonMouseUp(s, b, sh, x, y);
    };
    Wire_Button(Image_Install_Button, Label_Install_Button, &TMainForm::Image_Install_ButtonMouseDown,
                &TMainForm::Image_Install_ButtonMouseUp);
    Wire_Button(Image_RebootYes_Button, Label_RebootYes_Button, &TMainForm::Image_RebootYes_ButtonMouseDown,
                &TMainForm::Image_RebootYes_ButtonMouseUp);
    Wire_Button(Image_RebootNo_Button, Label_RebootNo_Button, &TMainForm::Image_RebootNo_ButtonMouseDown,
                &TMainForm::Image_RebootNo_ButtonMouseUp);
    Image2S_BootStart_CheckBox->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image2S_BootStart_CheckBoxMouseDown(s, b, sh, x, y);
    };
    OnShow = [this](TObject* s) { FormShow(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyUp(s, key, shift); };
}

void TMainForm::Wire_Button(TImage* image, TLabel* label,
                            void (TMainForm::*down)(TObject*, TMouseButton, TShiftState, int, int),
                            void (TMainForm::*up)(TObject*, TMouseButton, TShiftState, int, int)) {
    const TMouseEvent onDown = [this, down](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        (this->*down)(s, b, sh, x, y);
    };
    const TMouseEvent onUp = [this, up](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        (this->*up)(s, b, sh, x, y);
    };
    image->OnMouseDown = onDown;
    image->OnMouseUp = onUp;
    label->OnMouseDown = onDown;
    label->OnMouseUp = onUp;
}

void TMainForm::Construct() {
    // The pages are named after their captions.
    for (int i = 0; i < Notebook_Install->PageCount(); ++i)
        Notebook_Install->Page(i)->Name = Notebook_Install->Pages->Get(i);
    for (int n = 0; n < PROGRESS_STEPS; ++n)
        m_ImageLinkers[n].Set_ComponentName(win::Format(u"ImageLinker_P%d", 10 * n));
    for (int i = 0; i < MESSAGE_TEXT_COUNT; ++i) m_MessageTexts[i].m_ComponentName = kMessageTextNames[i];

    const std::u16string self = Application->ExeName();
    OutputDebugStringW((self + u"\n").c_str());
    m_InstallMgr.m_VersionInfoMgr.GetFileVersion(self, &m_FileVersion);
    int isWow64 = 0;
    if (m_InstallMgr.m_VersionInfoMgr.GetSystemBitness(&m_Is64BitSystem, &isWow64) != 0) {
        ShowMessage(u"***** Get GetSystemInfo FAIL! *****\n");
        return;
    }
    LoadSetupLayout(u"SetupLayout.ini", g_IsIDE ? std::u16string(kDeveloperProgramPath) : self,
                    &m_ApplicationFolderPath);
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;

    // A missing icon raises out of the constructor: the start ends there.
    std::unique_ptr<TIcon> icon(new TIcon());
    icon->LoadFromFile(layout.SourceFolderFullPath + layout.DeviceActiveIconFileName);
    m_AppIcon = icon.release();
    Application->Icon->Assign(m_AppIcon);
    Icon->Assign(m_AppIcon);
    Application->Title = layout.InstallAppTitle;

    int deviceIds = 0;
    {
        INSTALL_MGR::CStartRegistryWait wait;
        // What an ended earlier run left comes back first: its run folder goes
        // and the devices it disabled are enabled.
        m_InstallMgr.RepairEarlierRuns(m_Is64BitSystem ? 111 : 110);
        Set_UninstallInfo();
        EnterCriticalSection(&m_StateLock);
        m_IsInstalling = false;
        LeaveCriticalSection(&m_StateLock);
        Notebook_Install->PageIndex = 0;

        Fill_LanguageBox();

        deviceIds = GetDeviceIdFromINI(&m_DeviceIdMgr, kSettingsKey, 0, u"DeviceConfig.ini", u"AUDIO_VID_PID",
                                       u"JQX AUDIO DeviceId Group");
    }
    if (deviceIds == 2) {
        // The file was read; the registry stayed held by another program.
        win::Log_Line(u"***** GetDeviceIdFromINI ERROR! (ret = %d) *****\n", deviceIds);
        SHARED_FORMS::Show_StartNotice(SHARED_FORMS::INSTALL_INFO_DESIGN,
                                       g_IsIDE ? std::u16string(kDeveloperProgramPath) : self, false,
                                       u"Text_Registry_Busy", INSTALL_MGR::kRegistryBusyNotice);
        return;
    }
    if (deviceIds != 0) {
        ShowMessage(u"***** GetDeviceIdFromINI ERROR! *****\n");
        return;
    }

    m_SkinEncrypt = layout.SinkEncrypt;
    m_SkinName = layout.DefaultSkin;
    m_SkinFolderPath = layout.SkinFolderFullPath;
    const std::vector<std::u16string> sections = {kSection, kInfoSection};
    if (m_SkinMgr.Load_Skins(m_SkinFolderPath, u"SkinSetting.ini", sections,
                             m_SkinEncrypt == u"1" ? kSettingsKey : nullptr, 0) != 0) {
        ShowMessage(u"***** Open skin INI file ERROR! *****\n");
        return;
    }
    for (const auto& [key, value] : layout.MultiLanguageFolderMap) {
        const std::u16string path =
            layout.SourceFolderFullPath + layout.LanguageFolderName + u"\\" + key + u"\\Language.ini";
        if (m_LanguageMgr.Load_Languages(key, path, sections, layout.LanguageEncrypt == u"1" ? kSettingsKey : nullptr,
                                         0) != 0) {
            ShowMessage(u"***** Open language INI file ERROR! *****\n");
            return;
        }
    }
    m_LanguageName = layout.DefaultLanguage;

    EnableMinimizeBox();
    Select_Skin_UI(true, m_SkinFolderPath, m_SkinName, kSection);
    Select_Language_UI(true, m_LanguageName, kSection);
    if (Create_ProgressImages(m_SkinFolderPath, m_SkinName) != 0) {
        ShowMessage(u"***** CreatePngImage ERROR! *****\n");
        return;
    }
    ClientWidth = Image_Install_Background->Width();
    ClientHeight = Image_Install_Background->Height();
    Set_ComponentVisible_UI(kSection);
    m_IsInitOK = true;
    Notebook_Install->PageIndex = 0;
}

TMainForm::~TMainForm() {
    if (m_InstallThread) {
        // A result always comes before the window can close; the worker
        // only has to return by now.
        WaitForSingleObject(m_InstallThread, INFINITE);
        CloseHandle(m_InstallThread);
    }
    delete m_AppIcon;
    if (MainForm == this) MainForm = nullptr;
}

SHARED_FORMS::_FORM_LOOKS TMainForm::Get_FormLooks() const {
    return {const_cast<SKIN_MGR::CSkinMgr*>(&m_SkinMgr), m_SkinFolderPath, m_SkinName,
            const_cast<MULTI_LANGUAGE_MGR::CLanguageMgr*>(&m_LanguageMgr), m_LanguageName};
}

int TMainForm::GetDeviceIdFromINI(DEVICEID_MGR::CDeviceIdMgr* deviceIdMgr, const char* key, BYTE keyLength,
                                  const std::u16string& fileName, const std::u16string& section,
                                  const std::u16string& groupName) {
    const std::u16string path = m_ApplicationFolderPath.SourceFolderFullPath + fileName;
    const int read = key && keyLength != 0 ? deviceIdMgr->ReadDeviceIdGroupFromEncryptedIni(path, section, key, keyLength)
                                           : deviceIdMgr->ReadDeviceIdGroupFromIni(path, section);
    if (read != 0) return 1;
    return deviceIdMgr->WriteDeviceIdGroupToRegistry(groupName) != 0 ? 2 : 0;
}

void TMainForm::EnableMinimizeBox() {
    const HWND window = Handle();
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_MINIMIZEBOX);
}

void TMainForm::FormShow(TObject*) {
    if (!m_IsInitOK) PostMessageW(Handle(), WM_QUIT, 0, 0);
}

}  // namespace INSTALLER
