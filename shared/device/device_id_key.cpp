/*
 * Picks the list key from the environment or the built-in default, afresh on each call, so nothing
 * is cached here.
 */
#include "shared/device/device_id_key.h"

#include <cstdlib>
#include <string_view>

namespace DEVICEID_MGR {

std::string DeviceIdListKey() {
    const char* value = std::getenv(kDeviceIdListKeyVariable);
    std::string key = value && *value ? value : kDefaultDeviceIdListKey;
    if (key.size() > 8) key.resize(8);
    return key;
}

bool DeviceIdListKeyVariableFits(std::size_t* length) {
    const char* value = std::getenv(kDeviceIdListKeyVariable);
    // Unset and empty both select the default key; length stays untouched.
    if (!value || !*value) return true;
    const std::size_t n = std::string_view(value).size();
    if (length) *length = n;
    return n == 8;
}

}  // namespace DEVICEID_MGR
