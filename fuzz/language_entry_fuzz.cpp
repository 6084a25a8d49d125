// Parses arbitrary text as one Language.ini line, "name=value", and checks
// what must hold whatever the value: the split keeps the text between the
// commas, no placeholder survives it, the kind is one of the table's codes,
// and the store finds the entry it added.
// The bytes are read as UTF-8 when the first byte is even, else as UTF-16 LE
// units, so that both ASCII-shaped and wide input reach the parser.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/text.h"
#include "shared/languages/component_property.h"
#include "shared/languages/language_mgr.h"

using namespace MULTI_LANGUAGE_MGR;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool KnownKind(int kind) {
    switch (kind) {
    case -1: case 0: case 4: case 5: case 7: case 8: case 15: case 101: case 102:
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::u16string text;
    if ((data[0] & 1) == 0) {
        text = win::FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    std::size_t eq = text.find(u'=');
    std::u16string name = eq == std::u16string::npos ? text : text.substr(0, eq);
    std::u16string value = eq == std::u16string::npos ? std::u16string() : text.substr(eq + 1);

    CComponentProperty entry(name, value, u"Section");
    Check(KnownKind(entry.Get_ComponentType()));
    Check(entry.m_TextValue == value && entry.m_ComponentName == name);

    std::vector<std::u16string> tokens;
    Check(entry.Split_TextValue(value, tokens) == 0);
    Check(!value.empty() || tokens.empty());
    std::u16string v = value;
    for (std::size_t at; (at = v.find(u"\\n")) != std::u16string::npos;) v.replace(at, 2, u"\n");
    const bool percent = v.find(u'%') != std::u16string::npos;
    std::u16string joined;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) joined.push_back(u',');
        joined.append(tokens[i]);
        // An escaped comma never stays a placeholder.
        if (percent) Check(tokens[i].find(kCommaPlaceholder) == std::u16string::npos);
        Language_DecToInt(tokens[i]);
        Language_HexToInt(tokens[i]);
    }
    // Without a "%" the split only cuts at the commas.
    if (!percent) Check(joined == v);
    if (entry.Get_ComponentType() == -1) {
        Check(entry.m_Visible == 1 && entry.m_Transparent == 1 && entry.m_Text.empty() &&
              entry.m_Left == -1 && entry.m_FontColor == -1);
    }

    CLanguageMgr mgr;
    CLanguage* language = mgr.Add_Language(u"Fuzz");
    Check(language != nullptr);
    Check(language->Add_ComponentProperty(name, value, u"Section") == 0);
    Check(language->Add_ComponentProperty(name, u"", u"Section") == 1);
    CComponentProperty* found = mgr.Get_ComponentProperty(u"FUZZ", name, u"Section");
    Check(found != nullptr && found->m_Text == entry.m_Text && found->m_Visible == entry.m_Visible);
    CTextComponent component;
    component.m_ComponentName = name;
    mgr.Get_TextComponent(&component, u"fuzz", u"Section", 0xFFFF);
    Check(component.m_Text == entry.m_Text && component.m_Transparent == 1);
    return 0;
}
