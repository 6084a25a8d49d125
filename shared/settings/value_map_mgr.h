// One value-map section of a settings file: device keys "VID_%.4X&PID_%.4X"
// (any of the eight digits may be X) to the entry text of a feature, and the
// lookup of the entry that applies to a device.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace VALUEMAP_MGR {

class CValueMapMgr {
public:
    CValueMapMgr() = default;
    ~CValueMapMgr();

    // Empties the entries; the names stay.
    void Clear();
    // 0 loaded (also with no entries); 1 the file did not load (nothing
    // changes); 2 the section is missing (the map is left empty).
    int Load_ValueMap(std::u16string fileName, std::u16string sectionName);
    int Load_EncryptedValueMap(std::u16string fileName, std::u16string sectionName, const char* key,
                               BYTE keyLength);
    // Appends every entry text in key order, which is the index that
    // Find_DeviceValueMap returns.
    void Get_ValueMapNames(std::vector<std::u16string>& names) const;
    // Position in key order of the entry that applies, -1 when none does. An
    // exact key wins over the first matching wildcard key.
    int Find_DeviceValueMap(WORD vendorId, WORD productId) const;
    // 0 and the entry text when an entry applies; 1 and text untouched when not.
    int Get_DeviceValueMapName(WORD vendorId, WORD productId, std::u16string& text) const;

    std::u16string m_ValueMapFile;
    std::u16string m_ValueMapSection;
    std::vector<std::u16string> m_EntryKeys;
    std::vector<std::u16string> m_EntryValues;
    std::map<std::u16string, std::u16string> m_ValueMap;

private:
    template <typename LoadFn>
    int Load(std::u16string fileName, std::u16string sectionName, LoadFn load);
    std::map<std::u16string, std::u16string>::const_iterator Find(WORD vendorId, WORD productId) const;
};

}  // namespace VALUEMAP_MGR
