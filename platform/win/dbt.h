// The device-change message's records: WM_DEVICECHANGE carries one of the
// DBT_ events in wParam and, for a device interface, a
// DEV_BROADCAST_DEVICEINTERFACE_W in lParam whose dbcc_name is the interface
// path exactly as SetupDiGetDeviceInterfaceDetailW gives it. Registering a
// window for the message, and its delivery, belong to the window calls
// (platform/vcl/device_notify.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win/hid.h"
#include "platform/win/types.h"

inline constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
inline constexpr WPARAM DBT_DEVICEQUERYREMOVE = 0x8001;
inline constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
inline constexpr DWORD DBT_DEVTYP_HANDLE = 6;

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

namespace dbt {

// The interface path of a WM_DEVICECHANGE record, read within its dbcc_size
// and up to its terminator; empty for a null record or one that is not a
// device-interface record.
std::u16string_view InterfaceName(LPARAM record);
// The same into a buffer of `chars` characters, zero-terminated. A name that
// does not fit is refused: false, and the buffer holds an empty text.
bool CopyInterfaceName(LPARAM record, WCHAR* buffer, std::size_t chars);

}  // namespace dbt
