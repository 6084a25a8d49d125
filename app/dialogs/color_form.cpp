/*
 * Edits one LED colour as three decimal channels and packs them back into 0xRRGGBB on OK.
 * Show_ColorForm stores the colour and clears the answer, the modal show fills the edits through
 * Per_Show, and the buttons set m_Result and close. A press on the palette changes the edits,
 * while m_Color waits for OK. Use_ColorForm names the lighting manager and gives the lighting its
 * hooks to the show, the palette picture and the circle; until a manager is named, presses on the
 * palette do nothing.
 */
#include "app/dialogs/color_form.h"

#include <string>

#include "app/features/lighting/led_mgr.h"
#include "platform/win/debug.h"
#include "shared/forms/deferred_forms.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

TColorForm* ColorForm = nullptr;

namespace COLOR_FORM {

int g_IsFirstShowDone = 0;
LED_MGR::CLedMgr* g_LedMgr = nullptr;

namespace {

using DIALOG_BINDING::_BINDING;
using DIALOG_BINDING::_PANEL_CONTROL;

// The names are those the constructor gives its controls. The circle has no row, as its colour
// comes from the LED and not from the skin.
constexpr _PANEL_CONTROL kRows[] = {
    {u"Image_Color_Background", _BINDING::IMAGE}, {u"Image_Palette", _BINDING::IMAGE},
    {u"Image_Ok_Button", _BINDING::IMAGE},        {u"Image_Cancel_Button", _BINDING::IMAGE},
    {u"Edit_Red", _BINDING::EDIT},                {u"Edit_Green", _BINDING::EDIT},
    {u"Edit_Blue", _BINDING::EDIT},               {u"Label_Ok_Button", _BINDING::LANGUAGE_LABEL},
    {u"Label_Cancel_Button", _BINDING::LANGUAGE_LABEL}, {u"Label_Red", _BINDING::LANGUAGE_LABEL},
    {u"Label_Green", _BINDING::LANGUAGE_LABEL},   {u"Label_Blue", _BINDING::LANGUAGE_LABEL},
};

std::u16string Decimal(int value) {
    const std::string text = std::to_string(value);
    // The digits are plain ASCII, so widening them one by one gives valid UTF-16.
    return std::u16string(text.begin(), text.end());
}

// One channel of an edit: a number from 0 to 255. Anything else would spill
// into the neighbouring channel, so it is refused like text that is no number,
// in the words of the language shown.
int Channel(TEdit* edit, const std::u16string& refusal) {
    // The start value lies outside the range, so text that is no number fails the same test as a
    // number out of range. A blue of 256 would be 0x100, which is one step of green.
    int value = -1;
    try {
        value = StrToInt(edit->Text());
    } catch (const EConvertError&) {
    }
    if (value < 0 || value > 255) throw EConvertError(u"'" + edit->Text() + u"' " + refusal);
    return value;
}

}  // namespace
}  // namespace COLOR_FORM

TColorForm::TColorForm(TComponent* Owner) : TSkinDialog(Owner, u"ColorForm", u"ColorDlg", COLOR_FORM::g_IsFirstShowDone) {
    Caption = u"ColorForm";
    // Null when no manager has been named yet; Use_ColorForm fills it in later.
    m_LedMgr = COLOR_FORM::g_LedMgr;
    Position = poMainFormCenter;
    SetBounds(0, 0, 516, 324);
    ClientWidth = 516;
    ClientHeight = 324;
    Image_Color_Background = Make_Image(u"Image_Color_Background", 0, 0, 516, 324, TColor(0x271F1A), false);
    Image_Ok_Button = Make_Image(u"Image_Ok_Button", 80, 271, 102, 24, TColor(0xE8B427), true);
    Image_Cancel_Button = Make_Image(u"Image_Cancel_Button", 318, 269, 102, 24, TColor(0x4D413A), true);
    Image_Palette = Make_Image(u"Image_Palette", 80, 22, 228, 228, TColor(0x221914), false);
    Label_Red = Make_Label(u"Label_Red", 347, 40, 27, 19, u"Red", 16, {}, false);
    Label_Green = Make_Label(u"Label_Green", 347, 104, 42, 19, u"Green", 16, {}, false);
    Label_Blue = Make_Label(u"Label_Blue", 347, 176, 30, 19, u"Blue", 16, {}, false);
    Label_Cancel_Button = Make_Label(u"Label_Cancel_Button", 347, 272, 54, 19, u"Cancel", 16, TFontStyles{fsBold}, true);
    Label_Ok_Button = Make_Label(u"Label_Ok_Button", 123, 274, 23, 19, u"OK", 16, TFontStyles{fsBold}, true);
    // The form is the owner and frees the circle, as it does the edits below.
    Shape_LED_Select_Color = new TShape(this);
    Shape_LED_Select_Color->Name = u"Shape_LED_Select_Color";
    Shape_LED_Select_Color->Parent = this;
    // The middle of the circle, about (195, 136), falls on the middle of the palette, (80 + 114,
    // 22 + 114) = (194, 136), so it sits inside the ring.
    Shape_LED_Select_Color->SetBounds(163, 104, 65, 65);
    Shape_LED_Select_Color->Shape = stCircle;
    Shape_LED_Select_Color->Brush->Color = clLime;
    Shape_LED_Select_Color->Pen->Color = clWhite;
    auto edit = [this](const char16_t* name, int top) {
        auto* e = new TEdit(this);
        e->Name = name;
        e->Parent = this;
        e->SetBounds(347, top, 94, 21);
        e->Color = clWhite;
        e->Text = u"255";
        return e;
    };
    Edit_Red = edit(u"Edit_Red", 65);
    Edit_Green = edit(u"Edit_Green", 129);
    Edit_Blue = edit(u"Edit_Blue", 201);
    Image_Color_Background->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Background_MouseDown(s, b, sh, x, y);
    };
    Image_Ok_Button->OnClick = [this](TObject* s) { OnOK_Button_Clock(s); };
    // The caption lies over the button's picture and receives the clicks made on it, so it needs
    // the same handler.
    Label_Ok_Button->OnClick = Image_Ok_Button->OnClick;
    Image_Cancel_Button->OnClick = [this](TObject* s) { OnCancel_Button_Click(s); };
    Label_Cancel_Button->OnClick = Image_Cancel_Button->OnClick;
    Image_Palette->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        Image_PaletteMouseDown(s, b, sh, x, y);
    };
    Image_Palette->OnMouseEnter = [this](TObject* s) { Image_PaletteMouseEnter(s); };
    for (TLabel* label : {Label_Ok_Button, Label_Cancel_Button}) Centre(label);
    Set_Rows(COLOR_FORM::kRows);
}

void TColorForm::Load_Palette() {
    const std::u16string file =
        m_SkinMgr->Get_ImageFileName(*m_SkinFolderPath, *m_SkinName, u"Image_Palette", Section(), 0);
    // A palette that is missing leaves the pick without colours; the show goes on.
    try {
        // An empty name is raised as an error so that it ends in the same log line as a file that
        // cannot be read.
        if (file.empty()) throw EFOpenError(u"no palette picture");
        m_PalettePicture.LoadFromFile(file);
        // Reached only when the load did not throw, which is what makes the next show try again
        // after a failure.
        m_IsPaletteLoaded = true;
    } catch (Exception&) {
        win::Log_Line(u"***** Load palette picture ERROR! (%s) *****\n", file.c_str());
    }
}

void TColorForm::Per_Show() {
    // Read once per run; a palette that failed is tried again at the next show.
    if (!m_IsPaletteLoaded) Load_Palette();
    // The captions share their place with the button pictures and would be hidden behind them.
    Label_Ok_Button->BringToFront();
    Label_Cancel_Button->BringToFront();
    win::Log_Line(u"@@@@@ Mode = %d, LED%d, Old Color = 0x%.6X @@@@@\n", m_Mode, m_LedIndex, unsigned(m_Color));
    // The edits are refilled from m_Color at every show, so numbers left by a cancelled show do
    // not come back.
    Show_Color(m_Color);
    // A VCL colour keeps red in its lowest byte while m_Color keeps blue there, so the value
    // cannot be cast directly.
    Shape_LED_Select_Color->Brush->Color = TColor(SKIN_MGR::RGB_To_Color(m_Color));
}

void TColorForm::Show_Color(int color) {
    // Red is the highest of the three bytes: 0x1A2B3C shows as 26, 43 and 60.
    Edit_Red->Text = COLOR_FORM::Decimal((color >> 16) & 0xFF);
    Edit_Green->Text = COLOR_FORM::Decimal((color >> 8) & 0xFF);
    Edit_Blue->Text = COLOR_FORM::Decimal(color & 0xFF);
}

void TColorForm::Image_PaletteMouseDown(TObject*, TMouseButton, TShiftState, int X, int Y) {
    if (!m_LedMgr) return;
    bool taken = false;
    const int color = m_LedMgr->LED_Pick_PaletteColor(X, Y, &taken);
    // A press the lighting ignores (off the ring) is no pick of black.
    if (taken) Show_Color(color);
}

void TColorForm::OnOK_Button_Clock(TObject*) {
    std::u16string refusal;
    if (m_LanguageMgr && m_LanguageName)
        refusal = m_LanguageMgr->Get_ComponentText(*m_LanguageName, u"Text_Color_Range", Section());
    // The English words stand in when there is no language manager or it has no text for this
    // entry.
    if (refusal.empty()) refusal = u"is not a colour value from 0 to 255.";
    // Channel throws at the first bad edit, before m_Color, m_Result or the window is touched, so
    // the dialog stays open with the user's entries.
    const int red = COLOR_FORM::Channel(Edit_Red, refusal);
    const int green = COLOR_FORM::Channel(Edit_Green, refusal);
    const int blue = COLOR_FORM::Channel(Edit_Blue, refusal);
    // Red 255, green 128 and blue 0 give 0xFF8000. The range check in Channel keeps the three
    // parts from overlapping.
    const int color = (red << 16) | (green << 8) | blue;
    if (color == m_Color) {
        m_Result = 2;
    } else {
        win::Log_Line(u"@@@@@ Mode = %d, LED%d, Old Color = 0x%.6X @@@@@\n", m_Mode, m_LedIndex, unsigned(m_Color));
        m_Color = color;
        m_Result = 1;
    }
    Close();
}

void TColorForm::OnCancel_Button_Click(TObject*) {
    m_Result = 2;
    Close();
}

TColorForm::~TColorForm() {
    // The hooks that show the dialog see it gone.
    if (ColorForm == this) ColorForm = nullptr;
}

int Show_ColorForm(TImage*, int mode, int led, unsigned& colour) {
    TColorForm* form = SHARED_FORMS::Need_Form(ColorForm);
    if (!form) return 0;
    form->m_Mode = mode;
    form->m_LedIndex = led;
    // OK compares with a colour of 24 bits, so a leftover top byte would make an unchanged colour
    // look new.
    form->m_Color = int(colour & 0xFFFFFF);
    // Only this show's answer counts, never one of an earlier show.
    form->m_Result = 0;
    form->ShowModal();
    // The caller's colour is written only for answer 1. A close that used neither button nor
    // answer key leaves 0.
    if (form->m_Result == 1) colour = unsigned(form->m_Color);
    return form->m_Result;
}

void Use_ColorForm(LED_MGR::CLedMgr* ledMgr) {
    COLOR_FORM::g_LedMgr = ledMgr;
    if (!ledMgr) {
        LED_MGR::g_LedColorDialog = {};
        return;
    }
    // A dialog made earlier copied the old pointer in its constructor and has to be given the new
    // one.
    if (ColorForm) ColorForm->m_LedMgr = ledMgr;
    // The hooks look the form up at each call instead of keeping a pointer, because it may not
    // exist yet or may have been destroyed since.
    LED_MGR::g_LedColorDialog = {
        Show_ColorForm,
        []() -> TGraphic* {
            TColorForm* form = SHARED_FORMS::Need_Form(ColorForm);
            return form ? &form->m_PalettePicture : nullptr;
        },
        []() -> TShape* {
            TColorForm* form = SHARED_FORMS::Need_Form(ColorForm);
            return form ? form->Shape_LED_Select_Color : nullptr;
        }};
}
