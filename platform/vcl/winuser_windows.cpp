// Window objects: their handles, classes and state.
#include "platform/vcl/winuser.h"

#include <QColor>
#include <QImage>
#include <QRegion>

#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/vcl/graphics.h"
#include "platform/vcl/handle_table.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/winuser_internal.h"
#include "platform/win/text.h"

namespace vcl::detail {
namespace {

// The record behind one window handle, shared by the table and by calls in progress. Where Host is
// set, the host decides visibility and style, and Visible and Style here are neither read nor
// written by the API calls; ExStyle and UserData are kept here in both cases.
struct Window {
    WindowProcFn Proc;
    bool TopLevel = false;
    // Not owned: the record never deletes its host, so the host must live until the window is
    // freed.
    WindowHost* Host = nullptr;
    LONG Style = 0;
    LONG ExStyle = 0;
    LONG UserData = 0;
    bool Visible = false;
    QRegion Region;
    // Tells a region that was set but is empty from no region at all.
    bool HasRegion = false;
};

// Never destroyed: hidden windows of global objects outlive every other static.
HandleTable<HWND, std::shared_ptr<Window>>& Table() {
    static auto* t = new HandleTable<HWND, std::shared_ptr<Window>>(0x10000);
    return *t;
}

// Returns a shared pointer by value, so the record stays alive for the caller even when the window
// is freed meanwhile. Null for an unknown handle.
std::shared_ptr<Window> Find(HWND hwnd) { return Table().Find(hwnd); }

}  // namespace

HWND NewWindow(WindowProcFn proc, bool topLevel, WindowHost* host) {
    auto w = std::make_shared<Window>();
    w->Proc = std::move(proc);
    w->TopLevel = topLevel;
    w->Host = host;
    return Table().Add(std::move(w));
}

// Sends no message; DestroyWindow does that before it comes here. After the erase CallProc finds
// no window and returns 0.
void FreeWindow(HWND hwnd) {
    Table().Erase(hwnd);
    KillWindowTimers(hwnd);
}

WindowHost* HostOf(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? w->Host : nullptr;
}

std::vector<HWND> TopLevelWindows() {
    return Table().Select([](const std::shared_ptr<Window>& w) { return w->TopLevel; });
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    // This local pointer keeps the procedure alive while it runs. A window may destroy itself from
    // inside it: WM_CLOSE reaches DefWindowProcW, which calls DestroyWindow and erases the table
    // entry before the outer call has returned.
    auto win = Find(hwnd);
    if (!win || !win->Proc) return 0;
    return win->Proc(hwnd, msg, w, l);
}

}  // namespace vcl::detail

using namespace vcl::detail;

namespace {
// Window procedures by class name in upper case; touch it only with ClassLock held.
std::map<std::u16string, WNDPROC>& Classes() {
    static auto* c = new std::map<std::u16string, WNDPROC>;
    return *c;
}
std::mutex& ClassLock() {
    static auto* m = new std::mutex;
    return *m;
}
}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(ClassLock());
    // Registering, unregistering and creating all fold ASCII case the same way, so "MyForm" and
    // "MYFORM" are one class.
    std::u16string name = win::ToUpperAscii(wc->lpszClassName);
    if (Classes().count(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    Classes()[name] = wc->lpfnWndProc;
    return ATOM(0xC000 + Classes().size());
}

// Windows already created keep working, since each holds its own copy of the procedure pointer;
// only later creations fail.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!className) return FALSE;
    std::lock_guard lock(ClassLock());
    return Classes().erase(win::ToUpperAscii(className)) ? TRUE : FALSE;
}

// Title, position, size and menu are not used, and the parent matters only when it is
// HWND_MESSAGE.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR, DWORD style, int, int, int, int, HWND parent,
                     HMENU, HINSTANCE, LPVOID) {
    WNDPROC proc = nullptr;
    {
        // The lock covers the lookup alone. A null class name ends in the same error as an unknown
        // one.
        std::lock_guard lock(ClassLock());
        auto it = className ? Classes().find(win::ToUpperAscii(className)) : Classes().end();
        if (it == Classes().end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        proc = it->second;
    }
    // Message-only and child windows are not top-level, so TopLevelWindows leaves them out. With
    // no host, the style and visibility set below are the ones in force.
    HWND h = NewWindow([proc](HWND w, UINT m, WPARAM wp, LPARAM lp) { return proc(w, m, wp, lp); },
                       parent != HWND_MESSAGE && !(style & DWORD(WS_CHILD)), nullptr);
    if (auto w = Find(h)) {
        w->Style = LONG(style);
        w->ExStyle = LONG(exStyle);
        w->Visible = (style & DWORD(WS_VISIBLE)) != 0;
    }
    return h;
}

BOOL DestroyWindow(HWND hwnd) {
    // A hosted window is refused, because its life belongs to the host.
    if (!Find(hwnd) || HostOf(hwnd)) return FALSE;
    // The message has to go out before the entry is freed, or CallProc would find no procedure to
    // deliver it to.
    CallProc(hwnd, WM_DESTROY, 0, 0);
    FreeWindow(hwnd);
    return TRUE;
}

// WM_QUERYENDSESSION agrees to the end of the session. WM_CLOSE destroys a plain window but leaves
// a hosted one standing, as DestroyWindow refuses it.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_QUERYENDSESSION: return TRUE;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        default: return 0;
    }
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (w->Host) return w->Host->HostVisible() ? TRUE : FALSE;
    return w->Visible ? TRUE : FALSE;
}

HICON LoadIconW(HINSTANCE, LPCWSTR) {
    // Made on the first call and shared from then on: whatever name is asked for, the answer is
    // the same plain square.
    static HICON icon = [] {
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(QColor(0, 120, 215));
        return CreateIconFromImage(img);
    }();
    return icon;
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return reinterpret_cast<HCURSOR>(std::uintptr_t(0x7F00)); }

BOOL ShowWindow(HWND hwnd, int command) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // The result is the visibility before the call, so it must be read before the change.
    bool was = w->Host ? w->Host->HostVisible() : w->Visible;
    if (w->Host)
        w->Host->HostShowWindow(command);
    else
        w->Visible = command != SW_HIDE;
    return was ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (w->Host) w->Host->HostSetForeground();
    return TRUE;
}

HWND GetForegroundWindow();  // forms.cpp knows the active form

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// A window without a host keeps no position: the call succeeds and changes nothing.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (w->Host) w->Host->HostSetPos(insertAfter, x, y, cx, cy, flags);
    return TRUE;
}

LONG GetWindowLongW(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWL_STYLE: return w->Host ? w->Host->HostStyle() : w->Style;
        case GWL_EXSTYLE: return w->ExStyle;
        case GWL_USERDATA: return w->UserData;
        default: return 0;
    }
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read before the write and through GetWindowLongW, so a hosted window's old style comes from
    // its host.
    LONG old = GetWindowLongW(hwnd, index);
    switch (index) {
        case GWL_STYLE:
            if (w->Host)
                w->Host->HostSetStyle(value);
            else
                w->Style = value;
            break;
        case GWL_EXSTYLE: w->ExStyle = value; break;
        case GWL_USERDATA: w->UserData = value; break;
        default: return 0;
    }
    return old;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    // Filled in even for an unknown handle. On Linux the first thread's ID equals the process ID,
    // so getpid() serves for both.
    if (processId) *processId = DWORD(getpid());
    // Every window belongs to the user-interface thread, the process's first.
    return Find(hwnd) || !hwnd ? DWORD(getpid()) : 0;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
    auto w = Find(hwnd);
    if (!w) return 0;
    if (region) {
        // Copied before the handle is deleted below; the caller must not use the handle after a
        // successful call. The host then gets a pointer into this record, so the record must be up
        // to date first.
        w->Region = RegionOf(region);
        w->HasRegion = true;
        DeleteObject(region);  // the window owns it now
        if (w->Host) w->Host->HostSetRegion(&w->Region);
    } else {
        w->Region = QRegion();
        w->HasRegion = false;
        if (w->Host) w->Host->HostSetRegion(nullptr);
    }
    return 1;
}

// Wraps a method as a window procedure: the message is packed into a TMessage, and whatever the
// method leaves in Result becomes the answer.
HWND AllocateHWnd(TWndMethod method) {
    return NewWindow(
        [method](HWND, UINT msg, WPARAM w, LPARAM l) {
            TMessage m{msg, w, l, 0};
            if (method) method(m);
            return m.Result;
        },
        true, nullptr);
}

// The method sees no WM_DESTROY, unlike a procedure ended through DestroyWindow.
void DeallocateHWnd(HWND hwnd) { FreeWindow(hwnd); }

namespace vcl::test {

QRegion WindowRegion(HWND hwnd) {
    auto w = Find(hwnd);
    return w && w->HasRegion ? w->Region : QRegion();
}

}  // namespace vcl::test
