// The setup programs' notice: one message and an OK button, shown modally
// whenever the installer or the uninstaller has something to tell. One
// instance per program, made right after the main window and reused. Its
// looks come from the main window's skin and language, from a section of
// its own.
#pragma once

#include <string>

#include "platform/vcl/vcl.h"

namespace SKIN_MGR {
class CSkinMgr;
}
namespace MULTI_LANGUAGE_MGR {
class CLanguageMgr;
}

namespace SHARED_FORMS {

// The skin and language a main window hands the dialogs it owns.
struct _FORM_LOOKS {
    SKIN_MGR::CSkinMgr* SkinMgr = nullptr;
    std::u16string SkinFolderPath;
    std::u16string SkinName;
    MULTI_LANGUAGE_MGR::CLanguageMgr* LanguageMgr = nullptr;
    std::u16string LanguageName;
};

// A main window whose dialogs take its looks.
class IFormLooksSource {
public:
    virtual _FORM_LOOKS Get_FormLooks() const = 0;

protected:
    ~IFormLooksSource() = default;
};

// What differs between the programs' copies: the section and the design
// places of the message and the OK button.
struct _INFO_FORM_DESIGN {
    const char16_t* Section;
    int TextLeft, TextTop, TextWidth, TextHeight;
    int OkLeft, OkTop;
    bool OkAutoSize;
    int OkTextLeft, OkTextTop, OkTextWidth, OkTextHeight;
};

inline constexpr _INFO_FORM_DESIGN INSTALL_INFO_DESIGN{
    u"Install_InformationDlg", 135, 154, 185, 23, 174, 224, true, 220, 238, 23, 19};
inline constexpr _INFO_FORM_DESIGN UNINSTALL_INFO_DESIGN{
    u"Uninstall_InformationDlg", 138, 138, 185, 23, 166, 219, false, 212, 233, 25, 19};

class TInfoForm : public TForm {
public:
    // Takes its looks from the application's main form (an IFormLooksSource);
    // without one it keeps its design.
    TInfoForm(TComponent* Owner, const _INFO_FORM_DESIGN& design);
    TInfoForm(TComponent* Owner, const _INFO_FORM_DESIGN& design, const _FORM_LOOKS& looks);
    ~TInfoForm() override;

    TImage* Image_Info_Background;
    TLabel* Label_InfoText_Msg;
    TImage* Image_InfoOk_Button;
    TLabel* Label_InfoOk_Button;

    int ApplySkinImages(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string& skinFolderPath,
                        const std::u16string& skinName, const std::u16string& section);
    int ApplyLanguageTexts(MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr, const std::u16string& languageName,
                           const std::u16string& section);
    int Set_ComponentVisible_UI(SKIN_MGR::CSkinMgr* skinMgr, MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr,
                                const std::u16string& skinName, const std::u16string& languageName,
                                const std::u16string& section);

    void FormShow(TObject* Sender);
    void Image_Info_BackgroundMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_InfoOk_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    const std::u16string& Section() const { return m_Section; }
    // The looks taken at creation.
    _FORM_LOOKS m_Looks;

private:
    void Build(const _INFO_FORM_DESIGN& design);
    std::u16string m_Section;
};

// The program's notice dialog (one per program).
extern TInfoForm* InfoForm;

// Makes InfoForm, owned by the application, looks from its main form.
TInfoForm* Create_InfoForm(const _INFO_FORM_DESIGN& design);

}  // namespace SHARED_FORMS
