#include "shared/device/device_id_key.h"

#include <cstdlib>

namespace DEVICEID_MGR {

std::string DeviceIdListKey() {
    const char* value = std::getenv(kDeviceIdListKeyVariable);
    std::string key = value && *value ? value : kDefaultDeviceIdListKey;
    if (key.size() > 8) key.resize(8);
    return key;
}

}  // namespace DEVICEID_MGR
