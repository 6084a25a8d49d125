#include "uninstaller/main_window/main_form.h"

#include <memory>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/control_makers.h"
#include "shared/forms/designed_controls.h"
#include "shared/forms/window_drag.h"

TMainForm* MainForm = nullptr;

namespace UNINSTALLER {

bool g_IsIDE = false;

std::u16string DeveloperProgramPath() { return u"C:\\Velquin\\build\\bin\\VelquinUninstall_x32.exe"; }

}  // namespace UNINSTALLER

namespace {

using UNINSTALLER::kProgressPictures;

constexpr char16_t kSection[] = u"Uninstall";
constexpr char16_t kInfoSection[] = u"Uninstall_InformationDlg";
constexpr WORD kLayoutToolKey = 0x5A;  // Z

using namespace DESIGNED_CONTROLS;

// Handler families; the row order of kFamilies below.
enum : int { F_Drag, F_Cancel, F_Uninstall, F_Ok, F_Minimize, F_Close };

using T = TMainForm;
const FamilyHandlers<T> kFamilies[] = {
    {&T::Image_Uninstall_BackgroundMouseDown, nullptr, nullptr, nullptr},
    {&T::Image_Cancel_ButtonMouseDown, nullptr, &T::Image_Cancel_ButtonMouseUp, nullptr},
    {&T::Image_Uninstall_ButtonMouseDown, nullptr, &T::Image_Uninstall_ButtonMouseUp, nullptr},
    {&T::Image_UninstallOk_ButtonMouseDown, nullptr, &T::Image_UninstallOk_ButtonMouseUp, nullptr},
    {&T::Image_Minimize_ButtonMouseDown, nullptr, &T::Image_Minimize_ButtonMouseUp, nullptr},
    {nullptr, nullptr, &T::Image_Close_ButtonMouseUp, nullptr},
};

// Made bottom first: what comes later lies over it. A caption stands in the
// middle of its box, so a language's longer word stays on its button, and
// sends its button's events.
constexpr unsigned kCaption = fTransparent | fCenter;
const KeptControl<T> kUnderNotebook[] = {
    {&T::Image_Uninstall_Background, {u"Image_Uninstall_Background", KImage, 0, 0, 600, 400, nullptr, F_Drag, D, 0}},
    {&T::Image_Logo, {u"Image_Logo", KImage, 0, 0, 48, 48, nullptr, NO_FAMILY, 0, fStretch}},
};
const KeptControl<T> kConfirmPage[] = {
    {&T::Image_Notebook_Page0_Background, {u"Image_Notebook_Page0_Background", KImage, 0, 0, 600, 350, nullptr, NO_FAMILY, 0, 0}},
    {&T::Image_CompanyName, {u"Image_CompanyName", KImage, 64, 62, 450, 80, nullptr, NO_FAMILY, 0, 0}},
    {&T::Image_Cancel_Button, {u"Image_Cancel_Button", KImage, 122, 235, 114, 46, nullptr, F_Cancel, D | U, fAutoSize}},
    {&T::Image_Uninstall_Button, {u"Image_Uninstall_Button", KImage, 325, 235, 114, 46, nullptr, F_Uninstall, D | U, 0}},
    {&T::Label_Uninstall_Msg, {u"Label_Uninstall_Msg", KLabel, 81, 148, 411, 23, u"Do you sure want to uninstall Velquin ?", NO_FAMILY, 0, kCaption, -19}},
    {&T::Label_Cancel_Button, {u"Label_Cancel_Button", KLabel, 134, 250, 90, 19, u"Cancel", F_Cancel, D | U, kCaption | fBold, -16}},
    {&T::Label_Uninstall_Button, {u"Label_Uninstall_Button", KLabel, 332, 250, 100, 19, u"Uninstall", F_Uninstall, D | U, kCaption | fBold, -16}},
};
const KeptControl<T> kProgressPage[] = {
    {&T::Image_Notebook_Page1_Background, {u"Image_Notebook_Page1_Background", KImage, 0, 0, 600, 350, nullptr, NO_FAMILY, 0, 0}},
    {&T::ImageXS_Uninstall_Percent, {u"ImageXS_Uninstall_Percent", KImage, 172, 28, 238, 238, nullptr, NO_FAMILY, 0, fTransparent}},
    {&T::Label_Uninstalling_Msg, {u"Label_Uninstalling_Msg", KLabel, 196, 280, 201, 29, u"Uninstalling ...", NO_FAMILY, 0, kCaption, -24}},
};
const KeptControl<T> kDonePage[] = {
    {&T::Image_Notebook_Page2_Background, {u"Image_Notebook_Page2_Background", KImage, 0, 0, 573, 338, nullptr, NO_FAMILY, 0, 0}},
    {&T::Image_Uninstall_Done, {u"Image_Uninstall_Done", KImage, 240, 42, 100, 100, nullptr, NO_FAMILY, 0, fAutoSize | fTransparent}},
    {&T::Label_UninstallSuccess_Msg, {u"Label_UninstallSuccess_Msg", KLabel, 122, 180, 325, 23, u"Uninstall Velquin Successfully.", NO_FAMILY, 0, kCaption, -19}},
    {&T::Image_UninstallOk_Button, {u"Image_UninstallOk_Button", KImage, 240, 250, 114, 46, nullptr, F_Ok, D | U, fTransparent}},
    {&T::Label_UninstallOk_Button, {u"Label_UninstallOk_Button", KLabel, 272, 263, 50, 19, u"OK", F_Ok, D | U, kCaption | fBold, -16}},
};
// Over the notebook.
const KeptControl<T> kTitleButtons[] = {
    {&T::Image_Close_Disable, {u"Image_Close_Disable", KImage, 240, 0, 36, 36, nullptr, NO_FAMILY, 0, fAutoSize | fTransparent | fHidden}},
    {&T::Image_Minimize_Button, {u"Image_Minimize_Button", KImage, 466, 0, 48, 48, nullptr, F_Minimize, D | U, 0}},
    {&T::Image_Close_Button, {u"Image_Close_Button", KImage, 510, 0, 48, 48, nullptr, F_Close, U, fAutoSize}},
    {&T::Image_Close_Enable, {u"Image_Close_Enable", KImage, 300, 0, 48, 48, nullptr, NO_FAMILY, 0, fAutoSize | fTransparent | fHidden}},
};

}  // namespace

TMainForm::TMainForm(TComponent* Owner) : TForm(Owner) {
    Build_Controls();
    Construct();
}

TMainForm::~TMainForm() {
    delete m_AppIcon;
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::Build_Controls() {
    SHARED_FORMS::Design_SetupWindow(this, u"7.1 Kavex Uninstall");
    Make_Controls(this, this, kUnderNotebook, kFamilies);
    Notebook_Uninstall = SHARED_FORMS::Make_Notebook(this, this, u"Notebook_Uninstall", 0, 50, 600, 338,
                                                     {u"Page0_Comfirm", u"Page1_Uninstalling", u"Page2_Done"});
    Make_Pages(this, Notebook_Uninstall, {kConfirmPage, kProgressPage, kDonePage}, kFamilies);
    Make_Controls(this, this, kTitleButtons, kFamilies);
    Taskbar_App = SHARED_FORMS::Make_ProgressTaskbar(this);

    OnShow = [this](TObject* s) { FormShow(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
    OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); };
}

void TMainForm::Construct() {
    for (int i = 0; i < kProgressPictures; ++i)
        m_ImageLinker[i].Set_ComponentName(win::Format(u"ImageLinker_P%d", 10 * i));
    m_TextComponent[0].m_ComponentName = u"Text_Uninstall_Error";
    m_TextComponent[1].m_ComponentName = u"Text_Remove_Device";
    m_TextComponent[2].m_ComponentName = u"Text_Insert_Device";
    m_TextComponent[3].m_ComponentName = u"Text_Not_Removed";
    m_TextComponent[4].m_ComponentName = u"Text_Plug_Device";
    m_TextComponent[5].m_ComponentName = u"Text_Not_Removed_Link";
    m_IsInitOK = false;

    const std::u16string self = Application->ExeName();
    OutputDebugStringW(self.c_str());
    OutputDebugStringW(u"\n");
    int isWow64 = 0;
    if (m_InstallMgr.m_VersionInfoMgr.GetSystemBitness(&m_Is64BitSystem, &isWow64) != 0) {
        OutputDebugStringW(u"***** Get GetSystemInfo FAIL! *****\n");
        return;
    }
    LoadSetupLayout(u"SetupLayout.ini", UNINSTALLER::g_IsIDE ? UNINSTALLER::DeveloperProgramPath() : self,
                    &m_ApplicationFolderPath);
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;

    // The start's registry calls may wait out another program's hold, as a
    // worker's would: the window is not shown yet.
    INSTALL_MGR::CStartRegistryWait registryWait;
    // What an ended earlier run left comes back first: its run folder goes and
    // the devices it disabled are enabled.
    m_InstallMgr.RepairEarlierRuns(m_Is64BitSystem ? 111 : 110);

    m_AppIconFilePath = layout.AppFolderPath + layout.DeviceActiveIconFileName;
    // Held here until it loaded: a file that does not load ends the
    // constructor, and with it the form, whose destructor then never runs.
    std::unique_ptr<TIcon> icon(new TIcon());
    // An interrupted earlier run may have removed the icon: the window goes
    // on without it, so that this run can finish the removal.
    if (!layout.DeviceActiveIconFileName.empty() && FileExists(m_AppIconFilePath)) {
        icon->LoadFromFile(m_AppIconFilePath);
        Application->Icon->Assign(icon.get());
        Icon->Assign(icon.get());
    } else {
        win::Log_Line(u"***** The icon %s is missing *****\n", m_AppIconFilePath.c_str());
    }
    m_AppIcon = icon.release();
    Application->Title = layout.UninstallAppTitle;

    m_IsSkipFinalRemoval = true;
    m_IsBusy = false;
    const std::vector<std::u16string> sections = {kSection, kInfoSection};

    m_SkinEncrypt = layout.SinkEncrypt;
    m_SkinName = layout.DefaultSkin;
    m_SkinFolderPath = layout.SkinFolderFullPath;
    // The key is named as the layout asks, but a length of 0 reads the file plainly.
    const char* skinKey = m_SkinEncrypt == u"1" ? "Pomvex" : nullptr;
    // The skin and language this window uses stay until the close; should
    // the skin be gone all the same (removed by hand), the window comes up in
    // its design state, bare but able to finish the removal.
    if (m_SkinMgr.Load_Skins(m_SkinFolderPath, u"SkinSetting.ini", sections, skinKey, 0) != 0)
        OutputDebugStringW(u"***** Open skin INI file ERROR! *****\n");
    // An interrupted earlier run may have removed the group already: this run
    // then knows no device of the product and removes the rest.
    if (m_DeviceIdMgr.ReadDeviceIdGroupFromRegistry(UNINSTALLER::kAudioDeviceIdGroup) != 0) {
        OutputDebugStringW(u"***** Get device ID from registry ERROR! *****\n");
        m_IsDeviceIdGroupGone = DEVICEID_MGR::IsDeviceIdGroupMissing(UNINSTALLER::kAudioDeviceIdGroup);
    }
    m_LanguageEncrypt = layout.LanguageEncrypt;
    m_LanguageName = layout.AppLanguage;
    m_LanguageFilePath =
        layout.AppFolderPath + layout.LanguageFolderName + u"\\" + m_LanguageName + u"\\" + u"Language.ini";
    const char* languageKey = m_LanguageEncrypt == u"1" ? "Pomvex" : nullptr;
    // Without its texts the window would show its design captions, off their
    // buttons: the start ends with the box instead.
    if (m_LanguageMgr.Load_Languages(m_LanguageName, m_LanguageFilePath, sections, languageKey, 0) != 0) {
        ShowMessage(u"***** Open language INI file ERROR! *****\n");
        return;
    }
    EnableMinimizeBox();
    ApplyMainFormSkin(m_SkinFolderPath, m_SkinName, kSection);
    ApplyMainFormLanguage(m_LanguageName, kSection);
    if (CreatePngImage(m_SkinFolderPath, m_SkinName) != 0) {
        ShowMessage(u"***** CreatePngImage ERROR! *****\n");
        return;
    }
    ClientWidth = Image_Uninstall_Background->Width;
    ClientHeight = Image_Uninstall_Background->Height;
    ApplyMainFormVisibility();
    m_IsInitOK = true;
}

void TMainForm::EnableMinimizeBox() {
    const LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    SetWindowLongW(Handle(), GWL_STYLE, style | WS_MINIMIZEBOX);
}

// ---- Skin, language, visibility ----

int TMainForm::ApplyMainFormSkin(std::u16string skinRoot, std::u16string skinName, std::u16string sectionName) {
    SKIN_MGR::CSkinMgr& skin = m_SkinMgr;
    auto image = [&](TImage* control) {
        skin.Set_ImageSkin(control, 0, skinRoot, skinName, sectionName, SKIN_MGR::SKIN_APPLY_ALL);
    };
    image(Image_Uninstall_Background);
    image(Image_Logo);
    image(Image_Minimize_Button);
    image(Image_Close_Button);
    image(Image_Close_Disable);
    Image_Close_Enable->Picture->Assign(Image_Close_Button->Picture);
    skin.Set_NotebookSkin(Notebook_Uninstall, skinName, sectionName);
    image(Image_Notebook_Page0_Background);
    image(Image_Notebook_Page1_Background);
    image(Image_Notebook_Page2_Background);
    image(Image_CompanyName);
    image(Image_Cancel_Button);
    image(Image_Uninstall_Button);
    skin.Set_ImageFileSkin(ImageXS_Uninstall_Percent, SKIN_MGR::SKIN_APPLY_ALL, skinRoot, skinName, sectionName);
    for (SKIN_MGR::CImageLinkerComponent& link : m_ImageLinker) skin.Get_ImageLinker(link, skinRoot, skinName, sectionName);
    SKIN_MGR::Load_ImageFile(ImageXS_Uninstall_Percent, m_ImageLinker[0]);
    image(Image_Uninstall_Done);
    image(Image_UninstallOk_Button);
    return 0;
}

int TMainForm::ApplyMainFormLanguage(std::u16string languageName, std::u16string sectionName) {
    for (TLabel* label : {Label_Uninstall_Msg, Label_Cancel_Button, Label_Uninstall_Button, Label_Uninstalling_Msg,
                          Label_UninstallSuccess_Msg, Label_UninstallOk_Button})
        m_LanguageMgr.Set_ControlText(label, 0, languageName, sectionName, SKIN_MGR::SKIN_APPLY_ALL);
    for (MULTI_LANGUAGE_MGR::CTextComponent& text : m_TextComponent)
        m_LanguageMgr.Get_TextComponent(&text, languageName, sectionName, SKIN_MGR::SKIN_APPLY_ALL);
    return 0;
}

int TMainForm::CreatePngImage(std::u16string skinRoot, std::u16string skinName) {
    for (int i = 0; i < kProgressPictures; ++i) {
        const std::u16string file =
            m_SkinMgr.Get_ImageFileName(skinRoot, skinName, m_ImageLinker[i].m_ComponentName, kSection, 11);
        m_PercentImage[i] = new TImage(this);
        if (!m_PercentImage[i]) return 1;
        if (!file.empty() && FileExists(file)) {
            OutputDebugStringW(file.c_str());
            OutputDebugStringW(u"\n");
            m_PercentImage[i]->Picture->LoadFromFile(file);
        }
    }
    return 0;
}

int TMainForm::ApplyMainFormVisibility() {
    for (TImage* image : {Image_Uninstall_Background, Image_Logo, Image_Minimize_Button, Image_Close_Button,
                          Image_Notebook_Page0_Background, Image_Notebook_Page1_Background,
                          Image_Notebook_Page2_Background, Image_CompanyName, Image_Cancel_Button,
                          Image_Uninstall_Button, ImageXS_Uninstall_Percent, Image_Uninstall_Done,
                          Image_UninstallOk_Button})
        image->Visible = m_SkinMgr.Get_ComponentVisible(m_SkinName, image->Name, kSection) != 0;
    for (TLabel* label : {Label_Uninstall_Msg, Label_Cancel_Button, Label_Uninstall_Button, Label_Uninstalling_Msg,
                          Label_UninstallSuccess_Msg, Label_UninstallOk_Button})
        label->Visible = m_LanguageMgr.Get_ComponentVisible(m_LanguageName, label->Name, kSection) != 0;
    return 0;
}

// ---- Events and pages ----

void TMainForm::FormShow(TObject*) {
    if (m_IsInitOK) Notebook_Uninstall->PageIndex = 0;
    else PostMessageW(Handle(), WM_QUIT, 0, 0);
}

bool TMainForm::CloseQuery() {
    // No close of any kind while the worker uses the window and the files
    // the final removal would take.
    if (IsBusy()) {
        OutputDebugStringW(u"@@@@@ The uninstall is running, the window stays @@@@@\n");
        return false;
    }
    return TForm::CloseQuery();
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
    // The lock lives until the window goes (the destructor deletes it).
    if (!m_IsSkipFinalRemoval) FinalCleanupOnClose();
}

void TMainForm::FormKeyUp(TObject*, WORD& Key, TShiftState Shift) {
    const std::u16string& hotKey = m_ApplicationFolderPath.ComponentDialogHotKey;
    if (hotKey.empty() || hotKey == u"0") return;
    if (!(Shift.Contains(ssShift) && Shift.Contains(ssAlt) && Shift.Contains(ssCtrl))) return;
    if (Key == kLayoutToolKey) Show_LayoutTool();
}

void TMainForm::Set_ButtonPicture(TImage* image, int picture) {
    m_SkinMgr.Set_ImageSkin(image, picture, m_SkinFolderPath, m_SkinName, kSection, 1);
}

void TMainForm::Image_Uninstall_BackgroundMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    SHARED_FORMS::Drag_Window(this, Button);
}

void TMainForm::Image_Cancel_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Set_ButtonPicture(Image_Cancel_Button, 1);
}

void TMainForm::Image_Uninstall_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Set_ButtonPicture(Image_Uninstall_Button, 1);
}

// The OK button is pressed only on the done page: no pressed face there.
void TMainForm::Image_UninstallOk_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    if (Notebook_Uninstall->PageIndex == 0) Set_ButtonPicture(Image_UninstallOk_Button, 1);
}

void TMainForm::Image_Minimize_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    if (Notebook_Uninstall->PageIndex == 0) Set_ButtonPicture(Image_Minimize_Button, 1);
}

void TMainForm::Image_Cancel_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    m_IsSkipFinalRemoval = true;
    Close();
}

void TMainForm::Image_UninstallOk_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { Close(); }

void TMainForm::Image_Close_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (IsBusy()) return;
    Close();
}

void TMainForm::Image_Minimize_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    Application->Minimize();
    if (Notebook_Uninstall->PageIndex == 0) Set_ButtonPicture(Image_Minimize_Button, 0);
}

void TMainForm::Image_Uninstall_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    // A second release while the first one's notice or run is under way
    // starts nothing.
    if (IsBusy() || Notebook_Uninstall->PageIndex != 0) return;
    switch (CheckStart()) {
        case UNINSTALLER::StartCheck::SearchFailed: return;
        case UNINSTALLER::StartCheck::InsertNotice:
            Show_Notice(m_TextComponent[2]);
            Set_ButtonPicture(Image_Uninstall_Button, 0);
            return;
        case UNINSTALLER::StartCheck::RemoveNotice:
            Show_Notice(m_TextComponent[1]);
            Set_ButtonPicture(Image_Uninstall_Button, 0);
            return;
        case UNINSTALLER::StartCheck::Start: Start_Uninstall(); return;
    }
}

void TMainForm::Start_Uninstall() {
    MarkStarted();
    Image_Close_Button->Picture->Assign(Image_Close_Disable->Picture);
    Notebook_Uninstall->PageIndex = 1;
    HANDLE thread = CreateThread(nullptr, 0, UNINSTALLER::UninstallThreadProc, static_cast<CUninstallWindow*>(this),
                                 0, nullptr);
    if (thread) {
        CloseHandle(thread);
        return;
    }
    // Nothing was removed: the window goes back to where it was, and a close
    // then removes nothing either.
    OutputDebugStringW(u"***** CreateThread ERROR! *****\n");
    m_IsSkipFinalRemoval = true;
    ClearBusy();
    Image_Close_Button->Picture->Assign(Image_Close_Enable->Picture);
    Notebook_Uninstall->PageIndex = 0;
    Set_ButtonPicture(Image_Uninstall_Button, 0);
}

void TMainForm::Finish_Uninstall(DWORD code) {
    Notebook_Uninstall->PageIndex = 2;
    if (code != 0) {
        m_LanguageMgr.Set_LabelText(Label_UninstallSuccess_Msg, &m_TextComponent[0], win::Format(u" (%X)", unsigned(code)),
                                    SKIN_MGR::SKIN_APPLY_ALL);
        // The red text alone: the success picture would say the opposite.
        Image_Uninstall_Done->Visible = false;
        // What the run left must stay usable: the program's settings, the
        // relay its links start and this uninstaller, so that the user can
        // mend the cause and run it again.
        EnterCriticalSection(&m_CriticalSection);
        m_IsSkipFinalRemoval = true;
        LeaveCriticalSection(&m_CriticalSection);
        // Once the page is up, the notice says what stays and why.
        if (!m_NotRemoved.empty()) PostMessageW(Handle(), UNINSTALLER::WM_UNINSTALL_NOT_REMOVED, 0, 0);
    }
    ClearBusy();
    Image_Close_Button->Picture->Assign(Image_Close_Enable->Picture);
    // Not plain success while a device is still off (unplugged while it was
    // disabled): the user is asked to plug it in. After a failed run a device
    // that stays off is one the run could not turn back on; its page names
    // the step, and the record keeps the device for the next start.
    if (code == 0 && m_DevicesLeftDisabled != 0)
        PostMessageW(Handle(), UNINSTALLER::WM_UNINSTALL_PLUG_DEVICE, 0, 0);
}

void TMainForm::WndProc(TMessage& Message) {
    if (Message.Msg == UNINSTALLER::WM_UNINSTALL_DONE) {
        Finish_Uninstall(DWORD(Message.WParam));
    } else if (Message.Msg == UNINSTALLER::WM_UNINSTALL_NOT_REMOVED) {
        Show_NotRemovedNotice();
    } else if (Message.Msg == UNINSTALLER::WM_UNINSTALL_PLUG_DEVICE) {
        Show_Notice(m_TextComponent[4]);
    } else if (Message.Msg == UNINSTALLER::WM_UNINSTALL_PROGRESS) {
        const int percent = int(Message.WParam);
        Taskbar_App->ProgressValue = percent;
        const int index = percent / 10;
        if (index >= 0 && index < kProgressPictures && m_PercentImage[index])
            ImageXS_Uninstall_Percent->Picture->Assign(m_PercentImage[index]->Picture);
    }
    TForm::WndProc(Message);
}

void TMainForm::ShowProgress(int percent) {
    SendMessageW(Handle(), UNINSTALLER::WM_UNINSTALL_PROGRESS, WPARAM(percent), 0);
}

void TMainForm::PostUninstallDone(DWORD code) {
    PostMessageW(Handle(), UNINSTALLER::WM_UNINSTALL_DONE, WPARAM(code), 0);
}

// ---- The shared dialogs ----

SHARED_FORMS::_FORM_LOOKS TMainForm::Get_FormLooks() const {
    SHARED_FORMS::_FORM_LOOKS looks;
    looks.SkinMgr = const_cast<SKIN_MGR::CSkinMgr*>(&m_SkinMgr);
    looks.SkinFolderPath = m_SkinFolderPath;
    looks.SkinName = m_SkinName;
    looks.LanguageMgr = const_cast<MULTI_LANGUAGE_MGR::CLanguageMgr*>(&m_LanguageMgr);
    looks.LanguageName = m_LanguageName;
    return looks;
}

void TMainForm::Show_Notice(MULTI_LANGUAGE_MGR::CTextComponent& text, const std::u16string& suffix) {
    m_LanguageMgr.Get_TextComponent(&text, m_LanguageName, kSection, SKIN_MGR::SKIN_APPLY_ALL);
    SHARED_FORMS::TInfoForm* notice = SHARED_FORMS::InfoForm;
    if (!notice) return;
    m_LanguageMgr.Set_LabelText(notice->Label_InfoText_Msg, &text, suffix, SKIN_MGR::SKIN_APPLY_ALL);
    m_LanguageMgr.Set_ControlText(notice->Label_InfoOk_Button, 0, m_LanguageName, kInfoSection,
                                  SKIN_MGR::SKIN_APPLY_ALL);
    notice->ShowModal();
}

// What stays, under the reason it stays: the install folder behind a link,
// or what could not be deleted.
void TMainForm::Show_NotRemovedNotice() {
    MULTI_LANGUAGE_MGR::CTextComponent& link = m_TextComponent[5];
    MULTI_LANGUAGE_MGR::CTextComponent& kept = m_TextComponent[3];
    std::size_t first = 0;
    std::u16string text;
    if (m_IsTargetBehindLink && !m_NotRemoved.empty()) {
        text = u"\n" + UNINSTALLER::BreakableAtSeparators(m_NotRemoved[0]);
        first = 1;
    }
    std::u16string rest;
    for (std::size_t i = first; i < m_NotRemoved.size(); ++i)
        rest += u"\n" + UNINSTALLER::BreakableAtSeparators(m_NotRemoved[i]);
    if (first == 0) {
        Show_Notice(kept, rest);
        return;
    }
    if (!rest.empty()) {
        m_LanguageMgr.Get_TextComponent(&kept, m_LanguageName, kSection, SKIN_MGR::SKIN_APPLY_ALL);
        text += u"\n\n" + kept.m_Text + rest;
    }
    Show_Notice(link, text);
}

void TMainForm::Show_LayoutTool() {
    if (AdjustForm) AdjustForm->Show();
}

void Create_SharedForms() {
    SHARED_FORMS::Create_InfoForm(SHARED_FORMS::UNINSTALL_INFO_DESIGN);
    Application->CreateForm(AdjustForm);
}
