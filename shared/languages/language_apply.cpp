// The appliers: a language entry or a text component onto VCL controls.
#include <cstdint>
#include <utility>

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shared/languages/language_mgr.h"

namespace MULTI_LANGUAGE_MGR {

namespace {

// The font steps that Set_ControlText and Set_LabelText share, in their order.
void ApplyFont(TControl* control, int color, const std::u16string& name, int size, int style,
               int mask) {
    // A colour of -1 means not given, so the control keeps its own. File colours are 0xRRGGBB, and
    // RGB_To_Color swaps the outer bytes: 0x112233 becomes 0x332211.
    if ((mask & LANGUAGE_APPLY_COLOR) && color != -1) control->Font->Color = RGB_To_Color(color);
    if ((mask & LANGUAGE_APPLY_FONTNAME) && !name.empty()) control->Font->Name = name;
    if ((mask & LANGUAGE_APPLY_FONTSIZE) && size != -1) control->Font->Size = size;
    // The style arrives as a bit set, so 0 is a real value that is applied; -1 alone means the
    // entry gave none.
    if ((mask & LANGUAGE_APPLY_FONTSTYLE) && style != -1) control->Font->Style = SKIN_MGR::FontStyleFromBits(style);
}

}  // namespace

// Looks the entry up by the control's own Name, so renaming a control in its form cuts it off from
// its line in the language file. Without a matching entry the control is left untouched.
void CLanguageMgr::Set_ControlText(TControl* control, int colorIndex, std::u16string languageName,
                                   std::u16string sectionName, int mask) {
    if (!control) return;
    // Both names are passed as copies here because the position lookup at the end needs them
    // again.
    CComponentProperty* entry = Get_ComponentProperty(languageName, control->Name(), sectionName);
    if (!entry) return;

    if (mask & LANGUAGE_APPLY_TRANSPARENT) {
        // Only a label has the property; any other control is left as it is.
        if (auto* label = dynamic_cast<TCustomLabel*>(control))
            label->Transparent = entry->m_Transparent != 0;
    }
    if ((mask & LANGUAGE_APPLY_TEXT) && !entry->m_Text.empty()) control->Caption = entry->m_Text;
    // An index outside 0 to 4 leaves color at -1. ApplyFont then skips the colour but still
    // applies font name, size and style.
    int color = -1;
    if (colorIndex >= 0 && colorIndex <= 3)
        color = entry->m_StateColor[colorIndex];
    else if (colorIndex == 4)
        color = entry->m_FontColor;
    ApplyFont(control, color, entry->m_FontName, entry->m_FontSize, entry->m_FontStyle, mask);
    // This is the last use of the two names, so they can be moved. The bounds go on as stored,
    // with -1 for values the entry does not give.
    if (mask & LANGUAGE_APPLY_POSITION)
        Set_ControlBounds(control,
                          Get_ComponentPosition(std::move(languageName), control->Name(),
                                                std::move(sectionName)));
}

// Unlike Set_ControlText, this copies without testing for empty or -1. A component refilled after
// a language change therefore keeps no value of the old language in the fields the mask selects.
// If the entry is missing, the component keeps everything it had.
void CLanguageMgr::Get_TextComponent(CTextComponent* textComponent, std::u16string languageName,
                                     std::u16string sectionName, int mask) {
    if (!textComponent) return;
    CComponentProperty* entry =
        Get_ComponentProperty(languageName, textComponent->m_ComponentName, sectionName);
    if (!entry) return;
    if (mask & LANGUAGE_APPLY_TEXT) textComponent->m_Text = entry->m_Text;
    if (mask & LANGUAGE_APPLY_FONTNAME) textComponent->m_FontName = entry->m_FontName;
    if (mask & LANGUAGE_APPLY_FONTSIZE) textComponent->m_FontSize = entry->m_FontSize;
    if (mask & LANGUAGE_APPLY_FONTSTYLE) textComponent->m_FontStyle = entry->m_FontStyle;
    // The font colour is the one colour copied; a text component has no place for the four state
    // colours.
    if (mask & LANGUAGE_APPLY_COLOR) textComponent->m_FontColor = entry->m_FontColor;
    if (mask & LANGUAGE_APPLY_POSITION) {
        _POSITION_DATA position = Get_ComponentPosition(std::move(languageName),
                                                        textComponent->m_ComponentName,
                                                        std::move(sectionName));
        textComponent->m_Left = position.m_Left;
        textComponent->m_Top = position.m_Top;
        textComponent->m_Width = position.m_Width;
        textComponent->m_Height = position.m_Height;
    }
}

void CLanguageMgr::Set_LabelText(TCustomLabel* label, CTextComponent* textComponent,
                                 std::u16string suffix, int mask) {
    // A null label or component skips the label steps, but pending messages are still processed
    // below. Event handlers can therefore run before this returns, whatever was passed.
    if (label && textComponent) {
        if (mask & LANGUAGE_APPLY_TRANSPARENT) label->Transparent = textComponent->m_Transparent != 0;
        // An empty text drops the suffix too: the caption stays as it is and does not become the
        // suffix alone.
        if ((mask & LANGUAGE_APPLY_TEXT) && !textComponent->m_Text.empty()) {
            std::u16string caption = textComponent->m_Text;
            caption.append(suffix);
            label->Caption = caption;
        }
        ApplyFont(label, textComponent->m_FontColor, textComponent->m_FontName,
                  textComponent->m_FontSize, textComponent->m_FontStyle, mask);
        if (mask & LANGUAGE_APPLY_POSITION)
            Set_ControlBounds(label, {textComponent->m_Left, textComponent->m_Top,
                                      textComponent->m_Width, textComponent->m_Height});
    }
    // So that the label repaints at once.
    Application->ProcessMessages();
}

// Sets the caption and nothing else, since no mask is taken. An entry with an empty text leaves
// the item's caption alone.
void CLanguageMgr::Set_MenuItemText(TMenuItem* menuItem, std::u16string languageName,
                                    std::u16string sectionName) {
    if (!menuItem) return;
    CComponentProperty* entry = Get_ComponentProperty(std::move(languageName), menuItem->Name(),
                                                      std::move(sectionName));
    if (entry && !entry->m_Text.empty()) menuItem->Caption = entry->m_Text;
}

}  // namespace MULTI_LANGUAGE_MGR
