// The uninstaller's window: borderless, skinned, three notebook pages
// (confirm, uninstalling, done). It owns the uninstaller's state through
// CUninstallWindow and runs the worker that removes the product.
#pragma once

#include <string>

#include "platform/vcl/vcl.h"
#include "shared/forms/info_form.h"
#include "shared/languages/component_property.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"
#include "uninstaller/uninstall_window.h"

namespace UNINSTALLER {

// The worker's progress, handed to the window's thread and waited for.
inline constexpr UINT WM_UNINSTALL_PROGRESS = 0x0400 + 34;
// After a failed run's done page: the notice naming what was not removed.
inline constexpr UINT WM_UNINSTALL_NOT_REMOVED = 0x0400 + 35;
// Posted by the result once the done page is up: a device stayed disabled.
inline constexpr UINT WM_UNINSTALL_PLUG_DEVICE = 0x0400 + 36;
inline constexpr int kProgressPictures = 11;

// Set by the "-IDE" switch; read once by the window's constructor.
extern bool g_IsIDE;
// Where the layout is read from with "-IDE": the build's own program folder.
std::u16string DeveloperProgramPath();

}  // namespace UNINSTALLER

class TMainForm : public TForm, public UNINSTALLER::CUninstallWindow, public SHARED_FORMS::IFormLooksSource {
public:
    explicit TMainForm(TComponent* Owner);
    ~TMainForm() override;

    // The skin and language the notice dialog takes when it is made.
    SHARED_FORMS::_FORM_LOOKS Get_FormLooks() const override;

    TImage* Image_Logo;
    TNotebook* Notebook_Uninstall;
    TImage* Image_Cancel_Button;
    TImage* Image_Uninstall_Button;
    TImage* Image_Notebook_Page0_Background;
    TLabel* Label_Cancel_Button;
    TLabel* Label_Uninstall_Button;
    TImage* Image_Uninstall_Done;
    TLabel* Label_Uninstalling_Msg;
    TLabel* Label_UninstallSuccess_Msg;
    TImage* Image_UninstallOk_Button;
    TLabel* Label_UninstallOk_Button;
    TImage* Image_Notebook_Page1_Background;
    TImage* Image_Notebook_Page2_Background;
    TLabel* Label_Uninstall_Msg;
    TImage* Image_Uninstall_Background;
    TImage* Image_Close_Disable;
    TImage* Image_Minimize_Button;
    TImage* Image_Close_Button;
    TImage* Image_CompanyName;
    TImage* ImageXS_Uninstall_Percent;
    TImage* Image_Close_Enable;
    TTaskbar* Taskbar_App;

    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void Image_Uninstall_BackgroundMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Cancel_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Cancel_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Uninstall_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Uninstall_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_UninstallOk_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_UninstallOk_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Minimize_ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Minimize_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_Close_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    void WndProc(TMessage& Message) override;
    bool CloseQuery() override;

    int ApplyMainFormSkin(std::u16string skinRoot, std::u16string skinName, std::u16string sectionName);
    int ApplyMainFormLanguage(std::u16string languageName, std::u16string sectionName);
    int CreatePngImage(std::u16string skinRoot, std::u16string skinName);
    int ApplyMainFormVisibility();
    void EnableMinimizeBox();

    // CUninstallWindow: the worker's hand-overs to this window's thread.
    void ShowProgress(int percent) override;
    void PostUninstallDone(DWORD code) override;

    SKIN_MGR::CSkinMgr m_SkinMgr;
    std::u16string m_SkinEncrypt;
    std::u16string m_SkinName;
    std::u16string m_SkinFolderPath;
    MULTI_LANGUAGE_MGR::CLanguageMgr m_LanguageMgr;
    std::u16string m_LanguageEncrypt;
    std::u16string m_LanguageName;
    std::u16string m_LanguageFilePath;
    MULTI_LANGUAGE_MGR::CTextComponent m_TextComponent[6];
    TImage* m_PercentImage[UNINSTALLER::kProgressPictures] = {};
    SKIN_MGR::CImageLinkerComponent m_ImageLinker[UNINSTALLER::kProgressPictures];
    TIcon* m_AppIcon = nullptr;
    std::u16string m_AppIconFilePath;

private:
    void Construct();
    // The design from the rows of main_form.cpp.
    void Build_Controls();
    void Set_ButtonPicture(TImage* image, int picture);
    // The notice over the confirm page with a text of the language: the one
    // place that shows the notice dialog.
    void Show_Notice(MULTI_LANGUAGE_MGR::CTextComponent& text, const std::u16string& suffix = u"");
    void Show_NotRemovedNotice();
    void Show_LayoutTool();
    void Start_Uninstall();
    void Finish_Uninstall(DWORD code);
};

extern TMainForm* MainForm;

// The notice dialog and the layout tool, made after the main window (the
// notice takes its skin and language from it).
void Create_SharedForms();
