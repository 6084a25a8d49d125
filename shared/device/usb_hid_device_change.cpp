// The hidden window that hears HID interfaces arrive and go.

#include "platform/vcl/device_notify.h"
#include "platform/vcl/winuser.h"
#include "platform/win/debug.h"
#include "platform/win/hid.h"
#include "shared/device/device_id_mgr.h"
#include "shared/device/hidden_window.h"
#include "shared/device/usb_hid_mgr.h"

namespace USBHID_MGR {

namespace {

constexpr const char16_t* kClassName = u"JQXDeviceChangeClass";

// Messages reach this procedure while the window is still being created, so it looks the transport
// up on each call and falls back to default handling when there is none.
LRESULT DeviceChangeWndProc(HWND window, UINT message, WPARAM event, LPARAM data) {
    if (g_UsbHidMgr) return g_UsbHidMgr->OnDeviceChangeMessage(window, message, event, data);
    return DefWindowProcW(window, message, event, data);
}

}  // namespace

void CUsbHidMgr::InstallDeviceChangeWindow() {
    // While this is null, messages sent during creation fail the window comparison in
    // OnDeviceChangeMessage and get default handling.
    m_hDeviceChangeWnd = nullptr;
    HWND window = CreateHiddenDeviceWindow(kClassName, u"_JQX Audio DeviceChange Window_", &DeviceChangeWndProc, 0);
    if (!window) {
        OutputDebugStringW(u"***** Install the device change callback ERROR *****\n");
        return;
    }
    OutputDebugStringW(u"@@@@@ CUsbHidMgr::CUsbHidMgr ==> Install the device change callback OK @@@@@\n");
    // Stored before the registration below, so the first notification already passes the window
    // comparison.
    m_hDeviceChangeWnd = window;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    m_hDeviceNotify = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CUsbHidMgr::RemoveDeviceChangeWindow() {
    // The registration names the window as its target, so it is ended before the window handle is
    // given up.
    if (m_hDeviceNotify) {
        UnregisterDeviceNotification(m_hDeviceNotify);
        m_hDeviceNotify = nullptr;
    }
    if (m_hDeviceChangeWnd) {
        SendMessageW(m_hDeviceChangeWnd, WM_QUIT, 0, 0);
        m_hDeviceChangeWnd = nullptr;
    }
}

LRESULT CUsbHidMgr::OnDeviceChangeMessage(HWND window, UINT message, WPARAM event, LPARAM data) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // The order of these tests matters: data is a pointer to a broadcast header only for the two
    // events named here, so the header is read last, after the null test.
    if (window != m_hDeviceChangeWnd || message != WM_DEVICECHANGE ||
        (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || !header ||
        header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return DefWindowProcW(window, message, event, data);

    // A path that does not fit the 256-character buffer is refused, not cut.
    WCHAR path[256] = {};
    if (!dbt::CopyInterfaceName(data, path, 256)) return DefWindowProcW(window, message, event, data);
    WORD vendorId = 0, productId = 0;
    DEVICEID_MGR::CDeviceIdMgr::GetVidPidFromDevicePath(path, &vendorId, &productId);
    // Both IDs start at zero, and a zero left in either one means the path gave no usable pair.
    if (vendorId == 0 || productId == 0) return DefWindowProcW(window, message, event, data);

    if (event == DBT_DEVICEARRIVAL) {
        if (Get_IsVerifyChip()) {
            // Under the HID lock, so the check's reports never fall between
            // those of a command running elsewhere at the same moment.
            if (m_OnAcquireLock) m_OnAcquireLock(vendorId, productId, m_LockContext);
            _REPORT_FORMAT format{};
            // The check opens the device and reads its chip ID, so it can run only on arrival. The
            // result is judged after the release, which keeps acquire and release paired on both
            // outcomes.
            const int verified = VerifyChip(vendorId, productId, &format);
            if (m_OnReleaseLock) m_OnReleaseLock(vendorId, productId, m_LockContext);
            if (!verified) return DefWindowProcW(window, message, event, data);
        }
        // The pair is remembered only when the callback answers non-zero; a refused arrival leaves
        // the earlier pair in place.
        if (m_OnDeviceChange && m_OnDeviceChange(vendorId, productId, window, message, event, data)) {
            m_DeviceVID = vendorId;
            m_DevicePID = productId;
        }
    } else if (m_OnDeviceChange && m_OnDeviceChange(vendorId, productId, window, message, event, data)) {
        m_DeviceVID = 0;
        m_DevicePID = 0;
    }
    return DefWindowProcW(window, message, event, data);
}

}  // namespace USBHID_MGR
