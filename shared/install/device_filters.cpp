/*
 * Takes a filter driver's name out of the filter lists of chosen devices through SetupAPI, then
 * restarts those devices. DeleteFilterDriver runs the two walks in that order, and both pick a
 * device by its first hardware ID, compared with the patterns of a group. Device properties are
 * mostly read through GetDeviceRegistryProperty, whose buffer the caller frees with delete[].
 * Before a restart the device is put on the registry record of disabled devices, and after the
 * walk the record is checked against the device tree, where IsDeviceLeftDisabled reads the state.
 */
#include <cstring>
#include <vector>

#include "platform/win/debug.h"
#include "platform/win/registry.h"
#include "platform/win/setupapi.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"

namespace INSTALL_MGR {

namespace {

// Time between disabling and enabling a device in RestartDevice, in milliseconds.
constexpr DWORD kRestartPauseMs = 1000;

// The entries of a multi-string up to its first empty one.
std::vector<std::u16string> MultiSzEntries(const BYTE* buffer) {
    std::vector<std::u16string> entries;
    const auto* text = reinterpret_cast<const char16_t*>(buffer);
    while (*text) {
        std::u16string entry(text);
        text += entry.size() + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Works in two steps: the parameters are first attached to the device in the set, then the class
// installer is called and picks them up from there. HwProfile 0 means the current hardware
// profile, which matters for the configuration-specific scope only.
bool ChangeState(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD change, DWORD scope) {
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = change;
    params.Scope = scope;
    params.HwProfile = 0;
    if (!SetupDiSetClassInstallParamsW(set, device, &params.ClassInstallHeader, sizeof(params))) return false;
    return SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, device) != FALSE;
}

// The first hardware ID of the device when it has the length and matches the
// group.
bool DeviceMatches(HDEVINFO set, SP_DEVINFO_DATA* device, int hardwareIdLength, const DeviceIdTexts& group) {
    DWORD type = 0;
    BYTE* ids = GetDeviceRegistryProperty(set, device, SPDRP_HARDWAREID, &type);
    if (!ids) return false;
    // The string constructor stops at the first NUL, so of a list of several IDs just the first is
    // compared.
    const std::u16string first(reinterpret_cast<const char16_t*>(ids));
    delete[] ids;
    if (int(first.size()) != hardwareIdLength) return false;
    return MatchHardwareIdPattern(group, first);
}

// The vendor and product of a hardware ID ("USB\\VID_xxxx&PID_xxxx...").
bool VidPidOf(const std::u16string& hardwareId, WORD& vendorId, WORD& productId) {
    const std::u16string upper = win::ToUpperAscii(hardwareId);
    const std::size_t v = upper.find(u"VID_"), p = upper.find(u"PID_");
    if (v == std::u16string::npos || p == std::u16string::npos) return false;
    const auto vendor = win::ParseInteger(std::u16string_view(upper).substr(v + 4, 4), 16);
    const auto product = win::ParseInteger(std::u16string_view(upper).substr(p + 4, 4), 16);
    if (!vendor || !product || *vendor < 0 || *vendor > 0xFFFF || *product < 0 || *product > 0xFFFF) return false;
    vendorId = WORD(*vendor);
    productId = WORD(*product);
    return true;
}

}  // namespace

// An upper-case X in a group's text stands for any character. For the text "VID_1234&PID_56XX" and
// the ID "vid_1234&pid_5678", the ID is upper-cased, its last two characters become X and the two
// are equal. The group's texts are not upper-cased, so they must be stored that way to match.
bool MatchHardwareIdPattern(const DeviceIdTexts& group, std::u16string hardwareId) {
    hardwareId = win::ToUpperAscii(hardwareId);
    std::u16string_view previous;
    bool first = true;
    for (const auto& [text, encrypted] : group) {
        // The group is sorted, so equal texts are neighbours and comparing with the previous one
        // is enough to try each text once.
        if (!first && previous == text) continue;
        first = false;
        previous = text;
        if (text.size() != hardwareId.size()) continue;
        std::u16string copy = hardwareId;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == u'X') copy[i] = u'X';
        if (copy == text) return true;
    }
    return false;
}

// Returns 1 when the parameters can't be attached and 2 when the class installer fails. The
// disabling applies to the current hardware profile, not globally.
int DisableDeviceInstance(HDEVINFO set, SP_DEVINFO_DATA* device) {
    SP_PROPCHANGE_PARAMS params{};
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = DICS_DISABLE;
    params.Scope = DICS_FLAG_CONFIGSPECIFIC;
    if (!SetupDiSetClassInstallParamsW(set, device, &params.ClassInstallHeader, sizeof(params))) return 1;
    if (!SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, device)) return 2;
    return 0;
}

// A device can be disabled globally as well as in a hardware profile, so both scopes are enabled.
// The result comes from the install flags read afterwards: 1 when they can't be read, 2 when
// Windows asks for a reboot, else 0.
int EnableDeviceInstance(HDEVINFO set, SP_DEVINFO_DATA* device) {
    ChangeState(set, device, DICS_ENABLE, DICS_FLAG_GLOBAL);
    ChangeState(set, device, DICS_ENABLE, DICS_FLAG_CONFIGSPECIFIC);
    SP_DEVINSTALL_PARAMS_W params{};
    params.cbSize = sizeof(params);
    if (!SetupDiGetDeviceInstallParamsW(set, device, &params)) return 1;
    if (params.Flags & DI_NEEDREBOOT) return 2;
    return 0;
}

// Enabling is tried even if disabling failed, so a device is not left down because of a half-done
// first step. The result is that of the enabling alone.
bool RestartDevice(HDEVINFO set, SP_DEVINFO_DATA* device) {
    DisableDeviceInstance(set, device);
    Sleep(kRestartPauseMs);
    return EnableDeviceInstance(set, device) == 0;
}

// Returns a buffer the caller must release with delete[], or null when the property is absent,
// empty or unreadable. The first call passes no buffer and is expected to fail with
// ERROR_INSUFFICIENT_BUFFER, which is how the size is learned; 20 bytes required gives a zeroed
// buffer of 44.
BYTE* GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type) {
    DWORD required = 0;
    if (SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, nullptr, 0, &required) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return nullptr;
    if (required == 0) return nullptr;
    // Twice the size and four zero bytes: a list read without its terminators
    // still ends in an empty entry.
    const DWORD size = required * 2 + 4;
    BYTE* buffer = new BYTE[size]();
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, type, buffer, size, nullptr)) {
        delete[] buffer;
        return nullptr;
    }
    return buffer;
}

// Compares whole entries without regard to ASCII case, so a name that is merely part of a longer
// entry doesn't count. A property of another type than REG_MULTI_SZ gives false.
bool HasDevicePropertyEntry(HDEVINFO set, SP_DEVINFO_DATA* device, std::u16string text, DWORD property) {
    DWORD type = 0;
    BYTE* buffer = GetDeviceRegistryProperty(set, device, property, &type);
    if (!buffer) return false;
    bool found = false;
    if (type == REG_MULTI_SZ) {
        const std::u16string wanted = win::ToUpperAscii(text);
        for (const std::u16string& entry : MultiSzEntries(buffer))
            if (win::ToUpperAscii(entry) == wanted) {
                found = true;
                break;
            }
    }
    delete[] buffer;
    return found;
}

int GetDeviceEnumeratorName(HDEVINFO set, SP_DEVINFO_DATA* device, std::u16string& name) {
    char16_t buffer[256] = {};
    DWORD required = 0;
    // Two bytes are held back, so the last character of the zeroed buffer stays NUL and the text
    // is terminated even if the property fills the rest.
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_ENUMERATOR_NAME, nullptr,
                                           reinterpret_cast<BYTE*>(buffer), sizeof(buffer) - 2, &required))
        return 1;
    if (required == 0) return 2;
    name = buffer;
    return 0;
}

// Goes through the present devices of all classes and stops at the first whose enumerator name is
// INTELAUDIO in any case. Devices whose name can't be read are passed over.
bool IsIntelSmartSoundPresent() {
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE || !set) {
        OutputDebugStringW(u"***** SetupDiGetClassDevs ERROR! *****\n");
        return false;
    }
    bool found = false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; !found && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        std::u16string name;
        if (GetDeviceEnumeratorName(set, &device, name) == 0 && win::ToUpperAscii(name) == u"INTELAUDIO") found = true;
    }
    SetupDiDestroyDeviceInfoList(set);
    OutputDebugStringW(found ? u"@@@@@ IsIntelSmartSoundPresent found the Intel Audio Device! @@@@@\n"
                             : u"***** NOT Found the INTELAUDIO Device ERROR! *****\n");
    return found;
}

bool IsDeviceLeftDisabled(WORD vendorId, WORD productId) {
    // DIGCF_PRESENT is left out so that an unplugged device is found too: its configuration flags
    // stay in the registry while it is away.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE || !set) return false;
    // Four digits with leading zeros, as in hardware IDs: 0x12 and 0xAB give "VID_0012&PID_00AB".
    // It is searched for as a part of each ID, so a revision or interface after it doesn't matter.
    const std::u16string wanted = win::Format(u"VID_%.4X&PID_%.4X", unsigned(vendorId), unsigned(productId));
    bool disabled = false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    // A matching device that is enabled doesn't end the search, since several devices can share
    // one vendor and product; the first disabled one does.
    for (DWORD i = 0; !disabled && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        DWORD type = 0;
        BYTE* ids = GetDeviceRegistryProperty(set, &device, SPDRP_HARDWAREID, &type);
        if (!ids) continue;
        bool matches = false;
        if (type == REG_MULTI_SZ)
            for (const std::u16string& id : MultiSzEntries(ids))
                matches = matches || win::ToUpperAscii(id).find(wanted) != std::u16string::npos;
        delete[] ids;
        if (!matches) continue;
        DWORD flags = 0;
        if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_CONFIGFLAGS, &type, reinterpret_cast<BYTE*>(&flags),
                                              sizeof(flags), nullptr) &&
            type == REG_DWORD)
            disabled = (flags & (CONFIGFLAG_DISABLED | CONFIGFLAG_PROFILE_DISABLED)) != 0;
    }
    SetupDiDestroyDeviceInfoList(set);
    return disabled;
}

// Null covers both a missing property and one that isn't a list. Otherwise the caller owns the
// buffer.
BYTE* CInstallMgr::GetDeviceMultiSzProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
    DWORD type = 0;
    BYTE* buffer = GetDeviceRegistryProperty(set, device, property, &type);
    if (buffer && type != REG_MULTI_SZ) {
        delete[] buffer;
        return nullptr;
    }
    return buffer;
}

// Counts characters, not bytes, with every terminator and the closing empty entry: {"AB", "C"}
// gives 1 + 3 + 2 = 6. A null buffer or an empty list gives 0.
int CInstallMgr::GetMultiSzLength(const BYTE* buffer) {
    if (!buffer) return 0;
    const std::vector<std::u16string> entries = MultiSzEntries(buffer);
    if (entries.empty()) return 0;
    int length = 1;
    for (const auto& e : entries) length += int(e.size()) + 1;
    return length;
}

bool CInstallMgr::RemoveFromDeviceFilterList(HDEVINFO set, SP_DEVINFO_DATA* device, std::u16string name,
                                             DWORD property) {
    BYTE* buffer = GetDeviceMultiSzProperty(set, device, property);
    // No list means there is nothing to take out, which counts as success.
    if (!buffer) return true;
    const std::vector<std::u16string> entries = MultiSzEntries(buffer);
    if (entries.empty()) {
        delete[] buffer;
        return false;
    }
    const std::u16string upperName = win::ToUpperAscii(name);
    // The kept names are written over the same buffer. That works because entries holds copies and
    // the output can't grow longer than the input: each name keeps its length and some are
    // dropped.
    auto* out = reinterpret_cast<char16_t*>(buffer);
    for (const std::u16string& entry : entries) {
        const std::u16string upper = win::ToUpperAscii(entry);
        // Every occurrence of the name is dropped. The names that stay are written back in upper
        // case.
        if (upper == upperName) continue;
        std::memcpy(out, upper.c_str(), (upper.size() + 1) * 2);
        out += upper.size() + 1;
    }
    *out = 0;
    const int length = GetMultiSzLength(buffer);
    bool result = true;
    // When no name is left the property itself is removed, instead of an empty list being stored.
    if (length == 0) SetupDiSetDeviceRegistryPropertyW(set, device, property, nullptr, 0);
    else result = SetupDiSetDeviceRegistryPropertyW(set, device, property, buffer, DWORD(length * 2)) != FALSE;
    delete[] buffer;
    return result;
}

int CInstallMgr::RemoveFilterFromMatchingDevices(const GUID* classGuid, int hardwareIdLength,
                                                 const DeviceIdTexts& group, std::u16string name, DWORD property) {
    // Devices that aren't plugged in are included, so that the filter doesn't return with them
    // later.
    HDEVINFO set = SetupDiGetClassDevsW(classGuid, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE || !set) return 1;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        if (!DeviceMatches(set, &device, hardwareIdLength, group)) continue;
        // Devices without the name are left alone; otherwise their lists would be rewritten, in
        // upper case, for nothing.
        if (!HasDevicePropertyEntry(set, &device, name, property)) continue;
        RemoveFromDeviceFilterList(set, &device, name, property);
    }
    SetupDiDestroyDeviceInfoList(set);
    return 0;
}

int CInstallMgr::RestartMatchingDevices(const GUID* classGuid, int hardwareIdLength, const DeviceIdTexts& group) {
    // Only present devices can be restarted, unlike the walk that edits the lists.
    HDEVINFO set = SetupDiGetClassDevsW(classGuid, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE || !set) return 1;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        if (!DeviceMatches(set, &device, hardwareIdLength, group)) continue;
        // On the record while it is down: a run that ends in the restart's
        // pause leaves it for the next start to enable.
        DWORD type = 0;
        if (BYTE* ids = GetDeviceRegistryProperty(set, &device, SPDRP_HARDWAREID, &type)) {
            WORD vendorId = 0, productId = 0;
            // An ID without a readable vendor and product can't be recorded, but its device is
            // still restarted.
            if (VidPidOf(reinterpret_cast<const char16_t*>(ids), vendorId, productId))
                RememberDisabledDevice(vendorId, productId);
            delete[] ids;
        }
        RestartDevice(set, &device);
    }
    SetupDiDestroyDeviceInfoList(set);
    // Goes by the device tree and not by the restart results: what is enabled again leaves the
    // record, what is still disabled stays on it.
    ForgetEnabledDevices();
    return 0;
}

// The restart comes second because a changed filter list takes effect when the device's driver
// stack is built anew. It is left out when the device list for the removal couldn't be opened.
void CInstallMgr::DeleteFilterDriver(const GUID* classGuid, int hardwareIdLength, const DeviceIdTexts& group,
                                     std::u16string name, DWORD property) {
    if (RemoveFilterFromMatchingDevices(classGuid, hardwareIdLength, group, name, property) == 0)
        RestartMatchingDevices(classGuid, hardwareIdLength, group);
}

}  // namespace INSTALL_MGR
