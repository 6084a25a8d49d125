/*
 * Runs forms, the application and the screen on top of Qt. A form's properties and its window
 * mirror each other: setters change the window, while window events write back through Raw() so
 * that they do not echo. Window-handle calls reach a form through its Host, and messages reach it
 * through Dispatch. The list of forms, the active form and the application object are shared by
 * the whole process. The application object is made first, Initialize then makes the QApplication,
 * and Run shows the main form and enters the event loop.
 */
#include "platform/vcl/forms.h"

#include <QApplication>
#include <QThreadPool>
#include <QBitmap>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QSessionManager>
#include <QWindow>

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/vcl/display/no_display.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/start_beside.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/widgets.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"

namespace vcl::detail {
void SetQuitHandler(std::function<void(int)> handler);
void BeginCaptionDrag(TCustomForm* form);
void EndCaptionDrag(TCustomForm* form);

namespace {
// Changes a top-level widget's window flags. A shown window keeps its native
// window: Qt would otherwise destroy and make it again, children and all.
void SetTopLevelFlags(QWidget* w, Qt::WindowFlags f) {
    if (w->isVisible() && w->windowHandle()) {
        // Sets the widget's record without touching the native window, which is why the window
        // itself is told on the next line.
        w->overrideWindowFlags(f);
        w->windowHandle()->setFlags(f);
        return;
    }
    // Read beforehand because setWindowFlags hides the widget.
    const bool was = w->isVisible();
    w->setWindowFlags(f);
    if (was) w->show();
}

QPointer<QWidget> g_ActiveWidget;
// Set when a form is shown, activated or brought to front, and cleared when that form hides or is
// destroyed, so it does not outlive the form.
TCustomForm* g_ActiveForm = nullptr;
std::vector<TCustomForm*>& AllForms() {
    // Never freed, so that forms destroyed during exit can still take themselves off the list.
    static auto* forms = new std::vector<TCustomForm*>;
    return *forms;
}
std::function<void(TForm*)>& ModalHandler() {
    static std::function<void(TForm*)> h;
    return h;
}

// The arguments are separated by zero bytes: "prog", 0, "-x", 0 gives two entries. An empty
// argument is kept as an empty string, and a last one without its zero byte still counts.
std::vector<std::string> CommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::u16string ExePath() {
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return u"";
    return win::UnmapPath(std::string(buf, std::size_t(n)));
}
}  // namespace

void EnsureQt() {
    if (!QCoreApplication::instance()) App()->Initialize();
}

bool IsOffscreen() {
    // False as well when there is no application object yet, or one without a user interface.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    QString p = QGuiApplication::platformName();
    return p == "offscreen" || p == "minimal";
}

bool HasSessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // The placeholder that NameNoSessionBus puts in the environment counts as having no bus.
    return bus && std::strcmp(bus, kNoSessionBus) != 0;
}

void HandleException(TObject* sender) { App()->HandleException(sender); }

// The form's window: mirrors what the window system does to it.
class FormWidget : public PaintWidget {
public:
    FormWidget(TCustomForm* form) : PaintWidget(form), m_Form(form) {
        setWindowFlag(Qt::Window);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The window system's close request is WM_CLOSE to the form.
        e->ignore();
        try {
            m_Form->Perform(WM_CLOSE, 0, 0);
        } catch (...) {
            HandleException(m_Form);
        }
    }
    void moveEvent(QMoveEvent*) override {
        // Raw, because the setter would move the window again in answer to its own move.
        m_Form->Left.Raw() = x();
        m_Form->Top.Raw() = y();
    }
    void resizeEvent(QResizeEvent*) override {
        // Compared before the values are overwritten. A resize made by the program has already
        // stored these sizes and called OnResize in BoundsChanged, so the event it causes is not
        // reported twice; one made by the user differs.
        bool changed = m_Form->ClientWidth != width() || m_Form->ClientHeight != height();
        m_Form->ClientWidth.Raw() = width();
        m_Form->ClientHeight.Raw() = height();
        // The widget is the client area. With a border, 320 by 240 inside gives a Width of 336 and
        // a Height of 279.
        m_Form->Width.Raw() = width() + m_Form->NonClientWidth();
        m_Form->Height.Raw() = height() + m_Form->NonClientHeight();
        if (changed) {
            m_Form->Realign();
            if (m_Form->OnResize) m_Form->OnResize(m_Form);
        }
    }
    void changeEvent(QEvent* e) override {
        // State changes the form itself is making are skipped, since its properties already hold
        // them.
        if (e->type() == QEvent::WindowStateChange && !m_Form->m_ApplyingState) {
            TWindowState s = isMinimized() ? wsMinimized : isMaximized() ? wsMaximized : wsNormal;
            TWindowState old = m_Form->WindowState;
            m_Form->WindowState.Raw() = s;
            // The user minimised it: the system command the form would get.
            if (s == wsMinimized && old != wsMinimized) m_Form->Perform(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        }
        if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
            g_ActiveForm = m_Form;
            if (m_Form->OnActivate) m_Form->OnActivate(m_Form);
        } else if (e->type() == QEvent::ActivationChange && m_Form->OnDeactivate) {
            m_Form->OnDeactivate(m_Form);
        }
        PaintWidget::changeEvent(e);
    }

private:
    TCustomForm* m_Form;
};

}  // namespace vcl::detail

using namespace vcl::detail;

// --- the form behind its window handle ---

class TCustomForm::Host : public WindowHost {
public:
    // Turns calls made on the window handle into property assignments, so they run the same
    // setters and events as the program's own assignments.
    explicit Host(TCustomForm* f) : m_F(f) {}
    bool HostVisible() const override { return m_F->Visible; }
    void HostShowWindow(int command) override {
        switch (command) {
            case SW_HIDE: m_F->Visible = false; break;
            case SW_SHOWMINIMIZED:
            case SW_MINIMIZE:
            case SW_SHOWMINNOACTIVE:
                // Shown before the state is set, because the WindowState setter merely records its
                // value while the form is hidden.
                m_F->Visible = true;
                m_F->WindowState = wsMinimized;
                break;
            case SW_SHOWMAXIMIZED:
                m_F->Visible = true;
                m_F->WindowState = wsMaximized;
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                m_F->Visible = true;
                m_F->WindowState = wsNormal;
                break;
            default: m_F->Visible = true; break;
        }
    }
    void HostSetForeground() override { m_F->BringToFront(); }
    void HostSetPos(HWND after, int x, int y, int cx, int cy, UINT flags) override {
        // Hiding comes first and showing last, so that a form being hidden or shown is moved and
        // sized out of sight.
        if (flags & SWP_HIDEWINDOW) m_F->Visible = false;
        if (!(flags & SWP_NOMOVE)) m_F->SetBounds(x, y, m_F->Width, m_F->Height);
        if (!(flags & SWP_NOSIZE)) m_F->SetBounds(m_F->Left, m_F->Top, cx, cy);
        if (!(flags & SWP_NOZORDER)) {
            QWidget* w = m_F->Widget();
            bool top = after == HWND_TOPMOST;
            if (after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
                Qt::WindowFlags f = w->windowFlags();
                f.setFlag(Qt::WindowStaysOnTopHint, top);
                // Changing the flags can send window state events; the mark keeps changeEvent from
                // taking them for the user's doing.
                m_F->m_ApplyingState = true;
                SetTopLevelFlags(w, f);
                m_F->m_ApplyingState = false;
            }
            if (after != HWND_BOTTOM) w->raise();
        }
        if (flags & SWP_SHOWWINDOW) m_F->Visible = true;
    }
    LONG HostStyle() const override {
        LONG s = m_F->BorderStyle == bsNone ? WS_POPUP : WS_CAPTION | WS_SYSMENU;
        if (m_F->BorderStyle == bsSizeable) s |= WS_THICKFRAME;
        // Taken from m_MinimizeBox and not from BorderIcons, because HostSetStyle can change the
        // one without the other.
        if (m_F->m_MinimizeBox) s |= WS_MINIMIZEBOX;
        if (m_F->BorderIcons().Contains(biMaximize) && m_F->BorderStyle != bsNone) s |= WS_MAXIMIZEBOX;
        if (m_F->Visible) s |= WS_VISIBLE;
        if (m_F->WindowState == wsMinimized) s |= WS_MINIMIZE;
        return s;
    }
    void HostSetStyle(LONG style) override {
        m_F->m_MinimizeBox = (style & WS_MINIMIZEBOX) != 0;
        m_F->ApplyWindowFlags();
    }
    void HostSetRegion(const QRegion* region) override {
        delete m_F->m_Region;
        // A copy, so the caller keeps its own region. Null removes the shape.
        m_F->m_Region = region ? new QRegion(*region) : nullptr;
        m_F->ApplyMask();
    }

private:
    TCustomForm* m_F;
};

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), Icon(new TIcon), m_Host(new Host(this)) {
    m_SetCaption = true;
    AllForms().push_back(this);
    // Made before the setters are bound and the bounds set, as those reach the window through
    // Widget().
    SetWidget(new FormWidget(this));
    Visible.Raw() = false;  // a form shows when asked to
    Color.Raw() = clBtnFace;
    ParentFont.Raw() = false;
    m_MinimizeBox = BorderIcons().Contains(biMinimize);
    // The outer size leads and the client size follows: 336 with a border gives 320, and a width
    // smaller than the border gives 0. Assigning the present value returns early and so raises no
    // OnResize.
    Width.Bind([this](const int& v) {
        if (Width == v) return;
        Width.Raw() = v;
        ClientWidth.Raw() = std::max(0, v - NonClientWidth());
        BoundsChanged();
    });
    Height.Bind([this](const int& v) {
        if (Height == v) return;
        Height.Raw() = v;
        ClientHeight.Raw() = std::max(0, v - NonClientHeight());
        BoundsChanged();
    });
    // Goes by way of Width, so both properties share one path: 320 asks for 336, whose setter
    // stores 320 here.
    ClientWidth.Bind([this](const int& v) { Width = v + NonClientWidth(); });
    ClientHeight.Bind([this](const int& v) { Height = v + NonClientHeight(); });
    SetBounds(0, 0, 320 + NonClientWidth(), 240 + NonClientHeight());
    BorderStyle.Bind([this](const TFormBorderStyle& v) {
        // Read before the style changes, since the border size depends on it. A 400 by 300 client
        // area is 416 by 339 outside with a border, and 400 by 300 with bsNone.
        int cw = ClientWidth, ch = ClientHeight;
        BorderStyle.Raw() = v;
        ApplyWindowFlags();
        // The client area keeps its size; the border changes the outer one.
        Width.Raw() = cw + NonClientWidth();
        Height.Raw() = ch + NonClientHeight();
    });
    BorderIcons.Bind([this](const TBorderIcons& v) {
        BorderIcons.Raw() = v;
        // Replaces a minimise box set earlier through the window style.
        m_MinimizeBox = v.Contains(biMinimize);
        ApplyWindowFlags();
    });
    WindowState.Bind([this](const TWindowState& v) {
        WindowState.Raw() = v;
        // A hidden form just remembers the state; VisibleChanged applies it when the form shows.
        if (!Visible) return;
        // A shown window already in that state has nothing to change.
        const Qt::WindowStates now = Widget()->windowState();
        // A minimised window can keep its maximised bit for its return, so maximised counts only
        // without the minimised bit.
        const bool same = v == wsMinimized   ? bool(now & Qt::WindowMinimized)
                          : v == wsMaximized ? bool(now & Qt::WindowMaximized) && !(now & Qt::WindowMinimized)
                                             : !(now & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        if (same && Widget()->isVisible()) return;
        m_ApplyingState = true;
        if (v == wsMinimized)
            Widget()->showMinimized();
        else if (v == wsMaximized)
            Widget()->showMaximized();
        else
            Widget()->showNormal();
        m_ApplyingState = false;
    });
    auto mask = [this](auto& prop) {
        prop.Bind([this, &prop](const auto& v) {
            prop.Raw() = v;
            ApplyMask();
        });
    };
    mask(TransparentColor);
    mask(TransparentColorValue);
    AlphaBlendValue.Bind([this](const int& v) {
        AlphaBlendValue.Raw() = v;
        // Kept but not applied while AlphaBlend is off; turning that on uses the stored value. 128
        // gives an opacity of about 0.5.
        if (AlphaBlend) Widget()->setWindowOpacity(v / 255.0);
    });
    AlphaBlend.Bind([this](const bool& v) {
        AlphaBlend.Raw() = v;
        Widget()->setWindowOpacity(v ? AlphaBlendValue / 255.0 : 1.0);
    });
    Icon->OnChange = [this] {
        if (!Icon->Empty()) Widget()->setWindowIcon(QIcon(QPixmap::fromImage(Icon->Image())));
    };
    ApplyWindowFlags();
    Handle();  // a form hears broadcasts from its start, as a window does
}

TCustomForm::~TCustomForm() {
    // Runs while the form and its controls are still whole. An exception leaving a destructor
    // would end the program, so it is reported here.
    if (OnDestroy) {
        try {
            OnDestroy(this);
        } catch (...) {
            vcl::detail::HandleException(this);
        }
    }
    // From here the form is removed from each place that still points to it: the caption drag, the
    // form list, the active form and the main form.
    EndCaptionDrag(this);
    std::erase(AllForms(), this);
    if (g_ActiveForm == this) g_ActiveForm = nullptr;
    if (App()->m_MainForm == this) App()->m_MainForm = nullptr;
    delete Icon;
    delete m_Region;
    delete m_ColorMask;
    // The children's widgets go with the children, before the form's own.
    while (ControlCount() > 0) {
        TControl* c = Controls(ControlCount() - 1);
        RemoveControl(c);
        // Raw, so that the control does not go back through the parent it was just removed from.
        // Taking the last one each time lets the count fall to zero.
        c->Parent.Raw() = nullptr;
        delete c;
    }
    // Done here while m_Host still exists; the members go after this body.
    DestroyHandle();
}

void TCustomForm::ClientFromBounds() {
    ClientWidth.Raw() = std::max(0, Width - NonClientWidth());
    ClientHeight.Raw() = std::max(0, Height - NonClientHeight());
}

// Fixed border sizes, not asked of the window manager, so that sizes come out the same everywhere.
int TCustomForm::NonClientWidth() const { return BorderStyle == bsNone ? 0 : 16; }
int TCustomForm::NonClientHeight() const { return BorderStyle == bsNone ? 0 : 39; }

WindowHost* TCustomForm::HostForHandle() { return m_Host.get(); }

void TCustomForm::ApplyWindowFlags() {
    QWidget* w = Widget();
    Qt::WindowFlags f = Qt::Window;
    if (BorderStyle == bsNone) {
        f |= Qt::FramelessWindowHint;
    } else {
        f |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (BorderStyle == bsToolWindow || BorderStyle == bsSizeToolWin) f |= Qt::Tool;
        if (BorderIcons().Contains(biMaximize)) f |= Qt::WindowMaximizeButtonHint;
    }
    if (m_MinimizeBox) f |= Qt::WindowMinimizeButtonHint;
    // Staying on top is recorded in the widget alone, by HostSetPos, so it must be carried over or
    // a change of border would lose it.
    if (w->windowFlags() & Qt::WindowStaysOnTopHint) f |= Qt::WindowStaysOnTopHint;
    // Changing flags can make the window anew, so equal flags are left alone.
    if (w->windowFlags() == f) return;
    m_ApplyingState = true;
    SetTopLevelFlags(w, f);
    m_ApplyingState = false;
}

void TCustomForm::CaptionChanged() { Widget()->setWindowTitle(QString::fromStdU16String(Caption())); }

void TCustomForm::ColorChanged() {
    TWinControl::ColorChanged();
    Widget()->update();
}

void TCustomForm::Paint(QPainter& p) { p.fillRect(QRect(0, 0, Widget()->width(), Widget()->height()), ToQColor(Color)); }

// Gives the widget the client size, since the window manager draws the border outside it. Negative
// sizes become 0.
void TCustomForm::BoundsChanged() {
    QWidget* w = Widget();
    w->move(Left, Top);
    w->resize(std::max(0, ClientWidth()), std::max(0, ClientHeight()));
    Realign();
    if (OnResize) OnResize(this);
}

void TCustomForm::VisibleChanged() {
    QWidget* w = Widget();
    if (Visible) {
        // Centred on the first show only, so a form the user has moved comes back where it was. On
        // a 1920 wide screen a form 336 wide gets Left = 792.
        if (!m_Shown) {
            m_Shown = true;
            if (Position == poScreenCenter || Position == poDesktopCenter || Position == poMainFormCenter ||
                Position == poOwnerFormCenter) {
                // Raw on both, so that the window moves once, in BoundsChanged.
                Left.Raw() = (TheScreen()->Width - Width) / 2;
                Top.Raw() = (TheScreen()->Height - Height) / 2;
                BoundsChanged();
            }
        }
        // Before the window appears, so that OnShow can still change size, state or contents
        // unseen.
        DoShow();
        if (!Visible) return;  // OnShow hid it again
        m_ApplyingState = true;
        if (WindowState == wsMinimized)
            w->showMinimized();
        else if (WindowState == wsMaximized)
            w->showMaximized();
        else
            w->show();
        m_ApplyingState = false;
        g_ActiveForm = this;
        // Last, because the colour's shape is taken from a visible window.
        ApplyMask();
    } else {
        w->hide();
        if (g_ActiveForm == this) g_ActiveForm = nullptr;
        DoHide();
    }
}

void TCustomForm::DoShow() {
    // Called through a copy, so that a handler that replaces OnShow does not destroy the function
    // it is running in. DoHide and DoClose do the same.
    if (auto h = OnShow) h(this);
}
void TCustomForm::DoHide() {
    if (auto h = OnHide) h(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
    if (auto h = OnClose) h(this, action);
}

void TCustomForm::Show() {
    Visible = true;
    BringToFront();
}

void TCustomForm::BringToFront() {
    if (!Visible) return;
    Widget()->raise();
    Widget()->activateWindow();
    g_ActiveForm = this;
}

bool TCustomForm::Active() const { return g_ActiveForm == this; }

bool TCustomForm::CloseQuery() {
    // Without a handler, closing is allowed.
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

// CloseQuery may refuse first, then OnClose chooses the action, caHide unless it says otherwise.
void TCustomForm::Close() {
    if (m_Modal) {
        // Just ends the wait: the loop in ShowModal sees the result and runs CloseQuery and
        // DoClose there, so they are not run here too.
        ModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // For the main form, every action but caNone ends the program, whether it was to hide,
    // minimise or free.
    if (App()->MainForm() == this) {
        App()->Terminate();
        return;
    }
    switch (action) {
        case caHide: Hide(); break;
        case caMinimize: WindowState = wsMinimized; break;
        case caFree: Release(); break;
        default: break;
    }
}

// Hides now and deletes from the event queue, because the caller may be one of the form's own
// handlers and must be able to return. If the form is destroyed before that, its widget goes with
// it, the guard turns null and nothing is deleted twice.
void TCustomForm::Release() {
    Hide();
    QPointer<QWidget> guard(Widget());
    TCustomForm* self = this;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, self] {
            if (guard) delete self;
        },
        Qt::QueuedConnection);
}

// Shows the form and pumps events until ModalResult is set and the close steps agree. A form that
// is visible or already modal is refused.
int TCustomForm::ShowModal() {
    if (Visible || m_Modal) throw EInvalidOperation(u"Cannot make a visible window modal");
    // Both are set before the form shows, so that an OnShow handler can call Close or set a result
    // and have the loop below find it.
    m_Modal = true;
    ModalResult = mrNone;
    Widget()->setWindowModality(Qt::ApplicationModal);
    try {
        Visible = true;
    } catch (...) {
        // OnShow raised: the form is no modal form then.
        m_Modal = false;
        Visible = false;
        Widget()->setWindowModality(Qt::NonModal);
        throw;
    }
    BringToFront();
    if (auto& handler = ModalHandler()) {
        auto h = handler;
        // Queued, not called, so that the handler runs from the loop below with the form already
        // shown and waiting.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h, this] { h(static_cast<TForm*>(this)); }, Qt::QueuedConnection);
    } else if (IsOffscreen()) {
        ModalResult = mrCancel;  // nobody to answer it
    }
    for (;;) {
        if (App()->Terminated())
            ModalResult = mrCancel;
        else if (!Visible && ModalResult == mrNone)
            ModalResult = mrCancel;
        if (ModalResult != mrNone) {
            // Ending the modal show runs the same close steps as Close.
            TCloseAction action = caHide;
            if (!CloseQuery())
                action = caNone;
            else
                DoClose(action);
            // A refusal clears the result and the wait goes on. Once the program is ending, a
            // refusal no longer holds the form open.
            if (action == caNone && !App()->Terminated()) {
                ModalResult = mrNone;
            } else {
                break;
            }
        }
        // Sleeps until something happens, so the tests above run again after each batch of events.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    m_Modal = false;
    Visible = false;
    Widget()->setWindowModality(Qt::NonModal);
    return ModalResult;
}

// Joins the region set through the handle with the shape of the transparent colour. Where both
// exist, a pixel shows only if both allow it.
void TCustomForm::ApplyMask() {
    QWidget* w = Widget();
    QRegion mask;
    bool have = false;
    if (m_Region) {
        mask = *m_Region;
        have = true;
    }
    // The colour's shape is taken from what a shown window draws; a hidden
    // one gets it when it shows.
    if (TransparentColor && w->width() > 0 && w->height() > 0 && w->isVisible()) {
        // A format without transparency, so that pixels compare with the opaque key colour.
        QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QColor key = ToQColor(TransparentColorValue);
        QBitmap bits = QBitmap::fromImage(img.createMaskFromColor(key.rgb(), Qt::MaskInColor));
        QRegion colour(bits);
        mask = have ? mask.intersected(colour) : colour;
        have = true;
    }
    // Without either source an earlier mask must be taken off, or the window would keep its old
    // shape.
    if (have)
        w->setMask(mask);
    else
        w->clearMask();
}

void TCustomForm::UpdateTransparentMask() { ApplyMask(); }

// Gathers many requests into one: the first starts a zero timer, and later ones return until it
// has run. The widget is the timer's context, so the call is dropped if the window goes first.
void TCustomForm::ScheduleTransparentMask() {
    if (!TransparentColor || m_MaskPending || !Visible) return;
    m_MaskPending = true;
    QTimer::singleShot(0, Widget(), [this] {
        m_MaskPending = false;
        ApplyMask();
    });
}

void TCustomForm::SystemCommand(TMessage& m) {
    // The low four bits are not part of the command: 0xF012, a move begun from the caption,
    // becomes 0xF010, which is SC_MOVE.
    WPARAM cmd = m.WParam & 0xFFF0;
    switch (cmd) {
        case SC_MINIMIZE:
            // The main form's minimise is the application's.
            if (App()->MainForm() == this)
                App()->WndProc(m);
            else
                WindowState = wsMinimized;
            break;
        case SC_RESTORE:
            // If the application is not minimised, its Restore would do nothing, so a main form
            // that is maximised, for example, is set to normal directly.
            if (App()->MainForm() == this && App()->IsMinimized())
                App()->WndProc(m);
            else
                WindowState = wsNormal;
            break;
        case SC_MAXIMIZE: WindowState = wsMaximized; break;
        case SC_CLOSE: Close(); break;
        case SC_MOVE:
            // The caption drag: the form follows the mouse until the button is
            // up, or the window manager takes it over once the mouse moves.
            BeginCaptionDrag(this);
            break;
        default: break;
    }
}

void TCustomForm::Dispatch(void* message) {
    auto* m = static_cast<TMessage*>(message);
    switch (m->Msg) {
        case WM_CLOSE: Close(); break;
        case WM_SYSCOMMAND: SystemCommand(*m); break;
        // The end of the session asks the same question as closing, but runs no OnClose and hides
        // nothing.
        case WM_QUERYENDSESSION: m->Result = CloseQuery() ? 1 : 0; break;
        default: TWinControl::Dispatch(message); break;
    }
}

void TCustomForm::DefaultHandler(void* message) {
    auto* m = static_cast<TMessage*>(message);
    // WM_CLOSE is passed on as WM_NULL, because the default answer to it is to destroy the window,
    // and here Close decides that.
    m->Result = DefWindowProcW(nullptr, m->Msg == WM_CLOSE ? WM_NULL : m->Msg, m->WParam, m->LParam);
}

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {}
TDataModule::~TDataModule() {
    if (OnDestroy) OnDestroy(this);
}

// --- TApplication ---

namespace {
// Stands behind the application's own handle, which has no widget: visibility is a plain flag, and
// position, style and region requests are ignored.
class AppHost : public WindowHost {
public:
    bool HostVisible() const override { return m_Visible; }
    void HostShowWindow(int command) override {
        m_Visible = command != SW_HIDE;
        if (command == SW_RESTORE || command == SW_SHOWNORMAL) App()->Restore();
        if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) App()->Minimize();
    }
    void HostSetForeground() override { App()->BringToFront(); }
    void HostSetPos(HWND, int, int, int, int, UINT) override {}
    LONG HostStyle() const override { return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | (m_Visible ? WS_VISIBLE : 0); }
    void HostSetStyle(LONG) override {}
    void HostSetRegion(const QRegion*) override {}

private:
    bool m_Visible = true;
};
AppHost g_AppHost;
}  // namespace

namespace {
vcl::detail::StartBeside g_StartBeside;
bool g_OpenFontsBeside = false;

// The cores the process may run on. With two, the window's thread and the
// pictures' decoders take both while the forms are made, and a thread that
// opens the fonts beside them only takes turns with the window's.
int CoresToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the cores cannot be read it answers 1, which keeps the fonts from being opened beside the
    // window's thread.
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Without a session bus, the accessibility bridge would try to start one
// (dbus-launch) when the first list view is made, which costs more than the
// whole window; a desktop session names its own bus. The application object
// is made before any thread, and the environment must not change once
// threads read it (the root's path is read from it), so it is named then;
// Initialize names it again for a caller that took it away since.
void NameNoSessionBus() {
    // An address that is already there stays.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", vcl::detail::kNoSessionBus, 0);
}
}  // namespace

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner), ExeName([] { return ExePath(); }), Icon(new TIcon) {
    // The thread that makes the application object runs its windows.
    win::SetRegistryWait(win::kWindowRegistryWaitMs);
    NameNoSessionBus();
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string file = n > 0 ? std::string(buf, std::size_t(n)) : std::string("program");
    file = file.substr(file.find_last_of('/') + 1);
    // The file name up to its last dot: "/opt/demo.bin" gives "demo", and a name without a dot is
    // kept whole. Written raw, before the setter exists.
    Title.Raw() = win::FromUtf8(file.substr(0, file.rfind('.')));
    Title.Bind([this](const std::u16string& v) {
        Title.Raw() = v;
        if (QCoreApplication::instance()) QCoreApplication::setApplicationName(QString::fromStdU16String(v));
    });
    Icon->OnChange = [this] {
        if (QCoreApplication::instance() && !Icon->Empty())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(Icon->Image())));
    };
}

TApplication::~TApplication() {
    DestroyComponents();
    delete Icon;
}

namespace vcl {
FontsOpenedBeside::FontsOpenedBeside() { g_OpenFontsBeside = true; }
FontsOpenedBeside::~FontsOpenedBeside() {
    g_StartBeside.Finish();
    g_OpenFontsBeside = false;
}
}  // namespace vcl

// Makes the QApplication on the first call. If one exists already, that part is skipped, and the
// quit handler, message delivery and the handle are still set up.
void TApplication::Initialize() {
    if (!QCoreApplication::instance()) {
        m_ArgStore = CommandLine();
        if (m_ArgStore.empty()) m_ArgStore.push_back("program");
        // The pointers lead into the stored strings, so they are taken once the list is complete.
        // Both lists are members because QApplication keeps using argc and argv for as long as it
        // lives.
        for (auto& s : m_ArgStore) m_Argv.push_back(s.data());
        // The closing null is not counted: two arguments give three entries and m_Argc = 2.
        m_Argv.push_back(nullptr);
        m_Argc = int(m_ArgStore.size());
        NameNoSessionBus();
        g_StartBeside.Start();
        try {
            const std::string& self = m_ArgStore[0];
            // Lives to the end of the try block, so messages from the making of the QApplication
            // are passed on right after it.
            const vcl::NoDisplayAnswer noDisplay(self.substr(self.find_last_of('/') + 1).c_str());
            m_Qt = std::make_unique<QApplication>(m_Argc, m_Argv.data());
        } catch (...) {
            // The work started beside must be ended on this way out as well.
            g_StartBeside.Finish();
            throw;
        }
        g_StartBeside.WaitForConfiguration();
        if (g_OpenFontsBeside && CoresToRunOn() > 2)
            g_StartBeside.OpenFont(TFont().ToQFont());
        else
            g_StartBeside.Finish();
        // Qt's painter splits a large picture over a pool of one thread per
        // core, each kept 30 s after with its stack and event loop; the
        // program's pictures are few and painted once, so two do.
        if (QThreadPool* pool = QThreadPool::globalInstance()) pool->setMaxThreadCount(2);
        // The class library frees its forms at exit. The QApplication stays:
        // Qt's own statics made since start are gone by then.
        std::atexit([] {
            g_StartBeside.Finish();
            App()->DestroyComponents();
            vcl::detail::StopMessageDelivery();
            (void)App()->m_Qt.release();
        });
    }
    // The program ends through Terminate, so hiding the last window must not end it.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setQuitOnLastWindowClosed(false);
    SetQuitHandler([this](int) { Terminate(); });
    StartMessageDelivery();
    Handle();
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, [](QSessionManager& manager) {
        // Ending the session asks every window, as Windows does.
        for (HWND h : TopLevelWindows())
            if (!SendMessageW(h, WM_QUERYENDSESSION, 0, 0)) manager.cancel();
    });
}

void TApplication::Run() {
    EnsureQt();
    vcl::detail::MessageLoopStarting();
    // Without a main form there is nothing to run, as in the class library.
    if (!m_MainForm) return;
    if (ShowMainForm && !m_Terminated) {
        // Minimize may have been called before there was a visible form to apply it to, so its
        // state is applied now.
        if (m_Minimized) m_MainForm->WindowState = wsMinimized;
        m_MainForm->Visible = true;
    }
    m_Running = true;
    // Qt's exit does nothing before exec runs, so a Terminate called earlier is known by the flag
    // alone.
    if (!m_Terminated) QCoreApplication::exec();
    m_Running = false;
    vcl::detail::MessageLoopEnded();
}

void TApplication::Terminate() {
    // Also read by ShowModal, whose own loop has to end before exec can return.
    m_Terminated = true;
    if (QCoreApplication::instance()) QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
    // Events belong to the window thread, so a call from another thread returns without doing
    // anything.
    if (!QCoreApplication::instance() || !IsUiThread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
    if (!QCoreApplication::instance()) return;
    // Unlike ProcessMessages, waits until there is something to handle.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TApplication::Minimize() {
    if (m_Minimized) return;
    // Set before the form is touched, so that a request coming back from the form finds the work
    // done and returns.
    m_Minimized = true;
    if (m_MainForm && m_MainForm->Visible) m_MainForm->WindowState = wsMinimized;
    if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
    if (!m_Minimized) return;
    m_Minimized = false;
    // A main form that is not minimised, such as one set to maximised meanwhile, keeps its state.
    if (m_MainForm && m_MainForm->WindowState == wsMinimized) m_MainForm->WindowState = wsNormal;
    if (OnRestore) OnRestore(this);
}

void TApplication::BringToFront() {
    if (g_ActiveForm)
        g_ActiveForm->BringToFront();
    else if (m_MainForm)
        m_MainForm->BringToFront();
}

void TApplication::ShowException(Exception* e) {
    std::u16string msg = e ? e->Message() : u"";
    // Adds a full stop if the last character sorts after one: "Disk full" becomes "Disk full.",
    // while a text ending in "." or ")" stays as it is.
    if (!msg.empty() && msg.back() > u'.') msg += u'.';
    MessageBoxW(nullptr, msg.c_str(), Title().c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(TObject* sender) {
    try {
        // Throws the current exception again to sort it by type, so this must be called from
        // inside a catch block; with no exception under way it would end the program.
        throw;
    } catch (Exception& e) {
        if (OnException)
            OnException(sender, &e);
        else
            ShowException(&e);
    } catch (std::exception& e) {
        // Wrapped, so that OnException receives one type. The wrapper lives for this call only,
        // and a handler must not keep the pointer.
        Exception ex(win::FromUtf8(e.what()));
        if (OnException)
            OnException(sender, &ex);
        else
            ShowException(&ex);
    } catch (...) {
        Exception ex(u"");
        // Nothing is known about such an exception, so OnException is passed over and an empty
        // message is shown.
        ShowException(&ex);
    }
}

int TApplication::MessageBox(const std::u16string& text, const std::u16string& caption, int flags) {
    return MessageBoxW(MainFormHandle(), text.c_str(), caption.c_str(), UINT(flags));
}

void TApplication::HookMainWindow(const TWindowHook& hook) { m_Hooks.push_back(hook); }

void TApplication::UnhookMainWindow(const TWindowHook& hook) {
    // Compared by Key, as function objects cannot be compared with each other. Each entry with
    // that key goes.
    std::erase_if(m_Hooks, [&](const TWindowHook& h) { return h.Key == hook.Key; });
}

HWND TApplication::Handle() {
    // Made on first use. Its procedure packs the values into a TMessage, and what WndProc leaves
    // in Result goes back to the sender.
    if (!m_Handle)
        m_Handle = NewWindow(
            [this](HWND, UINT msg, WPARAM w, LPARAM l) {
                TMessage m{msg, w, l, 0};
                WndProc(m);
                return m.Result;
            },
            true, &g_AppHost);
    return m_Handle;
}

HWND TApplication::MainFormHandle() { return m_MainForm ? m_MainForm->Handle() : nullptr; }

void TApplication::WndProc(TMessage& m) {
    // Runs over a copy, because a hook may add or remove hooks. The first one to return true ends
    // the handling, and its Result stands.
    auto hooks = m_Hooks;
    for (auto& h : hooks)
        if (h.Proc && h.Proc(m)) return;
    switch (m.Msg) {
        case WM_SYSCOMMAND:
            if ((m.WParam & 0xFFF0) == SC_MINIMIZE)
                Minimize();
            else if ((m.WParam & 0xFFF0) == SC_RESTORE)
                Restore();
            break;
        case WM_CLOSE:
            if (m_MainForm) m_MainForm->Close();
            break;
        case WM_QUERYENDSESSION: m.Result = 1; break;
        case WM_ENDSESSION:
            // A zero WParam means the session goes on after all.
            if (m.WParam) Terminate();
            break;
        default: m.Result = DefWindowProcW(m_Handle, m.Msg, m.WParam, m.LParam); break;
    }
}

// Knows this program's forms only; null when none of them is active.
HWND GetForegroundWindow() { return g_ActiveForm ? g_ActiveForm->Handle() : nullptr; }

// --- TScreen ---

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner),
      Width([] {
          EnsureQt();
          QScreen* s = QGuiApplication::primaryScreen();
          // With no screen to ask, a size of 1024 by 768 is assumed.
          return s ? s->geometry().width() : 1024;
      }),
      Height([] {
          EnsureQt();
          QScreen* s = QGuiApplication::primaryScreen();
          return s ? s->geometry().height() : 768;
      }),
      ActiveForm([] { return g_ActiveForm; }),
      FormCount([] { return int(AllForms().size()); }) {
    Cursor.Bind([this](const TCursor& v) {
        EnsureQt();
        // Qt stacks these cursors, so the one set before is taken off before another goes on.
        // Otherwise crDefault would bring back an older cursor and not the normal one.
        if (Cursor() != crDefault) QApplication::restoreOverrideCursor();
        Cursor.Raw() = v;
        if (v != crDefault) QApplication::setOverrideCursor(ToQCursor(v));
    });
}

TCustomForm* TScreen::Forms(int index) const {
    auto& all = AllForms();
    if (index < 0 || index >= int(all.size())) throw EListError(u"List index out of bounds");
    return all[std::size_t(index)];
}

// Made on first use, so that the layer's own calls from static initialisers
// of other files find them; never freed (the exit handler frees the forms).
TApplication* vcl::detail::App() {
    static auto* app = new TApplication(nullptr);
    return app;
}
TScreen* vcl::detail::TheScreen() {
    static auto* screen = new TScreen(nullptr);
    return screen;
}
// Set through the same functions the layer calls, so whichever runs first makes the one object.
TApplication* const Application = vcl::detail::App();
TScreen* const Screen = vcl::detail::TheScreen();

int ParamCount() {
    static const auto args = CommandLine();
    // The program's own name is not counted: three entries give 2.
    return args.empty() ? 0 : int(args.size()) - 1;
}

std::u16string ParamStr(int index) {
    static const auto args = CommandLine();
    // Index 0 is the path of the running file, not the name it was started by. An index out of
    // range gives an empty string.
    if (index == 0) return App()->ExeName();
    if (index < 0 || index >= int(args.size())) return u"";
    return win::FromUtf8(args[std::size_t(index)]);
}

void ShowMessage(const std::u16string& text) { MessageBoxW(nullptr, text.c_str(), App()->Title().c_str(), MB_OK); }

namespace vcl::test {
// An empty function takes the handler away again, and ShowModal then behaves as without one.
void SetModalHandler(std::function<void(TForm*)> handler) { ModalHandler() = std::move(handler); }
}  // namespace vcl::test
