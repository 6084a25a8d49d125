// The bridge from the widgets' Qt and X11 input to the controls' events: the
// mouse (with the graphic controls under it and a form's caption drag), the
// keys, hints and the widgets' own geometry.
#include "platform/vcl/control_events.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/widgets.h"

namespace vcl::detail {

QCursor ToQCursor(TCursor c) {
    switch (c) {
        case crNone: return QCursor(Qt::BlankCursor);
        case crCross: return QCursor(Qt::CrossCursor);
        case crIBeam: return QCursor(Qt::IBeamCursor);
        case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
        case crSizeNS: return QCursor(Qt::SizeVerCursor);
        case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
        case crSizeWE: return QCursor(Qt::SizeHorCursor);
        case crUpArrow: return QCursor(Qt::UpArrowCursor);
        case crHourGlass: return QCursor(Qt::WaitCursor);
        case crDrag: return QCursor(Qt::DragCopyCursor);
        case crNoDrop:
        case crNo: return QCursor(Qt::ForbiddenCursor);
        case crHSplit: return QCursor(Qt::SplitHCursor);
        case crVSplit: return QCursor(Qt::SplitVCursor);
        case crAppStart: return QCursor(Qt::BusyCursor);
        case crHelp: return QCursor(Qt::WhatsThisCursor);
        case crHandPoint: return QCursor(Qt::PointingHandCursor);
        case crSizeAll: return QCursor(Qt::SizeAllCursor);
        default: return QCursor(Qt::ArrowCursor);
    }
}

TShiftState ShiftFromQt(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    TShiftState s;
    if (m & Qt::ShiftModifier) s << ssShift;
    if (m & Qt::ControlModifier) s << ssCtrl;
    if (m & Qt::AltModifier) s << ssAlt;
    if (b & Qt::LeftButton) s << ssLeft;
    if (b & Qt::RightButton) s << ssRight;
    if (b & Qt::MiddleButton) s << ssMiddle;
    return s;
}

WORD VirtualKeyFromQt(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return WORD('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return WORD('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return WORD(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab: return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Pause: return VK_PAUSE;
        case Qt::Key_CapsLock: return VK_CAPITAL;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        default: return 0;
    }
}

TControl* g_Hovered = nullptr;
TControl* g_Captured = nullptr;
std::vector<TControl*> g_Handling;

void ApplyCursor(TControl* holder) {
    QWidget* w = holder ? holder->Widget() : nullptr;
    if (!w) return;
    TControl* shown = g_Hovered && g_Hovered->Parent() == holder && g_Hovered->Cursor != crDefault ? g_Hovered : holder;
    if (shown->Cursor != crDefault)
        w->setCursor(ToQCursor(shown->Cursor));
    else
        w->unsetCursor();
}

namespace {

TMouseButton ButtonOf(Qt::MouseButton b) {
    switch (b) {
        case Qt::RightButton: return mbRight;
        case Qt::MiddleButton: return mbMiddle;
        default: return mbLeft;
    }
}

int ButtonKey(TMouseButton b) { return b == mbLeft ? VK_LBUTTON : b == mbRight ? VK_RBUTTON : VK_MBUTTON; }

// The form being dragged by its caption (WM_SYSCOMMAND 0xF012) until the
// button comes up; the window manager's own move is used where there is one.
struct CaptionDrag {
    TCustomForm* Form = nullptr;
    QPoint StartCursor;
    QPoint StartPos;
    bool AskedManager = false;  // the window manager was asked to take it over
};
CaptionDrag g_Drag;

// Marks a control's own widget, so that a widget finds its control.
constexpr const char* kControlProperty = "vclControl";

// The control under the cursor: after ReleaseCapture the pressed control's
// moves and release go there.
TControl* ControlAt(QWidget* top, const QPoint& global);

// The control's place in g_Handling while its handlers run.
class Handling {
public:
    explicit Handling(TControl* c) : m_Slot(g_Handling.size()) { g_Handling.push_back(c); }
    ~Handling() { g_Handling.pop_back(); }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
    bool Alive() const { return g_Handling[m_Slot] != nullptr; }

private:
    std::size_t m_Slot;
};

// The graphic control under the mouse becomes c (null: none), with the
// leave and enter events that the change gives.
void SetHovered(TControl* c, TControl* holder) {
    if (c == g_Hovered) return;
    TControl* old = g_Hovered;
    g_Hovered = c;
    if (old) {
        TControl* oldHolder = old->Parent();
        Guarded(old, [&] {
            if (auto h = old->OnMouseLeave) h(old);
        });
        if (oldHolder != holder) ApplyCursor(oldHolder);
    }
    // A leave handler may have freed the newcomer or moved the mouse on.
    if (g_Hovered != c) return;
    ApplyCursor(holder);
    if (c)
        Guarded(c, [&] {
            if (auto h = c->OnMouseEnter) h(c);
        });
}

// The graphic child of a windowed control at its widget's point, or null.
TControl* GraphicAt(TControl* holder, const QPoint& local) {
    auto* wc = dynamic_cast<TWinControl*>(holder);
    return wc ? wc->ControlAtPos(TPoint{local.x(), local.y()}) : nullptr;
}

}  // namespace

QWidget* InputWidget(const TControl* c, QPoint* origin) {
    if (!c) return nullptr;
    if (origin) *origin = QPoint(0, 0);
    if (c->Widget()) return c->Widget();
    TWinControl* parent = c->Parent();
    if (!parent || !parent->ClientWidget()) return nullptr;
    if (origin) *origin = QPoint(c->Left, c->Top);
    return parent->ClientWidget();
}

void BeginCaptionDrag(TCustomForm* form) {
    // From where the press was, not where the pointer is by now: the window
    // system may have queued the moves already.
    g_Drag = {form, LastEventCursor(), QPoint(form->Left, form->Top)};
}

bool DragActive(TCustomForm* form) { return g_Drag.Form == form; }
void EndCaptionDrag(TCustomForm* form) {
    if (g_Drag.Form == form) g_Drag = {};
}

// Turns the widget's input into the control's VCL events.
class ControlEvents : public QObject {
public:
    explicit ControlEvents(TControl* c) : m_C(c) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != m_C->Widget()) return false;
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove: return Mouse(static_cast<QMouseEvent*>(e));
            case QEvent::KeyPress:
            case QEvent::KeyRelease: return Key(static_cast<QKeyEvent*>(e));
            case QEvent::Enter: {
                // Into a windowed control: the graphic that was under the
                // mouse is left first, and one of its own may be entered.
                const bool free = !QApplication::mouseButtons();
                if (free) SetHovered(nullptr, m_C);
                Guard([&] {
                    if (m_C->OnMouseEnter) m_C->OnMouseEnter(m_C);
                });
                auto* enter = dynamic_cast<QEnterEvent*>(e);
                if (free && enter) SetHovered(GraphicAt(m_C, enter->position().toPoint()), m_C);
                return false;
            }
            case QEvent::Leave:
                if (g_Hovered && g_Hovered->Parent() == m_C) SetHovered(nullptr, m_C);
                Guard([&] {
                    if (m_C->OnMouseLeave) m_C->OnMouseLeave(m_C);
                });
                return false;
            case QEvent::ToolTip: return Tip(static_cast<QHelpEvent*>(e));
            case QEvent::Resize:
            case QEvent::Move: Geometry(); return false;
            default: return false;
        }
    }

    template <class F>
    void Guard(F&& f) {
        Guarded(m_C, std::forward<F>(f));
    }

private:
    bool Native() const { return !dynamic_cast<vcl::detail::PaintWidget*>(m_C->Widget()); }

    void Geometry() {
        QWidget* w = m_C->Widget();
        if (w->isWindow()) return;  // forms mirror their own geometry
        QRect g = w->geometry();
        bool changed = g.x() != m_C->Left || g.y() != m_C->Top || g.width() != m_C->Width || g.height() != m_C->Height;
        if (!changed) return;
        m_C->Left.Raw() = g.x();
        m_C->Top.Raw() = g.y();
        m_C->Width.Raw() = g.width();
        m_C->Height.Raw() = g.height();
        m_C->ClientWidth.Raw() = g.width();
        m_C->ClientHeight.Raw() = g.height();
        m_C->WidgetResized();
    }

    // A busy program reads its mouse events late: the button an old move
    // carries may be up by now, and only the server knows.
    static bool LeftButtonStillDown() {
        auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c) return true;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (!screen) return true;
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
        if (!pointer) return true;
        const bool down = pointer->mask & XCB_BUTTON_MASK_1;
        std::free(pointer);
        return down;
    }

    bool Mouse(QMouseEvent* e) {
        QPoint global = e->globalPosition().toPoint();
        NoteCursor(global);
        NoteKey(VK_SHIFT, e->modifiers() & Qt::ShiftModifier);
        NoteKey(VK_CONTROL, e->modifiers() & Qt::ControlModifier);
        NoteKey(VK_MENU, e->modifiers() & Qt::AltModifier);
        TCustomForm* form = GetParentForm(m_C);
        if (form && DragActive(form)) {
            if (e->type() == QEvent::MouseMove) {
                // The window manager takes the move over at the first move with
                // the button held, never at the press alone: a move it is
                // handed for a button already up holds the pointer until the
                // next click, which it eats (a click on the tray icon, say).
                form->Left = g_Drag.StartPos.x() + global.x() - g_Drag.StartCursor.x();
                form->Top = g_Drag.StartPos.y() + global.y() - g_Drag.StartCursor.y();
                if (!g_Drag.AskedManager && (e->buttons() & Qt::LeftButton) && LeftButtonStillDown()) {
                    g_Drag.AskedManager = true;
                    QWindow* win = form->Widget()->windowHandle();
                    if (!vcl::detail::IsOffscreen() && win && win->startSystemMove()) EndCaptionDrag(form);
                }
            } else if (e->type() == QEvent::MouseButtonRelease) {
                NoteKey(ButtonKey(ButtonOf(e->button())), false);
                EndCaptionDrag(form);
            }
            return true;  // the move loop eats the mouse
        }
        TControl* target = m_C;
        QPoint local = e->position().toPoint();
        const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        if (!press && m_Released) {
            // After ReleaseCapture the control under the cursor gets the input.
            target = m_C->Widget()->window() ? ControlAt(m_C->Widget()->window(), global) : nullptr;
            QPoint origin;
            QWidget* holder = InputWidget(target, &origin);
            if (!holder) return true;
            local = holder->mapFromGlobal(global) - origin;
        } else {
            // The graphic child under the mouse takes it; from a press on this
            // widget to the release the pressed one (or the widget) keeps it,
            // as the window system keeps a pressed window's mouse.
            if (m_Pressed && !press && !e->buttons() && e->type() == QEvent::MouseMove) {
                m_Pressed = false;  // the release went elsewhere (a modal window took it)
                g_Captured = nullptr;
            }
            TControl* graphic = nullptr;
            if (press) {
                SetHovered(GraphicAt(m_C, local), m_C);
                graphic = g_Captured = GraphicAt(m_C, local);
                m_Pressed = true;
            } else if (m_Pressed) {
                graphic = g_Captured && g_Captured->Parent() == m_C ? g_Captured : nullptr;
            } else {
                graphic = GraphicAt(m_C, local);
                if (e->type() == QEvent::MouseMove) SetHovered(graphic, m_C);
            }
            if (graphic) {
                target = graphic;
                local -= QPoint(graphic->Left, graphic->Top);
            }
        }
        TShiftState shift = ShiftFromQt(e->modifiers(), e->buttons());
        int x = local.x(), y = local.y();
        switch (e->type()) {
            case QEvent::MouseButtonPress: {
                m_Released = false;
                ClearCaptureReleased();
                TMouseButton b = ButtonOf(e->button());
                NoteKey(ButtonKey(b), true);
                if (b == mbLeft) target->m_Clicked = true;
                Guarded(target, [&] { target->MouseDown(b, shift, x, y); });
                if (TakeCaptureReleased()) Release();
                break;
            }
            case QEvent::MouseButtonDblClick: {
                TMouseButton b = ButtonOf(e->button());
                NoteKey(ButtonKey(b), true);
                const Handling handling(target);
                Guarded(target, [&] {
                    if (b == mbLeft) target->DblClick();
                    if (handling.Alive()) target->MouseDown(b, shift << ssDouble, x, y);
                });
                break;
            }
            case QEvent::MouseMove:
                Guarded(target, [&] { target->MouseMove(shift, x, y); });
                if (TakeCaptureReleased()) Release();
                break;
            case QEvent::MouseButtonRelease: {
                TMouseButton b = ButtonOf(e->button());
                NoteKey(ButtonKey(b), false);
                m_Released = false;
                const bool free = !e->buttons();
                if (free) {
                    m_Pressed = false;
                    g_Captured = nullptr;
                }
                const QPoint at = e->position().toPoint();
                const QPointer<QWidget> alive(m_C->Widget());
                const bool native = Native();
                const Handling handling(target);
                Guarded(target, [&] {
                    if (b == mbLeft && target->m_Clicked) {
                        target->m_Clicked = false;
                        if (QRect(0, 0, target->Width, target->Height).contains(local)) target->Click();
                    }
                    if (!handling.Alive()) return;
                    target->MouseUp(b, shift, x, y);
                    if (handling.Alive() && b == mbRight && target->PopupMenu && target->PopupMenu->AutoPopup)
                        target->PopupMenu->Popup(global.x(), global.y());
                });
                // A handler may have freed the window.
                if (!alive) return !native;
                // The mouse is free again: the graphic under it is hovered.
                if (free) SetHovered(alive->rect().contains(at) ? GraphicAt(m_C, at) : nullptr, m_C);
                break;
            }
            default: break;
        }
        return !Native();
    }

    void Release() {
        m_Released = true;
        m_Pressed = false;
        g_Captured = nullptr;
    }

    // A graphic child's hint shows where it lies; one without a hint lets
    // its parent's show, as a child widget without a tip does.
    bool Tip(QHelpEvent* e) {
        auto* wc = dynamic_cast<TWinControl*>(m_C);
        TControl* c = wc ? wc->ControlAtPos(TPoint{e->pos().x(), e->pos().y()}, true) : nullptr;
        if (!c || !c->ShowHint || c->Hint().empty()) return false;
        QToolTip::showText(e->globalPos(), QString::fromStdU16String(c->Hint()), m_C->Widget(), ToQRect(c->BoundsRect()));
        return true;
    }

    bool Key(QKeyEvent* e) {
        WORD key = VirtualKeyFromQt(e->key());
        bool down = e->type() == QEvent::KeyPress;
        if (key) NoteKey(key, down);
        if (!down && e->isAutoRepeat()) return false;
        if (!key) return false;
        // A key that a child did not take travels on to its parents; it
        // counts once, where it arrived first.
        static const QEvent* s_Last = nullptr;
        static QPointer<QWidget> s_LastWidget;
        QWidget* self = m_C->Widget();
        if (s_Last == e && s_LastWidget && s_LastWidget != self && self->isAncestorOf(s_LastWidget)) return false;
        s_Last = e;
        s_LastWidget = self;
        TShiftState shift = ShiftFromQt(e->modifiers(), QApplication::mouseButtons());
        bool swallow = false;
        Guard([&] {
            if (down)
                m_C->KeyDown(key, shift);
            else
                m_C->KeyUp(key, shift);
            // A key that a handler set to 0 goes no further.
            if (key == 0) swallow = true;
            auto* wc = dynamic_cast<TWinControl*>(m_C);
            if (down && !swallow && wc && !e->text().isEmpty()) {
                char16_t ch = char16_t(e->text().at(0).unicode());
                TCustomForm* form = GetParentForm(m_C);
                if (form && form != m_C && form->KeyPreview && form->OnKeyPress) form->OnKeyPress(form, ch);
                if (ch && wc->OnKeyPress) wc->OnKeyPress(wc, ch);
                if (ch == 0) swallow = true;
            }
        });
        return swallow;
    }

    TControl* m_C;
    bool m_Released = false;
    bool m_Pressed = false;
};

ControlEvents* AttachEvents(TControl* control, QWidget* widget) {
    widget->setProperty(kControlProperty, QVariant::fromValue<void*>(control));
    auto* events = new ControlEvents(control);
    widget->installEventFilter(events);
    return events;
}

void DetachEvents(QWidget* widget, ControlEvents* events) {
    widget->removeEventFilter(events);
    delete events;
}

namespace {
TControl* ControlAt(QWidget* top, const QPoint& global) {
    QWidget* w = top->childAt(top->mapFromGlobal(global));
    if (!w) w = top;
    for (; w; w = w->parentWidget())
        if (void* c = w->property(kControlProperty).value<void*>()) {
            auto* control = static_cast<TControl*>(c);
            TControl* graphic = GraphicAt(control, w->mapFromGlobal(global));
            return graphic ? graphic : control;
        }
    return nullptr;
}
}  // namespace

}  // namespace vcl::detail
