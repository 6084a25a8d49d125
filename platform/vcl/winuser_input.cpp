// Input state: the keys and the cursor as GetKeyState and GetCursorPos
// report them, and the capture that ReleaseCapture gives up.
#include "platform/vcl/winuser.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPoint>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/vcl/internal.h"
#include "platform/vcl/testing.h"

namespace vcl::detail {
namespace {

// Remembers which keys are down, the last cursor position and whether the capture was given up,
// for the window-system calls below. NoteKey and NoteCursor record under Lock, and GetKeyState and
// GetCursorPos read it back unless they can ask Qt for the live state. The capture flag is atomic
// and needs no Lock. The one Input is allocated and not freed, so it stays usable while the
// process shuts down.
struct Input {
    std::mutex Lock;
    std::map<int, bool> Keys;
    QPoint Cursor;
    bool HaveCursor = false;
    std::atomic<bool> CaptureReleased{false};
};
Input& In() {
    static auto* i = new Input;
    return *i;
}

}  // namespace

void NoteKey(int vk, bool down) {
    auto& i = In();
    std::lock_guard lock(i.Lock);
    i.Keys[vk] = down;
}

void NoteCursor(const QPoint& global) {
    auto& i = In();
    std::lock_guard lock(i.Lock);
    i.Cursor = global;
    i.HaveCursor = true;
}

QPoint LastEventCursor() {
    auto& i = In();
    std::lock_guard lock(i.Lock);
    return i.Cursor;
}

// Reads and clears the flag in one step, so one ReleaseCapture is taken once even when two threads
// ask.
bool TakeCaptureReleased() { return In().CaptureReleased.exchange(false); }
void ClearCaptureReleased() { In().CaptureReleased = false; }

}  // namespace vcl::detail

using namespace vcl::detail;

SHORT GetKeyState(int vk) {
    // With a real keyboard the window system knows the modifiers best.
    if ((vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) && IsUiThread() && !IsOffscreen()) {
        Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
        Qt::KeyboardModifier want = vk == VK_SHIFT ? Qt::ShiftModifier : vk == VK_CONTROL ? Qt::ControlModifier : Qt::AltModifier;
        // Down is the top bit alone, so the SHORT is negative; no toggle bit is reported.
        return (m & want) ? SHORT(0x8000) : SHORT(0);
    }
    if ((vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) && IsUiThread() && !IsOffscreen()) {
        Qt::MouseButtons b = QGuiApplication::mouseButtons();
        Qt::MouseButton want = vk == VK_LBUTTON ? Qt::LeftButton : vk == VK_RBUTTON ? Qt::RightButton : Qt::MiddleButton;
        return (b & want) ? SHORT(0x8000) : SHORT(0);
    }
    auto& i = In();
    std::lock_guard lock(i.Lock);
    auto down = [&](int k) {
        auto it = i.Keys.find(k);
        return it != i.Keys.end() && it->second;
    };
    bool d = down(vk);
    // A generic key also counts as down through either of its two other codes: after NoteKey(0xA0,
    // true), VK_SHIFT reads 0x8000 though it was not noted itself.
    if (vk == VK_SHIFT) d = d || down(0xA0) || down(0xA1);
    if (vk == VK_CONTROL) d = d || down(0xA2) || down(0xA3);
    if (vk == VK_MENU) d = d || down(0xA4) || down(0xA5);
    return d ? SHORT(0x8000) : SHORT(0);
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

// On the user-interface thread with a display the live position wins; other threads get the last
// one noted. HaveCursor tells a noted 0,0 from none at all.
BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    auto& i = In();
    QPoint p;
    {
        std::lock_guard lock(i.Lock);
        p = i.Cursor;
        if (!i.HaveCursor && QCoreApplication::instance() && !IsOffscreen()) p = QCursor::pos();
    }
    if (QCoreApplication::instance() && !IsOffscreen() && IsUiThread()) p = QCursor::pos();
    point->x = p.x();
    point->y = p.y();
    return TRUE;
}

BOOL ReleaseCapture() {
    In().CaptureReleased = true;
    return TRUE;
}

namespace vcl::test {

void SetKeyState(int virtualKey, bool down) { NoteKey(virtualKey, down); }

void SetCursorPos(int x, int y) { NoteCursor(QPoint(x, y)); }

}  // namespace vcl::test
