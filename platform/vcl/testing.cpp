/*
 * Lets tests draw controls into images and work them with synthetic mouse and key input, on a
 * control given directly or found by name under a root. Mouse input is translated to window
 * coordinates and sent to the top-level QWindow, so that Qt routes it as it does real input, while
 * keys go straight to the control's widget. Events are sent and not posted, so their handlers have
 * run when a call returns. The buttons held down are remembered from call to call, and Reset
 * clears them with the other state a test may leave.
 */
#include "platform/vcl/testing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/widgets.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace vcl::test {

QImage Render(TControl* control) {
    if (!control) return QImage();
    if (!control->Widget()) {
        // A graphic control alone, as its parent draws it.
        QImage alone(std::max(0, control->Width()), std::max(0, control->Height()), QImage::Format_ARGB32_Premultiplied);
        // A control without width or height gives a null image, which a painter can't draw on.
        if (alone.isNull()) return alone;
        // A new QImage's pixels are uninitialised; what the control leaves unpainted must read as
        // transparent.
        alone.fill(Qt::transparent);
        {
            // The painter has to end before the image is converted, hence the block.
            QPainter p(&alone);
            vcl_paint(control, p);
        }
        return alone.convertToFormat(QImage::Format_ARGB32);
    }
    QWidget* w = control->Widget();
    // Sends Polish to a widget not yet shown; TComboBox for one waits for that event to apply its
    // style.
    w->ensurePolished();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// False when there is nothing to draw or the file can't be written. The format is PNG whatever the
// name ends in.
bool SaveRender(TControl* control, const std::u16string& pngPath) {
    QImage img = Render(control);
    return !img.isNull() && img.save(QString::fromStdString(win::MapPath(pngPath).string()), "PNG");
}

// Depth first, and the first match wins: the component itself, then what it owns, then the
// controls it is parent of. Names compare without case. A component that is no control is not
// returned, but what it owns is still searched.
TControl* FindControl(TComponent* root, std::u16string_view name) {
    if (!root) return nullptr;
    if (auto* c = dynamic_cast<TControl*>(root); c && win::EqualsNoCase(c->Name(), name)) return c;
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (TControl* found = FindControl(root->Components(i), name)) return found;
    // A control can have its parent here and its owner elsewhere, so the owned components alone
    // would not reach it.
    if (auto* wc = dynamic_cast<TWinControl*>(root))
        for (int i = 0; i < wc->ControlCount(); ++i)
            if (TControl* found = FindControl(wc->Controls(i), name)) return found;
    return nullptr;
}

namespace {

// Buttons pressed by earlier calls and not yet released; a move between MouseDown and MouseUp
// reports them as held, which makes it a drag.
Qt::MouseButtons g_Buttons;

Qt::MouseButton QtButton(TMouseButton b) {
    return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

// Only the keys are taken here; mouse buttons in the set are added by SendMouse.
Qt::KeyboardModifiers QtModifiers(TShiftState s) {
    Qt::KeyboardModifiers m;
    if (s.Contains(ssShift)) m |= Qt::ShiftModifier;
    if (s.Contains(ssCtrl)) m |= Qt::ControlModifier;
    if (s.Contains(ssAlt)) m |= Qt::AltModifier;
    return m;
}

// x and y count from the control's own corner; the origin from InputWidget shifts them into the
// widget that takes its input. False when no shown window can receive the event; true says that it
// was sent, not that a handler took it.
bool SendMouse(TControl* control, QEvent::Type type, Qt::MouseButton button, int x, int y, TShiftState shift) {
    QPoint origin;
    QWidget* w = vcl::detail::InputWidget(control, &origin);
    if (!w) return false;
    x += origin.x();
    y += origin.y();
    QWidget* top = w->window();
    if (!top || !top->isVisible()) return false;
    QWindow* win = top->windowHandle();
    if (!win) return false;
    QPoint local = w == top ? QPoint(x, y) : w->mapTo(top, QPoint(x, y));
    QPoint global = top->mapToGlobal(local);
    // Updated before the event is made, as Qt expects: a press counts its own button among those
    // held, a release no longer does.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) g_Buttons |= button;
    if (type == QEvent::MouseButtonRelease) g_Buttons &= ~Qt::MouseButtons(button);
    Qt::MouseButtons buttons = g_Buttons;
    // Buttons named in shift count for this event only and are not remembered.
    if (shift.Contains(ssLeft)) buttons |= Qt::LeftButton;
    if (shift.Contains(ssRight)) buttons |= Qt::RightButton;
    vcl::detail::NoteCursor(global);
    // The receiver is the window, so the local position is in the window's coordinates, not the
    // control's.
    QMouseEvent ev(type, QPointF(local), QPointF(local), QPointF(global), button, buttons, QtModifiers(shift));
    QCoreApplication::sendEvent(win, &ev);
    return true;
}

int QtKey(WORD vk) {
    // Windows key codes for letters and digits are their ASCII codes and Qt's keys run in the same
    // order: 'C' is 2 past 'A' and gives Key_A + 2.
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
        case VK_RETURN: return Qt::Key_Return;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_SPACE: return Qt::Key_Space;
        case VK_TAB: return Qt::Key_Tab;
        case VK_BACK: return Qt::Key_Backspace;
        case VK_SHIFT: return Qt::Key_Shift;
        case VK_CONTROL: return Qt::Key_Control;
        case VK_MENU: return Qt::Key_Alt;
        case VK_LEFT: return Qt::Key_Left;
        case VK_RIGHT: return Qt::Key_Right;
        case VK_UP: return Qt::Key_Up;
        case VK_DOWN: return Qt::Key_Down;
        case VK_DELETE: return Qt::Key_Delete;
        default: return Qt::Key_unknown;
    }
}

bool SendKey(TControl* control, QEvent::Type type, WORD key, TShiftState shift) {
    // Keys go to windows: a graphic control's reach its parent.
    while (control && !control->Widget()) control = control->Parent();
    if (!control) return false;
    // Letters, digits and the space bar type their character, as a keyboard does.
    QString text;
    // The key code is the capital; 32 more is the small letter, 65 for "A" and 97 for "a".
    if (key >= 'A' && key <= 'Z') text = QChar(shift.Contains(ssShift) ? key : key + 32);
    if ((key >= '0' && key <= '9') || key == VK_SPACE) text = QChar(key);
    // With Ctrl or Alt the key is a command and types nothing.
    if (shift.Contains(ssCtrl) || shift.Contains(ssAlt)) text.clear();
    QKeyEvent ev(type, QtKey(key), QtModifiers(shift), text);
    // Sent to the widget itself, so unlike the mouse it needs neither a shown window nor the
    // focus.
    QCoreApplication::sendEvent(control->Widget(), &ev);
    return true;
}

}  // namespace

bool MouseDown(TControl* c, TMouseButton b, int x, int y, TShiftState s) {
    return SendMouse(c, QEvent::MouseButtonPress, QtButton(b), x, y, s);
}
// A move has no button of its own; those held come from the earlier presses and from s.
bool MouseMove(TControl* c, int x, int y, TShiftState s) { return SendMouse(c, QEvent::MouseMove, Qt::NoButton, x, y, s); }
bool MouseUp(TControl* c, TMouseButton b, int x, int y, TShiftState s) {
    return SendMouse(c, QEvent::MouseButtonRelease, QtButton(b), x, y, s);
}
bool Click(TControl* c, int x, int y) { return MouseDown(c, mbLeft, x, y) && MouseUp(c, mbLeft, x, y); }
bool DblClick(TControl* c, int x, int y) {
    // In Qt the second press of a double click arrives as MouseButtonDblClick instead of a press,
    // so the control gets press, release, double click, release. The first step that can't be sent
    // ends the sequence.
    return Click(c, x, y) && SendMouse(c, QEvent::MouseButtonDblClick, Qt::LeftButton, x, y, {}) &&
           MouseUp(c, mbLeft, x, y);
}
bool KeyDown(TControl* c, WORD key, TShiftState s) { return SendKey(c, QEvent::KeyPress, key, s); }
bool KeyUp(TControl* c, WORD key, TShiftState s) { return SendKey(c, QEvent::KeyRelease, key, s); }

bool MouseDown(TComponent* root, std::u16string_view name, TMouseButton b, int x, int y, TShiftState s) {
    return MouseDown(FindControl(root, name), b, x, y, s);
}
bool MouseMove(TComponent* root, std::u16string_view name, int x, int y, TShiftState s) {
    return MouseMove(FindControl(root, name), x, y, s);
}
bool MouseUp(TComponent* root, std::u16string_view name, TMouseButton b, int x, int y, TShiftState s) {
    return MouseUp(FindControl(root, name), b, x, y, s);
}
bool Click(TComponent* root, std::u16string_view name, int x, int y) { return Click(FindControl(root, name), x, y); }
bool KeyUp(TComponent* root, std::u16string_view name, WORD key, TShiftState s) {
    // A name not found gives a null control, which SendKey answers with false.
    return KeyUp(FindControl(root, name), key, s);
}

// Runs the timer's tick at once, without waiting for the interval. A timer that is disabled or has
// no handler is left alone and gives false.
bool FireTimer(TTimer* timer) {
    if (!timer || !timer->Enabled || !timer->OnTimer) return false;
    timer->Timer();
    return true;
}

void Reset() {
    SetMessageBoxAnswer(nullptr);
    ClearMessageBoxes();
    SetModalHandler(nullptr);
    SetPopupChooser(nullptr);
    SetFileDialogAnswer(nullptr);
    SetTrayAvailable(std::nullopt);
    SetThreadTimerFailure(false);
    SetManualThreadTimers(false);
    // A test that ended between MouseDown and MouseUp would otherwise leave the next one's moves
    // dragging.
    g_Buttons = {};
    // Each test starts with an application that runs and has no main form.
    Application->m_MainForm = nullptr;
    Application->m_Terminated = false;
    Application->m_Minimized = false;
    // Hooks and handlers can refer to objects that ended with their test, so they must not be
    // called in the next.
    Application->m_Hooks.clear();
    Application->OnMinimize = nullptr;
    Application->OnRestore = nullptr;
    Application->OnException = nullptr;
    // A loop that a test ran and ended does not end the next test's sends.
    vcl::detail::MessageLoopStarting();
}

}  // namespace vcl::test
