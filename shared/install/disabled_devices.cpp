// The devices a setup run has disabled, kept in the registry until the device
// tree has them enabled again: a run that ends early (killed, or stopped by a
// failure that leaves no way back), or one whose device was unplugged while
// it was disabled, leaves them on the list, and the next run of either setup
// program enables those devices before it does anything else.
#include "platform/win/debug.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "shared/install/present_devices.h"

namespace INSTALL_MGR {

namespace {

constexpr char16_t kDisabledDevicesKey[] = u"SOFTWARE\\JQX Disabled Devices";

}  // namespace

// The value is named after the vendor and product, so recording the same pair again overwrites its
// value instead of adding one. A failure is logged but not returned to the caller.
void CInstallMgr::RememberDisabledDevice(WORD vendorId, WORD productId) {
    HKEY key = nullptr;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, kDisabledDevicesKey, &key) != ERROR_SUCCESS) {
        OutputDebugStringW(u"***** RememberDisabledDevice: the list cannot be written *****\n");
        return;
    }
    // The vendor goes in the upper half: 0x1234 and 0x00AB give 0x123400AB. ForgetEnabledDevices
    // and EnableRememberedDevices take it apart the same way.
    const DWORD ids = (DWORD(vendorId) << 16) | productId;
    const std::u16string name = win::Format(u"VID_%.4X&PID_%.4X", unsigned(vendorId), unsigned(productId));
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ids), sizeof(ids));
    RegCloseKey(key);
}

namespace {

struct RememberedDevice {
    std::u16string name;
    DWORD ids = 0;
};

// Reads the whole list before anything is changed, because deleting values during an enumeration
// by index would shift the ones that follow. A missing key gives an empty list, and values that
// aren't a full DWORD are passed over.
std::vector<RememberedDevice> RememberedDevices() {
    std::vector<RememberedDevice> devices;
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kDisabledDevicesKey, &key) != ERROR_SUCCESS) return devices;
    for (DWORD i = 0;; ++i) {
        char16_t name[64] = {};
        DWORD nameLength = 64, type = 0, ids = 0, size = sizeof(ids);
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&ids), &size) !=
            ERROR_SUCCESS)
            break;
        if (type == REG_DWORD && size == sizeof(ids)) devices.push_back({name, ids});
    }
    RegCloseKey(key);
    return devices;
}

}  // namespace

// Returns how many recorded devices are still disabled. Each is looked up in the device tree, so
// it doesn't matter who enabled it.
int CInstallMgr::ForgetEnabledDevices() {
    const std::vector<RememberedDevice> devices = RememberedDevices();
    if (devices.empty()) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDisabledDevicesKey);
        return 0;
    }
    HKEY key = nullptr;
    // Without access to the key nothing can be checked off, so all of them count as left.
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kDisabledDevicesKey, &key) != ERROR_SUCCESS) return int(devices.size());
    int left = 0;
    for (const RememberedDevice& device : devices) {
        if (IsDeviceLeftDisabled(WORD(device.ids >> 16), WORD(device.ids & 0xFFFF))) {
            win::Log_Line(u"@@@@@ %s stays disabled until it is plugged in and enabled @@@@@\n", device.name.c_str());
            ++left;
        } else {
            RegDeleteValueW(key, device.name.c_str());
        }
    }
    RegCloseKey(key);
    // The key goes once no recorded device is disabled any more, and stays while one is.
    if (left == 0) RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDisabledDevicesKey);
    return left;
}

// Enables the recorded devices one by one and stops at the first failure, returning its code. The
// list is then left untouched, so the next start tries again.
int CInstallMgr::EnableRememberedDevices(WORD restartResourceId) {
    const std::vector<RememberedDevice> devices = RememberedDevices();
    int result = 0;
    for (std::size_t i = 0; i < devices.size() && result == 0; ++i) {
        // For 0x1234 and 0x00AB the argument is "-E 0x1234 0x00AB", with the quotes as part of the
        // text.
        const std::u16string text = win::Format(u"\"-E 0x%.4X 0x%.4X\"", unsigned(devices[i].ids >> 16),
                                                unsigned(devices[i].ids & 0xFFFF));
        win::Log_Line(u"@@@@@ An earlier run left a device disabled: %s @@@@@\n", text.c_str());
        result = ExecuteRestartDevice(i == 0, restartResourceId, u"APP", text, 0);
    }
    if (result != 0) {
        win::Log_Line(u"***** EnableRememberedDevices ERROR! (ret = %d) *****\n", result);
        return result;
    }
    // The count of devices still disabled is not passed on: one that is unplugged stays on the
    // list without making this start fail.
    ForgetEnabledDevices();
    return 0;
}

// The result is that of the enabling alone; removing the folders of ended runs has no say in it.
int CInstallMgr::RepairEarlierRuns(WORD restartResourceId) {
    RemoveEndedRunFolders();
    return EnableRememberedDevices(restartResourceId);
}

void RememberPresentDevices(CInstallMgr& mgr, const _PRESENT_DEVICE_LIST& list) {
    // The count is cut to the capacity so that the loop can't read past it in VID and PID.
    const int count = list.DeviceCount > PRESENT_DEVICE_CAPACITY ? PRESENT_DEVICE_CAPACITY : list.DeviceCount;
    for (int i = 0; i < count; ++i) mgr.RememberDisabledDevice(list.VID[i], list.PID[i]);
}

}  // namespace INSTALL_MGR
