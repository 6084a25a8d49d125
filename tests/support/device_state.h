// A device's state changed through the setup calls, as the setup programs'
// class installer requests make it.
#pragma once

#include <gtest/gtest.h>

#include "platform/win/setupapi.h"

namespace velquin::test {

// DICS_ENABLE or DICS_DISABLE in DICS_FLAG_GLOBAL or DICS_FLAG_CONFIGSPECIFIC.
inline void ChangeDeviceState(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD state, DWORD scope) {
    SP_PROPCHANGE_PARAMS p{};
    p.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    p.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    p.StateChange = state;
    p.Scope = scope;
    ASSERT_TRUE(SetupDiSetClassInstallParamsW(set, device, &p.ClassInstallHeader, sizeof(p)));
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, device));
}

}  // namespace velquin::test
