// Controls: TControl (bounds, visibility, text, colour, font, mouse and key
// events), TWinControl (children, z-order, alignment, message handling) and
// the graphic controls' base. Each control keeps its state in its members; a
// windowed one mirrors it into its QWidget, a graphic one is drawn by its
// parent's widget and gets its mouse input from there.
#pragma once

#include <QtCore/qnamespace.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/winuser.h"

class QWidget;
class QPainter;
class QEvent;
class QCursor;
class TWinControl;
class TCustomForm;
class TPopupMenu;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen, ssCommand };
using TShiftState = vcl::Set<TShiftStateItem>;

using TCursor = std::int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char16_t& Key)>;

namespace vcl::detail {
class ControlEvents;
class WindowHost;
QCursor ToQCursor(TCursor cursor);
}  // namespace vcl::detail

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // Left/Top are in the parent's client pixels (a form's on the screen).
    vcl::Property<TWinControl*> Parent;
    vcl::Property<int> Left;
    vcl::Property<int> Top;
    vcl::Property<int> Width;
    vcl::Property<int> Height;
    vcl::Property<int> ClientWidth;
    vcl::Property<int> ClientHeight;
    vcl::Property<bool> Visible{true};
    vcl::Property<bool> Enabled{true};
    // The control's text; Text is the same property under its other name.
    vcl::StringProperty Caption;
    vcl::StringProperty& Text = Caption;
    vcl::StringProperty Hint;
    vcl::Property<bool> ShowHint{false};
    vcl::Property<TColor> Color{clBtnFace};
    vcl::Property<bool> ParentColor{false};
    vcl::Property<bool> ParentFont{true};
    TFont* const Font;
    vcl::Property<bool> DoubleBuffered{false};
    vcl::Property<TCursor> Cursor{crDefault};
    vcl::Property<TAlign> Align{alNone};
    TPopupMenu* PopupMenu = nullptr;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent& OnMouseExit = OnMouseLeave;
    TNotifyEvent OnResize;

    void SetText(const std::u16string& text) { Caption = text; }
    std::u16string GetText() const { return Caption(); }
    void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(Left, Top, Width, Height); }
    TRect ClientRect() const { return Rect(0, 0, ClientWidth, ClientHeight); }
    TPoint ClientToScreen(const TPoint& point) const;
    TPoint ScreenToClient(const TPoint& point) const;
    // Above its siblings; a graphic control stays below the windowed ones,
    // as the class library stacks them.
    void BringToFront();
    void SendToBack();
    void Show() { Visible = true; }
    void Hide() { Visible = false; }
    void Invalidate();
    void Repaint();
    void Refresh() { Repaint(); }
    void Update();
    // Shown on screen: visible, and so is every parent.
    bool Showing() const;
    // Lets go of the decoded pictures that it and what it holds show: it is
    // hidden in its window (a hidden window keeps its pictures).
    virtual void ReleaseHiddenPictures() {}

    // Runs the message through WindowProc at once.
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
    TWndMethod WindowProc;
    virtual void WndProc(TMessage& message);
    void Dispatch(void* message) override;
    // What the control does when the mouse acts on it; the events follow.
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void KeyDown(WORD& key, TShiftState shift);
    virtual void KeyUp(WORD& key, TShiftState shift);

    virtual bool IsWindowed() const { return false; }
    // The control as a form, or null: what GetParentForm asks of the top of
    // every chain it walks, without a cast through the class tree each time.
    virtual TCustomForm* AsForm() { return nullptr; }
    // Whether Paint covers every pixel of the control's rectangle with an
    // opaque colour: a windowed one that does hides what is drawn below it.
    virtual bool PaintsEveryPixel() const { return false; }
    // A windowed control's own widget; null for a graphic control.
    QWidget* Widget() const { return m_Widget; }

protected:
    void SetWidget(QWidget* widget);
    void SetName(const std::u16string& value) override;
    // Whether the control's text follows its name while they are equal.
    bool m_SetCaption = false;
    // The drawing of controls that paint themselves.
    virtual void Paint(QPainter& painter);
    virtual void CaptionChanged();
    virtual void FontChanged();
    virtual void ColorChanged();
    virtual void BoundsChanged();
    virtual void VisibleChanged();
    virtual void ParentChanged();
    // The widget's own resize (the window system's), already mirrored.
    virtual void WidgetResized() {}
    // The client size that the outer size gives (a form has a border).
    virtual void ClientFromBounds();
    void ApplyGeometry();
    void ApplyVisible();
    void InheritFont();
    void InheritColor();

    friend class TWinControl;
    friend class vcl::detail::ControlEvents;
    friend class TCustomForm;
    friend void vcl_paint(TControl*, QPainter&);

private:
    QWidget* m_Widget = nullptr;
    // Where a graphic control was last drawn on its parent.
    TRect m_DrawnRect{};
    vcl::detail::ControlEvents* m_Events = nullptr;
    bool m_InheritingFont = false;
    bool m_InheritingColor = false;
    bool m_Clicked = false;
};

// Controls that have a window of their own and hold other controls.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    vcl::Property<int> TabOrder{0};
    vcl::Property<bool> TabStop{false};

    int ControlCount() const { return int(m_Controls.size()); }
    TControl* Controls(int index) const;
    // The control's window handle, made on first use.
    HWND Handle();
    bool HandleAllocated() const { return m_Handle != nullptr; }
    bool Focused() const;
    void SetFocus();
    bool IsWindowed() const override { return true; }
    void ReleaseHiddenPictures() override;
    // The widget that holds the children (a group box's inner area).
    virtual QWidget* ClientWidget() const;
    // Lays out the children whose Align is set.
    void Realign();
    // The topmost shown graphic child at the point of the client area (a
    // disabled one only if allowed), or null.
    TControl* ControlAtPos(const TPoint& pos, bool allowDisabled = false) const;
    // Draws the shown graphic children that meet the area, bottom to top, on
    // the painter of the client widget.
    void PaintControls(QPainter& painter, const TRect& area);
    // Holds the control's repaints until as many UnlockDrawing calls; the
    // last one repaints it whole.
    void LockDrawing();
    void UnlockDrawing();
    bool IsDrawingLocked() const { return m_DrawingLocks > 0; }
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyUp(WORD& key, TShiftState shift) override;

protected:
    virtual TRect AlignRect() const { return ClientRect(); }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void Restack(TControl* moved);
    void FontChanged() override;
    void ColorChanged() override;
    void BoundsChanged() override;
    void WidgetResized() override;
    virtual LRESULT HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual vcl::detail::WindowHost* HostForHandle() { return nullptr; }
    void DestroyHandle();
    friend class TControl;

private:
    std::vector<TControl*> m_Controls;
    HWND m_Handle = nullptr;
    bool m_Realigning = false;
    int m_DrawingLocks = 0;
};

// Draw themselves on their parent (TImage, TLabel, TShape): no window.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
};

// Windowed controls that draw themselves (panels, notebooks, pages).
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
};

// The form that holds the control, or null.
TCustomForm* GetParentForm(TControl* control);

namespace vcl::detail {
TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
WORD VirtualKeyFromQt(int key);
}  // namespace vcl::detail
