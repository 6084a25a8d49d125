/*
 * Runs one notification-area icon through a single NOTIFYICONDATAW record that the setters edit
 * and Update sends to the shell. The shell reports mouse events to a hidden window whose messages
 * reach DoMessage, which calls the Do methods; these raise the component's events and, through
 * Act, restore the program or open the menu. A second path is the application hook, which turns
 * the system's minimise and restore commands into Minimize and Restore while the icon is visible.
 * The animation timer steps through the image list and ends in the same Update.
 */
#include "app/core/my_tray_icon.h"

#include <cstdint>
#include <cstring>

#include "platform/win/debug.h"

TMyTrayIcon::TMyTrayIcon(TComponent* AOwner) : TComponent(AOwner), FIcon(new TIcon()), FTimer(new TTimer(nullptr)) {
    FIcon->Assign(Application->Icon);
    OnAnimate = [this](TObject* sender) { DoOnAnimate(sender); };
    FTimer->Enabled = false;
    FTimer->OnTimer = OnAnimate;
    FTimer->Interval = 1000;
    FIconData = NOTIFYICONDATAW{};
    FIconData.cbSize = sizeof FIconData;
    // The shell needs a window to post to, and this hidden one exists only for that; it must last
    // as long as the icon does.
    FIconData.hWnd = AllocateHWnd([this](TMessage& m) { DoMessage(m); });
    // The shell tells icons apart by window and ID together, so the truncation of a 64-bit address
    // to 32 bits does no harm: each object has its own window.
    FIconData.uID = UINT(reinterpret_cast<std::uintptr_t>(this));
    FIconData.hIcon = FIcon->Handle();
    FIconData.uFlags = NIF_MESSAGE | NIF_ICON;
    FIconData.uCallbackMessage = TRAY_CALLBACK_MESSAGE;
    FApplicationHook = TWindowHook{this, [this](TMessage& m) { return ApplicationHookProc(m); }};
    Update();
}

TMyTrayIcon::~TMyTrayIcon() {
    // The icon goes before its window because the shell finds it by that window's handle. If no
    // icon was added the call merely fails, and the result is ignored.
    Shell_NotifyIconW(NIM_DELETE, &FIconData);
    DeallocateHWnd(FIconData.hWnd);
    if (FHooked) Application->UnhookMainWindow(FApplicationHook);
    delete FIcon;
    delete FTimer;
}

void TMyTrayIcon::SetVisible(bool value) {
    FVisible = value;
    if (value) {
        if (!Shell_NotifyIconW(NIM_ADD, &FIconData))
            throw EOutOfResources(u"Cannot Create System Shell Notification Icon");
        // A refused add throws above, so the hook is installed only for an icon that the shell has
        // accepted.
        SetHide(true);
        Application->HookMainWindow(FApplicationHook);
        FHooked = true;
    } else {
        if (!Shell_NotifyIconW(NIM_DELETE, &FIconData))
            throw EOutOfResources(u"Cannot Remove System Shell Notification Icon");
        SetHide(false);
        Application->UnhookMainWindow(FApplicationHook);
        FHooked = false;
    }
}

void TMyTrayIcon::SetHint(const std::u16string& text) {
    // A text that is too long is ignored rather than cut: 63 characters are taken, 64 leave the
    // old hint in place.
    if (text == FHint || text.size() > TRAY_HINT_MAX) return;
    FHint = text;
    // Clearing the whole buffer first supplies the terminator and removes the tail of a longer
    // earlier hint.
    std::memset(FIconData.szTip, 0, sizeof FIconData.szTip);
    std::memcpy(FIconData.szTip, text.data(), text.size() * sizeof(char16_t));
    if (text.empty()) FIconData.uFlags &= ~NIF_TIP;
    else FIconData.uFlags |= NIF_TIP;
    Update();
}

void TMyTrayIcon::Update() {
    FIconData.hIcon = FIcon->Handle();
    // While the icon is not shown the changes only collect in FIconData, and the next add sends
    // them.
    if (FVisible) Shell_NotifyIconW(NIM_MODIFY, &FIconData);
}

void TMyTrayIcon::SetIconIndex(int index) {
    FIconIndex = index;
    if (Icons) Icons->GetIcon(index, FIcon);
    Update();
}

void TMyTrayIcon::SetDefaultIcon() {
    FIcon->Assign(Application->Icon);
    Update();
}

int TMyTrayIcon::GetAnimateInterval() { return int(FTimer->Interval()); }
void TMyTrayIcon::SetAnimateInterval(int interval) { FTimer->Interval = unsigned(interval); }

void TMyTrayIcon::SetAnimate(bool value) {
    // Without an image list the request is dropped, except during loading, when the list may still
    // be to come; then only the flag is kept and the timer stays as it was.
    if (Icons || ComponentState().Contains(csLoading)) FAnimate = value;
    if (Icons && !ComponentState().Contains(csDesigning)) FTimer->Enabled = value;
}

void TMyTrayIcon::DoOnAnimate(TObject*) {
    if (!Icons) return;
    const int n = Icons->Count();
    // Wraps after the last image: with 3 images the index runs 0, 1, 2, 0. An empty list gives n -
    // 1 = -1, so the index stays at 0.
    FIconIndex = FIconIndex >= n - 1 ? 0 : FIconIndex + 1;
    SetIconIndex(FIconIndex);
    Update();
}

void TMyTrayIcon::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    // Neither component is owned here, so a pointer is dropped when its component announces its
    // removal; later events then find null and skip it.
    if (component == Icons) Icons = nullptr;
    else if (component == PopupMenu) PopupMenu = nullptr;
}

TShiftState TMyTrayIcon::ShiftState() {
    TShiftState s;
    // GetKeyState sets the high bit while a key is down, which makes the short result negative.
    if (GetKeyState(VK_SHIFT) < 0) s << ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s << ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s << ssAlt;
    return s;
}

void TMyTrayIcon::DoMessage(TMessage& m) {
    if (m.Msg == WM_QUERYENDSESSION) {
        // A result of 1 agrees to the end of the session. The icon stays for now, since another
        // program may still refuse.
        m.Result = 1;
    } else if (m.Msg == WM_ENDSESSION) {
        // wParam 0: the logon goes on after all, and so does the icon.
        if (m.WParam != 0) EndSession();
    } else if (m.Msg == TRAY_CALLBACK_MESSAGE) {
        POINT p;
        // The callback's LParam carries the mouse message and not a position, so the cursor is
        // asked for it.
        GetCursorPos(&p);
        const int x = int(p.x), y = int(p.y);
        TShiftState s = ShiftState();
        switch (UINT(m.LParam)) {
            case WM_MOUSEMOVE:
                if (OnClick) DoMouseMove(s, x, y);
                break;
            case WM_LBUTTONDOWN:
                DoMouseDown(mbLeft, s << ssLeft, x, y);
                break;
            case WM_LBUTTONUP:
                if (OnClick) DoClick();
                DoMouseUp(mbLeft, s << ssLeft, x, y);
                if (RestoreOn == imLeftClickUp) Restore();
                if (PopupMenuOn == imLeftClickUp) ShowMenu();
                break;
            case WM_LBUTTONDBLCLK:
                // DoDblClick acts on imDoubleClick for whichever button was used, and the lines
                // after it on the left button alone. With RestoreOn at its default imDoubleClick,
                // a double click of the left, right or middle button restores the program.
                DoDblClick();
                if (RestoreOn == imLeftDoubleClick) Restore();
                if (PopupMenuOn == imLeftDoubleClick) ShowMenu();
                break;
            case WM_RBUTTONDOWN:
                DoMouseDown(mbRight, s << ssRight, x, y);
                break;
            case WM_RBUTTONUP:
                DoMouseUp(mbRight, s << ssRight, x, y);
                if (RestoreOn == imRightClickUp) Restore();
                if (PopupMenuOn == imRightClickUp) ShowMenu();
                break;
            case WM_RBUTTONDBLCLK:
                DoDblClick();
                if (RestoreOn == imRightDoubleClick) Restore();
                if (PopupMenuOn == imRightDoubleClick) ShowMenu();
                break;
            case WM_MBUTTONDOWN:
                DoMouseDown(mbMiddle, s << ssMiddle, x, y);
                break;
            case WM_MBUTTONUP:
                DoMouseUp(mbMiddle, s << ssMiddle, x, y);
                break;
            case WM_MBUTTONDBLCLK:
                DoDblClick();
                break;
            default:
                break;
        }
    }
    Dispatch(&m);
}

void TMyTrayIcon::Act(TTrayIconMessage on) {
    // The two settings are independent: if both name the same event, the program is restored first
    // and the menu opens after it.
    if (RestoreOn == on) Restore();
    if (PopupMenuOn == on) ShowMenu();
}

void TMyTrayIcon::DoClick() {
    Act(imClick);
    if (OnClick) OnClick(this);
}

void TMyTrayIcon::DoDblClick() {
    Act(imDoubleClick);
    if (OnDblClick) OnDblClick(this);
}

void TMyTrayIcon::DoMouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TMyTrayIcon::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    Act(imMouseDown);
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TMyTrayIcon::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    Act(imMouseUp);
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TMyTrayIcon::ShowMenu() {
    // While a modal dialog is up the menu's items would act under it (close
    // the window, change the language): the dialog comes to the front instead,
    // out of the taskbar too, as a minimised one would hold the main window
    // where nobody sees it.
    for (int i = 0; i < Screen->FormCount; ++i)
        if (TCustomForm* form = Screen->Forms(i); form && form->Modal() && form->Visible) {
            OutputDebugStringW(u"@@@@@ Tray menu kept closed: a modal dialog is up @@@@@\n");
            if (form->WindowState == wsMinimized) ShowWindow(form->Handle(), SW_RESTORE);
            form->BringToFront();
            SetForegroundWindow(form->Handle());
            return;
        }
    POINT p;
    GetCursorPos(&p);
    // A notification-area menu closes on a click elsewhere only if its program holds the
    // foreground, so the active form is brought there before Popup.
    if (TCustomForm* active = Screen->ActiveForm) SetForegroundWindow(active->Handle());
    if (PopupMenu) PopupMenu->Popup(int(p.x), int(p.y));
}

void TMyTrayIcon::Minimize() {
    Application->Minimize();
    // Hiding the application window takes it off the taskbar, which leaves the icon as the way
    // back; Restore has to show it again.
    ShowWindow(Application->Handle(), SW_HIDE);
    if (OnMinimize) OnMinimize(this);
}

void TMyTrayIcon::Restore() {
    Application->Restore();
    ShowWindow(Application->Handle(), SW_RESTORE);
    SetForegroundWindow(Application->Handle());
    if (OnRestore) OnRestore(this);
}

bool TMyTrayIcon::ApplicationHookProc(TMessage& m) {
    if (m.Msg == WM_SYSCOMMAND) {
        if (m.WParam == SC_MINIMIZE) Minimize();
        else if (m.WParam == SC_RESTORE) Restore();
    }
    // False lets the application go on handling the message; the hook only watches.
    return false;
}

// Only the shell's icon is removed: FVisible and the hook stay as they are, and the destructor's
// own delete then fails without effect.
bool TMyTrayIcon::EndSession() { return Shell_NotifyIconW(NIM_DELETE, &FIconData) != FALSE; }
