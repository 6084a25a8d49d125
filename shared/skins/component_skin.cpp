/*
 * Fills a control's fields from one line of skin text by looking up tables rather than by code for
 * each kind. The part of the component name before its first underscore selects an entry in
 * kKinds, and that entry points to a token map whose rows pair a token's position with a member
 * and a conversion. The constructor stores the three strings and runs the parse at once, so an
 * object is filled as soon as it exists. The tables are shared by all objects and only read after
 * program start, when their vectors are built.
 */
#include "shared/skins/component_skin.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/win/text.h"
#include "shared/settings/string_helpers.h"

namespace SKIN_MGR {

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Skips white space and a sign; returns whether the value is negated.
bool SkipSpaceAndSign(const std::u16string& t, std::size_t& i) {
    while (i < t.size() && IsSpace(t[i])) ++i;
    bool negative = false;
    // The index moves past either sign, but past one only: "+-5" stops at the minus, finds no
    // digit and reads as 0.
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    return negative;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

enum class Conv { Text, Dec, Hex };
using IntField = int CComponentSkin::*;
using TextField = std::u16string CComponentSkin::*;

// Where one token goes. Just one of the two member pointers is set, and conv must agree with it,
// because the parser dereferences the pointer that conv implies without testing it for null.
// Building rows through T, D and H keeps the two in step.
struct Row {
    Conv conv;
    IntField i = nullptr;
    TextField s = nullptr;
};
constexpr Row T(TextField f) { return {Conv::Text, nullptr, f}; }
constexpr Row D(IntField f) { return {Conv::Dec, f, nullptr}; }
constexpr Row H(IntField f) { return {Conv::Hex, f, nullptr}; }

// The layout of one kind's value text: row n receives token n, counted from 0. Inserting or moving
// a row therefore changes how existing skin text is read.
struct TokenMap {
    std::vector<Row> rows;
    // When set, tokens beyond the last row are collected as page names instead of being ignored.
    bool pageTail = false;
};

using C = CComponentSkin;
// Expands to four rows, so a map that ends with it takes left, top, width and height as its last
// fixed tokens.
#define BOUNDS D(&C::m_Left), D(&C::m_Top), D(&C::m_Width), D(&C::m_Height)
// The pad maps open with these three rows and have none for visibility, so m_Visible keeps its
// default of 1 for them.
#define PAD_HEAD T(&C::m_PadFormName), T(&C::m_PadParentName), D(&C::m_PadIndex)

const TokenMap kImage{{D(&C::m_Visible), D(&C::m_Transparent), T(&C::m_ImageFile1), T(&C::m_ImageFile2),
                       T(&C::m_ImageFile3), T(&C::m_ImageFile4), BOUNDS}};
const TokenMap kImage2S{{D(&C::m_Visible), D(&C::m_Transparent), T(&C::m_StateImageFile1),
                         T(&C::m_StateImageFile2), BOUNDS}};
const TokenMap kImage4S{{D(&C::m_Visible), D(&C::m_Transparent), T(&C::m_StateImageFile1),
                         T(&C::m_StateImageFile2), T(&C::m_StateImageFile3), T(&C::m_StateImageFile4), BOUNDS}};
const TokenMap kComboBox{{D(&C::m_Visible), T(&C::m_FontName), D(&C::m_FontSize), D(&C::m_FontStyle),
                          H(&C::m_FontColor), BOUNDS}};
const TokenMap kLabel{{D(&C::m_Visible), D(&C::m_Transparent), T(&C::m_Text), H(&C::m_TextColor1),
                       H(&C::m_TextColor2), H(&C::m_TextColor3), H(&C::m_TextColor4), T(&C::m_FontName),
                       D(&C::m_FontSize), D(&C::m_FontStyle), BOUNDS}};
const TokenMap kScrollBar{{D(&C::m_Visible), T(&C::m_ScrollBarImageFile1), T(&C::m_ScrollBarImageFile2),
                           D(&C::m_ScrollBarValue1), D(&C::m_ScrollBarValue2), D(&C::m_ScrollBarValue3),
                           D(&C::m_ScrollBarValue4), BOUNDS}};
const TokenMap kLabelUrl{{D(&C::m_Visible), D(&C::m_Transparent), T(&C::m_Text), T(&C::m_UrlText),
                          H(&C::m_TextColor1), H(&C::m_TextColor2), H(&C::m_TextColor3), H(&C::m_TextColor4),
                          T(&C::m_FontName), D(&C::m_FontSize), D(&C::m_FontStyle), BOUNDS}};
const TokenMap kMenuItem{{D(&C::m_Visible), T(&C::m_Text), T(&C::m_FontName), D(&C::m_FontSize),
                          D(&C::m_FontStyle), H(&C::m_FontColor), H(&C::m_MenuColor1), H(&C::m_MenuColor2)}};
const TokenMap kImageXS{{D(&C::m_Visible), D(&C::m_Transparent), T(&C::m_ImageXSFile), BOUNDS}};
const TokenMap kImageLinker{{D(&C::m_Visible), T(&C::m_LinkerImageFile), BOUNDS}};
// Five fixed rows, then pages: the tokens 1, 0, 0, 200, 100, Main, Log give a visible 200 by 100
// control with the pages Main and Log.
const TokenMap kNotebook{{D(&C::m_Visible), BOUNDS}, true};
// Also used by the PANEL and SPINEDIT kinds, so a change to these rows changes all three.
const TokenMap kEdit{{D(&C::m_Visible), H(&C::m_Color), T(&C::m_FontName), D(&C::m_FontSize), D(&C::m_FontStyle),
                      H(&C::m_FontColor), BOUNDS}};
const TokenMap kShape{{D(&C::m_Visible), D(&C::m_ShapeType), H(&C::m_BrushColor), BOUNDS}};
const TokenMap kChart{{D(&C::m_Visible), T(&C::m_ChartImageFile), H(&C::m_Color), BOUNDS}};
const TokenMap kImagePad{{PAD_HEAD, T(&C::m_ImageFile1), T(&C::m_ImageFile2), T(&C::m_ImageFile3),
                          T(&C::m_ImageFile4), BOUNDS}};
const TokenMap kLabelPad{{PAD_HEAD, T(&C::m_Text), H(&C::m_TextColor1), H(&C::m_TextColor2), H(&C::m_TextColor3),
                          H(&C::m_TextColor4), T(&C::m_FontName), D(&C::m_FontSize), D(&C::m_FontStyle), BOUNDS}};
const TokenMap kLabelUrlPad{{PAD_HEAD, T(&C::m_Text), T(&C::m_UrlText), H(&C::m_TextColor1), H(&C::m_TextColor2),
                             H(&C::m_TextColor3), H(&C::m_TextColor4), T(&C::m_FontName), D(&C::m_FontSize),
                             D(&C::m_FontStyle), BOUNDS}};
// Seven fixed rows here, so page names start at the eighth token.
const TokenMap kNotebookPad{{PAD_HEAD, BOUNDS}, true};
const TokenMap kShapePad{{PAD_HEAD, D(&C::m_ShapeType), H(&C::m_BrushColor), BOUNDS}};
const TokenMap kMenuItemPad{{PAD_HEAD, T(&C::m_Text), T(&C::m_FontName), D(&C::m_FontSize), D(&C::m_FontStyle),
                             H(&C::m_FontColor), H(&C::m_MenuColor1), H(&C::m_MenuColor2)}};
#undef BOUNDS
#undef PAD_HEAD

struct Kind {
    std::u16string_view keyword;
    int code;
    const TokenMap* map;
    int pad;
    std::u16string_view padClass;
    // Stored in m_FontStyle before the tokens are read, so it holds only when the style token is
    // empty or absent.
    int fontStyle;
};

// In the order in which the keywords are tested.
const std::array<Kind, 25> kKinds{{
    {u"IMAGE", SKIN_TYPE_IMAGE, &kImage, 0, u"", -1},
    {u"IMAGE2S", SKIN_TYPE_IMAGE2S, &kImage2S, 0, u"", -1},
    {u"IMAGE4S", SKIN_TYPE_IMAGE4S, &kImage4S, 0, u"", -1},
    {u"COMBOBOX", SKIN_TYPE_COMBOBOX, &kComboBox, 0, u"", -1},
    {u"LABEL", SKIN_TYPE_LABEL, &kLabel, 0, u"", -1},
    {u"SCROLLBAR", SKIN_TYPE_SCROLLBAR, &kScrollBar, 0, u"", -1},
    {u"LABELURL", SKIN_TYPE_LABELURL, &kLabelUrl, 0, u"", 4},
    {u"IMAGEXS", SKIN_TYPE_IMAGEXS, &kImageXS, 0, u"", -1},
    {u"IMAGELINKER", SKIN_TYPE_IMAGELINKER, &kImageLinker, 0, u"", -1},
    {u"NOTEBOOK", SKIN_TYPE_NOTEBOOK, &kNotebook, 0, u"", -1},
    {u"MENUITEM", SKIN_TYPE_MENUITEM, &kMenuItem, 0, u"", -1},
    {u"EDIT", SKIN_TYPE_EDIT, &kEdit, 0, u"", -1},
    {u"PANEL", SKIN_TYPE_PANEL, &kEdit, 0, u"", -1},
    {u"PAGECONTROL", SKIN_TYPE_PAGECONTROL, &kNotebook, 0, u"", -1},
    {u"SHAPE", SKIN_TYPE_SHAPE, &kShape, 0, u"", -1},
    {u"CHART", SKIN_TYPE_CHART, &kChart, 0, u"", -1},
    {u"SHAPEEX", SKIN_TYPE_SHAPEEX, &kShape, 0, u"", -1},
    {u"SPINEDIT", SKIN_TYPE_SPINEDIT, &kEdit, 0, u"", -1},
    {u"IMAGEPAD", SKIN_TYPE_IMAGEPAD, &kImagePad, 1, u"TImage", -1},
    {u"LABELPAD", SKIN_TYPE_LABELPAD, &kLabelPad, 1, u"TLabel", 4},
    {u"LABELURLPAD", SKIN_TYPE_LABELURLPAD, &kLabelUrlPad, 1, u"TLabelURL", -1},
    {u"NOTEBOOKPAD", SKIN_TYPE_NOTEBOOKPAD, &kNotebookPad, 1, u"TNotebook", -1},
    {u"PAGECONTROLPAD", SKIN_TYPE_PAGECONTROLPAD, &kNotebookPad, 1, u"TPageControl", -1},
    {u"SHAPEPAD", SKIN_TYPE_SHAPEPAD, &kShapePad, 1, u"TShape", -1},
    {u"MENUITEMPAD", SKIN_TYPE_MENUITEMPAD, &kMenuItemPad, 1, u"TMenuItem", -1},
}};

// The whole prefix must match, so "LabelUrl_Home_2" gives LABELURL and never LABEL. A name without
// an underscore gives null, even if it spells a keyword. The result points into the static table
// and must not be freed.
const Kind* KindOf(const std::u16string& name) {
    std::size_t cut = name.find(u'_');
    if (cut == std::u16string::npos) return nullptr;
    std::u16string prefix = win::ToUpperAscii(std::u16string_view(name).substr(0, cut));
    for (const Kind& k : kKinds)
        if (k.keyword == prefix) return &k;
    return nullptr;
}

}  // namespace

std::int32_t SkinDecimal(const std::u16string& token) {
    std::size_t i = 0;
    bool negative = SkipSpaceAndSign(token, i);
    std::uint32_t value = 0;
    // Unsigned arithmetic makes overflow well defined: "4294967295" becomes -1, and "12px" stops
    // at the p with 12.
    for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i) value = value * 10u + std::uint32_t(token[i] - u'0');
    return std::int32_t(negative ? 0u - value : value);
}

std::int32_t SkinHexadecimal(const std::u16string& token) {
    std::size_t i = 0;
    bool negative = SkipSpaceAndSign(token, i);
    // "0x" with no digit after it reads as 0 either way.
    if (i + 1 < token.size() && token[i] == u'0' && (token[i + 1] == u'x' || token[i + 1] == u'X')) i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    // The bounds test comes first, so HexDigit is never given a character past the end.
    for (int d; i < token.size() && (d = HexDigit(token[i])) >= 0; ++i) {
        value = value * 16u + std::uint64_t(d);
        // The value is held at the limit, so the next multiplication by 16 still fits in 64 bits
        // however long the token is.
        if (value > 0xFFFFFFFFu) overflow = true, value = 0xFFFFFFFFu;
    }
    // This comes before the sign is applied, so an overflowing token gives -1 with or without a
    // minus. Within range the sign counts: "-0x10" gives -16.
    if (overflow) return -1;
    std::uint32_t v = std::uint32_t(value);
    return std::int32_t(negative ? 0u - v : v);
}

CComponentSkin::CComponentSkin(std::u16string componentName, std::u16string skinValue, std::u16string sectionName)
    : m_SectionName(std::move(sectionName)), m_SkinValue(std::move(skinValue)), m_ComponentName(std::move(componentName)) {
    // The result is dropped here; a name of no known kind can still be told by m_ComponentType
    // staying -1.
    Parse_SkinValue();
}

CComponentSkin::~CComponentSkin() = default;

// An unknown kind returns before any field is touched. The constructor has already made this call,
// and another one would append the page names again.
int CComponentSkin::Parse_SkinValue() {
    const Kind* kind = KindOf(m_ComponentName);
    if (!kind) return 1;
    m_ComponentType = kind->code;
    m_IsPadComponent = kind->pad;
    m_PadClassName = std::u16string(kind->padClass);
    m_FontStyle = kind->fontStyle;

    std::vector<std::u16string> tokens;
    SplitString(m_SkinValue, u',', tokens);
    const std::size_t rows = kind->map->rows.size();
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        std::u16string& token = tokens[index];
        TrimString(token, u' ');
        // An empty token leaves its field at the default but still uses up its position, so later
        // tokens keep their rows.
        if (token.empty()) continue;
        if (index >= rows) {
            if (kind->map->pageTail) m_PageNames.push_back(token);
            continue;
        }
        const Row& row = kind->map->rows[index];
        switch (row.conv) {
            case Conv::Text: this->*row.s = token; break;
            case Conv::Dec: this->*row.i = SkinDecimal(token); break;
            case Conv::Hex: this->*row.i = SkinHexadecimal(token); break;
        }
    }
    // Success means only that the kind was known: with fewer tokens than rows, the remaining
    // fields keep their defaults.
    return 0;
}

}  // namespace SKIN_MGR
