// Test support: render forms, drive controls with synthetic input through the
// window system's path, fire timers, and answer message boxes, modal forms,
// menus and file dialogs so that nothing waits for a user.
#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/internal.h"

class TForm;
class TTimer;
class TPopupMenu;
class TMenuItem;

namespace vcl::test {

// The control as it is drawn, children included; a form at its client size.
QImage Render(TControl* control);
bool SaveRender(TControl* control, const std::u16string& pngPath);

// The control of that name anywhere under root (owned or parented).
TControl* FindControl(TComponent* root, std::u16string_view name);

// Synthetic mouse input at X, Y in the control's client pixels. The event
// enters at the control's top-level window, so the window system's rules
// apply: the pressed control keeps the moves and the release (capture).
// The form must be shown. Returns false when it can't be delivered.
bool MouseDown(TControl* control, TMouseButton button, int x, int y, TShiftState shift = {});
bool MouseMove(TControl* control, int x, int y, TShiftState shift = {});
bool MouseUp(TControl* control, TMouseButton button, int x, int y, TShiftState shift = {});
bool Click(TControl* control, int x = 1, int y = 1);
bool DblClick(TControl* control, int x = 1, int y = 1);
bool KeyDown(TControl* control, WORD key, TShiftState shift = {});
bool KeyUp(TControl* control, WORD key, TShiftState shift = {});
// The same for the control of that name under root; false when there is none.
bool MouseDown(TComponent* root, std::u16string_view name, TMouseButton button, int x, int y, TShiftState shift = {});
bool MouseMove(TComponent* root, std::u16string_view name, int x, int y, TShiftState shift = {});
bool MouseUp(TComponent* root, std::u16string_view name, TMouseButton button, int x, int y, TShiftState shift = {});
bool Click(TComponent* root, std::u16string_view name, int x = 1, int y = 1);
bool KeyUp(TComponent* root, std::u16string_view name, WORD key, TShiftState shift = {});

// How many picture files were decoded into pixels since the start (each
// decode of kept bytes, each eager read of another format).
std::size_t PictureDecodes();

// Runs a timer's OnTimer now, as a tick does: only when it is enabled and
// has a handler. Returns whether it ran.
bool FireTimer(TTimer* timer);
// Runs every SetTimer timer of the layer once; returns how many ran.
int FireThreadTimers();
// The SetTimer timers that exist, with their periods.
struct ThreadTimerRecord {
    HWND Window = nullptr;
    UINT_PTR Id = 0;
    UINT Elapse = 0;
};
std::vector<ThreadTimerRecord> ThreadTimers();
// While set, SetTimer fails (answers 0) as when the system has no timers left.
void SetThreadTimerFailure(bool fail);
// While set, the SetTimer timers made from then on tick only through
// FireThreadTimers, so a test counts every tick whatever the machine's load.
void SetManualThreadTimers(bool manual);

// Answers every MessageBoxW and ShowMessage; without an answerer an offscreen
// run answers the first button. Every box is recorded.
void SetMessageBoxAnswer(std::function<int(const vcl::detail::MessageBoxRecord&)> answer);
std::vector<vcl::detail::MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();

// Runs inside ShowModal once the form is up; it should close the form or set
// its ModalResult. Without a handler an offscreen run ends the modal show at
// once with mrCancel.
void SetModalHandler(std::function<void(TForm*)> handler);

// Chooses for a popup menu instead of a user (null: no choice). Without a
// chooser an offscreen popup closes without a choice.
void SetPopupChooser(std::function<TMenuItem*(TPopupMenu*, int x, int y)> chooser);
// The menu's visible items as the popup draws them (owner draw included).
QImage RenderMenu(TPopupMenu* menu, int highlighted = -1);

// The file name an open or save dialog returns; nullopt cancels.
void SetFileDialogAnswer(std::function<std::optional<std::u16string>(const std::u16string& title)> answer);

// A simulated notification area, for runs without one (offscreen).
void SetTrayAvailable(std::optional<bool> available);
struct TrayIconRecord {
    HWND Window = nullptr;
    UINT Id = 0;
    UINT CallbackMessage = 0;
    std::u16string Tip;
    QImage Icon;
};
std::vector<TrayIconRecord> TrayIcons();
// What the shell sends when the user acts on the icon (WM_LBUTTONUP, ...).
bool TrayMouse(HWND window, UINT id, UINT mouseMessage);

// The region that SetWindowRgn gave the window (empty for none).
QRegion WindowRegion(HWND hwnd);
void SetKeyState(int virtualKey, bool down);
void SetCursorPos(int x, int y);
// Resets every answerer, the recorded boxes and the application's state
// (no main form, not terminated, no hooks), so tests of one program can run
// in one process.
void Reset();

}  // namespace vcl::test
