// The confirmation: a question with OK and Cancel; m_IsYes holds the answer
// of the last show.
#pragma once

#include "app/dialogs/dialog_binding.h"

namespace WARNING_FORM {
extern int g_IsFirstShowDone;
}  // namespace WARNING_FORM

class TWarningForm : public DIALOG_BINDING::TSkinDialog {
public:
    explicit TWarningForm(TComponent* Owner);
    ~TWarningForm() override;

    TImage* Image_Warning_Background;
    TLabel* Label_WarningText_Msg;
    TLabel* Label_Ok_Button;
    TImage* Image_Ok_Button;
    TLabel* Label_Cancel_Button;
    TImage* Image_Cancel_Button;

    // False from each show until OK is clicked.
    bool m_IsYes = false;

    void Image_YesButtonClick(TObject* Sender);
    void Image_CancelButtonClick(TObject* Sender);

protected:
    void Per_Show() override { m_IsYes = false; }
    bool Answer_Key(bool accept) override {
        accept ? Image_YesButtonClick(this) : Image_CancelButtonClick(this);
        return true;
    }
    TImage* Background() const override { return Image_Warning_Background; }
};

extern TWarningForm* WarningForm;

// The features' confirmation: WarningForm, modally; true for OK. The
// question is the dialog's own, from the language.
bool Ask_WarningForm(const std::u16string& question);
