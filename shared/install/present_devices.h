// The devices of a device-ID group that are plugged in: the device-ID manager
// fills the list, the setup programs act on its devices and remember them as
// disabled. It lives here, below both, so that neither includes the other.
#pragma once

#include "platform/win/types.h"

namespace INSTALL_MGR {

inline constexpr int PRESENT_DEVICE_CAPACITY = 128;

}  // namespace INSTALL_MGR

// The present devices of a group, each pair once, in the order found.
struct _PRESENT_DEVICE_LIST {
    WORD DeviceCount;
    WORD VID[INSTALL_MGR::PRESENT_DEVICE_CAPACITY];
    WORD PID[INSTALL_MGR::PRESENT_DEVICE_CAPACITY];
};
