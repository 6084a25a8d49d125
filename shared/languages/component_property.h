// One line of a Language.ini section, parsed by the value grammar of the
// language files, and the text component that windows keep for changing texts.
#pragma once

#include <string>
#include <vector>

namespace MULTI_LANGUAGE_MGR {

// Kind codes, taken from the part of the component name before its first "_".
// The codes shared with skin entries are the skins' numbers.
enum : int {
    LANGUAGE_COMPONENT_NONE = -1,
    LANGUAGE_COMPONENT_IMAGE = 0,
    LANGUAGE_COMPONENT_LABEL = 4,
    LANGUAGE_COMPONENT_TEXT = 5,
    LANGUAGE_COMPONENT_LABELURL = 7,
    LANGUAGE_COMPONENT_MENUITEM = 8,
    LANGUAGE_COMPONENT_PANEL = 15,
    LANGUAGE_COMPONENT_LABELPAD = 101,
    LANGUAGE_COMPONENT_LABELURLPAD = 102,
};

// Stands for an escaped comma while a value is split.
inline constexpr char16_t kCommaPlaceholder[] = u"{975339BE-5EB0-42E0-948F-57DBA4D4E0F5}";

// A colour token: white space, a sign, "0x", hex digits; no digits give 0, a
// value past 32 bits all bits set, "-" negates. The bit pattern as an int.
int Language_HexToInt(const std::u16string& token);
// A number token: white space, a sign, decimal digits up to the first other
// character; no digits give 0; wraps as a 32-bit int.
int Language_DecToInt(const std::u16string& token);

class CComponentProperty {
public:
    // Parses the value at once; the entry exists with its defaults whatever
    // the parse finds.
    CComponentProperty(std::u16string componentName, std::u16string textValue,
                       std::u16string sectionName);
    ~CComponentProperty();
    CComponentProperty(const CComponentProperty&) = delete;
    CComponentProperty& operator=(const CComponentProperty&) = delete;

    // Replaces list with the tokens of the value, escapes resolved. Always 0.
    int Split_TextValue(std::u16string textValue, std::vector<std::u16string>& list);
    // 0 parsed; 1 the split failed; 2 the name announces no known kind.
    int Parse_LanguageValue();
    int Get_ComponentType() const { return m_ComponentType; }

    std::u16string m_SectionName;
    std::u16string m_TextValue;
    int m_ComponentType = LANGUAGE_COMPONENT_NONE;
    std::u16string m_ComponentName;
    std::u16string m_PadName1;
    int m_PadNumber = -1;
    std::u16string m_ImageFile1;
    std::u16string m_ImageFile2;
    std::u16string m_ImageFile3;
    std::u16string m_ImageFile4;
    std::u16string m_Text;
    std::u16string m_Url;
    int m_StateColor[4] = {-1, -1, -1, -1};
    std::u16string m_FontName;
    int m_FontSize = -1;
    int m_FontStyle = -1;
    int m_FontColor = -1;
    int m_SelectedFontColor = -1;
    int m_SelectedBackColor = -1;
    std::u16string m_PadName2;
    int m_PanelColor = -1;
    int m_Visible = 1;
    int m_Transparent = 1;
    int m_Left = -1;
    int m_Top = -1;
    int m_Width = -1;
    int m_Height = -1;

private:
    // Stores a token in the field the kind's map names, converted for it.
    void Set_Field(int field, const std::u16string& token);
};

// A text with its font and bounds, filled from the entry named by
// m_ComponentName and put on a label later.
class CTextComponent {
public:
    CTextComponent();
    ~CTextComponent();

    std::u16string m_ComponentName;
    int m_Transparent = 1;
    std::u16string m_Text;
    std::u16string m_FontName;
    int m_FontSize = -1;
    int m_FontStyle = -1;
    int m_FontColor = -1;
    int m_Left = -1;
    int m_Top = -1;
    int m_Width = -1;
    int m_Height = -1;
};

}  // namespace MULTI_LANGUAGE_MGR
