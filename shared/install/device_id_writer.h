// The writer of a registry device-ID group, the format its reader
// (DEVICEID_MGR::CDeviceIdMgr::ReadDeviceIdGroupFromRegistry) expects:
// HKLM "SOFTWARE\" + group name in the default (32-bit) view, REG_SZ values
// "1", "2", ... without a gap, each "device ID,encrypted form" with its
// terminating NUL counted. Numbered values above the last one written, left
// by an earlier and longer group, are deleted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace INSTALL_MGR {

// The longest value data, terminator included, that the reader takes: a
// longer value would end the group there for every program.
inline constexpr DWORD kDeviceIdValueMaxBytes = 2046;

// What a write left out: the device IDs whose value would be too long, with
// the bytes that value would take.
struct DeviceIdWriteReport {
    struct TooLong {
        std::u16string deviceId;
        DWORD bytes = 0;
    };
    int written = 0;
    std::vector<TooLong> tooLong;
};

// One value per device ID, in the map's order; a device ID listed more than
// once is written once, with its first encrypted form. An entry longer than
// the reader takes is left out with a "*****" line, and the rest are still
// numbered without a gap. 0 written; 1 the key could not be created or
// opened; 2 a value could not be written (the values after it are not
// attempted).
int WriteDeviceIdGroupToRegistry(const std::u16string& groupName,
                                 const std::multimap<std::u16string, std::u16string>& idMap,
                                 DeviceIdWriteReport* report = nullptr);

}  // namespace INSTALL_MGR
