#include "uninstaller/main_window/winmain.h"

#include "platform/win/debug.h"
#include "platform/win/handles.h"
#include "platform/win/text.h"
#include "platform/win/tokens.h"
#include "shared/forms/setup_running_notice.h"
#include "shared/install/install_mgr.h"
#include "uninstaller/main_window/main_form.h"

int IsUserAdmin() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    int result = 0;
    if (GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) && size == sizeof(elevation))
        result = int(elevation.TokenIsElevated);
    CloseHandle(token);
    return result;
}

int UninstallerWinMain() {
    if (IsUserAdmin() == 0) {
        ShowMessage(u"This installation can only be uninstalled by a user with administrative privileges.");
        return 1;
    }
    const int count = ParamCount();
    for (int i = 0; i <= count; ++i) win::Log_Line(u"ParamStr(%d) = %s\n", i, ParamStr(i).c_str());
    for (int i = 1; i <= count; ++i) {
        const std::u16string parameter = ParamStr(i);
        if (!parameter.empty() && win::ToUpperAscii(parameter) == u"-IDE") UNINSTALLER::g_IsIDE = true;
    }
    if (!INSTALL_MGR::AcquireSetupLock()) {
        OutputDebugStringW(u"***** Another setup program is running! *****\n");
        Application->Initialize();
        SHARED_FORMS::Show_SetupRunningNotice(
            SHARED_FORMS::UNINSTALL_INFO_DESIGN,
            UNINSTALLER::g_IsIDE ? UNINSTALLER::DeveloperProgramPath() : Application->ExeName(), true);
        return 1;
    }
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->Title = u"Vorna Audio Uninstall";
        Application->CreateForm(MainForm);
        Create_SharedForms();
        Application->Run();
    } catch (Exception& e) {
        Application->ShowException(&e);
        return 1;
    } catch (...) {
        Exception empty(u"");
        Application->ShowException(&empty);
        return 1;
    }
    const int status = MainForm && MainForm->m_IsInitOK ? 0 : 1;
    // The forms go while Qt is whole: at exit its statics made since the
    // start (those of a message box among them) would be gone already.
    Application->DestroyComponents();
    return status;
}
