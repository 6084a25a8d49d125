// The end of a setup run as its window takes it while another program holds
// the registry's write lock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/testing.h"
#include "platform/win/registry.h"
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

}  // namespace velquin::test
