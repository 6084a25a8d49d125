// What the layer's parts share among themselves and with the test support.
#pragma once

#include <QPoint>
#include <QRegion>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/winuser.h"

class QWidget;

class TApplication;
class TScreen;
class TControl;

namespace vcl::detail {

TApplication* App();
TScreen* TheScreen();

// The QApplication, made on first need (the class library's application
// object also exists before WinMain).
void EnsureQt();
bool IsOffscreen();
bool IsUiThread();
void HandleException(TObject* sender);

// The session bus the application object names where the session has none:
// one that cannot be reached, so that nothing tries to launch a bus.
inline constexpr char kNoSessionBus[] = "disabled:";
// Whether the environment names a session bus other than that one. Asking
// for a bus where none is named would start a bus daemon; asking that one
// would start Qt's bus thread for nothing.
bool HasSessionBus();

// A form or the application behind a window handle.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual bool HostVisible() const = 0;
    virtual void HostShowWindow(int command) = 0;
    virtual void HostSetForeground() = 0;
    virtual void HostSetPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) = 0;
    virtual LONG HostStyle() const = 0;
    virtual void HostSetStyle(LONG style) = 0;
    virtual void HostSetRegion(const QRegion* region) = 0;
};

using WindowProcFn = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// topLevel windows hear broadcasts; message-only ones don't.
HWND NewWindow(WindowProcFn proc, bool topLevel, WindowHost* host);
void FreeWindow(HWND hwnd);
WindowHost* HostOf(HWND hwnd);
std::vector<HWND> TopLevelWindows();
// Hands the messages that were posted before the event loop existed to it,
// and starts hearing the other processes' broadcasts.
void StartMessageDelivery();
// Also gives up every send from another thread that still waits.
void StopMessageDelivery();
// Around the run of the loop: once it has returned, a send from another
// thread returns 0 at once, and those waiting are given up, since nothing
// would run them.
void MessageLoopStarting();
void MessageLoopEnded();

QRegion RegionOf(HRGN region);

// The widget that draws the control and takes its mouse (its own, or for a
// graphic control its parent's), and where the control's client origin lies
// on it; null when there is none.
QWidget* InputWidget(const TControl* control, QPoint* origin = nullptr);

// Input state that GetKeyState, GetCursorPos and ReleaseCapture report.
void NoteKey(int virtualKey, bool down);
void NoteCursor(const QPoint& global);
// Where the last mouse event that the layer saw happened.
QPoint LastEventCursor();
bool TakeCaptureReleased();
void ClearCaptureReleased();

struct MessageBoxRecord {
    std::u16string Text;
    std::u16string Caption;
    UINT Type = 0;
    int Result = 0;
};

}  // namespace vcl::detail
