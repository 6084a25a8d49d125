/*
 * Builds the installer's window and prepares what it needs before the user can act. Build_Design
 * turns the control tables into the title strip and the three notebook pages and ties them to
 * their handlers. Construct then loads the layout, the icon, the device ids, the skin and the
 * languages, each step relying on what earlier ones set. A step that fails with a notice returns
 * early and leaves m_IsInitOK false, which makes FormShow end the program. The destructor waits
 * for the worker before the members it works on go away.
 */
#include "installer/window/main_form.h"

#include <memory>

#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/forms/control_makers.h"
#include "shared/forms/designed_controls.h"
#include "shared/forms/setup_running_notice.h"

namespace INSTALLER {

bool g_IsIDE = false;
TMainForm* MainForm = nullptr;

namespace {

// The settings key handed to the loaders; with the length 0 they read
// every file in plain form.
constexpr char kSettingsKey[] = "Pomvex";

// Same order as MESSAGE_TEXT: Construct copies the names index by index, so a new message needs
// its enum value and its name at the same position.
const char16_t* const kMessageTextNames[MESSAGE_TEXT_COUNT] = {
    u"Text_Install_Error", u"Text_Remove_Device", u"Text_Insert_Device",
    u"Text_V1_Installed",  u"Text_V2_Installed",  u"Text_Plug_Device"};

using namespace DESIGNED_CONTROLS;

// Handler families; the row order of kFamilies below.
enum : int { F_Drag, F_Close, F_Minimize, F_Install, F_RebootYes, F_RebootNo, F_BootStart, F_Language };

using T = TMainForm;
// A control's F_ value is the index of its row here: F_Install is 3 and finds the fourth row.
// Inserting a family in one list alone would shift the handlers of those after it.
const FamilyHandlers<T> kFamilies[] = {
    {&T::Image_Install_BackgroundMouseDown, nullptr, nullptr, nullptr},
    {nullptr, nullptr, &T::Image_Close_ButtonMouseUp, nullptr},
    {&T::Image_Minimize_ButtonMouseDown, nullptr, &T::Image_Minimize_ButtonMouseUp, nullptr},
    {&T::Image_Install_ButtonMouseDown, nullptr, &T::Image_Install_ButtonMouseUp, nullptr},
    {&T::Image_RebootYes_ButtonMouseDown, nullptr, &T::Image_RebootYes_ButtonMouseUp, nullptr},
    {&T::Image_RebootNo_ButtonMouseDown, nullptr, &T::Image_RebootNo_ButtonMouseUp, nullptr},
    {&T::Image2S_BootStart_CheckBoxMouseDown, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, &T::ComboBox_Select_LanguageChange},
};

// On the form, under the notebook.
const KeptControl<T> kTitleStrip[] = {
    {&T::Image_Install_Background, {u"Image_Install_Background", KImage, 0, 0, 600, 400, nullptr, F_Drag, D, 0}},
    {&T::Image_Logo, {u"Image_Logo", KImage, 0, 0, 48, 48, nullptr, NO_FAMILY, 0, fAutoSize}},
    {&T::Image_Close_Button, {u"Image_Close_Button", KImage, 529, 0, 36, 36, nullptr, F_Close, U, 0}},
    {&T::Image_Minimize_Button, {u"Image_Minimize_Button", KImage, 485, 0, 48, 48, nullptr, F_Minimize, D | U, 0}},
    {&T::Image_Close_Disable, {u"Image_Close_Disable", KImage, 308, 0, 36, 36, nullptr, NO_FAMILY, 0, fAutoSize | fTransparent}},
    {&T::Image_Close_Enable, {u"Image_Close_Enable", KImage, 378, 0, 48, 48, nullptr, NO_FAMILY, 0, fAutoSize | fTransparent | fHidden}},
};

// Messages and button captions stand in the middle of their boxes; a
// button's caption lies over its picture and sends the picture's events.
constexpr unsigned kCaption = fTransparent | fCenter;
const KeptControl<T> kConfirmPage[] = {
    {&T::Image_Notebook_Page0_Background, {u"Image_Notebook_Page0_Background", KImage, 0, 0, 600, 350, nullptr, NO_FAMILY, 0, 0}},
    {&T::Image_CompanyName, {u"Image_CompanyName", KImage, 74, 46, 450, 80, nullptr, NO_FAMILY, 0, fAutoSize}},
    {&T::Label_Install_Msg, {u"Label_Install_Msg", KLabel, 124, 140, 337, 23, u"Install USB Audio Velquin Application.", NO_FAMILY, 0, kCaption, -19}},
    {&T::Label_Select_Language_Msg, {u"Label_Select_Language_Msg", KLabel, 100, 200, 158, 19, u"Choose your language", NO_FAMILY, 0, fTransparent, -16}},
    {&T::ComboBox_Select_Language, {u"ComboBox_Select_Language", KComboBox, 100, 230, 180, 27, nullptr, F_Language, C, 0, -16}},
    {&T::Image_Install_Button, {u"Image_Install_Button", KImage, 340, 220, 114, 46, nullptr, F_Install, D | U, 0}},
    {&T::Label_Install_Button, {u"Label_Install_Button", KLabel, 374, 233, 52, 19, u"Install", F_Install, D | U, kCaption | fBold, -16}},
};
// WndProc swaps the picture of ImageXS_Install_Percent by value / 10: a progress of 45 shows
// picture 4, and 100 shows picture 10, the last of the PROGRESS_STEPS.
const KeptControl<T> kProgressPage[] = {
    {&T::Image_Notebook_Page1_Background, {u"Image_Notebook_Page1_Background", KImage, 0, 0, 600, 350, nullptr, NO_FAMILY, 0, fAutoSize}},
    {&T::ImageXS_Install_Percent, {u"ImageXS_Install_Percent", KImage, 188, 30, 238, 238, nullptr, NO_FAMILY, 0, fAutoSize}},
    {&T::Label_Installing_Msg, {u"Label_Installing_Msg", KLabel, 258, 282, 124, 29, u"Installing ...", NO_FAMILY, 0, kCaption, -24}},
};
// After a failed run Install_Done puts the error text into Label_InstallSuccess_Msg and hides
// Image_Install_Done and the three BootStart controls. The two reboot buttons stay visible.
const KeptControl<T> kDonePage[] = {
    {&T::Image_Notebook_Page2_Background, {u"Image_Notebook_Page2_Background", KImage, 0, 0, 600, 350, nullptr, NO_FAMILY, 0, fAutoSize}},
    {&T::Image_Install_Done, {u"Image_Install_Done", KImage, 260, 56, 100, 100, nullptr, NO_FAMILY, 0, fAutoSize}},
    {&T::Label_InstallSuccess_Msg, {u"Label_InstallSuccess_Msg", KLabel, 206, 176, 220, 60, u"Do you want to reboot ?", NO_FAMILY, 0, kCaption | fWordWrap, -16}},
    {&T::Image_RebootYes_Button, {u"Image_RebootYes_Button", KImage, 336, 242, 114, 46, nullptr, F_RebootYes, D | U, fTransparent}},
    {&T::Label_RebootYes_Button, {u"Label_RebootYes_Button", KLabel, 378, 255, 29, 19, u"Yes", F_RebootYes, D | U, kCaption | fBold, -16}},
    {&T::Image_RebootNo_Button, {u"Image_RebootNo_Button", KImage, 146, 242, 114, 46, nullptr, F_RebootNo, D | U, fTransparent}},
    {&T::Label_RebootNo_Button, {u"Label_RebootNo_Button", KLabel, 194, 255, 22, 19, u"No", F_RebootNo, D | U, kCaption | fBold, -16}},
    {&T::Image_BootStart_Button, {u"Image_BootStart_Button", KImage, 487, 288, 78, 24, nullptr, NO_FAMILY, 0, 0}},
    {&T::Image2S_BootStart_CheckBox, {u"Image2S_BootStart_CheckBox", KImage, 464, 288, 17, 20, nullptr, F_BootStart, D, 0}},
    {&T::Label_BootStart_Button, {u"Label_BootStart_Button", KLabel, 492, 292, 68, 16, u"Boot Start", NO_FAMILY, 0, fTransparent | fMiddle | fBold, -13}},
};

}  // namespace

// Skips blanks and tabs, then one sign, then looks through the digits up to the first other
// character. " +010x" gives true; "-0", "x1" and an empty text give false.
bool Read_BootStartChoice(const std::u16string& value) {
    std::size_t at = 0;
    while (at < value.size() && (value[at] == u' ' || value[at] == u'\t')) ++at;
    if (at < value.size() && (value[at] == u'+' || value[at] == u'-')) ++at;
    bool any = false;
    // No number is built, only a digit other than 0 is looked for, so a long row of digits cannot
    // overflow.
    for (; at < value.size() && value[at] >= u'0' && value[at] <= u'9'; ++at)
        if (value[at] != u'0') any = true;
    return any;
}

// The design comes first because Construct already works on its controls, such as
// Notebook_Install. An early return in Construct still leaves a complete form object behind.
TMainForm::TMainForm(TComponent* Owner) : TForm(Owner) {
    Build_Design();
    Construct();
}

void TMainForm::Build_Design() {
    SHARED_FORMS::Design_SetupWindow(this, u"JQX Audio Setup");
    Make_Controls(this, this, kTitleStrip, kFamilies);
    // Starting at 50, the notebook leaves the upper strip of the 600 by 400 background free, where
    // the window can be dragged and the title buttons show.
    Notebook_Install = SHARED_FORMS::Make_Notebook(this, this, u"Notebook_Install", 0, 50, 600, 338,
                                                   {u"Page0_Comfirm", u"Page1_Installing", u"Page2_Done"});
    // The order has to match the captions above, since the code selects pages by number: 0 to
    // confirm, 1 while installing, 2 when done.
    Make_Pages(this, Notebook_Install, {kConfirmPage, kProgressPage, kDonePage}, kFamilies);
    Taskbar_App = SHARED_FORMS::Make_ProgressTaskbar(this);
    Taskbar_App->Name = u"Taskbar_App";

    OnShow = [this](TObject* s) { FormShow(s); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnClose = [this](TObject* s, TCloseAction& action) { FormClose(s, action); };
    OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyUp(s, key, shift); };
}

void TMainForm::Construct() {
    // The pages are named after their captions.
    for (int i = 0; i < Notebook_Install->PageCount(); ++i)
        Notebook_Install->Page(i)->Name = Notebook_Install->Pages->Get(i);
    // The names run from ImageLinker_P0 to ImageLinker_P100 in steps of ten; n = 3 gives
    // ImageLinker_P30.
    for (int n = 0; n < PROGRESS_STEPS; ++n)
        m_ImageLinkers[n].Set_ComponentName(win::Format(u"ImageLinker_P%d", 10 * n));
    for (int i = 0; i < MESSAGE_TEXT_COUNT; ++i) m_MessageTexts[i].m_ComponentName = kMessageTextNames[i];

    const std::u16string self = Application->ExeName();
    OutputDebugStringW((self + u"\n").c_str());
    m_InstallMgr.m_VersionInfoMgr.GetFileVersion(self, &m_FileVersion);
    int isWow64 = 0;
    // Has to come before RepairEarlierRuns, whose argument depends on m_Is64BitSystem.
    if (m_InstallMgr.m_VersionInfoMgr.GetSystemBitness(&m_Is64BitSystem, &isWow64) != 0) {
        ShowMessage(u"***** Get GetSystemInfo FAIL! *****\n");
        return;
    }
    // The later steps take their folders, file names and defaults from this layout, so it is
    // loaded before them.
    LoadSetupLayout(u"SetupLayout.ini", g_IsIDE ? std::u16string(kDeveloperProgramPath) : self,
                    &m_ApplicationFolderPath);
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;

    // A missing icon raises out of the constructor: the start ends there.
    std::unique_ptr<TIcon> icon(new TIcon());
    // Until the file is loaded the unique_ptr owns the icon: if the load raises, the destructor of
    // this form does not run and could not free it.
    icon->LoadFromFile(layout.SourceFolderFullPath + layout.DeviceActiveIconFileName);
    // From here the form owns the icon and deletes it in its destructor.
    m_AppIcon = icon.release();
    Application->Icon->Assign(m_AppIcon);
    Icon->Assign(m_AppIcon);
    Application->Title = layout.InstallAppTitle;

    int deviceIds = 0;
    {
        // Lives exactly as long as this block, covering the repair and the writing of the device
        // ids. It is gone before any of the notices below waits for the user, and deviceIds is
        // declared outside to carry the result past it.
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
        // The window's own language texts are not loaded yet, so Show_Notice could not serve here.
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
    // Only the exact text "1" passes the key on; any other setting passes null.
    if (m_SkinMgr.Load_Skins(m_SkinFolderPath, u"SkinSetting.ini", sections,
                             m_SkinEncrypt == u"1" ? kSettingsKey : nullptr, 0) != 0) {
        ShowMessage(u"***** Open skin INI file ERROR! *****\n");
        return;
    }
    // Each map key names a language and its subfolder: source folder C:\S\, language folder Lang
    // and key English give C:\S\Lang\English\Language.ini. The first file that fails ends the
    // setup.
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
    // Skin and language name are set by now; both calls read them from the members.
    Select_Skin_UI(true, m_SkinFolderPath, m_SkinName, kSection);
    Select_Language_UI(true, m_LanguageName, kSection);
    if (Create_ProgressImages(m_SkinFolderPath, m_SkinName) != 0) {
        ShowMessage(u"***** CreatePngImage ERROR! *****\n");
        return;
    }
    // Follows the skin step, so the client area takes the size the background has after it; the
    // design rows start it at 600 by 400.
    ClientWidth = Image_Install_Background->Width();
    ClientHeight = Image_Install_Background->Height();
    Set_ComponentVisible_UI(kSection);
    // Reached only when no step above returned early; FormShow takes it as the sign that the
    // window may stay.
    m_IsInitOK = true;
    Notebook_Install->PageIndex = 0;
}

TMainForm::~TMainForm() {
    // Null when no install was started or its thread could not be created. The thread was given
    // this object as its parameter, so it must have ended before the members are destroyed.
    if (m_InstallThread) {
        // A result always comes before the window can close; the worker
        // only has to return by now.
        WaitForSingleObject(m_InstallThread, INFINITE);
        CloseHandle(m_InstallThread);
    }
    // Still null if Construct returned before the icon was loaded, which delete accepts.
    delete m_AppIcon;
    if (MainForm == this) MainForm = nullptr;
}

SHARED_FORMS::_FORM_LOOKS TMainForm::Get_FormLooks() const {
    // The casts are needed because this method is const while the looks take plain pointers. They
    // point at this form's own managers and are valid only while the form lives.
    return {const_cast<SKIN_MGR::CSkinMgr*>(&m_SkinMgr), m_SkinFolderPath, m_SkinName,
            const_cast<MULTI_LANGUAGE_MGR::CLanguageMgr*>(&m_LanguageMgr), m_LanguageName};
}

// Gives 0 when the ids were read and written, 1 when the file could not be read and 2 when only
// the registry write failed. Construct tells the user about 1 and 2 in different ways.
int TMainForm::GetDeviceIdFromINI(DEVICEID_MGR::CDeviceIdMgr* deviceIdMgr, const char* key, BYTE keyLength,
                                  const std::u16string& fileName, const std::u16string& section,
                                  const std::u16string& groupName) {
    const std::u16string path = m_ApplicationFolderPath.SourceFolderFullPath + fileName;
    // Both a key and a length are needed for the encrypted read; Construct passes a length of 0
    // and so gets the plain one.
    const int read = key && keyLength != 0 ? deviceIdMgr->ReadDeviceIdGroupFromEncryptedIni(path, section, key, keyLength)
                                           : deviceIdMgr->ReadDeviceIdGroupFromIni(path, section);
    // Returns before the registry is touched, so a failed read writes no group.
    if (read != 0) return 1;
    return deviceIdMgr->WriteDeviceIdGroupToRegistry(groupName) != 0 ? 2 : 0;
}

void TMainForm::EnableMinimizeBox() {
    const HWND window = Handle();
    // The bit is added to the style read back, which keeps the others. Windows minimises a window
    // from its taskbar button only when it has this style.
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_MINIMIZEBOX);
}

void TMainForm::FormShow(TObject*) {
    // The constructor cannot refuse the form by returning early, so a failed setup is caught here:
    // the posted WM_QUIT ends the message loop once it is fetched.
    if (!m_IsInitOK) PostMessageW(Handle(), WM_QUIT, 0, 0);
}

}  // namespace INSTALLER
