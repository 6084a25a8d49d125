/*
 * Asks a question in a modal dialog with OK and Cancel and returns the answer as a bool. Both
 * buttons, and the keys through Answer_Key, store the answer in m_IsYes and then close;
 * Ask_WarningForm reads it once ShowModal has returned. Per_Show resets the answer, so that an
 * earlier OK does not carry over.
 */
#include "app/dialogs/warning_form.h"

#include "shared/forms/deferred_forms.h"

TWarningForm* WarningForm = nullptr;

namespace WARNING_FORM {

int g_IsFirstShowDone = 0;

namespace {

using DIALOG_BINDING::_BINDING;
using DIALOG_BINDING::_PANEL_CONTROL;

// The names must match those given to the controls in the constructor.
constexpr _PANEL_CONTROL kRows[] = {
    {u"Image_Warning_Background", _BINDING::IMAGE}, {u"Image_Ok_Button", _BINDING::IMAGE},
    {u"Image_Cancel_Button", _BINDING::IMAGE},      {u"Label_WarningText_Msg", _BINDING::LANGUAGE_LABEL},
    {u"Label_Ok_Button", _BINDING::LANGUAGE_LABEL}, {u"Label_Cancel_Button", _BINDING::LANGUAGE_LABEL},
};

}  // namespace
}  // namespace WARNING_FORM

TWarningForm::TWarningForm(TComponent* Owner)
    : TSkinDialog(Owner, u"WarningForm", u"WarningDlg", WARNING_FORM::g_IsFirstShowDone) {
    Caption = u"Warning Dialog";
    SetBounds(0, 0, 400, 270);
    ClientWidth = 400;
    ClientHeight = 270;
    Image_Warning_Background = Make_Image(u"Image_Warning_Background", 0, 0, 400, 270, TColor(0x271F1A), false);
    Label_WarningText_Msg = Make_Label(u"Label_WarningText_Msg", 64, 112, 299, 23,
                                       u"Reset surround settings to default ?", 19, {}, false);
    Image_Ok_Button = Make_Image(u"Image_Ok_Button", 80, 224, 84, 32, TColor(0xE8B427), true);
    Label_Ok_Button = Make_Label(u"Label_Ok_Button", 110, 230, 23, 19, u"OK", 16, TFontStyles{fsBold}, true);
    Image_Cancel_Button = Make_Image(u"Image_Cancel_Button", 246, 224, 84, 32, TColor(0x4D413A), true);
    Label_Cancel_Button = Make_Label(u"Label_Cancel_Button", 262, 230, 54, 19, u"Cancel", 16, TFontStyles{fsBold}, true);
    Image_Warning_Background->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Background_MouseDown(s, b, sh, x, y);
    };
    Image_Ok_Button->OnClick = [this](TObject* s) { Image_YesButtonClick(s); };
    // The captions lie on their button pictures, OK at x 110 to 133 inside 80 to 164, so each
    // caption takes the handler of its picture or clicks on the text would do nothing.
    Label_Ok_Button->OnClick = Image_Ok_Button->OnClick;
    Image_Cancel_Button->OnClick = [this](TObject* s) { Image_CancelButtonClick(s); };
    Label_Cancel_Button->OnClick = Image_Cancel_Button->OnClick;
    for (TLabel* label : {Label_WarningText_Msg, Label_Ok_Button, Label_Cancel_Button}) Centre(label);
    Set_Rows(WARNING_FORM::kRows);
}

// The answer is stored before Close, because closing lets the waiting Ask_WarningForm go on and
// read it.
void TWarningForm::Image_YesButtonClick(TObject*) {
    m_IsYes = true;
    Close();
}

void TWarningForm::Image_CancelButtonClick(TObject*) {
    m_IsYes = false;
    Close();
}

TWarningForm::~TWarningForm() {
    // The hooks that show the dialog see it gone.
    if (WarningForm == this) WarningForm = nullptr;
}

// The argument is not used: the text shown is the label's own. A missing form counts as a no, so
// callers go ahead only after a real OK.
bool Ask_WarningForm(const std::u16string&) {
    TWarningForm* form = SHARED_FORMS::Need_Form(WarningForm);
    if (!form) return false;
    form->ShowModal();
    // A show closed without either button leaves the false set by Per_Show.
    return form->m_IsYes;
}
