// The writer of a registry device-ID group, the format its reader
// (DEVICEID_MGR::CDeviceIdMgr::ReadDeviceIdGroupFromRegistry) expects:
// HKLM "SOFTWARE\" + group name in the default (32-bit) view, REG_SZ values
// "1", "2", ... without a gap, each "device ID,encrypted form" with its
// terminating NUL counted. Numbered values above the last one written, left
// by an earlier and longer group, are deleted.
#pragma once

#include <map>
#include <string>

namespace INSTALL_MGR {

// One value per device ID, in the map's order; a device ID listed more than
// once is written once, with its first encrypted form. 0 written; 1 the key
// could not be created or opened; 2 a value could not be written (the values
// after it are not attempted).
int WriteDeviceIdGroupToRegistry(const std::u16string& groupName,
                                 const std::multimap<std::u16string, std::u16string>& idMap);

}  // namespace INSTALL_MGR
