// The DES key of the device-ID lists: every entry's encrypted form is made and
// checked under it. A default is built in; VELQUIN_DEVICE_ID_KEY replaces it
// (its first 8 bytes; DES fills a shorter key up with zero bytes), so that a
// product line can ship lists under its own key without a rebuild. The
// programs and the list maker read it here and nowhere else.
#pragma once

#include <string>

namespace DEVICEID_MGR {

inline constexpr char kDefaultDeviceIdListKey[] = "Vq#D3vId";
inline constexpr char kDeviceIdListKeyVariable[] = "VELQUIN_DEVICE_ID_KEY";

// The key in force: at most 8 bytes, never empty.
std::string DeviceIdListKey();

}  // namespace DEVICEID_MGR
