// One device-ID group: the supported devices' hardware-ID texts ("...VID_xxxx
// ...PID_xxxx..."), each stored with its encrypted form so that only lists made
// by the product's list maker count. Read from the registry (the programs) or
// from DeviceConfig.ini (the installer, which then writes the registry group).
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"
#include "shared/install/device_id_writer.h"
#include "shared/install/present_devices.h"
#include "shared/settings/ini_mgr.h"

namespace DEVICEID_MGR {

using INSTALL_MGR::PRESENT_DEVICE_CAPACITY;

// Plain device ID to its encrypted form, ordered by UTF-16 code units; a
// repeated device ID keeps every entry, in the order read.
using DeviceIdMap = INSTALL_MGR::DeviceIdTexts;

class CDeviceIdMgr {
public:
    CDeviceIdMgr();
    ~CDeviceIdMgr();
    CDeviceIdMgr(const CDeviceIdMgr&) = delete;
    CDeviceIdMgr& operator=(const CDeviceIdMgr&) = delete;

    void Clear();

    // HKLM "SOFTWARE\" + group name, 32-bit view: 0 read; 1 no key (the group
    // keeps what it held); 2 parsing stopped at an entry with an empty side.
    int ReadDeviceIdGroupFromRegistry(std::u16string groupName);
    // Accepts the entries whose encrypted form decrypts to their plain ID.
    // 0; 1 an entry with an empty side stopped it (earlier entries stay). The
    // map refers to the texts of values, which must outlive it unchanged.
    // refused, when given, gets the place in values of each entry left out
    // (no comma, or an encrypted form that is not its ID's under the key).
    int ParseDeviceIdList(const std::vector<std::u16string>& values, DeviceIdMap& map,
                          std::vector<std::size_t>* refused = nullptr);

    // True when a device-ID text of the group matches the hardware ID, which is
    // upper-cased first; only an upper-case "X" of a text matches any character.
    bool MatchHardwareIdPattern(std::u16string hardwareId);
    // True when an entry matches the pair; an "X" digit matches any digit.
    bool IsDeviceIdExist(WORD vendorId, WORD productId);
    // The four characters after "VID_" and "PID_" as text. 0; 1 no "VID_"; 2 no "PID_".
    static int GetVidPidFromDeviceId(std::u16string deviceId, std::u16string& vendorText,
                                     std::u16string& productText);
    // The hexadecimal IDs of a device name or path. 0; 1 no "VID_"; 2 no "PID_".
    static int GetVidPidFromDevicePath(std::u16string path, WORD* vendorId, WORD* productId);
    int IsInPresentList(const _PRESENT_DEVICE_LIST& list, WORD vendorId, WORD productId);
    // Appends the present devices of the group ("USB#..." MS-DOS names) to the
    // list, each pair once, at most 128. 0; 1 the name list was not available.
    int SearchPresentDevice(_PRESENT_DEVICE_LIST& list);

    // The installer's list file: the values of every key of the section, in
    // file order. 0; 1 the file did not load; 2 no such section (exact name);
    // 3 the section has no keys; 4 the list was rejected by ParseDeviceIdList.
    // m_RefusedEntries then holds the entries it left out.
    int ReadDeviceIdGroupFromIni(std::u16string path, std::u16string section);
    // The same on an encrypted settings file; the group is not emptied first.
    int ReadDeviceIdGroupFromEncryptedIni(std::u16string path, std::u16string section, const char* key,
                                          BYTE keyLength);
    // Writes the group's entries as the registry group of that name (see
    // shared/install/device_id_writer.h). 0, else non-zero; `report` hears of
    // what was left out.
    int WriteDeviceIdGroupToRegistry(std::u16string groupName, INSTALL_MGR::DeviceIdWriteReport* report = nullptr);

    REGINI_MGR::CIniMgr m_IniMgr;
    std::vector<std::u16string> m_DeviceIdValueList;
    DeviceIdMap m_DeviceIdMap;
    // Of the last list read from a file: the places in m_DeviceIdValueList
    // (and so among the section's keys) of the entries left out.
    std::vector<std::size_t> m_RefusedEntries;

private:
    int ReadSectionValues(const std::u16string& section);
};

// Removes HKLM "SOFTWARE\" + group name with its values and sub-keys (the
// programs' 32-bit view); nothing happens when it is not there.
void DeleteRegistryTree(std::u16string groupName);
// True only when the registry says the group's key is not there (not when it
// cannot be read).
bool IsDeviceIdGroupMissing(const std::u16string& groupName);

}  // namespace DEVICEID_MGR
