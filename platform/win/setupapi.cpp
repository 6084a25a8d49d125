/*
 * Keeps a simulated device tree in the registry under kEnum, three levels deep (enumerator,
 * device, instance), and answers the setup calls from it. The functions in win build, list and
 * alter the tree directly by instance path. The SetupDi calls work on an InterfaceSet instead:
 * SetupDiEnumDeviceInfo hands out a device number, and DeviceSet turns that number back into an
 * instance path for the others. Enabling or disabling takes two calls, one that stores the request
 * in the set and one that carries it out; a resulting reboot mark is kept in the same set.
 */
#include "platform/win/setupapi.h"

#include <cstring>

#include "platform/win/device_sets.h"
#include "platform/win/hid_backend.h"
#include "platform/win/registry.h"
#include "platform/win/sim_log.h"
#include "platform/win/text.h"

namespace {

constexpr char16_t kEnum[] = u"SYSTEM\\CurrentControlSet\\Enum";

std::u16string InstanceKey(std::u16string_view instance) {
    return std::u16string(kEnum) + u"\\" + std::u16string(instance);
}

// A path that cannot be opened gives an empty list, so the nested loops over the tree simply skip
// it. Enumeration ends at the first call that fails, whether the keys ran out or a name did not
// fit the buffer.
std::vector<std::u16string> SubKeys(const std::u16string& path) {
    std::vector<std::u16string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256] = {};
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // length comes back as the number of characters without the terminator.
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

bool ReadValue(std::u16string_view instance, const char16_t* value, DWORD& type, std::vector<BYTE>& data) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, InstanceKey(instance).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // The first query asks for the size alone, the second fetches the bytes. data is then cut to
    // the size the second one reported.
    bool ok = RegQueryValueExW(key, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        data.assign(size, 0);
        ok = RegQueryValueExW(key, value, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
        data.resize(size);
    }
    RegCloseKey(key);
    return ok;
}

DWORD ReadDword(std::u16string_view instance, const char16_t* value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // A missing device, a missing value and a value of another type or size all read as 0. So a
    // device without ConfigFlags counts as enabled, and one without Present as absent.
    if (!ReadValue(instance, value, type, data) || type != REG_DWORD || data.size() != 4) return 0;
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    return v;
}

LSTATUS WriteValue(std::u16string_view instance, const char16_t* value, DWORD type, const BYTE* data, DWORD size) {
    HKEY key = nullptr;
    // Opens the key but never creates it, so writing to an unknown instance fails instead of
    // adding a device to the tree.
    LSTATUS r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, InstanceKey(instance).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (r != ERROR_SUCCESS) return r;
    // Null data means delete the value; the result is then that of the deletion, including the
    // error for a value that was not there.
    r = data ? RegSetValueExW(key, value, 0, type, data, size) : RegDeleteValueW(key, value);
    RegCloseKey(key);
    return r;
}

LSTATUS WriteDword(std::u16string_view instance, const char16_t* value, DWORD v) {
    return WriteValue(instance, value, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}

// Each string gets its own terminator and one more closes the list: {"A", "BC"} becomes A, 0, B,
// C, 0, 0, which is 6 units or 12 bytes. An empty list is a single terminator.
std::vector<BYTE> MultiSz(const std::vector<std::u16string>& list) {
    std::u16string text;
    for (const auto& s : list) {
        text += s;
        text.push_back(u'\0');
    }
    text.push_back(u'\0');
    std::vector<BYTE> bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    return bytes;
}

// Common entry check of the calls that act on one device. It sets the last error itself, and the
// returned pointer keeps the set alive while the caller works on it.
std::shared_ptr<win::InterfaceSet> DeviceSet(HDEVINFO set, SP_DEVINFO_DATA* data, std::u16string* instance) {
    auto s = win::HandleAs<win::InterfaceSet>(set);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return nullptr;
    }
    // Device numbers start at 1, so 0, the value of a zeroed structure, is never valid. With three
    // instances, 1 to 3 pass and 3 maps to Instances[2].
    if (data->DevInst == 0 || data->DevInst > s->Instances.size()) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return nullptr;
    }
    if (instance) *instance = s->Instances[data->DevInst - 1];
    return s;
}

// Only properties stored as registry values are listed. The enumerator name is cut from the
// instance path by the getter and so gives null here.
const char16_t* PropertyValue(DWORD property) {
    switch (property) {
        case SPDRP_HARDWAREID: return u"HardwareID";
        case SPDRP_CONFIGFLAGS: return u"ConfigFlags";
        case SPDRP_UPPERFILTERS: return u"UpperFilters";
        case SPDRP_LOWERFILTERS: return u"LowerFilters";
        default: return nullptr;
    }
}

}  // namespace

namespace win {

std::vector<std::u16string> SetupDeviceInstancesFor(const GUID* classGuid, DWORD flags) {
    std::vector<std::u16string> result;
    for (const auto& enumerator : SubKeys(kEnum)) {
        const std::u16string e = std::u16string(kEnum) + u"\\" + enumerator;
        for (const auto& device : SubKeys(e)) {
            for (const auto& instance : SubKeys(e + u"\\" + device)) {
                const std::u16string path = enumerator + u"\\" + device + u"\\" + instance;
                // Only a stored 1 counts as present.
                if ((flags & DIGCF_PRESENT) && ReadDword(path, u"Present") != 1) continue;
                // The class matters only when a GUID is given and DIGCF_ALLCLASSES is not set. A
                // device without ClassGUID then never matches.
                if (!(flags & DIGCF_ALLCLASSES) && classGuid) {
                    DWORD type = 0;
                    std::vector<BYTE> data;
                    if (!ReadValue(path, u"ClassGUID", type, data)) continue;
                    GUID g;
                    // The class is named by its braced text; compare it as text.
                    const std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
                    g = *classGuid;
                    const std::u16string wanted = win::Format(
                        u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                        g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
                    // A prefix comparison, because the stored text normally still carries its
                    // terminator: 39 units against the 38 of the braced form.
                    if (!win::StartsWithNoCase(text, wanted)) continue;
                }
                result.push_back(path);
            }
        }
    }
    return result;
}

DWORD AddSetupDevice(const SetupDevice& device) {
    const std::u16string path = InstanceKey(device.instance);
    // Starts from an empty key, so that filters, a disabled state or a reboot mark from an earlier
    // device of the same path do not survive.
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    HKEY key = nullptr;
    LSTATUS r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return DWORD(r);
    // The key has to exist before the writes below, since WriteValue only opens keys.
    RegCloseKey(key);
    std::vector<BYTE> ids = MultiSz(device.hardwareIds);
    WriteValue(device.instance, u"HardwareID", REG_MULTI_SZ, ids.data(), DWORD(ids.size()));
    if (!device.lowerFilters.empty()) {
        std::vector<BYTE> filters = MultiSz(device.lowerFilters);
        WriteValue(device.instance, u"LowerFilters", REG_MULTI_SZ, filters.data(), DWORD(filters.size()));
    }
    WriteDword(device.instance, u"Present", device.present ? 1 : 0);
    WriteDword(device.instance, u"ConfigFlags", 0);
    // Written only when true; a missing value reads as 0 later on.
    if (device.needReboot) WriteDword(device.instance, u"NeedReboot", 1);
    return ERROR_SUCCESS;
}

bool ReadSetupDeviceList(std::u16string_view instance, std::u16string_view value, std::vector<std::u16string>& list) {
    // Cleared first, so the list is empty whenever false is returned.
    list.clear();
    DWORD type = 0;
    std::vector<BYTE> data;
    const std::u16string name(value);
    if (!ReadValue(instance, name.c_str(), type, data) || type != REG_MULTI_SZ) return false;
    std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(u'\0', at);
        const std::u16string entry = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
        // The empty entry is the closing terminator. For A, 0, B, C, 0, 0 the loop takes "A" at 0
        // and "BC" at 2, then finds nothing at 5 and stops.
        if (entry.empty()) break;
        list.push_back(entry);
        // A last string without a terminator is still accepted.
        if (end == std::u16string::npos) break;
        at = end + 1;
    }
    return true;
}

bool SetupDeviceEnabled(std::u16string_view instance) {
    // Either bit alone is enough to disable the device.
    return (ReadDword(instance, u"ConfigFlags") & (CONFIGFLAG_DISABLED | CONFIGFLAG_PROFILE_DISABLED)) == 0;
}

std::vector<std::u16string> SetupDeviceInstances(bool presentOnly) {
    return SetupDeviceInstancesFor(nullptr, DIGCF_ALLCLASSES | (presentOnly ? DIGCF_PRESENT : 0));
}

// Sets or clears both disable bits at once, whereas SetupDiCallClassInstaller touches only the one
// of its scope. It changes the tree without a log line or a notification. An unknown instance
// reads as 0 and then fails in the write.
DWORD SetSetupDeviceEnabled(std::u16string_view instance, bool enabled) {
    const DWORD flags = ReadDword(instance, u"ConfigFlags");
    return DWORD(WriteDword(instance, u"ConfigFlags",
                            enabled ? flags & ~(CONFIGFLAG_DISABLED | CONFIGFLAG_PROFILE_DISABLED)
                                    : flags | CONFIGFLAG_DISABLED | CONFIGFLAG_PROFILE_DISABLED));
}

DWORD SetSetupDevicePresent(std::u16string_view instance, bool present) {
    return DWORD(WriteDword(instance, u"Present", present ? 1 : 0));
}

}  // namespace win

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
    auto s = win::HandleAs<win::InterfaceSet>(set);
    if (!s) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (index >= s->Instances.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // This is the class of the whole set, not one read from the device.
    data->ClassGuid = s->ClassGuid;
    // The number is the index plus one, which DeviceSet undoes: index 0 gives 1 and leads back to
    // Instances[0].
    data->DevInst = index + 1;
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, DWORD* type,
                                       BYTE* buffer, DWORD size, DWORD* requiredSize) {
    std::u16string instance;
    if (!DeviceSet(set, data, &instance)) return FALSE;
    DWORD valueType = 0;
    std::vector<BYTE> bytes;
    if (property == SPDRP_ENUMERATOR_NAME) {
        // The enumerator is the part before the first backslash: an instance such as HID\X\1 gives
        // "HID", 8 bytes with its terminator.
        const std::u16string name = instance.substr(0, instance.find(u'\\'));
        bytes.resize((name.size() + 1) * 2);
        std::memcpy(bytes.data(), name.c_str(), bytes.size());
        valueType = REG_SZ;
    } else {
        const char16_t* value = PropertyValue(property);
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!ReadValue(instance, value, valueType, bytes)) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
    }
    // Size and type are filled in before the buffer is checked, so a caller can pass a null
    // buffer, take the size from the failed call and ask again.
    if (requiredSize) *requiredSize = DWORD(bytes.size());
    if (type) *type = valueType;
    if (!buffer || size < bytes.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    return TRUE;
}

BOOL SetupDiSetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property, const BYTE* buffer,
                                       DWORD size) {
    std::u16string instance;
    if (!DeviceSet(set, data, &instance)) return FALSE;
    if (property != SPDRP_LOWERFILTERS && property != SPDRP_UPPERFILTERS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A given buffer must hold whole 16-bit units and cannot be empty; removal is asked for with a
    // null buffer and size 0.
    if (buffer && (size % 2 != 0 || size == 0)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const LSTATUS r = WriteValue(instance, PropertyValue(property), REG_MULTI_SZ, size ? buffer : nullptr, size);
    // Removing a filter list that is not there counts as success, since the result is the same.
    if (r != ERROR_SUCCESS && !(size == 0 && r == ERROR_FILE_NOT_FOUND)) {
        SetLastError(DWORD(r));
        return FALSE;
    }
    return TRUE;
}

BOOL SetupDiSetClassInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_CLASSINSTALL_HEADER* params, DWORD size) {
    auto s = DeviceSet(set, data, nullptr);
    if (!s) return FALSE;
    // Two sizes are checked: size covers the whole change structure, cbSize only the header at its
    // start. Both must hold before the cast below reads past the header.
    if (!params || size != sizeof(SP_PROPCHANGE_PARAMS) || params->cbSize != sizeof(SP_CLASSINSTALL_HEADER) ||
        params->InstallFunction != DIF_PROPERTYCHANGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* change = reinterpret_cast<const SP_PROPCHANGE_PARAMS*>(params);
    // Nothing changes in the tree yet. A second call for the same device replaces the stored
    // request.
    s->Params[data->DevInst] = {change->StateChange, change->Scope};
    return TRUE;
}

BOOL SetupDiCallClassInstaller(DWORD function, HDEVINFO set, SP_DEVINFO_DATA* data) {
    std::u16string instance;
    auto s = DeviceSet(set, data, &instance);
    if (!s) return FALSE;
    const auto it = s->Params.find(data->DevInst);
    // Fails unless SetupDiSetClassInstallParamsW has stored a request for this device in this same
    // set. The request is not removed afterwards, so the call can be repeated.
    if (function != DIF_PROPERTYCHANGE || it == s->Params.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each scope has its own bit, and only that bit is changed.
    const DWORD bit = it->second.Scope == DICS_FLAG_GLOBAL ? CONFIGFLAG_DISABLED : CONFIGFLAG_PROFILE_DISABLED;
    const DWORD change = it->second.StateChange;
    if (change != DICS_DISABLE && change != DICS_ENABLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Taken before the write, to tell further down whether the device really changed state.
    const bool wasEnabled = win::SetupDeviceEnabled(instance);
    const DWORD flags = ReadDword(instance, u"ConfigFlags");
    // A state the tree did not take is no state change: the caller must not
    // report the device enabled (or disabled) when it is not.
    const LSTATUS written = WriteDword(instance, u"ConfigFlags", change == DICS_DISABLE ? flags | bit : flags & ~bit);
    if (written != ERROR_SUCCESS) {
        SetLastError(DWORD(written));
        return FALSE;
    }
    win::AppendSimLog("devices.log", (change == DICS_DISABLE ? "disable " : "enable ") + win::ToUtf8(instance));
    // Only enabling can raise the mark, and nothing here clears it again, so it stays with the set
    // for SetupDiGetDeviceInstallParamsW to report.
    if (change == DICS_ENABLE && ReadDword(instance, u"NeedReboot") == 1) s->NeedReboot[data->DevInst] = true;
    // Compares the effective state, not the bit. If both bits are set and the global one is
    // cleared, the device is still disabled and no notification goes out; disabling an already
    // disabled device is silent too.
    if (const bool enabled = win::SetupDeviceEnabled(instance); enabled != wasEnabled)
        win::hid::NotifyDeviceNodeChanged(instance, enabled);
    return TRUE;
}

BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO set, SP_DEVINFO_DATA* data, SP_DEVINSTALL_PARAMS_W* params) {
    auto s = DeviceSet(set, data, nullptr);
    if (!s) return FALSE;
    if (!params || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // The mark lives in the set, so the caller has to ask through the handle it used for the
    // change.
    params->Flags = s->NeedReboot.count(data->DevInst) ? DI_NEEDREBOOT : 0;
    return TRUE;
}
