// The appliers of texts, fonts, colours, shapes and bounds.
#include "platform/vcl/vcl.h"
#include "shared/skins/skin_mgr.h"

namespace SKIN_MGR {

// Puts the values of skin entries onto live controls of the class library. Each applier looks up
// an entry by skin, section and the control's own Name, so renaming a control cuts it off from its
// skin. A value of -1 or an empty string means unset and leaves the property alone. Colours pass
// through the byte swap here, and bounds go through a lookup of their own to Set_ControlBounds.
int RGB_To_Color(int color) {
    // Unsigned, so the shifts carry no sign. 0xFF8000 becomes 0x0080FF; -1 would come out as
    // white, 0xFFFFFF, so the appliers below test for it first.
    auto c = std::uint32_t(color);
    return int(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

// 5 gives bold and underline, 0 an empty set that clears the style. Bits above 8 are ignored.
TFontStyles FontStyleFromBits(int bits) {
    TFontStyles style;
    if (bits & 1) style << fsBold;
    if (bits & 2) style << fsItalic;
    if (bits & 4) style << fsUnderline;
    if (bits & 8) style << fsStrikeOut;
    return style;
}

namespace {

// States 0 to 3 pick the four text colours and 4 the general font colour. Another state gives -1,
// which the caller treats like an unset colour.
int ColorForState(const CComponentSkin& e, int state) {
    switch (state) {
        case 0: return e.m_TextColor1;
        case 1: return e.m_TextColor2;
        case 2: return e.m_TextColor3;
        case 3: return e.m_TextColor4;
        case 4: return e.m_FontColor;
        default: return -1;
    }
}

}  // namespace

// State comes second and flags last here, while Set_EditSkin takes its flags second; both are
// plain ints, so the compiler won't catch a mix-up.
void CSkinMgr::Set_ControlSkin(TControl* control, int state, std::u16string, std::u16string skinName,
                               std::u16string sectionName, int flags) {
    std::u16string name = control->Name;
    CComponentSkin* e = Get_ComponentSkin(skinName, name, sectionName);
    if (!e) return;
    if ((flags & SKIN_APPLY_TEXT) && !e->m_Text.empty()) control->SetText(e->m_Text);
    int color = ColorForState(*e, state);
    if ((flags & SKIN_APPLY_FONT_COLOR) && color != -1) control->Font->Color = RGB_To_Color(color);
    if ((flags & SKIN_APPLY_FONT_NAME) && !e->m_FontName.empty()) control->Font->Name = e->m_FontName;
    if ((flags & SKIN_APPLY_FONT_SIZE) && e->m_FontSize != -1) control->Font->Size = e->m_FontSize;
    if ((flags & SKIN_APPLY_FONT_STYLE) && e->m_FontStyle != -1) control->Font->Style = FontStyleFromBits(e->m_FontStyle);
    if (flags & SKIN_APPLY_POSITION) Set_ControlBounds(control, Get_ComponentPosition(skinName, name, sectionName));
}

void CSkinMgr::Set_EditSkin(TEdit* edit, int flags, std::u16string, std::u16string skinName, std::u16string sectionName) {
    std::u16string name = edit->Name;
    CComponentSkin* e = Get_ComponentSkin(skinName, name, sectionName);
    if (!e) return;
    if ((flags & SKIN_APPLY_COLOR) && e->m_Color != -1) edit->Color = RGB_To_Color(e->m_Color);
    if ((flags & SKIN_APPLY_FONT_NAME) && !e->m_FontName.empty()) edit->Font->Name = e->m_FontName;
    if ((flags & SKIN_APPLY_FONT_SIZE) && e->m_FontSize != -1) edit->Font->Size = e->m_FontSize;
    if ((flags & SKIN_APPLY_FONT_STYLE) && e->m_FontStyle != -1) edit->Font->Style = FontStyleFromBits(e->m_FontStyle);
    if ((flags & SKIN_APPLY_FONT_COLOR) && e->m_FontColor != -1) edit->Font->Color = RGB_To_Color(e->m_FontColor);
    if (flags & SKIN_APPLY_POSITION) Set_ControlBounds(edit, Get_ComponentPosition(skinName, name, sectionName));
}

// Needs no null test: a missing entry yields a font with an empty name and -1 fields, and nothing
// is applied.
void CSkinMgr::Set_ComboBoxSkin(TComboBox* comboBox, std::u16string, std::u16string skinName, std::u16string sectionName) {
    std::u16string name = comboBox->Name;
    _FONT_DATA font = Get_ComponentFont(skinName, name, sectionName);
    if (!font.m_Name.empty()) comboBox->Font->Name = font.m_Name;
    if (font.m_Size != -1) comboBox->Font->Size = font.m_Size;
    if (font.m_Color != -1) comboBox->Font->Color = RGB_To_Color(font.m_Color);
    Set_ControlBounds(comboBox, Get_ComponentPosition(skinName, name, sectionName));
}

void CSkinMgr::Set_ShapeSkin(TShape* shape, std::u16string skinName, std::u16string sectionName) {
    std::u16string name = shape->Name;
    CComponentSkin* e = Get_ComponentSkin(skinName, name, sectionName);
    if (!e) return;
    // Numbers past the last figure have no meaning in a skin; they are ignored.
    if (e->m_ShapeType != -1 && (e->m_ShapeType & 0xFF) <= stCircle) shape->Shape = TShapeType(e->m_ShapeType & 0xFF);
    if (e->m_BrushColor != -1) shape->Brush->Color = RGB_To_Color(e->m_BrushColor);
    Set_ControlBounds(shape, Get_ComponentPosition(skinName, name, sectionName));
}

void CSkinMgr::Set_NotebookSkin(TNotebook* notebook, std::u16string skinName, std::u16string sectionName) {
    Set_ControlBounds(notebook, Get_ComponentPosition(skinName, notebook->Name, sectionName));
}

}  // namespace SKIN_MGR
