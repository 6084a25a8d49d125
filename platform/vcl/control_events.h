// What the controls share with the bridge from their widgets' input to their
// events (control_events.cpp).
#pragma once

#include <QRect>

#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/internal.h"

class QWidget;

namespace vcl::detail {

// The graphic control under the mouse, and the one that a press on it holds
// the mouse for until the release. Graphic controls have no window, so their
// parent's widget keeps these for them; there is one mouse.
extern TControl* g_Hovered;
extern TControl* g_Captured;

// The controls whose mouse handlers run now, innermost last (a click may run
// a modal window's loop): a handler may free its own control, and what would
// follow for it then must not run; a control that goes leaves null there.
extern std::vector<TControl*> g_Handling;

// The cursor of the holder's widget: the hovered graphic's own where it has
// one, else the holder's.
void ApplyCursor(TControl* holder);

// Marks the widget as the control's own and turns its input into the
// control's events, until DetachEvents.
ControlEvents* AttachEvents(TControl* control, QWidget* widget);
void DetachEvents(QWidget* widget, ControlEvents* events);

inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

template <class F>
void Guarded(TControl* sender, F&& f) {
    try {
        f();
    } catch (...) {
        HandleException(sender);
    }
}

}  // namespace vcl::detail
