/*
 * Loads one section of a settings file into a sorted map from upper-cased device key to
 * upper-cased entry text, and finds the entry for a vendor and product ID. Both public loads go
 * through Load and differ only in how they open the file. Both lookups go through Find, so the
 * index and the text they give belong to the same entry. An index is a position in the map and
 * holds only until the next load or Clear.
 */
#include "shared/settings/value_map_mgr.h"

#include <iterator>

#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"
#include "shared/settings/string_helpers.h"

namespace VALUEMAP_MGR {

namespace {

std::u16string UpperAZ(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// The (at most four) characters after the first "VID_" and the first "PID_" of
// an upper-cased key; false when either is missing. The device-ID lists split
// their IDs the same way.
bool SplitVidPid(const std::u16string& key, std::u16string& vid, std::u16string& pid) {
    const std::size_t v = key.find(u"VID_");
    if (v == std::u16string::npos) return false;
    const std::size_t p = key.find(u"PID_");
    if (p == std::u16string::npos) return false;
    // "VID_12XX&PID_0A0B" gives "12XX" and "0A0B". A key that ends early gives fewer characters,
    // which DigitsMatch refuses.
    vid = key.substr(v + 4, 4);
    pid = key.substr(p + 4, 4);
    return true;
}

// The key's four characters against the ID's four hex digits, X matching any.
bool DigitsMatch(const std::u16string& keyDigits, WORD id) {
    if (keyDigits.size() < 4) return false;
    std::u16string formatted = win::Format(u"%.4X", static_cast<unsigned>(id));
    // Each X of the key is copied over the ID's digit, so that a plain comparison is enough: for
    // "12XX" the ID 0x1234 becomes "12XX" and matches, while 0x1334 becomes "13XX" and does not.
    for (std::size_t i = 0; i < 4; ++i)
        if (keyDigits[i] == u'X') formatted[i] = u'X';
    return keyDigits.compare(0, 4, formatted, 0, 4) == 0;
}

}  // namespace

CValueMapMgr::~CValueMapMgr() { Clear(); }

void CValueMapMgr::Clear() {
    m_EntryKeys.clear();
    m_EntryValues.clear();
    m_ValueMap.clear();
}

template <typename LoadFn>
int CValueMapMgr::Load(std::u16string fileName, std::u16string sectionName, LoadFn load) {
    REGINI_MGR::CIniMgr ini;
    if (load(ini, fileName) != 0) return 1;
    // Both names are taken over before the section is looked for, so they are the new ones also
    // when the result is 2.
    m_ValueMapFile = std::move(fileName);
    m_ValueMapSection = std::move(sectionName);
    Clear();
    if (!ini.Is_SectionExist(m_ValueMapSection)) return 2;
    std::vector<std::u16string> keys;
    ini.Get_SectionKeys(m_ValueMapSection, keys);
    for (const std::u16string& keyName : keys) {
        std::u16string value = ini.Read_Value(m_ValueMapSection, keyName);
        TrimString(value, u' ');
        std::u16string key = UpperAZ(keyName);
        value = UpperAZ(std::move(value));
        m_EntryKeys.push_back(key);
        m_EntryValues.push_back(value);
        // emplace keeps the first of two keys that differ only in case, while the two vectors
        // above hold both. Their positions are therefore in load order and not the index of
        // Find_DeviceValueMap.
        m_ValueMap.emplace(std::move(key), std::move(value));
    }
    return 0;
}

int CValueMapMgr::Load_ValueMap(std::u16string fileName, std::u16string sectionName) {
    return Load(std::move(fileName), std::move(sectionName),
                [](REGINI_MGR::CIniMgr& ini, const std::u16string& name) { return ini.Load_File(name); });
}

int CValueMapMgr::Load_EncryptedValueMap(std::u16string fileName, std::u16string sectionName, const char* key,
                                         BYTE keyLength) {
    return Load(std::move(fileName), std::move(sectionName),
                [&](REGINI_MGR::CIniMgr& ini, const std::u16string& name) {
                    // The key has to be set before the load that decrypts with it.
                    ini.Set_Key(key, keyLength);
                    return ini.Load_EncryptedFile(name);
                });
}

void CValueMapMgr::Get_ValueMapNames(std::vector<std::u16string>& names) const {
    // Names already in the list stay in front, so the positions agree with Find_DeviceValueMap
    // only if the list came in empty.
    for (const auto& entry : m_ValueMap) names.push_back(entry.second);
}

std::map<std::u16string, std::u16string>::const_iterator CValueMapMgr::Find(WORD vendorId, WORD productId) const {
    const std::u16string exact =
        win::Format(u"VID_%.4X&PID_%.4X", static_cast<unsigned>(vendorId), static_cast<unsigned>(productId));
    auto found = m_ValueMap.find(exact);
    if (found != m_ValueMap.end()) return found;
    std::u16string vid, pid;
    // Digits and A to F sort before X, so of two matching keys the one with a digit where they
    // first differ wins: "VID_1234&PID_XXXX" comes before "VID_XXXX&PID_5678".
    for (auto it = m_ValueMap.begin(); it != m_ValueMap.end(); ++it) {
        if (!SplitVidPid(it->first, vid, pid)) continue;
        if (DigitsMatch(vid, vendorId) && DigitsMatch(pid, productId)) return it;
    }
    return m_ValueMap.end();
}

int CValueMapMgr::Find_DeviceValueMap(WORD vendorId, WORD productId) const {
    const auto it = Find(vendorId, productId);
    return it == m_ValueMap.end() ? -1 : static_cast<int>(std::distance(m_ValueMap.begin(), it));
}

int CValueMapMgr::Get_DeviceValueMapName(WORD vendorId, WORD productId, std::u16string& text) const {
    const auto it = Find(vendorId, productId);
    if (it == m_ValueMap.end()) return 1;
    text = it->second;
    return 0;
}

}  // namespace VALUEMAP_MGR
