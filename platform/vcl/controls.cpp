/*
 * Implements the base behaviour of controls, which come in two kinds: windowed ones own a QWidget,
 * and graphic ones have none and are drawn on their parent's widget. Assigning a property runs the
 * handler bound in TControl's constructor, which stores the value through Raw() and calls a
 * virtual hook such as BoundsChanged or ParentChanged; the hook then updates the widget or asks
 * for a redraw. TWinControl keeps its children in one list, back to front, which drives painting,
 * hit testing, stacking and alignment. A child must leave that list before it is destroyed, and
 * code that writes Raw() directly has to call the matching hook itself.
 */
#include "platform/vcl/controls.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/vcl/control_events.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/widgets.h"

using namespace vcl::detail;

// --- TControl ---

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), Font(new TFont) {
    EnsureQt();
    // Perform calls WindowProc rather than WndProc, so code that replaces this function sees the
    // messages first and must call the previous one to keep the normal handling.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    Parent.Bind([this](TWinControl* const& p) {
        if (p == Parent()) return;
        if (p == this) throw EInvalidOperation(u"A control cannot have itself as its parent");
        // The order matters: the old parent lets go while it is still Parent(), and the new one is
        // stored before InsertControl, because the realignment that may follow finds the drawing
        // widget through Parent(). ParentChanged comes last, when both lists are right.
        if (Parent()) Parent()->RemoveControl(this);
        Parent.Raw() = p;
        if (p) p->InsertControl(this);
        ParentChanged();
    });
    // The handlers tell the properties apart by address. Setting Width from 100 to 120 also puts
    // 120 in ClientWidth through Raw(), so the ClientWidth handler below, which assigns Width, is
    // not started again.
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
    // Only a widget can carry a Qt tooltip; a graphic control's hint is looked up by the event
    // bridge when its parent's widget gets the tooltip event.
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
        // Cleared before the equality test, so choosing a colour cuts the tie to the parent even
        // when it equals the present one. InheritColor raises the flag to keep the tie while it
        // copies.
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
    // Changes made on the Font object itself arrive here, so editing it directly also ends the
    // inheritance from the parent, unless InheritFont is doing the change.
    Font->OnChange = [this] {
        if (!m_InheritingFont) ParentFont.Raw() = false;
        FontChanged();
    };
    Cursor.Bind([this](const TCursor& v) {
        Cursor.Raw() = v;
        // A graphic control has no widget to set a cursor on; its cursor appears on the parent's
        // widget, and just while the mouse is over it.
        if (m_Widget) ApplyCursor(this);
        else if (g_Hovered == this) ApplyCursor(Parent());
    });
    Align.Bind([this](const TAlign& v) {
        Align.Raw() = v;
        // Runs for alNone as well, so that the siblings can take the space this control gives up.
        if (Parent()) Parent()->Realign();
    });
}

TControl::~TControl() {
    if (g_Hovered == this) g_Hovered = nullptr;
    if (g_Captured == this) g_Captured = nullptr;
    // The slots are set to null, not erased: each Handling object remembers its index and pops the
    // last entry, so the length must not change here.
    std::replace(g_Handling.begin(), g_Handling.end(), static_cast<TControl*>(this), static_cast<TControl*>(nullptr));
    // A control deleted by its parent's destructor has a null Parent by now and skips this; one
    // deleted directly must leave the parent's list, or a dangling pointer stays there.
    if (Parent()) Parent()->RemoveControl(this);
    Parent.Raw() = nullptr;
    if (m_Widget) {
        // The event filter goes before the widget, so events sent while the widget is being
        // destroyed cannot reach a control that is half gone.
        DetachEvents(m_Widget, m_Events);
        delete m_Widget;
    }
    delete Font;
}

// Takes ownership of the widget: the destructor deletes it.
void TControl::SetWidget(QWidget* widget) {
    m_Widget = widget;
    m_Events = AttachEvents(this, widget);
    // Without tracking, Qt sends moves only while a button is down, and hovering over graphic
    // children would go unnoticed.
    widget->setMouseTracking(true);
    // Not hidden on purpose: a widget without a parent is not shown anyway,
    // and one that was never hidden shows with the parent it gets.
    ApplyGeometry();
}

void TControl::SetName(const std::u16string& value) {
    // Decided before the rename, while the old name can still be compared. A control named and
    // captioned "Button1" changes both; one captioned "Save" keeps its caption.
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
    // When the change comes from the parent's own Realign, the parent's m_Realigning flag makes
    // this call return at once.
    if (Parent() && Align() != alNone) Parent()->Realign();
    if (OnResize) OnResize(this);
}

void TControl::VisibleChanged() {
    ApplyVisible();
    // Hidden controls take no part in the layout, so an aligned one that appears or disappears
    // moves its siblings.
    if (Parent() && Align() != alNone) Parent()->Realign();
    if (!Visible() && Parent()) ReleaseHiddenPictures();
}

// Passes the call down the tree, so hiding a panel also reaches the controls nested in it.
void TWinControl::ReleaseHiddenPictures() {
    for (TControl* c : m_Controls) c->ReleaseHiddenPictures();
}

void TControl::ParentChanged() {
    if (m_Widget) {
        // It joins on top of its windowed siblings, its place in the list.
        QWidget* holder = Parent() ? Parent()->ClientWidget() : nullptr;
        // Qt hides a widget whose parent changes, so ApplyVisible has to follow.
        m_Widget->setParent(holder);
        ApplyGeometry();
        ApplyVisible();
    } else {
        // The old rectangle was in the former parent's coordinates, and RemoveControl has already
        // had it redrawn there.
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
        // Only the widget's size is clamped: a Width of -5 gives a widget 0 wide, while the
        // property stays -5.
        m_Widget->setGeometry(Left, Top, std::max(0, Width()), std::max(0, Height()));
        Invalidate();
    } else if (!m_Widget) {
        // Drawn again where it was and where it is.
        if (QWidget* holder = InputWidget(this); holder && m_DrawnRect != TRect{}) holder->update(ToQRect(m_DrawnRect));
        // Remembers the place for the next move: going from Left 10 to Left 50 redraws the area at
        // 10 first, then the one at 50.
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
    // setVisible sets this attribute, so a control that was hidden explicitly does not take this
    // way out and is shown by the call below, even under a hidden parent.
    if (show && parent && !parent->isVisible() && !m_Widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        Invalidate();
        return;
    }
    m_Widget->setVisible(show);
    Invalidate();
}

void TControl::InheritFont() {
    if (!Parent()) return;
    // Tells Font->OnChange that the change comes from the parent, so ParentFont stays true.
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
    // Raw writes make the four values change together, with one BoundsChanged at the end. Nothing
    // is compared first, so OnResize fires even when the bounds stay the same.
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
        // Climbs by adding offsets until an ancestor with a widget can map the point.
        const TPoint inParent{p.X + Left, p.Y + Top};
        return Parent() ? Parent()->ClientToScreen(inParent) : inParent;
    }
    QPoint g = m_Widget->mapToGlobal(QPoint(p.X, p.Y));
    if (!Showing()) {
        // Not on screen: add up the bounds, as the class library does.
        int x = p.X, y = p.Y;
        // X 5 in a control at Left 10 on a form at Left 100 gives 115.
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
        // The end of the list is the front. The list is changed first because Restack reads the
        // new order from it.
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

// Paints before returning, while Invalidate only queues a redraw that Qt may merge with others.
void TControl::Repaint() {
    QWidget* w = InputWidget(this);
    if (!w || !w->isVisible()) return;
    if (m_Widget)
        w->repaint();
    else
        w->repaint(ToQRect(BoundsRect()));
}

void TControl::Update() { Repaint(); }

// True only if the control and its ancestors are all Visible and the topmost one has a window on
// screen; a control without a parent that is not itself a window gives false.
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
    // The key is passed by reference, so the form can set it to 0 to keep it from the control. The
    // test against this stops a form from previewing its own keys endlessly.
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
        // With Parent cleared, the child's destructor does not call back into this object. The
        // loop takes the last child afresh each time, because deleting one may remove others.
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
    // Locks nest: only the first one stops updates, and two locks need two unlocks before drawing
    // resumes.
    if (m_DrawingLocks++ == 0 && Widget()) Widget()->setUpdatesEnabled(false);
}

void TWinControl::UnlockDrawing() {
    // An unlock without a lock is ignored, so the count never goes below zero.
    if (m_DrawingLocks == 0) return;
    // Enabling updates again repaints the whole widget.
    if (--m_DrawingLocks == 0 && Widget()) Widget()->setUpdatesEnabled(true);
}

void TWinControl::InsertControl(TControl* c) {
    m_Controls.push_back(c);
    if (c->Align() != alNone) Realign();
}

TControl* TWinControl::ControlAtPos(const TPoint& pos, bool allowDisabled) const {
    // Searches from the front, so the topmost of overlapping controls wins. Windowed children are
    // passed over, as Qt delivers the mouse to their own widgets.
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
        // Nested children may reach beyond this widget, where Qt does not draw them, so that part
        // must not count as covered.
        own &= w->rect();
        if (!w->mask().isEmpty()) own &= w->mask();
        // Into the parent's coordinates: a 50 by 30 child at (10, 20) covers x from 10 to 60 and y
        // from 20 to 50.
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
        // Worked out once, and only if some graphic child needs painting. On another device, such
        // as an image, the child widgets do not cover anything, so nothing is cut out.
        if (!covered) covered = p.device() == ClientWidget() ? OpaqueChildren(ClientWidget()) : QRegion();
        p.save();
        if (covered->intersects(box))
            p.setClipRegion(QRegion(box) - *covered, Qt::IntersectClip);
        else
            p.setClipRect(box, Qt::IntersectClip);
        p.translate(box.topLeft());
        // An exception from one control is handled here, so the painter is still restored and the
        // remaining controls are drawn.
        Guarded(c, [&] { vcl_paint(c, p); });
        p.restore();
    }
}

void TWinControl::RemoveControl(TControl* c) {
    std::erase(m_Controls, c);
    if (c->Widget() && c->Widget()->parentWidget() == ClientWidget()) {
        c->Widget()->hide();
        // Qt deletes child widgets with their parent, but this one belongs to its control, so it
        // is detached.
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
    // Graphic siblings have no widget to stack against and are skipped. With B sent to the back of
    // A, B, C the list is B, A, C and B goes under A; brought to the front, nothing follows it and
    // it is raised.
    for (auto it = after; it != m_Controls.end(); ++it)
        if ((*it)->Widget() && (*it)->Widget()->parentWidget() == w->parentWidget()) {
            w->stackUnder((*it)->Widget());
            return;
        }
    w->raise();
}

void TWinControl::FontChanged() {
    TControl::FontChanged();
    // The copy triggers the child's own FontChanged, so the font travels down level by level and
    // stops at controls that have ParentFont off.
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
    // SetBounds on a child leads back here through BoundsChanged; without this flag the layout
    // would recurse.
    if (m_Realigning) return;
    m_Realigning = true;
    TRect r = AlignRect();
    auto place = [&](TAlign which) {
        // Works on a copy, since SetBounds runs OnResize handlers that may change m_Controls.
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
                // Leaves r as it is, so several alClient children get the same rectangle and
                // overlap.
                case alClient: c->SetBounds(r.Left, r.Top, r.Width(), r.Height()); break;
                default: break;
            }
        }
    };
    // Each pass takes its strip from what the earlier ones left. In a 200 by 100 area, an alTop
    // child 20 high and an alLeft child 50 wide leave the alClient child 150 by 80 at (50, 20).
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
    m_Realigning = false;
}

HWND TWinControl::Handle() {
    // Created on first use. The callback captures this, so the destructor has to call
    // DestroyHandle before the object goes.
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
    // The base call has given a previewing form its turn; a key it set to 0 does not reach this
    // control's own handler.
    if (auto h = OnKeyDown; key && h) h(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    TControl::KeyUp(key, shift);
    if (auto h = OnKeyUp; key && h) h(this, key, shift);
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

TCustomForm* GetParentForm(TControl* control) {
    // Follows Parent to the top of the chain and asks that control for its form; a null control
    // gives null.
    for (TControl* c = control; c; c = c->Parent())
        if (!c->Parent()) return c->AsForm();
    return nullptr;
}
