// The hidden message windows of the device layer (device change, microphone
// capture): class registration, creation and hiding, with their log lines.
#pragma once

#include "platform/vcl/winuser.h"

namespace USBHID_MGR {

// The window, or null after logging "***** RegisterClassEx ERROR *****" or
// "***** CreateWindow ERROR *****". The class outlives the window (it ends
// with the process), so a later call of the same process reuses it.
HWND CreateHiddenDeviceWindow(const char16_t* className, const char16_t* title, WNDPROC procedure,
                              UINT classStyle);

}  // namespace USBHID_MGR
