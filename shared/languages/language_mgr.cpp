/*
 * Keeps parsed language entries in memory, grouped by language, and answers lookups of a
 * component's text, font, position and flags. A load finds or creates the language, reads the
 * settings file, then either takes over entries built ahead or turns the keys of the listed
 * sections into entries. The manager owns its languages and a language owns its entries, both
 * through raw pointers that the destructors free. The getters share one lookup path and return
 * copies or defaults, so callers need not test for a missing entry. The code here takes no lock,
 * so one thread must not change a manager while another uses it.
 */
#include "shared/languages/language_mgr.h"

#include <memory>
#include <new>
#include <utility>

#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"

namespace MULTI_LANGUAGE_MGR {

CLanguage::CLanguage(std::u16string languageName) : m_Name(std::move(languageName)) {}

CLanguage::~CLanguage() {
    // The list owns the entries, so an entry may stand in one language's list only, and only once.
    for (CComponentProperty* entry : m_ComponentPropertyList) delete entry;
    m_ComponentPropertyList.clear();
}

int CLanguage::Add_ComponentProperty(std::u16string componentName, std::u16string textValue,
                                     std::u16string sectionName) {
    // The first entry for a pair wins. If Label_1 of a section is already held, a second Label_1
    // of that section returns 1 and its value is not even parsed.
    if (Find_ComponentProperty(componentName, sectionName)) return 1;
    // The constructor parses the value, so the entry is complete before it can be found.
    auto* entry = new (std::nothrow)
        CComponentProperty(std::move(componentName), std::move(textValue), std::move(sectionName));
    if (!entry) return 2;
    m_ComponentPropertyList.push_back(entry);
    // The index is told after the push, when the list already holds the entry. Code that changes
    // the list directly must keep the index in step.
    m_Index.Added(m_ComponentPropertyList, entry);
    return 0;
}

// List and index are swapped together because lookups use the index with its own list. Ownership
// moves with the pointers, and each destructor frees what its language holds afterwards.
void CLanguage::Adopt(CLanguage& other) {
    std::swap(m_ComponentPropertyList, other.m_ComponentPropertyList);
    std::swap(m_Index, other.m_Index);
}

CComponentProperty* CLanguage::Find_ComponentProperty(const std::u16string& componentName,
                                                      const std::u16string& sectionName) {
    return m_Index.Find(m_ComponentPropertyList, componentName, sectionName);
}

CLanguageMgr::CLanguageMgr() = default;

CLanguageMgr::~CLanguageMgr() {
    for (CLanguage* language : m_LanguageList) delete language;
    m_LanguageList.clear();
}

// The match is exact here, while Find_Language ignores the case of letters. Adding "english" after
// "English" makes a second language, and lookups under either spelling reach the first. Callers
// should keep one spelling for a language.
CLanguage* CLanguageMgr::Add_Language(std::u16string languageName) {
    for (CLanguage* language : m_LanguageList)
        if (language->m_Name == languageName) return language;
    auto* language = new (std::nothrow) CLanguage(std::move(languageName));
    if (!language) return nullptr;
    m_LanguageList.push_back(language);
    return language;
}

// Walks the list in the order of adding, so the earliest match wins. The result still belongs to
// the manager.
CLanguage* CLanguageMgr::Find_Language(std::u16string languageName) {
    for (CLanguage* language : m_LanguageList)
        if (win::EqualsNoCase(language->m_Name, languageName)) return language;
    return nullptr;
}

int CLanguageMgr::Load_Languages(std::u16string languageName, std::u16string filePath,
                                 std::vector<std::u16string> sectionNames, const char* key,
                                 BYTE keyLength) {
    return Load_LanguageFile(std::move(languageName), std::move(filePath), sectionNames, key, keyLength, false);
}

int CLanguageMgr::Prefetch_Language(std::u16string languageName, std::u16string filePath,
                                    const std::vector<std::u16string>& sectionNames) {
    // No key is passed, so a prefetch always takes the plain-file branch of Load_LanguageFile.
    return Load_LanguageFile(std::move(languageName), std::move(filePath), sectionNames, nullptr, 0, true);
}

void CLanguageMgr::Offer_PrefetchedLanguages() { REGINI_MGR::Offer_HeldPrefetches(m_LanguageList, m_Prefetched); }

// The common body of the normal load and the prefetch. The language is created before the file is
// opened, so it stays in the list even when a later step fails. Loading the same language again
// adds the pairs that are new and leaves the held ones unchanged.
int CLanguageMgr::Load_LanguageFile(std::u16string languageName, std::u16string filePath,
                                    const std::vector<std::u16string>& sectionNames, const char* key,
                                    BYTE keyLength, bool prefetch) {
    CLanguage* language = Add_Language(std::move(languageName));
    if (!language) return 1;
    // Entries built ahead fit only a language that holds none yet.
    const bool fresh = language->m_ComponentPropertyList.empty();
    std::unique_ptr<REGINI_MGR::CIniMgr> ini(new (std::nothrow) REGINI_MGR::CIniMgr());
    if (!ini) return 2;
    int loaded;
    // A key without a length, or a length without a key, counts as no key, and the file is read as
    // plain text.
    if (key && keyLength != 0) {
        ini->Set_Key(key, keyLength);
        loaded = ini->Load_EncryptedFile(filePath);
    } else {
        loaded = prefetch ? ini->Read_Ahead(filePath) : ini->Load_File(filePath);
    }
    if (loaded != 0) return 3;
    // A true result means the language has its entries already, so the section loop is skipped. On
    // false the loop below builds them from the document just loaded. A prefetch does not ask,
    // since it is the side that builds them.
    if (!prefetch && REGINI_MGR::Adopt_Prefetched(*language, fresh, *ini, sectionNames)) return 0;

    std::vector<std::u16string> keys;
    for (const std::u16string& section : sectionNames) {
        // The settings store leaves the list alone for a missing section; the
        // last section's keys must not be read again under this one.
        keys.clear();
        ini->Get_SectionKeys(section, keys);
        // The result is ignored: 1 means that the pair is held already, and the earlier entry
        // stays.
        for (const std::u16string& name : keys)
            language->Add_ComponentProperty(name, ini->Read_Value(section, name), section);
    }
    // The document is handed over with the entries, so ini is null from here on.
    if (prefetch) REGINI_MGR::Hold_Prefetch(m_Prefetched, *language, fresh, std::move(ini), sectionNames);
    return 0;
}

// The one lookup behind all getters and appliers: language first, then entry. The pointer belongs
// to the store; it must not be deleted, nor kept beyond the life of the language that holds the
// entry.
CComponentProperty* CLanguageMgr::Get_ComponentProperty(std::u16string languageName,
                                                        std::u16string componentName,
                                                        std::u16string sectionName) {
    CLanguage* language = Find_Language(std::move(languageName));
    if (!language) return nullptr;
    return language->Find_ComponentProperty(std::move(componentName), std::move(sectionName));
}

int CLanguageMgr::Get_ComponentVisible(std::u16string languageName, std::u16string componentName,
                                       std::u16string sectionName) {
    CComponentProperty* entry = Get_ComponentProperty(languageName, componentName, sectionName);
    // -1 keeps a missing entry apart from a stored 0, so a caller must not treat the result as a
    // plain true or false.
    return entry ? entry->m_Visible : -1;
}

int CLanguageMgr::Get_ComponentTransparent(std::u16string languageName,
                                           std::u16string componentName,
                                           std::u16string sectionName) {
    CComponentProperty* entry = Get_ComponentProperty(languageName, componentName, sectionName);
    return entry ? entry->m_Transparent : -1;
}

std::u16string CLanguageMgr::Get_ComponentText(std::u16string languageName,
                                               std::u16string componentName,
                                               std::u16string sectionName) {
    CComponentProperty* entry = Get_ComponentProperty(languageName, componentName, sectionName);
    // A missing entry and an entry without text both give an empty string. Use
    // Get_ComponentProperty where the difference matters.
    return entry ? entry->m_Text : std::u16string();
}

_POSITION_DATA CLanguageMgr::Get_ComponentPosition(std::u16string languageName,
                                                   std::u16string componentName,
                                                   std::u16string sectionName) {
    // Without an entry the record is returned with its own defaults.
    _POSITION_DATA position;
    if (CComponentProperty* entry = Get_ComponentProperty(languageName, componentName, sectionName)) {
        position.m_Left = entry->m_Left;
        position.m_Top = entry->m_Top;
        position.m_Width = entry->m_Width;
        position.m_Height = entry->m_Height;
    }
    return position;
}

_FONT_DATA CLanguageMgr::Get_ComponentFont(std::u16string languageName,
                                           std::u16string componentName,
                                           std::u16string sectionName) {
    _FONT_DATA font;
    if (CComponentProperty* entry = Get_ComponentProperty(languageName, componentName, sectionName)) {
        font.m_Name = entry->m_FontName;
        font.m_Size = entry->m_FontSize;
        font.m_Style = entry->m_FontStyle;
        font.m_Color = entry->m_FontColor;
        // The record counts the state colours from 1 and the entry from 0: index 0 goes to
        // m_TextColor1, index 3 to m_TextColor4.
        font.m_TextColor1 = entry->m_StateColor[0];
        font.m_TextColor2 = entry->m_StateColor[1];
        font.m_TextColor3 = entry->m_StateColor[2];
        font.m_TextColor4 = entry->m_StateColor[3];
        font.m_MenuColor1 = entry->m_SelectedFontColor;
        font.m_MenuColor2 = entry->m_SelectedBackColor;
    }
    return font;
}

}  // namespace MULTI_LANGUAGE_MGR
