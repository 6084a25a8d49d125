// The language store: every loaded Language.ini, by language name, and the
// appliers that put an entry's text, font, colour and bounds on controls.
// Every lookup names the language, then the component, then the section.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"
#include "shared/languages/component_property.h"
#include "shared/languages/skin_records.h"
#include "shared/settings/prefetched_entries.h"
#include "shared/skins/entry_index.h"

class TControl;
class TCustomLabel;
class TMenuItem;

namespace MULTI_LANGUAGE_MGR {

// Apply mask bits of the appliers; SKIN_MGR::SKIN_APPLY_ALL, the mask the
// skin and language appliers share, applies everything.
enum : int {
    LANGUAGE_APPLY_POSITION = 0x002,
    LANGUAGE_APPLY_TEXT = 0x004,
    LANGUAGE_APPLY_COLOR = 0x008,
    LANGUAGE_APPLY_FONTSIZE = 0x010,
    LANGUAGE_APPLY_FONTNAME = 0x020,
    LANGUAGE_APPLY_FONTSTYLE = 0x040,
    LANGUAGE_APPLY_TRANSPARENT = 0x100,
};

// A file colour (0xRRGGBB) as a control colour: lowest and third byte
// exchanged, highest byte cleared.
using SKIN_MGR::RGB_To_Color;  // one rule for skins and languages

// One Language.ini: its entries in the order they were added.
class CLanguage {
public:
    explicit CLanguage(std::u16string languageName);
    ~CLanguage();
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    // 0 added; 1 the pair (component, section) is there already, unchanged;
    // 2 no entry could be made.
    int Add_ComponentProperty(std::u16string componentName, std::u16string textValue,
                              std::u16string sectionName);
    // Names compared exactly, letter case included; null when missing.
    CComponentProperty* Find_ComponentProperty(const std::u16string& componentName,
                                               const std::u16string& sectionName);
    // Takes the other language's entries (and leaves it this one's, none at a
    // fresh language); the name stays.
    void Adopt(CLanguage& other);

    std::vector<CComponentProperty*> m_ComponentPropertyList;
    std::u16string m_Name;

private:
    SKIN_MGR::CEntryIndex<CComponentProperty> m_Index;
};

class CLanguageMgr {
public:
    CLanguageMgr();
    ~CLanguageMgr();
    CLanguageMgr(const CLanguageMgr&) = delete;
    CLanguageMgr& operator=(const CLanguageMgr&) = delete;

    // Loads the listed sections of one Language.ini into the language of that
    // name; encrypted only with a key and a non-zero length. 0 loaded; 1 no
    // language; 2 no settings-file object; 3 the file did not load (the
    // language stays, empty when it is new). Entries already held win.
    int Load_Languages(std::u16string languageName, std::u16string filePath,
                       std::vector<std::u16string> sectionNames, const char* key,
                       BYTE keyLength);
    // Load_Languages of a plain file ahead of the start, on any thread. Once
    // Offer_PrefetchedLanguages sent them, the start's load takes its parsed
    // document and, for the same sections, the entries built here.
    int Prefetch_Language(std::u16string languageName, std::u16string filePath,
                          const std::vector<std::u16string>& sectionNames);
    // Offers each language that a prefetch made new with its document; those
    // languages leave this manager.
    void Offer_PrefetchedLanguages();
    // The language of exactly that name, else a new one at the end.
    CLanguage* Add_Language(std::u16string languageName);
    // The first language whose name matches, letters a to z in either case.
    CLanguage* Find_Language(std::u16string languageName);

    CComponentProperty* Get_ComponentProperty(std::u16string languageName,
                                              std::u16string componentName,
                                              std::u16string sectionName);
    // -1 when the language or the entry is missing.
    int Get_ComponentVisible(std::u16string languageName, std::u16string componentName,
                             std::u16string sectionName);
    int Get_ComponentTransparent(std::u16string languageName, std::u16string componentName,
                                 std::u16string sectionName);
    // Empty when the language or the entry is missing.
    std::u16string Get_ComponentText(std::u16string languageName, std::u16string componentName,
                                     std::u16string sectionName);
    // Four -1 when the language or the entry is missing.
    _POSITION_DATA Get_ComponentPosition(std::u16string languageName,
                                         std::u16string componentName,
                                         std::u16string sectionName);
    // Name, size, style, font colour, the four state colours, the selected
    // font and back colours; empty and -1 when missing.
    _FONT_DATA Get_ComponentFont(std::u16string languageName, std::u16string componentName,
                                 std::u16string sectionName);

    // The entry of the control's Name: transparency (labels only), text, the
    // colour of colourIndex (0-3 state colours, 4 the font colour), font name,
    // size, style, bounds, in that order, as the mask asks. Values the entry
    // does not give leave the control's own.
    void Set_ControlText(TControl* control, int colorIndex, std::u16string languageName,
                         std::u16string sectionName, int mask);
    // Copies the entry of textComponent->m_ComponentName, empty and -1 values
    // included; its transparency is never touched.
    void Get_TextComponent(CTextComponent* textComponent, std::u16string languageName,
                           std::u16string sectionName, int mask);
    // Puts a text component on a label (caption = text + suffix), then lets
    // pending window messages run, whatever the mask.
    void Set_LabelText(TCustomLabel* label, CTextComponent* textComponent, std::u16string suffix,
                       int mask);
    // The caption of the entry of the item's Name, when it has one.
    void Set_MenuItemText(TMenuItem* menuItem, std::u16string languageName,
                          std::u16string sectionName);

    std::vector<CLanguage*> m_LanguageList;

private:
    int Load_LanguageFile(std::u16string languageName, std::u16string filePath,
                          const std::vector<std::u16string>& sectionNames, const char* key, BYTE keyLength,
                          bool prefetch);

    std::vector<REGINI_MGR::CHeldPrefetch<CLanguage>> m_Prefetched;
};

}  // namespace MULTI_LANGUAGE_MGR
