// Forms, the data module, the application object and the screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"

class QApplication;
namespace vcl::test {
void Reset();
}

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = vcl::Set<TBorderIcon>;
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

namespace vcl::detail {
class FormWidget;
}

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    TCustomForm* AsForm() override { return this; }

    vcl::Property<TFormBorderStyle> BorderStyle{bsSizeable};
    vcl::Property<TBorderIcons> BorderIcons{TBorderIcons{biSystemMenu, biMinimize, biMaximize}};
    vcl::Property<TPosition> Position{poDefaultPosOnly};
    vcl::Property<TWindowState> WindowState{wsNormal};
    vcl::Property<bool> KeyPreview{false};
    vcl::Property<bool> TransparentColor{false};
    vcl::Property<TColor> TransparentColorValue{clBlack};
    vcl::Property<bool> AlphaBlend{false};
    vcl::Property<int> AlphaBlendValue{255};
    TIcon* const Icon;
    TModalResult ModalResult = mrNone;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // Asks OnCloseQuery, then runs OnClose with caHide (the main form ends
    // the application); a modal form ends its ShowModal instead.
    void Close();
    virtual bool CloseQuery();
    // Visible and in front.
    void Show();
    void Hide() { Visible = false; }
    // Runs its own loop until ModalResult is set or the form closes.
    virtual int ShowModal();
    bool Modal() const { return m_Modal; }
    void Release();
    bool Active() const;
    void BringToFront();
    // Fresh transparent-colour mask from what the form now shows; changes
    // of its controls ask for one after the events at hand.
    void UpdateTransparentMask();
    void ScheduleTransparentMask();

    void Dispatch(void* message) override;
    void DefaultHandler(void* message) override;

protected:
    void CaptionChanged() override;
    void ColorChanged() override;
    void BoundsChanged() override;
    void VisibleChanged() override;
    void Paint(QPainter& painter) override;
    vcl::detail::WindowHost* HostForHandle() override;
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    void ApplyWindowFlags();
    int NonClientWidth() const;
    int NonClientHeight() const;
    void ClientFromBounds() override;

private:
    friend class vcl::detail::FormWidget;
    friend class TApplication;
    class Host;
    void SystemCommand(TMessage& m);
    void ApplyMask();
    std::unique_ptr<Host> m_Host;
    bool m_Modal = false;
    bool m_Shown = false;
    bool m_MinimizeBox = true;
    bool m_ApplyingState = false;
    bool m_MaskPending = false;
    QRegion* m_Region = nullptr;
    QRegion* m_ColorMask = nullptr;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* AOwner);
};

class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* AOwner);
    ~TDataModule() override;
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
};

// A hook on the application's own window; Key names it for the unhook.
struct TWindowHook {
    const void* Key = nullptr;
    std::function<bool(TMessage& Message)> Proc;
};

using TExceptionEvent = std::function<void(TObject* Sender, Exception* E)>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Makes the QApplication (unless one exists) and the message delivery.
    void Initialize();
    // The first form created becomes the main form. The reference is set
    // before the form's constructor runs, as the class library does.
    template <class T>
    void CreateForm(T*& reference) {
        void* memory = ::operator new(sizeof(T));
        reference = static_cast<T*>(memory);
        try {
            new (memory) T(this);
        } catch (...) {
            reference = nullptr;
            ::operator delete(memory);
            throw;
        }
        auto* form = dynamic_cast<TCustomForm*>(static_cast<TComponent*>(reference));
        if (!m_MainForm) m_MainForm = form;
        if (form && form->OnCreate) form->OnCreate(form);
    }
    // Shows the main form when ShowMainForm is set and runs the event loop
    // until the main form closes, Terminate or a quit message.
    void Run();
    void Terminate();
    bool Terminated() const { return m_Terminated; }
    void ProcessMessages();
    void HandleMessage();
    void Minimize();
    void Restore();
    void BringToFront();
    void ShowException(Exception* e);
    // An exception caught at an event boundary.
    void HandleException(TObject* sender);
    int MessageBox(const std::u16string& text, const std::u16string& caption, int flags);
    void HookMainWindow(const TWindowHook& hook);
    void UnhookMainWindow(const TWindowHook& hook);
    // The application's own hidden window.
    HWND Handle();
    TCustomForm* MainForm() const { return m_MainForm; }
    HWND MainFormHandle();
    void WndProc(TMessage& message);

    vcl::StringProperty Title;
    // The program's full path in Windows shape ("Z:\\...").
    vcl::Getter<std::u16string> ExeName;
    bool MainFormOnTaskBar = false;
    bool ShowMainForm = true;
    bool ShowHint = true;
    TIcon* const Icon;
    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TExceptionEvent OnException;

    QApplication* QtApplication() const { return m_Qt.get(); }
    bool IsMinimized() const { return m_Minimized; }

private:
    friend class TCustomForm;
    friend void vcl::test::Reset();
    std::unique_ptr<QApplication> m_Qt;
    TCustomForm* m_MainForm = nullptr;
    bool m_Terminated = false;
    bool m_Minimized = false;
    bool m_Running = false;
    HWND m_Handle = nullptr;
    std::vector<TWindowHook> m_Hooks;
    std::vector<std::string> m_ArgStore;
    std::vector<char*> m_Argv;
    int m_Argc = 0;
};

class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* AOwner);
    vcl::Getter<int> Width;
    vcl::Getter<int> Height;
    vcl::Getter<TCustomForm*> ActiveForm;
    vcl::Getter<int> FormCount;
    TCustomForm* Forms(int index) const;
    // A cursor for the whole application; crDefault gives every control its own.
    vcl::Property<TCursor> Cursor{crDefault};
};

extern TApplication* const Application;
extern TScreen* const Screen;

namespace vcl {
// While it lives, Application->Initialize opens Qt's font list and the
// default font on another thread beside the start, which the first text that
// a window measures needs; when it goes it waits for that thread, before any
// of Qt's objects are gone. A program's entry routine holds one around its
// start and message loop, so that every way out of it waits.
class FontsOpenedBeside {
public:
    FontsOpenedBeside();
    ~FontsOpenedBeside();
    FontsOpenedBeside(const FontsOpenedBeside&) = delete;
    FontsOpenedBeside& operator=(const FontsOpenedBeside&) = delete;
};
}  // namespace vcl

// Number of arguments after the program, and argument i (0 the program).
int ParamCount();
std::u16string ParamStr(int index);
// A message box with the application's title and an OK button.
void ShowMessage(const std::u16string& text);
