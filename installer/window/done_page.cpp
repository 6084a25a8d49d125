// The done page (restart or start the control application, the
// start-with-Windows box), the closing of the window and the chrome every
// page shares: minimise, close, the drag and the layout tool's hot key.
#include "installer/window/main_form.h"

#include "platform/win/debug.h"
#include "platform/win/process.h"
#include "platform/win/shutdown.h"
#include "platform/win/tokens.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/window_drag.h"

namespace INSTALLER {

void TMainForm::Image_Minimize_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Set_ButtonPicture(Image_Minimize_Button, 1);
}

void TMainForm::Image_Minimize_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    Application->Minimize();
    // Puts picture 0 back, since the mouse-down handler left the button on picture 1.
    Set_ButtonPicture(Image_Minimize_Button, 0);
}

void TMainForm::Image_Close_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (Is_Installing()) return;
    Close();
}

void TMainForm::Image_Install_BackgroundMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    SHARED_FORMS::Drag_Window(this, Button);
}

void TMainForm::Image_RebootYes_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Set_ButtonPicture(Image_RebootYes_Button, 1);
}

void TMainForm::Image_RebootYes_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (Is_Installing()) return;
    HANDLE token = nullptr;
    // Windows lets a process restart the system only with the shutdown privilege enabled, and a
    // token normally holds it disabled. It therefore has to be switched on before ExitWindowsEx.
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges;
        LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    ExitWindowsEx(EWX_REBOOT, 0);
    // ExitWindowsEx only starts the shutdown and returns. The posted WM_CLOSE is handled after
    // this event and passes through FormCloseQuery and FormClose, where the start-up value is
    // written.
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TMainForm::Image_RebootNo_ButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    Set_ButtonPicture(Image_RebootNo_Button, 1);
}

void TMainForm::Image_RebootNo_ButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (Is_Installing()) return;
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    // Just the exact text "0" closes without starting the application; an empty or other value
    // goes on to start it.
    if (layout.NoReboot_RunAPP == u"0") {
        Close();
        return;
    }
    const std::u16string file = layout.TargetFolderFullPath + layout.AppFileName;
    SHELLEXECUTEINFOW info;
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.lpParameters = u"-startup";
    info.nShow = SW_HIDE;
    ShellExecuteExW(&info);
    PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TMainForm::Image2S_BootStart_CheckBoxMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    if (Is_Installing()) return;
    // Only the choice and its picture change here. FormClose writes the value, so after several
    // clicks the last state alone counts.
    m_IsBootStart = !m_IsBootStart;
    m_SkinMgr.Set_ImageStateSkin(Image2S_BootStart_CheckBox, m_IsBootStart, m_SkinFolderPath, m_SkinName, kSection,
                                 SKIN_MGR::SKIN_APPLY_PICTURE);
}

// CanClose is only ever cleared here; with no install running it keeps the value the caller gave.
void TMainForm::FormCloseQuery(TObject*, bool& CanClose) {
    // Every close (the button, Alt+F4, the system's close) waits for the
    // worker's result.
    if (Is_Installing()) CanClose = false;
}

void TMainForm::FormClose(TObject*, TCloseAction&) {
    // Only after a finished install: the value would otherwise stand for a
    // program that is not there, or undo the rollback of a failed one.
    if (!m_IsBootStart || !m_IsInstallSucceeded) return;
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    const std::u16string command = u"\"" + layout.TargetFolderFullPath + layout.AppFileName + u"\" -boot";
    win::Log_Line(u"@@@@@ AutoRun = %s @@@@@\n", command.c_str());
    // A failed write is logged and does not hold up the close.
    if (const int r = m_InstallMgr.WriteRunValue(layout.AppFileName, command))
        win::Log_Line(u"***** WriteRunValue ERROR! (ret = %d) *****\n", r);
}

void TMainForm::FormKeyUp(TObject*, WORD& Key, TShiftState Shift) {
    const std::u16string& hotKey = m_ApplicationFolderPath.ComponentDialogHotKey;
    // The setting is a switch, not a key name: any text but an empty one or "0" enables the one
    // fixed combination below.
    if (hotKey.empty() || hotKey == u"0") return;
    // 0x53 is the virtual key code of S, so this is Ctrl+Shift+Alt+S.
    if (!Shift.Contains(ssShift) || !Shift.Contains(ssAlt) || !Shift.Contains(ssCtrl) || Key != 0x53) return;
    if (AdjustForm) AdjustForm->Show();
}

}  // namespace INSTALLER
