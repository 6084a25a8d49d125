// The device tree of the simulated machine, through the SetupAPI calls.
//
// A device is its instance key below HKLM\SYSTEM\CurrentControlSet\Enum, named
// <enumerator>\<device>\<instance>, as on Windows: "HardwareID" and "LowerFilters" are
// REG_MULTI_SZ values there, and the enumerator name is the first part of the
// instance path. What Windows keeps elsewhere is kept beside it: "Present"
// (DWORD, 1 when the device is connected), "ConfigFlags" (bit 0x1 disabled
// globally, 0x2 disabled in the current hardware profile) and, for scenarios,
// "NeedReboot" (1: enabling it asks for a restart). Every state change leaves
// a line "disable|enable <instance>" in <root>/sim/devices.log.
// win::AddSetupDevice lays a device out.
#pragma once

#include <string>
#include <vector>

#include "platform/win/hid.h"  // GUID, HDEVINFO, SP_DEVINFO_DATA, DIGCF_*
#include "platform/win/types.h"


inline constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
inline constexpr DWORD SPDRP_CONFIGFLAGS = 0x0000000A;
inline constexpr DWORD SPDRP_UPPERFILTERS = 0x00000011;
inline constexpr DWORD SPDRP_LOWERFILTERS = 0x00000012;
inline constexpr DWORD SPDRP_ENUMERATOR_NAME = 0x00000016;

// Bits of SPDRP_CONFIGFLAGS; the simulated tree keeps the hardware profile's
// disable beside the global one.
inline constexpr DWORD CONFIGFLAG_DISABLED = 0x00000001;
inline constexpr DWORD CONFIGFLAG_PROFILE_DISABLED = 0x00000002;

inline constexpr DWORD DIF_PROPERTYCHANGE = 0x00000012;
inline constexpr DWORD DICS_ENABLE = 1;
inline constexpr DWORD DICS_DISABLE = 2;
inline constexpr DWORD DICS_FLAG_GLOBAL = 1;
inline constexpr DWORD DICS_FLAG_CONFIGSPECIFIC = 2;
inline constexpr DWORD DI_NEEDREBOOT = 0x00000100;
inline constexpr DWORD DI_NEEDRESTART = 0x00000080;

inline constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020B;

struct SP_CLASSINSTALL_HEADER {
    DWORD cbSize = 0;
    DWORD InstallFunction = 0;
};

struct SP_PROPCHANGE_PARAMS {
    SP_CLASSINSTALL_HEADER ClassInstallHeader;
    DWORD StateChange = 0;
    DWORD Scope = 0;
    DWORD HwProfile = 0;
};
static_assert(sizeof(SP_PROPCHANGE_PARAMS) == 20);

struct SP_DEVINSTALL_PARAMS_W {
    DWORD cbSize = 0;
    DWORD Flags = 0;
    DWORD FlagsEx = 0;
    HWND hwndParent = nullptr;
    void* InstallMsgHandler = nullptr;
    void* InstallMsgHandlerContext = nullptr;
    void* FileQueue = nullptr;
    ULONG_PTR ClassInstallReserved = 0;
    DWORD Reserved = 0;
    WCHAR DriverPath[MAX_PATH] = {};
};

// Lists every device of the tree (DIGCF_ALLCLASSES; else only those whose
// "ClassGUID" names the class), connected ones only with DIGCF_PRESENT. The
// list is taken when the call is made. The same handle type and destroy call
// serve the interface lists of hid.h.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const char16_t* enumerator, HWND parent, DWORD flags);
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
// REG_MULTI_SZ for the filter and hardware-ID lists, REG_DWORD for the config
// flags, REG_SZ for the enumerator name. A missing value: ERROR_INVALID_DATA;
// a short buffer: ERROR_INSUFFICIENT_BUFFER with the size needed.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, DWORD* type,
                                       BYTE* buffer, DWORD size, DWORD* requiredSize);
// The filter lists only; no data removes the value.
BOOL SetupDiSetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, const BYTE* buffer,
                                       DWORD size);
BOOL SetupDiSetClassInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_CLASSINSTALL_HEADER* params,
                                   DWORD size);
// DIF_PROPERTYCHANGE applies the state change set last for the device.
BOOL SetupDiCallClassInstaller(DWORD function, HDEVINFO set, SP_DEVINFO_DATA* data);
BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_DEVINSTALL_PARAMS_W* params);

namespace win {

struct SetupDevice {
    std::u16string instance;  // "USB\VID_E1E5&PID_5105&MI_00\1"
    std::vector<std::u16string> hardwareIds;
    std::vector<std::u16string> lowerFilters;  // empty: no value
    bool present = true;
    bool needReboot = false;
};

// Writes the device's instance key (replacing what was there).
DWORD AddSetupDevice(const SetupDevice& device);
// The device's list value as stored; nullopt-like empty and false when missing.
bool ReadSetupDeviceList(std::u16string_view instance, std::u16string_view value, std::vector<std::u16string>& list);
// True when neither disable flag is set.
bool SetupDeviceEnabled(std::u16string_view instance);
// Every instance path of the tree, present or not, in enumeration order.
std::vector<std::u16string> SetupDeviceInstances(bool presentOnly);
// Sets or clears the disable flags directly (both of them).
DWORD SetSetupDeviceEnabled(std::u16string_view instance, bool enabled);
// Marks the device connected or not; its other values stay.
DWORD SetSetupDevicePresent(std::u16string_view instance, bool present);

}  // namespace win
