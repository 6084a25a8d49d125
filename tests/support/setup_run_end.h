// The end of a setup run as its window takes it while another program holds
// the registry's write lock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/testing.h"
#include "platform/win/registry.h"
#include "platform/win/setupapi.h"
#include "shared/install/install_mgr.h"
#include "shared/forms/info_form.h"
#include "tests/support/registry_hold.h"

namespace velquin::test {

// The notices shown while the window takes the run's result and what its
// answer posts, each closed as it shows.
inline std::vector<std::u16string> NoticesWhileTheRegistryIsHeld() {
    std::vector<std::u16string> notices;
    vcl::test::SetModalHandler([&](TForm* shown) {
        notices.push_back(SHARED_FORMS::InfoForm->Label_InfoText_Msg->Caption());
        shown->Close();
    });
    {
        RegistryHold hold;
        EXPECT_TRUE(hold.Held());
        Application->ProcessMessages();
        Application->ProcessMessages();
    }
    vcl::test::SetModalHandler(nullptr);
    return notices;
}

// Whether the machine's key is there; it is gone afterwards.
inline bool TakeMachineKey(const char16_t* path) {
    HKEY key = nullptr;
    const bool there = RegOpenKeyW(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS;
    if (there) RegCloseKey(key);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path);
    return there;
}

// A device on the record of the devices a run disabled, and the record.
inline constexpr char16_t kRecordedDevice[] = u"USB\\VID_E1E5&PID_5105&MI_00\\1";
inline constexpr char16_t kDisabledDevicesRecord[] = u"SOFTWARE\\JQX Disabled Devices";

// The recorded device on the machine, plugged in or not.
inline void AddRecordedDevice(bool present) {
    ASSERT_EQ(win::AddSetupDevice({kRecordedDevice, {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"}, {}, present, false}),
              ERROR_SUCCESS);
}

// The run put the device on the record; at its end the device is on or not.
inline void RecordDevice(INSTALL_MGR::CInstallMgr& mgr, bool enabled) {
    mgr.RememberDisabledDevice(0xE1E5, 0x5105);
    win::SetSetupDeviceEnabled(kRecordedDevice, enabled);
}

// What the window made of the run's end while another program held the
// registry: the notices it showed, and whether the record stayed (it is
// gone afterwards).
struct RunEnd {
    std::vector<std::u16string> notices;
    bool recordKept;
};
inline RunEnd TakeRunEnd() {
    RunEnd end;
    end.notices = NoticesWhileTheRegistryIsHeld();
    end.recordKept = TakeMachineKey(kDisabledDevicesRecord);
    return end;
}

}  // namespace velquin::test
