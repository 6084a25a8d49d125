// The notification-area icon: a QSystemTrayIcon per icon, or a simulated
// notification area for runs without one.
#include "platform/vcl/winuser.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/testing.h"

namespace vcl::detail {
namespace {

struct TrayEntry {
    UINT CallbackMessage = 0;
    std::u16string Tip;
    HICON Icon = nullptr;
    QSystemTrayIcon* Qt = nullptr;
};
std::map<std::pair<HWND, UINT>, TrayEntry>& Trays() {
    static auto* t = new std::map<std::pair<HWND, UINT>, TrayEntry>;
    return *t;
}

// Set by tests: whether the simulated notification area takes icons.
struct SimulatedTray {
    std::mutex Lock;
    std::optional<bool> Available;
};
SimulatedTray& Simulated() {
    static auto* s = new SimulatedTray;
    return *s;
}

// The shell's callback: the icon's id and the mouse message, posted.
void SendToTrayOwner(HWND hwnd, UINT id, UINT mouseMessage) {
    auto it = Trays().find({hwnd, id});
    if (it == Trays().end() || !it->second.CallbackMessage) return;
    PostMessageW(hwnd, it->second.CallbackMessage, WPARAM(id), LPARAM(mouseMessage));
}

// Whether an X11 notification area runs on the display's default screen: the
// tray owns the "_NET_SYSTEM_TRAY_S<screen>" selection.
std::optional<bool> X11TrayOwned() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    int screen = 0;
    if (const char* display = std::getenv("DISPLAY")) {
        const char* colon = std::strrchr(display, ':');
        const char* dot = colon ? std::strchr(colon, '.') : nullptr;
        if (dot) screen = std::atoi(dot + 1);
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom) return std::nullopt;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;  // no program ever named it
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return std::nullopt;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

bool TrayAvailable() {
    auto& s = Simulated();
    {
        std::lock_guard lock(s.Lock);
        if (s.Available) return *s.Available;
    }
    EnsureQt();
    // Qt asks the session bus for a notifier host first, and starts its bus
    // thread for that even where no bus can answer. Without a bus only an
    // X11 tray can take the icon.
    if (!vcl::detail::HasSessionBus())
        if (std::optional<bool> x11 = X11TrayOwned()) return *x11;
    return QSystemTrayIcon::isSystemTrayAvailable();
}
bool TraySimulated() {
    std::lock_guard lock(Simulated().Lock);
    return Simulated().Available.has_value();
}
// While a modal window is up Qt drops the input of every other window, the
// icon's own in an X11 notification area too; the shell still hands a
// program its icon's clicks there, which the program answers (the modal
// dialog comes to the front). The icon's button releases are passed on as
// its clicks. Qt takes the pointer through XInput 2, whose release event is
// read here by its wire layout (no XInput header ships with the build).
class TrayClicksUnderModal : public QAbstractNativeEventFilter {
public:
    explicit TrayClicksUnderModal(std::uint8_t xinput) : m_XInput(xinput) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !QGuiApplication::modalWindow()) return false;
        const auto* bytes = static_cast<const unsigned char*>(message);
        if ((bytes[0] & 0x7F) != XCB_GE_GENERIC || bytes[1] != m_XInput) return false;
        auto u16 = [&](int at) { std::uint16_t v; std::memcpy(&v, bytes + at, 2); return v; };
        auto u32 = [&](int at) { std::uint32_t v; std::memcpy(&v, bytes + at, 4); return v; };
        constexpr std::uint16_t kButtonRelease = 5;
        if (u16(8) != kButtonRelease) return false;
        const std::uint32_t button = u32(16);
        if (button != 1 && button != 3) return false;
        // Root coordinates in 16.16 fixed point.
        const QPoint at(std::int32_t(u32(36)) >> 16, std::int32_t(u32(40)) >> 16);
        for (const auto& [key, entry] : Trays()) {
            if (!entry.Qt || !entry.Qt->geometry().contains(at)) continue;
            // One release may come for more than one device of the pointer.
            const std::uint32_t time = u32(12);
            if (time == m_LastTime) break;
            m_LastTime = time;
            const bool right = button == 3;
            SendToTrayOwner(key.first, key.second, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
            SendToTrayOwner(key.first, key.second, right ? WM_RBUTTONUP : WM_LBUTTONUP);
            break;
        }
        // Qt still sees the release, or it would hold the button as down.
        return false;
    }

private:
    std::uint8_t m_XInput;
    std::uint32_t m_LastTime = 0;
};

// The filter, on an X11 display with XInput; once per process.
void Pass_TrayClicksUnderModal() {
    static bool s_Done = false;
    if (s_Done || !qApp) return;
    s_Done = true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    static constexpr char kName[] = "XInputExtension";
    xcb_query_extension_reply_t* reply =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof kName - 1, kName), nullptr);
    if (!reply) return;
    if (reply->present) qApp->installNativeEventFilter(new TrayClicksUnderModal(reply->major_opcode));
    std::free(reply);
}

void ApplyTray(TrayEntry& e, HWND hwnd, UINT id) {
    if (TraySimulated()) return;
    Pass_TrayClicksUnderModal();
    if (!e.Qt) {
        e.Qt = new QSystemTrayIcon;
        QObject::connect(e.Qt, &QSystemTrayIcon::activated, [hwnd, id](QSystemTrayIcon::ActivationReason r) {
            switch (r) {
                case QSystemTrayIcon::Trigger:
                    SendToTrayOwner(hwnd, id, WM_LBUTTONDOWN);
                    SendToTrayOwner(hwnd, id, WM_LBUTTONUP);
                    break;
                case QSystemTrayIcon::DoubleClick: SendToTrayOwner(hwnd, id, WM_LBUTTONDBLCLK); break;
                case QSystemTrayIcon::Context:
                    SendToTrayOwner(hwnd, id, WM_RBUTTONDOWN);
                    SendToTrayOwner(hwnd, id, WM_RBUTTONUP);
                    break;
                case QSystemTrayIcon::MiddleClick:
                    SendToTrayOwner(hwnd, id, WM_MBUTTONDOWN);
                    SendToTrayOwner(hwnd, id, WM_MBUTTONUP);
                    break;
                default: break;
            }
        });
    }
    e.Qt->setIcon(QIcon(QPixmap::fromImage(IconImage(e.Icon))));
    e.Qt->setToolTip(QString::fromStdU16String(e.Tip));
    e.Qt->show();
}

}  // namespace
}  // namespace vcl::detail

using namespace vcl::detail;

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
    if (!data) return FALSE;
    auto key = std::make_pair(data->hWnd, data->uID);
    auto& trays = Trays();
    auto it = trays.find(key);
    auto fill = [&](TrayEntry& e) {
        if (data->uFlags & NIF_MESSAGE) e.CallbackMessage = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) e.Icon = data->hIcon;
        if (data->uFlags & NIF_TIP) {
            std::size_t n = 0;
            while (n < 127 && data->szTip[n]) ++n;
            e.Tip.assign(data->szTip, n);
        } else {
            e.Tip.clear();
        }
    };
    switch (message) {
        case NIM_ADD: {
            if (it != trays.end() || !TrayAvailable()) return FALSE;
            TrayEntry e;
            fill(e);
            auto& stored = trays[key] = e;
            ApplyTray(stored, data->hWnd, data->uID);
            return TRUE;
        }
        case NIM_MODIFY:
            if (it == trays.end()) return FALSE;
            fill(it->second);
            ApplyTray(it->second, data->hWnd, data->uID);
            return TRUE;
        case NIM_DELETE:
            if (it == trays.end()) return FALSE;
            delete it->second.Qt;
            trays.erase(it);
            return TRUE;
        default: return FALSE;
    }
}

namespace vcl::test {

void SetTrayAvailable(std::optional<bool> available) {
    std::lock_guard lock(Simulated().Lock);
    Simulated().Available = available;
}

std::vector<TrayIconRecord> TrayIcons() {
    std::vector<TrayIconRecord> out;
    for (auto& [k, e] : Trays()) out.push_back({k.first, k.second, e.CallbackMessage, e.Tip, IconImage(e.Icon)});
    return out;
}

bool TrayMouse(HWND window, UINT id, UINT mouseMessage) {
    if (!Trays().count({window, id})) return false;
    SendToTrayOwner(window, id, mouseMessage);
    return true;
}

}  // namespace vcl::test
