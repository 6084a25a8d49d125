// The writer of a registry device-ID group, the format its reader
// (DEVICEID_MGR::CDeviceIdMgr::ReadDeviceIdGroupFromRegistry) expects:
// HKLM "SOFTWARE\" + group name in the default (32-bit) view, REG_SZ values
// "1", "2", ... without a gap, each "device ID,encrypted form" with its
// terminating NUL counted. Numbered values above the last one written, left
// by an earlier and longer group, are deleted.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "platform/win/types.h"
#include "shared/install/device_id_texts.h"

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

// One value per device ID, in the group's order; a device ID listed more than
// once is written once, with its first encrypted form. An entry longer than
// the reader takes is left out with a "*****" line, and the rest are still
// numbered without a gap. 0 written; 1 the key could not be created or
// opened; 2 a value could not be written (the values after it are not
// attempted).
int WriteDeviceIdTextsToRegistry(const std::u16string& groupName, const DeviceIdTexts& group,
                                 DeviceIdWriteReport* report = nullptr);
// The same for any container of (device ID, encrypted form) pairs, such as a
// std::multimap, taken in the group's order.
template <class Pairs = DeviceIdTexts>
int WriteDeviceIdGroupToRegistry(const std::u16string& groupName, const Pairs& idMap,
                                 DeviceIdWriteReport* report = nullptr) {
    if constexpr (std::is_same_v<Pairs, DeviceIdTexts>) {
        return WriteDeviceIdTextsToRegistry(groupName, idMap, report);
    } else {
        DeviceIdTexts group;
        for (const auto& [deviceId, encrypted] : idMap) group.Add_Viewed(deviceId, encrypted);
        group.Sort();
        return WriteDeviceIdTextsToRegistry(groupName, group, report);
    }
}

}  // namespace INSTALL_MGR
