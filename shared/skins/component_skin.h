// One line of a skin file: a control's name, its value text and the fields that
// the value's tokens set for the control's kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SKIN_MGR {

// Kind codes, taken from the upper-cased part of the component name before
// its first "_".
enum : int {
    SKIN_TYPE_NONE = -1,
    SKIN_TYPE_IMAGE = 0,
    SKIN_TYPE_IMAGE2S = 1,
    SKIN_TYPE_IMAGE4S = 2,
    SKIN_TYPE_COMBOBOX = 3,
    SKIN_TYPE_LABEL = 4,
    SKIN_TYPE_SCROLLBAR = 6,
    SKIN_TYPE_LABELURL = 7,
    SKIN_TYPE_MENUITEM = 8,
    SKIN_TYPE_IMAGEXS = 9,
    SKIN_TYPE_IMAGELINKER = 10,
    SKIN_TYPE_NOTEBOOK = 11,
    SKIN_TYPE_EDIT = 12,
    SKIN_TYPE_PAGECONTROL = 13,
    SKIN_TYPE_SHAPE = 14,
    SKIN_TYPE_PANEL = 15,
    SKIN_TYPE_CHART = 16,
    SKIN_TYPE_SHAPEEX = 17,
    SKIN_TYPE_SPINEDIT = 18,
    SKIN_TYPE_IMAGEPAD = 100,
    SKIN_TYPE_LABELPAD = 101,
    SKIN_TYPE_LABELURLPAD = 102,
    SKIN_TYPE_NOTEBOOKPAD = 103,
    SKIN_TYPE_PAGECONTROLPAD = 104,
    SKIN_TYPE_SHAPEPAD = 105,
    SKIN_TYPE_MENUITEMPAD = 106,
};

// The number conversions of skin tokens: leading white space, an optional
// sign, then digits up to the first other character; no digits give 0.
// Decimal wraps modulo 2^32; hexadecimal takes an optional 0x and gives
// 0xFFFFFFFF (-1) beyond 32 bits.
std::int32_t SkinDecimal(const std::u16string& token);
std::int32_t SkinHexadecimal(const std::u16string& token);

class CComponentSkin {
public:
    CComponentSkin(std::u16string componentName, std::u16string skinValue, std::u16string sectionName);
    ~CComponentSkin();
    CComponentSkin(const CComponentSkin&) = delete;
    CComponentSkin& operator=(const CComponentSkin&) = delete;

    // 0 kind found and tokens assigned; 1 the name gives no kind.
    int Parse_SkinValue();
    int Get_ComponentType() const { return m_ComponentType; }
    int Is_PadComponent() const { return m_IsPadComponent; }

    std::u16string m_SectionName;
    std::u16string m_SkinValue;
    int m_ComponentType = -1;
    int m_IsPadComponent = 0;
    std::u16string m_PadClassName;
    std::u16string m_ComponentName;
    std::u16string m_PadFormName;
    int m_PadIndex = -1;
    std::u16string m_ImageFile1;
    std::u16string m_ImageFile2;
    std::u16string m_ImageFile3;
    std::u16string m_ImageFile4;
    std::u16string m_StateImageFile1;
    std::u16string m_StateImageFile2;
    std::u16string m_StateImageFile3;
    std::u16string m_StateImageFile4;
    std::u16string m_FontName;
    int m_FontSize = -1;
    int m_FontStyle = -1;
    int m_FontColor = -1;
    int m_MenuColor1 = -1;
    int m_MenuColor2 = -1;
    std::u16string m_ScrollBarImageFile1;
    std::u16string m_ScrollBarImageFile2;
    int m_ScrollBarValue1 = -1;
    int m_ScrollBarValue2 = -1;
    int m_ScrollBarValue3 = -1;
    int m_ScrollBarValue4 = -1;
    std::u16string m_Text;
    std::u16string m_UrlText;
    int m_TextColor1 = -1;
    int m_TextColor2 = -1;
    int m_TextColor3 = -1;
    int m_TextColor4 = -1;
    std::u16string m_ImageXSFile;
    std::u16string m_LinkerImageFile;
    std::u16string m_PadParentName;
    std::vector<std::u16string> m_PageNames;
    int m_Color = -1;
    int m_ShapeType = -1;
    int m_BrushColor = -1;
    std::u16string m_ChartImageFile;
    int m_Visible = 1;
    int m_Transparent = 0;
    int m_Left = -1;
    int m_Top = -1;
    int m_Width = -1;
    int m_Height = -1;
};

}  // namespace SKIN_MGR
