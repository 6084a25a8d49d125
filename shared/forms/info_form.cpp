/*
 * Builds the notice dialog in code and dresses it in the main window's skin and language. The
 * constructor first makes the controls with plain built-in faces and texts, then applies pictures,
 * texts and visibility from the managers it was given; without a manager the design stays. Showing
 * fits the window to its background, and OK, Return and Escape all end in Close. The looks are
 * read once, at creation, so the main form must exist and know its skin and language by then.
 */
#include "shared/forms/info_form.h"

#include "shared/forms/control_makers.h"
#include "shared/forms/window_drag.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace SHARED_FORMS {

// Null until Create_InfoForm runs, and null again once that form is destroyed.
TInfoForm* InfoForm = nullptr;

namespace {

TLabel* Make_Caption(TForm* form, const char16_t* name, int left, int top, int width, int height,
                     const char16_t* caption, int fontHeight, bool bold) {
    TLabel* label = Make_Label(form, form, name, left, top, width, height, caption);
    label->Transparent = true;
    // Callers give the height as a positive number of pixels; the minus sign makes it the height
    // of the characters and not of the whole line cell. 19 becomes -19.
    Set_Font(label, clWhite, -fontHeight, bold);
    return label;
}

_FORM_LOOKS Looks_Of_MainForm() {
    // The cast gives null both when there is no main form and when it is no looks source. The
    // empty looks returned then hold null managers, which makes the constructor skip the skin and
    // language steps.
    if (const auto* source = dynamic_cast<const IFormLooksSource*>(Application->MainForm()))
        return source->Get_FormLooks();
    return {};
}

}  // namespace

TInfoForm::TInfoForm(TComponent* Owner, const _INFO_FORM_DESIGN& design)
    : TInfoForm(Owner, design, Looks_Of_MainForm()) {}

TInfoForm::TInfoForm(TComponent* Owner, const _INFO_FORM_DESIGN& design, const _FORM_LOOKS& looks)
    : TForm(Owner), m_Looks(looks), m_Section(design.Section) {
    // Must come first: the steps below work on the control fields that Build fills.
    Build(design);
    if (m_Looks.SkinMgr) ApplySkinImages(m_Looks.SkinMgr, m_Looks.SkinFolderPath, m_Looks.SkinName, m_Section);
    if (m_Looks.LanguageMgr) ApplyLanguageTexts(m_Looks.LanguageMgr, m_Looks.LanguageName, m_Section);
    // Asked for only when both managers are there; with one alone, this step is left out and the
    // controls keep the visibility they have.
    if (m_Looks.SkinMgr && m_Looks.LanguageMgr)
        Set_ComponentVisible_UI(m_Looks.SkinMgr, m_Looks.LanguageMgr, m_Looks.SkinName, m_Looks.LanguageName,
                                m_Section);
}

void TInfoForm::Build(const _INFO_FORM_DESIGN& design) {
    Name = u"InfoForm";
    Caption = u"Information Dialog";
    Design_Dialog(this);
    ClientWidth = 440;
    ClientHeight = 338;

    // Made before the other controls, so that they lie over it.
    Image_Info_Background = Make_Image(this, this, u"Image_Info_Background", 0, 0, 440, 338);
    // TColor holds blue in its high byte: this is red 0x1E, green 0x2A, blue 0x3A, a dark blue.
    Fill_Face(Image_Info_Background, 440, 338, TColor(0x3A2A1E));

    Label_InfoText_Msg = Make_Caption(this, u"Label_InfoText_Msg", design.TextLeft, design.TextTop, design.TextWidth,
                                      design.TextHeight, u"Please remove device!", 19, false);
    // Messages of several lines stand in the middle of their box.
    Label_InfoText_Msg->WordWrap = true;
    Label_InfoText_Msg->Alignment = taCenter;
    Label_InfoText_Msg->Layout = tlCenter;

    Image_InfoOk_Button = Make_Image(this, this, u"Image_InfoOk_Button", design.OkLeft, design.OkTop, 114, 46);
    Image_InfoOk_Button->Transparent = true;
    // With AutoSize the button follows the size of its picture. The face below has the size of the
    // bounds, 114x46, so it changes nothing; a skin picture of another size does. Without AutoSize
    // the designed box stays.
    Image_InfoOk_Button->AutoSize = design.OkAutoSize;
    Fill_Face(Image_InfoOk_Button, 114, 46, TColor(0xC08A2E));

    // Made after the button picture, so the caption lies on top of it.
    Label_InfoOk_Button = Make_Caption(this, u"Label_InfoOk_Button", design.OkTextLeft, design.OkTextTop,
                                       design.OkTextWidth, design.OkTextHeight, u"OK", 16, true);
    Label_InfoOk_Button->Alignment = taCenter;
    Label_InfoOk_Button->Layout = tlCenter;

    Image_Info_Background->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_Info_BackgroundMouseDown(s, b, sh, x, y);
    };
    // Shared by picture and caption: a click on the text reaches the label and not the image
    // below, so both need the handler.
    const TMouseEvent ok = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_InfoOk_ButtonMouseUp(s, b, sh, x, y);
    };
    Image_InfoOk_Button->OnMouseUp = ok;
    Label_InfoOk_Button->OnMouseUp = ok;
    OnShow = [this](TObject* s) { FormShow(s); };
    // Return and Escape are its OK, as for the application's notices.
    Bind_AnswerKeys(this, [this](bool) {
        Close();
        // Tells Bind_AnswerKeys that the key is used up, so that no control acts on it after the
        // dialog has closed.
        return true;
    });
}

TInfoForm::~TInfoForm() {
    // Compared first, so that destroying another instance leaves the program's dialog in place.
    if (InfoForm == this) InfoForm = nullptr;
}

int TInfoForm::ApplySkinImages(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string& skinFolderPath,
                               const std::u16string& skinName, const std::u16string& section) {
    if (!skinMgr) return 0;
    for (TImage* image : {Image_Info_Background, Image_InfoOk_Button})
        skinMgr->Set_ImageSkin(image, 0, skinFolderPath, skinName, section, SKIN_MGR::SKIN_APPLY_ALL);
    // The result is 0 with or without a manager, so it tells a caller nothing about what was
    // applied.
    return 0;
}

int TInfoForm::ApplyLanguageTexts(MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr, const std::u16string& languageName,
                                  const std::u16string& section) {
    if (!languageMgr) return 0;
    for (TLabel* label : {Label_InfoText_Msg, Label_InfoOk_Button})
        languageMgr->Set_ControlText(label, 0, languageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    return 0;
}

int TInfoForm::Set_ComponentVisible_UI(SKIN_MGR::CSkinMgr* skinMgr, MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr,
                                       const std::u16string& skinName, const std::u16string& languageName,
                                       const std::u16string& section) {
    // Only an explicit 0 hides; a missing entry reads -1.
    if (skinMgr)
        for (TImage* image : {Image_Info_Background, Image_InfoOk_Button})
            image->Visible = skinMgr->Get_ComponentVisible(skinName, image->Name(), section) != 0;
    if (languageMgr)
        for (TLabel* label : {Label_InfoText_Msg, Label_InfoOk_Button})
            label->Visible = languageMgr->Get_ComponentVisible(languageName, label->Name(), section) != 0;
    return 0;
}

void TInfoForm::FormShow(TObject*) {
    // A skin can leave the background at another size than the designed 440x338, so the window
    // takes its size anew at each show.
    ClientWidth = Image_Info_Background->Width();
    ClientHeight = Image_Info_Background->Height();
}

void TInfoForm::Image_Info_BackgroundMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    // The window has no title bar, so the background serves to move it.
    Drag_Window(this, Button);
}

// Neither the button nor the position is looked at: releasing the right button closes the dialog
// too.
void TInfoForm::Image_InfoOk_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { Close(); }

TInfoForm* Create_InfoForm(const _INFO_FORM_DESIGN& design) {
    // The application owns the form and frees it, so callers do not delete it. The two-argument
    // constructor reads the main form, so call this after that form is made.
    InfoForm = new TInfoForm(Application, design);
    return InfoForm;
}

}  // namespace SHARED_FORMS
