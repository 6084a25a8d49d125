// Device-interface notifications: a window registered with
// RegisterDeviceNotificationW hears HID interfaces arrive and go as
// WM_DEVICECHANGE, wParam DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and
// lParam a DEV_BROADCAST_DEVICEINTERFACE_W whose dbcc_name is the interface
// path exactly as SetupDiGetDeviceInterfaceDetailW gives it.
//
// Delivery: the device backend's monitor (libudev on hidraw, or the simulated
// machine's plug journal) is watched on the user-interface thread, and each
// event is sent to the window there, one SendMessageW per interface. The
// record lives for that dispatch only: copy what is needed before returning.
// Events reach the window once the message loop runs; the ones that happen
// between registration and then are kept and come in order.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/vcl/winuser.h"
#include "platform/win/hid.h"

inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEQUERYREMOVE = 0x8001;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
inline constexpr DWORD DBT_DEVTYP_HANDLE = 6;

inline constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;
inline constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 1;
inline constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4;

struct DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
};

// Variable-length: dbcc_name runs past the declared element, zero-terminated,
// and dbcc_size counts the whole record.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    WCHAR dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);

// recipient: a window handle (flags DEVICE_NOTIFY_WINDOW_HANDLE). filter: a
// DEV_BROADCAST_DEVICEINTERFACE_W of at least 32 bytes and type 5; the HID
// class is the one whose interfaces come and go here (another class registers
// but hears nothing). DEVICE_NOTIFY_ALL_INTERFACE_CLASSES ignores the class.
// Null on failure: ERROR_INVALID_WINDOW_HANDLE, ERROR_INVALID_PARAMETER (no
// filter, a service handle), ERROR_INVALID_DATA (a filter of another shape).
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

namespace dbt {

// The interface path of a WM_DEVICECHANGE record, read within its dbcc_size
// and up to its terminator; empty for a null record or one that is not a
// device-interface record.
std::u16string_view InterfaceName(LPARAM record);
// The same into a buffer of `chars` characters, zero-terminated. A name that
// does not fit is refused: false, and the buffer holds an empty text.
bool CopyInterfaceName(LPARAM record, WCHAR* buffer, std::size_t chars);

}  // namespace dbt
