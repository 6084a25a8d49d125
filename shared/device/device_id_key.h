// The DES key of the device-ID lists: every entry's encrypted form is made and
// checked under it. A default is built in; VELQUIN_DEVICE_ID_KEY replaces it
// (its first 8 bytes; DES fills a shorter key up with zero bytes), so that a
// product line can ship lists under its own key without a rebuild. The
// programs and the list maker read it here and nowhere else.
#pragma once

#include <cstddef>
#include <string>

namespace DEVICEID_MGR {

inline constexpr char kDefaultDeviceIdListKey[] = "Vq#D3vId";
inline constexpr char kDeviceIdListKeyVariable[] = "VELQUIN_DEVICE_ID_KEY";

// The key in force: at most 8 bytes, never empty.
std::string DeviceIdListKey();

// The list key is 8 characters: false when VELQUIN_DEVICE_ID_KEY is set to a
// text of another length, which the list tools refuse rather than make or
// check a list under a key that was not meant. length gets its length (the
// key itself is never shown).
bool DeviceIdListKeyVariableFits(std::size_t* length = nullptr);

}  // namespace DEVICEID_MGR
