// The program's notification-area icon: one icon through Shell_NotifyIconW,
// the shell's mouse messages as component events, the popup menu, minimise
// to the notification area and restore, and an animation over an image list.
#pragma once

#include <string>

#include "platform/vcl/vcl.h"

// The moments at which RestoreOn and PopupMenuOn can act. Act tests the first four for events of
// more than one button, while DoMessage tests the four left and right values directly for that
// button.
enum TTrayIconMessage : int {
    imClick = 0,
    imDoubleClick = 1,
    imMouseDown = 2,
    imMouseUp = 3,
    imLeftClickUp = 4,
    imLeftDoubleClick = 5,
    imRightClickUp = 6,
    imRightDoubleClick = 7,
    // No event is ever compared with this value, so it switches the action off.
    imNone = 8,
};

// Messages from WM_USER up are private to a window, so this one has its meaning only at the icon's
// hidden window.
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_USER + 1;
// The shell's tip holds 63 characters and the terminator.
inline constexpr std::size_t TRAY_HINT_MAX = 63;

// Events and settings are public fields that take effect at the next message, while the hint, icon
// and visibility go through setters because the shell has to be told.
class TMyTrayIcon : public TComponent {
public:
    explicit TMyTrayIcon(TComponent* AOwner);
    ~TMyTrayIcon() override;

    // Raise EOutOfResources when the shell refuses the add or the delete.
    virtual void SetVisible(bool value);
    bool Visible() const { return FVisible; }
    void SetHint(const std::u16string& text);
    const std::u16string& Hint() const { return FHint; }
    // Keeps the flag and nothing more; the shell is not called. SetVisible sets it to true after
    // an add and to false after a removal.
    void SetHide(bool value) { FHide = value; }
    bool Hide() const { return FHide; }
    virtual void SetIconIndex(int index);
    int IconIndex() const { return FIconIndex; }
    virtual void SetDefaultIcon();
    int GetAnimateInterval();
    void SetAnimateInterval(int interval);
    bool GetAnimate() const { return FAnimate; }
    void SetAnimate(bool value);
    // The hidden window that receives the shell's messages, not a window the user can see.
    HWND GetHandle() const { return FIconData.hWnd; }

    virtual void DoMessage(TMessage& message);
    virtual void DoClick();
    virtual void DoDblClick();
    virtual void DoMouseMove(TShiftState shift, int x, int y);
    virtual void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DoOnAnimate(TObject* sender);
    virtual void Minimize();
    virtual void Restore();
    virtual void Update();
    virtual void ShowMenu();
    bool EndSession();
    TShiftState ShiftState();
    bool ApplicationHookProc(TMessage& message);

    TPopupMenu* PopupMenu = nullptr;
    // Borrowed, like PopupMenu: the destructor leaves both alone. Null means no animation, and
    // SetIconIndex then keeps the current picture.
    TImageList* Icons = nullptr;
    TTrayIconMessage RestoreOn = imDoubleClick;
    TTrayIconMessage PopupMenuOn = imNone;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseMoveEvent OnMouseMove;
    TMouseMoveEvent OnMouseEnter;
    TMouseMoveEvent OnMouseExit;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnAnimate;
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    const NOTIFYICONDATAW& IconData() const { return FIconData; }
    TIcon* Icon() const { return FIcon; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Act(TTrayIconMessage on);
    NOTIFYICONDATAW FIconData{};
    // Owned, together with FTimer; its handle is lent to FIconData, so Update fetches the handle
    // anew after each change of picture.
    TIcon* FIcon;
    TTimer* FTimer;
    std::u16string FHint;
    int FIconIndex = 0;
    bool FVisible = false;
    bool FHide = true;
    bool FAnimate = false;
    // Tells the destructor whether the application still holds the hook, which would otherwise
    // call into a destroyed object.
    bool FHooked = false;
    // Kept as a member because removing the hook takes the same value that installed it.
    TWindowHook FApplicationHook;
};
