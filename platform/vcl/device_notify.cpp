/*
 * Turns interface events from a monitor into WM_DEVICECHANGE messages for registered windows.
 * Registering checks its arguments, starts the monitor and stores a shared registration in a
 * handle table; a socket notifier is then attached on the user-interface thread, directly or
 * through a message posted to a helper window. When the notifier fires, the pending events are
 * read and sent one by one. Unregistering takes the handle out of the table, marks the
 * registration inactive and disposes of the notifier on the user-interface thread.
 */
#include "platform/vcl/device_notify.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/vcl/handle_table.h"
#include "platform/vcl/internal.h"
#include "platform/win/hid_backend.h"

namespace {

struct Registration {
    HWND window = nullptr;
    bool hid = false;  // the filter's class is one that comes and goes here
    std::unique_ptr<win::hid::Monitor> monitor;
    QSocketNotifier* notifier = nullptr;  // made and used on the user-interface thread
    // Cleared on unregistering. Code that still holds the shared pointer checks this before it
    // sends, as the object can outlive its handle.
    bool active = true;
};

vcl::detail::HandleTable<HDEVNOTIFY, std::shared_ptr<Registration>>& Regs() {
    // Allocated once and not deleted, so the table stays usable while other statics are destroyed
    // at exit.
    static auto* r = new vcl::detail::HandleTable<HDEVNOTIFY, std::shared_ptr<Registration>>(0x5000);
    return *r;
}

constexpr UINT kAttach = WM_APP + 0x219;

std::shared_ptr<Registration> Lookup(std::uintptr_t id) { return Regs().Find(reinterpret_cast<HDEVNOTIFY>(id)); }

void Deliver(const std::shared_ptr<Registration>& reg) {
    GUID hid;
    HidD_GetHidGuid(&hid);
    for (const win::hid::InterfaceEvent& e : reg->monitor->Read()) {
        // Checked before each event because the window's handler may unregister during the
        // previous send; the rest of the batch is then dropped.
        if (!reg->active) return;
        const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) +
                                 (e.path.size() + 1) * sizeof(WCHAR);
        // The name starts at offset 28, so a path of 10 characters gives 28 + 11 * 2 = 50 bytes.
        // An empty path gives 30, and the buffer is then raised to the 32 bytes of the full
        // structure while dbcc_size stays 30.
        std::vector<std::uint8_t> bytes(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)), 0);
        auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
        record->dbcc_size = DWORD(size);
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        record->dbcc_classguid = hid;
        std::memcpy(bytes.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), e.path.c_str(),
                    (e.path.size() + 1) * sizeof(WCHAR));
        SendMessageW(reg->window, WM_DEVICECHANGE, e.arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                     reinterpret_cast<LPARAM>(record));
    }
}

// On the user-interface thread: watch the monitor there.
void Attach(std::uintptr_t id) {
    auto reg = Lookup(id);
    // A posted attach can run after its handle was unregistered, so the lookup may find nothing.
    // An existing notifier is kept, and a new one needs the application object.
    if (!reg || !reg->monitor || reg->notifier || !QCoreApplication::instance()) return;
    reg->notifier = new QSocketNotifier(reg->monitor->Fd(), QSocketNotifier::Read);
    // The slot holds the registration, so the monitor's descriptor stays open
    // for as long as the notifier watches it.
    QObject::connect(reg->notifier, &QSocketNotifier::activated, [reg] {
        if (reg->active) Deliver(reg);
    });
    // Events that came before the notifier existed.
    Deliver(reg);
}

// Made by the first thread that needs it.
HWND Helper() {
    static const HWND helper = vcl::detail::NewWindow(
        [](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == kAttach) Attach(std::uintptr_t(w));
            return 0;
        },
        false, nullptr);
    return helper;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
    HWND window = static_cast<HWND>(recipient);
    if ((flags & DEVICE_NOTIFY_SERVICE_HANDLE) || !filter) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
    if (f->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) || f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    GUID hid;
    HidD_GetHidGuid(&hid);
    auto reg = std::make_shared<Registration>();
    reg->window = window;
    reg->hid = (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) || f->dbcc_classguid == hid;
    // Watching starts now, so nothing that happens from here on is missed.
    if (reg->hid) reg->monitor = win::hid::CurrentBackend().WatchInterfaces();
    const HDEVNOTIFY handle = Regs().Add(reg);
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    if (reg->monitor) {
        if (vcl::detail::IsUiThread()) Attach(id);
        else PostMessageW(Helper(), kAttach, WPARAM(id), 0);
    }
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
    const std::optional<std::shared_ptr<Registration>> taken = Regs().Take(handle);
    if (!taken) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::shared_ptr<Registration> reg = *taken;
    reg->active = false;
    if (QSocketNotifier* n = reg->notifier) {
        reg->notifier = nullptr;
        if (vcl::detail::IsUiThread()) {
            n->setEnabled(false);
            // Deferred because a handler may unregister from inside the notifier's own slot;
            // deleting it at once would destroy the slot that is still running.
            n->deleteLater();
        } else {
            // A notifier must be disabled and deleted on its own thread, so the work is queued
            // there.
            QMetaObject::invokeMethod(n, [n] {
                n->setEnabled(false);
                delete n;
            }, Qt::QueuedConnection);
        }
    }
    return TRUE;
}
