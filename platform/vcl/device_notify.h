// Device-interface notifications: a window registered with
// RegisterDeviceNotificationW hears HID interfaces arrive and go as
// WM_DEVICECHANGE, wParam DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and
// lParam a DEV_BROADCAST_DEVICEINTERFACE_W (platform/win/dbt.h).
//
// Delivery: the device backend's monitor (libudev on hidraw, or the simulated
// machine's plug journal) is watched on the user-interface thread, and each
// event is sent to the window there, one SendMessageW per interface. The
// record lives for that dispatch only: copy what is needed before returning.
// Events reach the window once the message loop runs; the ones that happen
// between registration and then are kept and come in order.
#pragma once

#include "platform/vcl/winuser.h"
#include "platform/win/dbt.h"

inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;
inline constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 1;
inline constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4;

// recipient: a window handle (flags DEVICE_NOTIFY_WINDOW_HANDLE). filter: a
// DEV_BROADCAST_DEVICEINTERFACE_W of at least 32 bytes and type 5; the HID
// class is the one whose interfaces come and go here (another class registers
// but hears nothing). DEVICE_NOTIFY_ALL_INTERFACE_CLASSES ignores the class.
// Null on failure: ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_PARAMETER (no
// filter, a service handle), ERROR_INVALID_DATA (a filter of another shape).
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
