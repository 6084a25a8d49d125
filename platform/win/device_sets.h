// The object behind an HDEVINFO: the interface paths of an interface list, or
// the device instances of a device list (setupapi.h), with the state change
// that SetupDiSetClassInstallParamsW set for each.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win/handles.h"
#include "platform/win/hid.h"

namespace win {

class InterfaceSet : public KernelObject {
public:
    GUID ClassGuid;
    std::vector<std::u16string> Paths;
    std::vector<std::u16string> Instances;
    struct Pending {
        DWORD StateChange = 0;
        DWORD Scope = 0;
    };
    std::map<DWORD, Pending> Params;  // by DevInst
    std::map<DWORD, bool> NeedReboot;
};

// The instances a device list holds (setupapi.h).
std::vector<std::u16string> SetupDeviceInstancesFor(const GUID* classGuid, DWORD flags);

}  // namespace win
