#include "platform/vcl/controls.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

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

// The graphic control under the mouse, and the one that a press on it holds
// the mouse for until the release. Graphic controls have no window, so their
// parent's widget keeps these for them; there is one mouse.
TControl* g_Hovered = nullptr;
TControl* g_Captured = nullptr;

// The controls whose mouse handlers run now, innermost last (a click may run
// a modal window's loop): a handler may free its own control, and what would
// follow for it then must not run.
std::vector<TControl*> g_Handling;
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

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

template <class F>
void Guarded(TControl* sender, F&& f) {
    try {
        f();
    } catch (...) {
        HandleException(sender);
    }
}

// The cursor of the holder's widget: the hovered graphic's own where it has
// one, else the holder's.
void ApplyCursor(TControl* holder) {
    QWidget* w = holder ? holder->Widget() : nullptr;
    if (!w) return;
    TControl* shown = g_Hovered && g_Hovered->Parent() == holder && g_Hovered->Cursor != crDefault ? g_Hovered : holder;
    if (shown->Cursor != crDefault)
        w->setCursor(ToQCursor(shown->Cursor));
    else
        w->unsetCursor();
}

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

using namespace vcl::detail;

// --- TControl ---

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), Font(new TFont) {
    EnsureQt();
    WindowProc = [this](TMessage& m) { WndProc(m); };
    Parent.Bind([this](TWinControl* const& p) {
        if (p == Parent()) return;
        if (p == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
        if (Parent()) Parent()->RemoveControl(this);
        Parent.Raw() = p;
        if (p) p->InsertControl(this);
        ParentChanged();
    });
    auto bound = [this](vcl::Property<int>& prop) {
        prop.Bind([this, &prop](const int& v) {
            if (prop() == v) return;
            prop.Raw() = v;
            if (&prop == &Width) ClientWidth.Raw() = v;
            if (&prop == &Height) ClientHeight.Raw() = v;
            BoundsChanged();
        });
    };
    bound(Left);
    bound(Top);
    bound(Width);
    bound(Height);
    ClientWidth.Bind([this](const int& v) { Width = v; });
    ClientHeight.Bind([this](const int& v) { Height = v; });
    Visible.Bind([this](const bool& v) {
        if (Visible() == v) return;
        Visible.Raw() = v;
        VisibleChanged();
    });
    Enabled.Bind([this](const bool& v) {
        Enabled.Raw() = v;
        if (m_Widget)
            m_Widget->setEnabled(v);
        else
            Invalidate();
    });
    Caption.Bind([this](const std::u16string& v) {
        if (Caption() == v) return;
        Caption.Raw() = v;
        CaptionChanged();
    });
    auto tip = [this] {
        if (m_Widget) m_Widget->setToolTip(ShowHint() ? QString::fromStdU16String(Hint()) : QString());
    };
    Hint.Bind([this, tip](const std::u16string& v) {
        Hint.Raw() = v;
        tip();
    });
    ShowHint.Bind([this, tip](const bool& v) {
        ShowHint.Raw() = v;
        tip();
    });
    Color.Bind([this](const TColor& v) {
        if (!m_InheritingColor) ParentColor.Raw() = false;
        if (Color() == v) return;
        Color.Raw() = v;
        ColorChanged();
    });
    ParentColor.Bind([this](const bool& v) {
        ParentColor.Raw() = v;
        if (v) InheritColor();
    });
    ParentFont.Bind([this](const bool& v) {
        ParentFont.Raw() = v;
        if (v) InheritFont();
    });
    Font->OnChange = [this] {
        if (!m_InheritingFont) ParentFont.Raw() = false;
        FontChanged();
    };
    Cursor.Bind([this](const TCursor& v) {
        Cursor.Raw() = v;
        if (m_Widget) ApplyCursor(this);
        else if (g_Hovered == this) ApplyCursor(Parent());
    });
    Align.Bind([this](const TAlign& v) {
        Align.Raw() = v;
        if (Parent()) Parent()->Realign();
    });
}

TControl::~TControl() {
    if (g_Hovered == this) g_Hovered = nullptr;
    if (g_Captured == this) g_Captured = nullptr;
    std::replace(g_Handling.begin(), g_Handling.end(), static_cast<TControl*>(this), static_cast<TControl*>(nullptr));
    if (Parent()) Parent()->RemoveControl(this);
    Parent.Raw() = nullptr;
    if (m_Widget) {
        m_Widget->removeEventFilter(m_Events);
        delete m_Events;
        delete m_Widget;
    }
    delete Font;
}

void TControl::SetWidget(QWidget* widget) {
    m_Widget = widget;
    widget->setProperty(kControlProperty, QVariant::fromValue<void*>(this));
    m_Events = new ControlEvents(this);
    widget->installEventFilter(m_Events);
    widget->setMouseTracking(true);
    // Not hidden on purpose: a widget without a parent is not shown anyway,
    // and one that was never hidden shows with the parent it gets.
    ApplyGeometry();
}

void TControl::SetName(const std::u16string& value) {
    bool follow = m_SetCaption && !ComponentState().Contains(csLoading) && Name() == Caption();
    TComponent::SetName(value);
    if (follow) Caption = value;
}

void TControl::Paint(QPainter&) {}
void TControl::CaptionChanged() { Invalidate(); }
void TControl::FontChanged() { Invalidate(); }
void TControl::ColorChanged() { Invalidate(); }

void TControl::BoundsChanged() {
    ApplyGeometry();
    if (Parent() && Align() != alNone) Parent()->Realign();
    if (OnResize) OnResize(this);
}

void TControl::VisibleChanged() {
    ApplyVisible();
    if (Parent() && Align() != alNone) Parent()->Realign();
    if (!Visible() && Parent()) ReleaseHiddenPictures();
}

void TWinControl::ReleaseHiddenPictures() {
    for (TControl* c : m_Controls) c->ReleaseHiddenPictures();
}

void TControl::ParentChanged() {
    if (m_Widget) {
        // It joins on top of its windowed siblings, its place in the list.
        QWidget* holder = Parent() ? Parent()->ClientWidget() : nullptr;
        m_Widget->setParent(holder);
        ApplyGeometry();
        ApplyVisible();
    } else {
        m_DrawnRect = {};
        ApplyGeometry();
    }
    if (Parent()) {
        if (ParentFont()) InheritFont();
        if (ParentColor()) InheritColor();
    }
}

void TControl::ApplyGeometry() {
    if (m_Widget && !m_Widget->isWindow()) {
        m_Widget->setGeometry(Left, Top, std::max(0, Width()), std::max(0, Height()));
        Invalidate();
    } else if (!m_Widget) {
        // Drawn again where it was and where it is.
        if (QWidget* holder = InputWidget(this); holder && m_DrawnRect != TRect{}) holder->update(ToQRect(m_DrawnRect));
        m_DrawnRect = BoundsRect();
        Invalidate();
    }
}

void TControl::ApplyVisible() {
    if (!m_Widget) {
        Invalidate();
        return;
    }
    if (m_Widget->isWindow()) return;
    // A widget without a parent would become a window of its own.
    const bool show = Visible() && Parent() != nullptr;
    // Under a parent that is not shown yet, a child that was never hidden on
    // purpose shows with it; showing it now would polish it for nothing.
    QWidget* parent = m_Widget->parentWidget();
    if (show && parent && !parent->isVisible() && !m_Widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        Invalidate();
        return;
    }
    m_Widget->setVisible(show);
    Invalidate();
}

void TControl::InheritFont() {
    if (!Parent()) return;
    m_InheritingFont = true;
    Font->Assign(Parent()->Font);
    m_InheritingFont = false;
}

void TControl::InheritColor() {
    if (!Parent()) return;
    m_InheritingColor = true;
    Color = Parent()->Color();
    m_InheritingColor = false;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    Left.Raw() = left;
    Top.Raw() = top;
    Width.Raw() = width;
    Height.Raw() = height;
    ClientFromBounds();
    BoundsChanged();
}

void TControl::ClientFromBounds() {
    ClientWidth.Raw() = Width;
    ClientHeight.Raw() = Height;
}

TPoint TControl::ClientToScreen(const TPoint& p) const {
    if (!m_Widget) {
        const TPoint inParent{p.X + Left, p.Y + Top};
        return Parent() ? Parent()->ClientToScreen(inParent) : inParent;
    }
    QPoint g = m_Widget->mapToGlobal(QPoint(p.X, p.Y));
    if (!Showing()) {
        // Not on screen: add up the bounds, as the class library does.
        int x = p.X, y = p.Y;
        for (const TControl* c = this; c; c = c->Parent()) {
            x += c->Left;
            y += c->Top;
        }
        return {x, y};
    }
    return {g.x(), g.y()};
}

TPoint TControl::ScreenToClient(const TPoint& p) const {
    TPoint origin = ClientToScreen({0, 0});
    return {p.X - origin.X, p.Y - origin.Y};
}

void TControl::BringToFront() {
    if (Parent()) {
        auto& list = Parent()->m_Controls;
        std::erase(list, this);
        list.push_back(this);
        Parent()->Restack(this);
    } else if (m_Widget && m_Widget->isWindow()) {
        m_Widget->raise();
    }
}

void TControl::SendToBack() {
    if (!Parent()) return;
    auto& list = Parent()->m_Controls;
    std::erase(list, this);
    list.insert(list.begin(), this);
    Parent()->Restack(this);
}

void TControl::Invalidate() {
    if (m_Widget)
        m_Widget->update();
    else if (QWidget* holder = InputWidget(this))
        holder->update(ToQRect(BoundsRect()));
    // What a form with a transparent colour shows decides its shape.
    if (TCustomForm* form = GetParentForm(this); form && form->TransparentColor) form->ScheduleTransparentMask();
}

void TControl::Repaint() {
    QWidget* w = InputWidget(this);
    if (!w || !w->isVisible()) return;
    if (m_Widget)
        w->repaint();
    else
        w->repaint(ToQRect(BoundsRect()));
}

void TControl::Update() { Repaint(); }

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->Parent()) {
        if (!c->Visible()) return false;
        if (!c->Parent()) return c->m_Widget && c->m_Widget->isWindow() && c->m_Widget->isVisible();
    }
    return false;
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    WindowProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(&message); }
void TControl::Dispatch(void* message) { DefaultHandler(message); }

// Handlers run from a copy: a handler may free the control it belongs to.
void TControl::Click() {
    if (auto h = OnClick) h(this);
}
void TControl::DblClick() {
    if (auto h = OnDblClick) h(this);
}
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (auto h = OnMouseDown) h(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (auto h = OnMouseMove) h(this, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (auto h = OnMouseUp) h(this, button, shift, x, y);
}

void TControl::KeyDown(WORD& key, TShiftState shift) {
    // A form that previews keys sees them before the control.
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview) form->KeyDown(key, shift);
}

void TControl::KeyUp(WORD& key, TShiftState shift) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->KeyPreview) form->KeyUp(key, shift);
}

// --- TWinControl ---

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Children go first, as the class library frees them with their parent.
    while (!m_Controls.empty()) {
        TControl* c = m_Controls.back();
        RemoveControl(c);
        c->Parent.Raw() = nullptr;
        delete c;
    }
    DestroyHandle();
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount()) throw EListError(u"List index out of bounds");
    return m_Controls[std::size_t(index)];
}

QWidget* TWinControl::ClientWidget() const { return Widget(); }

void TWinControl::LockDrawing() {
    if (m_DrawingLocks++ == 0 && Widget()) Widget()->setUpdatesEnabled(false);
}

void TWinControl::UnlockDrawing() {
    if (m_DrawingLocks == 0) return;
    // Enabling updates again repaints the whole widget.
    if (--m_DrawingLocks == 0 && Widget()) Widget()->setUpdatesEnabled(true);
}

void TWinControl::InsertControl(TControl* c) {
    m_Controls.push_back(c);
    if (c->Align() != alNone) Realign();
}

TControl* TWinControl::ControlAtPos(const TPoint& pos, bool allowDisabled) const {
    for (auto it = m_Controls.rbegin(); it != m_Controls.rend(); ++it) {
        TControl* c = *it;
        if (c->Widget() || !c->Visible() || (!c->Enabled && !allowDisabled)) continue;
        if (c->BoundsRect().Contains(pos)) return c;
    }
    return nullptr;
}

namespace {

// What the shown child widgets of the widget draw over with opaque colours,
// in its coordinates: those that paint every pixel, and within the others
// their own such children.
QRegion OpaqueChildren(const QWidget* parent) {
    QRegion opaque;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || !w->isVisible()) continue;
        auto* painted = dynamic_cast<vcl::detail::PaintWidget*>(w);
        QRegion own = painted && painted->Control()->PaintsEveryPixel() ? QRegion(w->rect()) : OpaqueChildren(w);
        if (own.isEmpty()) continue;
        own &= w->rect();
        if (!w->mask().isEmpty()) own &= w->mask();
        opaque += own.translated(w->pos());
    }
    return opaque;
}

}  // namespace

void TWinControl::PaintControls(QPainter& p, const TRect& area) {
    const QRect region = ToQRect(area);
    // Graphic controls lie below the windowed ones: where an opaque one lies
    // over them they are clipped away, and pictures there need no decoding.
    std::optional<QRegion> covered;
    for (TControl* c : m_Controls) {
        if (c->Widget() || !c->Visible()) continue;
        const QRect box = ToQRect(c->BoundsRect());
        if (!box.intersects(region)) continue;
        if (!covered) covered = p.device() == ClientWidget() ? OpaqueChildren(ClientWidget()) : QRegion();
        p.save();
        if (covered->intersects(box))
            p.setClipRegion(QRegion(box) - *covered, Qt::IntersectClip);
        else
            p.setClipRect(box, Qt::IntersectClip);
        p.translate(box.topLeft());
        Guarded(c, [&] { vcl_paint(c, p); });
        p.restore();
    }
}

void TWinControl::RemoveControl(TControl* c) {
    std::erase(m_Controls, c);
    if (c->Widget() && c->Widget()->parentWidget() == ClientWidget()) {
        c->Widget()->hide();
        c->Widget()->setParent(nullptr);
    } else if (!c->Widget()) {
        // Its parent no longer draws it, nor gives it the mouse. No leave
        // event: the parent may be on its way out, its handlers with it.
        if (ClientWidget()) ClientWidget()->update(ToQRect(c->m_DrawnRect));
        if (g_Hovered == c) {
            g_Hovered = nullptr;
            ApplyCursor(this);
        }
        if (g_Captured == c) g_Captured = nullptr;
    }
    if (c->Align() != alNone) Realign();
}

void TWinControl::Restack(TControl* moved) {
    // A graphic control is drawn in list order: its place is drawn again.
    QWidget* w = moved->Widget();
    if (!w) {
        moved->Invalidate();
        return;
    }
    // Windowed ones lie in list order: the moved widget goes right under the
    // windowed one that follows it there. Only it moves, so its siblings'
    // stacking is not redone each time.
    auto after = std::find(m_Controls.begin(), m_Controls.end(), moved);
    if (after != m_Controls.end()) ++after;
    for (auto it = after; it != m_Controls.end(); ++it)
        if ((*it)->Widget() && (*it)->Widget()->parentWidget() == w->parentWidget()) {
            w->stackUnder((*it)->Widget());
            return;
        }
    w->raise();
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    for (TControl* c : m_Controls)
        if (c->ParentFont()) c->InheritFont();
}

void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (TControl* c : m_Controls)
        if (c->ParentColor()) c->InheritColor();
}

void TWinControl::BoundsChanged() {
    TControl::BoundsChanged();
    Realign();
}

void TWinControl::WidgetResized() { Realign(); }

void TWinControl::Realign() {
    if (m_Realigning) return;
    m_Realigning = true;
    TRect r = AlignRect();
    auto place = [&](TAlign which) {
        std::vector<TControl*> list;
        for (TControl* c : m_Controls)
            if (c->Align() == which && c->Visible()) list.push_back(c);
        for (TControl* c : list) {
            switch (which) {
                case alTop:
                    c->SetBounds(r.Left, r.Top, r.Width(), c->Height);
                    r.Top += c->Height;
                    break;
                case alBottom:
                    c->SetBounds(r.Left, r.Bottom - c->Height, r.Width(), c->Height);
                    r.Bottom -= c->Height;
                    break;
                case alLeft:
                    c->SetBounds(r.Left, r.Top, c->Width, r.Height());
                    r.Left += c->Width;
                    break;
                case alRight:
                    c->SetBounds(r.Right - c->Width, r.Top, c->Width, r.Height());
                    r.Right -= c->Width;
                    break;
                case alClient: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
                default: break;
            }
        }
    };
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
    m_Realigning = false;
}

HWND TWinControl::Handle() {
    if (!m_Handle)
        m_Handle = NewWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) { return HandleWindowMessage(msg, w, l); },
                             HostForHandle() != nullptr, HostForHandle());
    return m_Handle;
}

void TWinControl::DestroyHandle() {
    if (m_Handle) FreeWindow(m_Handle);
    m_Handle = nullptr;
}

LRESULT TWinControl::HandleWindowMessage(UINT msg, WPARAM w, LPARAM l) { return Perform(msg, w, l); }

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }
void TWinControl::SetFocus() {
    if (Widget()) Widget()->setFocus();
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    TControl::KeyDown(key, shift);
    if (auto h = OnKeyDown; key && h) h(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    TControl::KeyUp(key, shift);
    if (auto h = OnKeyUp; key && h) h(this, key, shift);
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

TCustomForm* GetParentForm(TControl* control) {
    for (TControl* c = control; c; c = c->Parent())
        if (!c->Parent()) return c->AsForm();
    return nullptr;
}
