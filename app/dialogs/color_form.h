// The colour picker of the lighting: a palette ring and R/G/B edits; OK
// answers 1 with a new colour, Cancel or an unchanged colour 2.
#pragma once

#include "app/dialogs/dialog_binding.h"

namespace LED_MGR {
class CLedMgr;
}

namespace COLOR_FORM {
extern int g_IsFirstShowDone;
// The lighting manager that Use_ColorForm named; the dialog takes it when made.
extern LED_MGR::CLedMgr* g_LedMgr;
}  // namespace COLOR_FORM

class TColorForm : public DIALOG_BINDING::TSkinDialog {
public:
    explicit TColorForm(TComponent* Owner);
    ~TColorForm() override;

    TImage* Image_Color_Background;
    TLabel* Label_Ok_Button;
    TImage* Image_Ok_Button;
    TLabel* Label_Cancel_Button;
    TImage* Image_Cancel_Button;
    TImage* Image_Palette;
    TLabel* Label_Red;
    TEdit* Edit_Red;
    TLabel* Label_Green;
    TEdit* Edit_Green;
    TLabel* Label_Blue;
    TEdit* Edit_Blue;
    TShape* Shape_LED_Select_Color;

    // In: the LED's colour 0xRRGGBB; out: the chosen one when m_Result is 1.
    int m_Color = 0;
    // The skin's palette, whose pixels the pick reads; never drawn.
    TPngImage m_PalettePicture;
    // 1 OK with another colour; 2 Cancel or OK with the same colour.
    int m_Result = 0;
    int m_Mode = 0;
    int m_LedIndex = 0;
    // The lighting manager that answers a press on the palette.
    LED_MGR::CLedMgr* m_LedMgr = nullptr;

    void OnOK_Button_Clock(TObject* Sender);
    void OnCancel_Button_Click(TObject* Sender);
    void Image_PaletteMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image_PaletteMouseEnter(TObject*) {}

protected:
    void Per_Show() override;
    TImage* Background() const override { return Image_Color_Background; }
    bool Answer_Key(bool accept) override {
        accept ? OnOK_Button_Clock(this) : OnCancel_Button_Click(this);
        return true;
    }

private:
    void Show_Color(int color);
    void Load_Palette();
    bool m_IsPaletteLoaded = false;
};

extern TColorForm* ColorForm;

// The lighting's colour dialog: ColorForm (made at its first need), modally, for the LED of the mode;
// 1 with the new colour in colour, 2 for none, 0 when the show ended
// without an answer.
int Show_ColorForm(TImage* swatch, int mode, int led, unsigned& colour);
// The lighting's dialog hook pointed at ColorForm, whose palette presses the
// manager answers; null points it at nothing. Makes no dialog itself.
void Use_ColorForm(LED_MGR::CLedMgr* ledMgr);
