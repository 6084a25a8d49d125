/*
 * Builds a modal notice with a background, one message line and an OK button, and shows it with a
 * message picked by name. Show_Notice stores the name in the form's text component before the
 * modal show, and Select_Language_UI uses that name to fetch the text and write it to the message
 * label. The form is held in the global InfoForm, which Show_Notice hands to Need_Form and the
 * destructor clears.
 */
#include "app/dialogs/info_form.h"

#include "shared/forms/deferred_forms.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

TInfoForm* InfoForm = nullptr;

namespace INFO_FORM {

int g_IsFirstShowDone = 0;

namespace {

using DIALOG_BINDING::_BINDING;
using DIALOG_BINDING::_PANEL_CONTROL;

// The names repeat those given to the controls in the constructor, so a rename has to be made in
// both places.
constexpr _PANEL_CONTROL kRows[] = {
    {u"Image_Info_Background", _BINDING::IMAGE},
    {u"Image_InfoOk_Button", _BINDING::IMAGE},
    {u"Label_InfoText_Msg", _BINDING::LANGUAGE_LABEL},
    {u"Label_InfoOk_Button", _BINDING::LANGUAGE_LABEL},
};

}  // namespace
}  // namespace INFO_FORM

TInfoForm::TInfoForm(TComponent* Owner)
    : TSkinDialog(Owner, u"InfoForm", u"InformationDlg", INFO_FORM::g_IsFirstShowDone) {
    Caption = u"Information Dialog";
    SetBounds(0, 0, 400, 270);
    ClientWidth = 400;
    ClientHeight = 270;
    Image_Info_Background = Make_Image(u"Image_Info_Background", 0, 0, 400, 270, TColor(0x271F1A), false);
    Label_InfoText_Msg = Make_Label(u"Label_InfoText_Msg", 130, 130, 155, 19, u"Please remove device!", 16, {}, true);
    Image_InfoOk_Button = Make_Image(u"Image_InfoOk_Button", 150, 200, 84, 31, TColor(0xE8B427), true);
    Label_InfoOk_Button = Make_Label(u"Label_InfoOk_Button", 181, 206, 23, 19, u"OK", 16, TFontStyles{fsBold}, true);
    Image_Info_Background->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Background_MouseDown(s, b, sh, x, y);
    };
    // Image and caption share one handler because the caption lies on the image: it spans x 181 to
    // 204 inside 150 to 234, so a click on the text reaches the label and not the button picture.
    const TMouseEvent ok = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_InfoOk_ButtonMouseUp(s, b, sh, x, y);
    };
    Image_InfoOk_Button->OnMouseUp = ok;
    Label_InfoOk_Button->OnMouseUp = ok;
    // The name in force for a show that does not come through Show_Notice.
    m_TextComponent.m_ComponentName = u"Text_NoSupport";
    for (TLabel* label : {Label_InfoText_Msg, Label_InfoOk_Button}) Centre(label);
    Set_Rows(INFO_FORM::kRows);
}

// The text component is filled first, and the message label is written after the base class's
// pass: kRows lists that label as a language label too, and the text chosen by name has to be the
// one that stays.
int TInfoForm::Select_Language_UI(MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr, const std::u16string* languageName) {
    languageMgr->Get_TextComponent(&m_TextComponent, *languageName, Section(), SKIN_MGR::SKIN_APPLY_ALL);
    TSkinDialog::Select_Language_UI(languageMgr, languageName);
    languageMgr->Set_LabelText(Label_InfoText_Msg, &m_TextComponent, u"", SKIN_MGR::SKIN_APPLY_ALL);
    return 0;
}

void TInfoForm::Image_InfoOk_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { Close(); }

TInfoForm::~TInfoForm() {
    // The hooks that show the dialog see it gone.
    if (InfoForm == this) InfoForm = nullptr;
}

void Show_NoSupportNotice() { Show_Notice(u"Text_NoSupport"); }

// Without a form the call returns silently, so a caller can't tell whether the notice appeared.
void Show_Notice(const char16_t* textName) {
    TInfoForm* form = SHARED_FORMS::Need_Form(InfoForm);
    if (!form) return;
    // Each show reads its message by this name.
    form->m_TextComponent.m_ComponentName = textName;
    form->ShowModal();
    // ShowModal returns only once the notice is closed, so the default name comes back after the
    // message was used and does not leak into the next show.
    form->m_TextComponent.m_ComponentName = u"Text_NoSupport";
}
