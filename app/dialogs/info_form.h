// The notice: one message line and an OK button, shown when a feature
// refuses an action for the connected device.
#pragma once

#include "app/dialogs/dialog_binding.h"
#include "shared/languages/component_property.h"

namespace INFO_FORM {
// Set once the first show has run its first-show steps; never reset by the program.
extern int g_IsFirstShowDone;
}  // namespace INFO_FORM

class TInfoForm : public DIALOG_BINDING::TSkinDialog {
public:
    explicit TInfoForm(TComponent* Owner);
    ~TInfoForm() override;

    TImage* Image_Info_Background;
    TLabel* Label_InfoText_Msg;
    TImage* Image_InfoOk_Button;
    TLabel* Label_InfoOk_Button;

    // The message text "Text_NoSupport" of the language, kept from show to show.
    MULTI_LANGUAGE_MGR::CTextComponent m_TextComponent;

    int Select_Language_UI(MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr, const std::u16string* languageName) override;
    void Image_InfoOk_ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

protected:
    TImage* Background() const override { return Image_Info_Background; }
    bool Answer_Key(bool) override {
        Close();
        return true;
    }
};

extern TInfoForm* InfoForm;

// The features' notice that the device is not supported: InfoForm, modally.
void Show_NoSupportNotice();
// InfoForm, modally, with another message of [InformationDlg] for this show.
void Show_Notice(const char16_t* textName);
