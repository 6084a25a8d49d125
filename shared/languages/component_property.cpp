#include "shared/languages/component_property.h"

#include <cstdint>
#include <utility>

#include "platform/win/text.h"
#include "shared/settings/string_helpers.h"

namespace MULTI_LANGUAGE_MGR {

namespace {

struct KindEntry {
    const char16_t* Prefix;
    int Code;
};

constexpr KindEntry kKinds[] = {
    {u"IMAGE", LANGUAGE_COMPONENT_IMAGE},
    {u"LABEL", LANGUAGE_COMPONENT_LABEL},
    {u"TEXT", LANGUAGE_COMPONENT_TEXT},
    {u"LABELURL", LANGUAGE_COMPONENT_LABELURL},
    {u"MENUITEM", LANGUAGE_COMPONENT_MENUITEM},
    {u"PANEL", LANGUAGE_COMPONENT_PANEL},
    {u"LABELPAD", LANGUAGE_COMPONENT_LABELPAD},
    {u"LABELURLPAD", LANGUAGE_COMPONENT_LABELURLPAD},
};

bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    // Each round searches from the start again; the replacement is shorter or
    // has no copy of `from` in it, so this ends.
    for (std::size_t at; (at = text.find(from)) != std::u16string::npos;)
        text.replace(at, from.size(), to);
}

}  // namespace

int Language_DecToInt(const std::u16string& token) {
    std::size_t i = 0;
    while (i < token.size() && IsCSpace(token[i])) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) {
        negative = token[i] == u'-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(token[i] - u'0');
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

int Language_HexToInt(const std::u16string& token) {
    // The C library's wcstoul, base 16, on a 32-bit unsigned long.
    return static_cast<int>(static_cast<std::uint32_t>(wcstoul(token.c_str(), nullptr, 16)));
}

CComponentProperty::CComponentProperty(std::u16string componentName, std::u16string textValue,
                                       std::u16string sectionName)
    : m_SectionName(std::move(sectionName)),
      m_TextValue(std::move(textValue)),
      m_ComponentName(std::move(componentName)) {
    Parse_LanguageValue();
}

CComponentProperty::~CComponentProperty() = default;

int CComponentProperty::Split_TextValue(std::u16string textValue,
                                        std::vector<std::u16string>& list) {
    std::u16string v = std::move(textValue);
    ReplaceAll(v, u"\\n", u"\n");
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
            ++i;
        } else if (v[i + 1] == u',') {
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

    std::size_t underscore = m_ComponentName.find(u'_');
    if (underscore == std::u16string::npos) return 2;
    std::u16string prefix = win::ToUpperAscii(std::u16string_view(m_ComponentName).substr(0, underscore));
    for (const KindEntry& kind : kKinds) {
        if (prefix == kind.Prefix) {
            m_ComponentType = kind.Code;
            break;
        }
    }
    if (m_ComponentType == LANGUAGE_COMPONENT_NONE) return 2;

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::u16string& token = tokens[i];
        TrimString(token, u' ');
        if (token.empty()) continue;
        Set_Token(static_cast<int>(i), token);
    }
    return 0;
}

void CComponentProperty::Set_Token(int i, const std::u16string& t) {
    auto dec = [&t](int& field) { field = Language_DecToInt(t); };
    auto hex = [&t](int& field) { field = Language_HexToInt(t); };
    auto text = [&t](std::u16string& field) { field = t; };
    auto bounds = [&](int first) {
        int* fields[] = {&m_Left, &m_Top, &m_Width, &m_Height};
        if (i >= first && i < first + 4) dec(*fields[i - first]);
    };
    // The font block that LABEL, LABELURL and the two PAD kinds share: four
    // state colours, name, size, style, then the bounds.
    auto stateFont = [&](int first) {
        if (i >= first && i < first + 4)
            hex(m_StateColor[i - first]);
        else if (i == first + 4)
            text(m_FontName);
        else if (i == first + 5)
            dec(m_FontSize);
        else if (i == first + 6)
            dec(m_FontStyle);
        else
            bounds(first + 7);
    };

    switch (m_ComponentType) {
    case LANGUAGE_COMPONENT_IMAGE:
        if (i == 0) dec(m_Visible);
        else if (i == 1) dec(m_Transparent);
        else if (i == 2) text(m_ImageFile1);
        else if (i == 3) text(m_ImageFile2);
        else if (i == 4) text(m_ImageFile3);
        else if (i == 5) text(m_ImageFile4);
        else bounds(6);
        break;
    case LANGUAGE_COMPONENT_LABEL:
        if (i == 0) dec(m_Visible);
        else if (i == 1) dec(m_Transparent);
        else if (i == 2) text(m_Text);
        else stateFont(3);
        break;
    case LANGUAGE_COMPONENT_TEXT:
        if (i == 0) dec(m_Visible);
        else if (i == 1) dec(m_Transparent);
        else if (i == 2) text(m_Text);
        else if (i == 3) text(m_FontName);
        else if (i == 4) dec(m_FontSize);
        else if (i == 5) dec(m_FontStyle);
        else if (i == 6) hex(m_FontColor);
        else bounds(7);
        break;
    case LANGUAGE_COMPONENT_LABELURL:
        if (i == 0) dec(m_Visible);
        else if (i == 1) dec(m_Transparent);
        else if (i == 2) text(m_Text);
        else if (i == 3) text(m_Url);
        else stateFont(4);
        break;
    case LANGUAGE_COMPONENT_MENUITEM:
        if (i == 0) dec(m_Visible);
        else if (i == 1) text(m_Text);
        else if (i == 2) text(m_FontName);
        else if (i == 3) dec(m_FontSize);
        else if (i == 4) dec(m_FontStyle);
        else if (i == 5) hex(m_FontColor);
        else if (i == 6) hex(m_SelectedFontColor);
        else if (i == 7) hex(m_SelectedBackColor);
        break;
    case LANGUAGE_COMPONENT_PANEL:
        if (i == 0) dec(m_Visible);
        else if (i == 1) text(m_Text);
        else if (i == 2) hex(m_PanelColor);
        else if (i == 3) text(m_FontName);
        else if (i == 4) dec(m_FontSize);
        else if (i == 5) dec(m_FontStyle);
        else if (i == 6) hex(m_FontColor);
        else bounds(7);
        break;
    case LANGUAGE_COMPONENT_LABELPAD:
        if (i == 0) text(m_PadName1);
        else if (i == 1) text(m_PadName2);
        else if (i == 2) dec(m_PadNumber);
        else if (i == 3) text(m_Text);
        else stateFont(4);
        break;
    case LANGUAGE_COMPONENT_LABELURLPAD:
        if (i == 0) text(m_PadName1);
        else if (i == 1) text(m_PadName2);
        else if (i == 2) dec(m_PadNumber);
        else if (i == 3) text(m_Text);
        else if (i == 4) text(m_Url);
        else stateFont(5);
        break;
    default:
        break;
    }
}

CTextComponent::CTextComponent() = default;
CTextComponent::~CTextComponent() = default;

}  // namespace MULTI_LANGUAGE_MGR
