// Tests on the simulated machine: each test has its own system root, and so
// its own machine, with VELQUIN_DEVICE=sim selecting the simulator.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/win/devices.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/hid.h"
#include "platform/win/hid_backend.h"
#include "platform/win/text.h"
#include "tests/support/system_root.h"

namespace velquin::test {

// Switches the HID code to a chosen backend for the length of a scope, and finds and opens the
// devices that backend presents. The fixture builds on a fresh system root, selects the simulator
// and then creates its machine; teardown runs in the reverse order. Tests reach a device through
// OpenHid, which tries the paths EnumerateHidPaths returns until the vendor and product IDs match.
class ScopedDeviceSelection {
public:
    explicit ScopedDeviceSelection(const char* value) {
        // The value is copied because setenv may invalidate the pointer getenv gave. m_Had keeps a
        // variable that was set but empty apart from one that was not set.
        if (const char* old = std::getenv("VELQUIN_DEVICE")) {
            m_Had = true;
            m_Old = old;
        }
        if (value) ::setenv("VELQUIN_DEVICE", value, 1);
        else ::unsetenv("VELQUIN_DEVICE");
        win::hid::ResetBackendSelection();
    }
    ~ScopedDeviceSelection() {
        if (m_Had) ::setenv("VELQUIN_DEVICE", m_Old.c_str(), 1);
        else ::unsetenv("VELQUIN_DEVICE");
        win::hid::ResetBackendSelection();
    }
    ScopedDeviceSelection(const ScopedDeviceSelection&) = delete;
    ScopedDeviceSelection& operator=(const ScopedDeviceSelection&) = delete;

private:
    bool m_Had = false;
    std::string m_Old;
};

class SimDeviceTest : public SystemRootTest {
protected:
    // Must stay declared before machine: members are built in this order, so the simulator is
    // selected before the machine exists and until after it is gone.
    ScopedDeviceSelection m_Selection{"sim"};
    sim::Machine machine;
};

// The device paths of the present HID interfaces, found through SetupAPI the
// way the system's transport finds them (size query, then the read).
inline std::vector<std::u16string> EnumerateHidPaths() {
    std::vector<std::u16string> paths;
    GUID guid;
    HidD_GetHidGuid(&guid);
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || !set) return paths;
    for (DWORD i = 0;; ++i) {
        SP_DEVICE_INTERFACE_DATA data;
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data)) break;
        DWORD size = 0;
        // This call is expected to fail; it only leaves the needed byte count in size.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        std::vector<std::uint8_t> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // The size of the fixed structure, not of the buffer, which also holds the path.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr))
            paths.emplace_back(detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

// A handle on the first present HID interface of the pair; nullptr when none.
inline HANDLE OpenHid(WORD vendorId, WORD productId) {
    for (const std::u16string& path : EnumerateHidPaths()) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        HIDD_ATTRIBUTES a;
        a.Size = sizeof a;
        // The caller owns the returned handle and must close it; handles that do not match are
        // closed here.
        if (HidD_GetAttributes(h, &a) && a.VendorID == vendorId && a.ProductID == productId) return h;
        CloseHandle(h);
    }
    return nullptr;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<std::uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(VELQUIN_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velquin::test
