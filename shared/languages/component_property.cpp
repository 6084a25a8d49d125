/*
 * Turns one comma-separated text value into the typed properties of a window component. The
 * constructor stores the name and the value and parses them at once. The part of the name before
 * the first underscore selects a row of kKinds, and that row says which field each token fills by
 * its position. Set_Field then converts the token to the type of that field. For "LABEL_Title" and
 * "1,0,Hello", the component becomes visible, not transparent and has the text Hello.
 */
#include "shared/languages/component_property.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/win/text.h"
#include "shared/settings/string_helpers.h"

namespace MULTI_LANGUAGE_MGR {

namespace {

// The field that a token fills; its conversion goes with the field.
enum Field {
    // These are used by name in kKinds and Set_Field, so their order here does not matter. A new
    // one needs a case in Set_Field, or its token is silently dropped.
    F_Visible, F_Transparent, F_ImageFile1, F_ImageFile2, F_ImageFile3, F_ImageFile4,
    F_Text, F_Url, F_StateColor0, F_StateColor1, F_StateColor2, F_StateColor3,
    F_FontName, F_FontSize, F_FontStyle, F_FontColor, F_SelectedFontColor, F_SelectedBackColor,
    F_PanelColor, F_PadName1, F_PadName2, F_PadNumber, F_Left, F_Top, F_Width, F_Height,
};
using TokenMap = std::vector<Field>;

struct KindEntry {
    // Compared with an upper-cased name, so it must be written in capitals here.
    const char16_t* Prefix;
    int Code;
    TokenMap Tokens;  // index i of the value: the field it fills
};

// Each of these two macros stands for four positions in a row. In the IMAGE row, BOUNDS covers
// tokens 6 to 9, after two flags and four image files.
#define STATE_COLORS F_StateColor0, F_StateColor1, F_StateColor2, F_StateColor3
#define BOUNDS F_Left, F_Top, F_Width, F_Height

// The order inside a row is the format of the text values. Inserting a field in the middle shifts
// every token after it, so existing values would fill the wrong fields.
const KindEntry kKinds[] = {
    {u"IMAGE", LANGUAGE_COMPONENT_IMAGE,
     {F_Visible, F_Transparent, F_ImageFile1, F_ImageFile2, F_ImageFile3, F_ImageFile4, BOUNDS}},
    {u"LABEL", LANGUAGE_COMPONENT_LABEL,
     {F_Visible, F_Transparent, F_Text, STATE_COLORS, F_FontName, F_FontSize, F_FontStyle, BOUNDS}},
    {u"TEXT", LANGUAGE_COMPONENT_TEXT,
     {F_Visible, F_Transparent, F_Text, F_FontName, F_FontSize, F_FontStyle, F_FontColor, BOUNDS}},
    {u"LABELURL", LANGUAGE_COMPONENT_LABELURL,
     {F_Visible, F_Transparent, F_Text, F_Url, STATE_COLORS, F_FontName, F_FontSize, F_FontStyle,
      BOUNDS}},
    {u"MENUITEM", LANGUAGE_COMPONENT_MENUITEM,
     {F_Visible, F_Text, F_FontName, F_FontSize, F_FontStyle, F_FontColor, F_SelectedFontColor,
      F_SelectedBackColor}},
    {u"PANEL", LANGUAGE_COMPONENT_PANEL,
     {F_Visible, F_Text, F_PanelColor, F_FontName, F_FontSize, F_FontStyle, F_FontColor, BOUNDS}},
    {u"LABELPAD", LANGUAGE_COMPONENT_LABELPAD,
     {F_PadName1, F_PadName2, F_PadNumber, F_Text, STATE_COLORS, F_FontName, F_FontSize,
      F_FontStyle, BOUNDS}},
    {u"LABELURLPAD", LANGUAGE_COMPONENT_LABELURLPAD,
     {F_PadName1, F_PadName2, F_PadNumber, F_Text, F_Url, STATE_COLORS, F_FontName, F_FontSize,
      F_FontStyle, BOUNDS}},
};

#undef STATE_COLORS
#undef BOUNDS

bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    // Each round searches from the start again; the replacement is shorter or
    // has no copy of `from` in it, so this ends.
    for (std::size_t at; (at = text.find(from)) != std::u16string::npos;)
        text.replace(at, from.size(), to);
}

}  // namespace

// Reads like the C library's atoi: leading white space, one optional sign, then digits up to the
// first other character. " -12px" gives -12, and a token without digits gives 0.
int Language_DecToInt(const std::u16string& token) {
    std::size_t i = 0;
    while (i < token.size() && IsCSpace(token[i])) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) {
        negative = token[i] == u'-';
        ++i;
    }
    // Unsigned arithmetic makes a number that is too large wrap instead of overflowing a signed
    // int, which would be undefined. "4294967297" gives 1.
    std::uint32_t value = 0;
    for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(token[i] - u'0');
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

// "FF" gives 255 and an optional 0x is accepted. Reading stops at the first character that is not
// a hex digit, and a token without any gives 0. Values from 80000000 upwards come out negative, so
// "FFFFFFFF" is -1 with all its bits kept.
int Language_HexToInt(const std::u16string& token) {
    // The C library's wcstoul, base 16, on a 32-bit unsigned long.
    return static_cast<int>(static_cast<std::uint32_t>(wcstoul(token.c_str(), nullptr, 16)));
}

CComponentProperty::CComponentProperty(std::u16string componentName, std::u16string textValue,
                                       std::u16string sectionName)
    : m_SectionName(std::move(sectionName)),
      m_TextValue(std::move(textValue)),
      m_ComponentName(std::move(componentName)) {
    // Runs in the body because it reads the name and the value that the initializers have just
    // stored. Its result is not kept, so a name of unknown kind still yields an object, with no
    // property set from the text.
    Parse_LanguageValue();
}

CComponentProperty::~CComponentProperty() = default;

int CComponentProperty::Split_TextValue(std::u16string textValue,
                                        std::vector<std::u16string>& list) {
    std::u16string v = std::move(textValue);
    // A backslash followed by the letter n in the value becomes a real line break. This happens
    // before the percent escapes are read.
    ReplaceAll(v, u"\\n", u"\n");
    // Without a percent sign there is nothing to unescape, and every comma separates.
    if (v.find(u'%') == std::u16string::npos) {
        SplitString(v, u',', list);
        return 0;
    }
    std::u16string w;
    w.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != u'%') {
            w.push_back(v[i]);
            continue;
        }
        if (i + 1 >= v.size()) break;  // a trailing "%" is dropped
        if (v[i + 1] == u'%') {
            w.push_back(u'%');
            // Skips the second percent sign so that it cannot pair with what follows: "100%%,5" is
            // split into "100%" and "5", not read as an escaped comma.
            ++i;
        } else if (v[i + 1] == u',') {
            // The placeholder hides an escaped comma from SplitString and is turned back into a
            // comma in each token afterwards. "a%,b,c" gives the two tokens "a,b" and "c".
            w.append(kCommaPlaceholder);
            ++i;
        }
        // any other next character is read as usual
    }
    SplitString(w, u',', list);
    for (std::u16string& token : list) ReplaceAll(token, kCommaPlaceholder, u",");
    return 0;
}

int CComponentProperty::Parse_LanguageValue() {
    std::vector<std::u16string> tokens;
    if (Split_TextValue(m_TextValue, tokens) != 0) return 1;

    // Only the first underscore counts, so "Label_Main_Title" is a LABEL. A name without one, or
    // with nothing before it, matches no kind and returns 2.
    std::size_t underscore = m_ComponentName.find(u'_');
    if (underscore == std::u16string::npos) return 2;
    std::u16string prefix = win::ToUpperAscii(std::u16string_view(m_ComponentName).substr(0, underscore));
    const KindEntry* kind = nullptr;
    // The whole prefix is compared, so LABEL does not also match LABELURL. The prefixes all
    // differ, so at most one row fits and the order of the rows is free.
    for (const KindEntry& k : kKinds)
        if (prefix == k.Prefix) kind = &k;
    if (!kind) return 2;
    m_ComponentType = kind->Code;

    // Tokens past the kind's map are ignored; empty ones keep their places.
    for (std::size_t i = 0; i < tokens.size() && i < kind->Tokens.size(); ++i) {
        std::u16string& token = tokens[i];
        TrimString(token, u' ');
        // An empty token leaves its field at the value it had. In a LABEL value "1,,Hello" the
        // second token is skipped, and Hello still reaches the text at position 2.
        if (!token.empty()) Set_Field(kind->Tokens[i], token);
    }
    return 0;
}

// Expects a token that is already trimmed and not empty. Colors are read as hexadecimal and the
// other numbers as decimal, so "10" is 16 for a font color but 10 for a font size.
void CComponentProperty::Set_Field(int field, const std::u16string& t) {
    switch (field) {
    case F_Visible: m_Visible = Language_DecToInt(t); break;
    case F_Transparent: m_Transparent = Language_DecToInt(t); break;
    case F_ImageFile1: m_ImageFile1 = t; break;
    case F_ImageFile2: m_ImageFile2 = t; break;
    case F_ImageFile3: m_ImageFile3 = t; break;
    case F_ImageFile4: m_ImageFile4 = t; break;
    case F_Text: m_Text = t; break;
    case F_Url: m_Url = t; break;
    case F_StateColor0: m_StateColor[0] = Language_HexToInt(t); break;
    case F_StateColor1: m_StateColor[1] = Language_HexToInt(t); break;
    case F_StateColor2: m_StateColor[2] = Language_HexToInt(t); break;
    case F_StateColor3: m_StateColor[3] = Language_HexToInt(t); break;
    case F_FontName: m_FontName = t; break;
    case F_FontSize: m_FontSize = Language_DecToInt(t); break;
    case F_FontStyle: m_FontStyle = Language_DecToInt(t); break;
    case F_FontColor: m_FontColor = Language_HexToInt(t); break;
    case F_SelectedFontColor: m_SelectedFontColor = Language_HexToInt(t); break;
    case F_SelectedBackColor: m_SelectedBackColor = Language_HexToInt(t); break;
    case F_PanelColor: m_PanelColor = Language_HexToInt(t); break;
    case F_PadName1: m_PadName1 = t; break;
    case F_PadName2: m_PadName2 = t; break;
    case F_PadNumber: m_PadNumber = Language_DecToInt(t); break;
    case F_Left: m_Left = Language_DecToInt(t); break;
    case F_Top: m_Top = Language_DecToInt(t); break;
    case F_Width: m_Width = Language_DecToInt(t); break;
    case F_Height: m_Height = Language_DecToInt(t); break;
    }
}

CTextComponent::CTextComponent() = default;
CTextComponent::~CTextComponent() = default;

}  // namespace MULTI_LANGUAGE_MGR
