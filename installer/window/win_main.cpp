// The installer's entry: the command line, the administrator check, the
// three forms in order and the message loop.
#include "installer/window/main_form.h"

#include "platform/win/debug.h"
#include "platform/win/handles.h"
#include "platform/win/text.h"
#include "platform/win/tokens.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/setup_running_notice.h"

namespace INSTALLER {

void Log_Arguments(const std::vector<std::u16string>& arguments) {
    // Log_Line cuts a line at 256 characters.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        win::Log_Line(u"ParamStr(%d) = %s\n", int(i), arguments[i].c_str());
}

bool Has_IdeSwitch(const std::vector<std::u16string>& arguments) {
    bool ide = false;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (!arguments[i].empty() && win::ToUpperAscii(arguments[i]) == u"-IDE") ide = true;
    return ide;
}

bool IsElevatedProcess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation;
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return read && elevation.TokenIsElevated != 0;
}

int InstallerWinMain(const std::vector<std::u16string>& arguments) {
    Log_Arguments(arguments);
    if (Has_IdeSwitch(arguments)) g_IsIDE = true;
    // Windows asks for the rights before the program starts; here the
    // program finds out itself.
    if (!IsElevatedProcess()) {
        OutputDebugStringW(u"***** The installer needs administrator rights! *****\n");
        return 1;
    }
    // Two runs at once would disable, copy and register everything twice.
    if (!INSTALL_MGR::AcquireSetupLock()) {
        OutputDebugStringW(u"***** Another setup program is running! *****\n");
        Application->Initialize();
        SHARED_FORMS::Show_SetupRunningNotice(SHARED_FORMS::INSTALL_INFO_DESIGN,
                                              g_IsIDE ? std::u16string(kDeveloperProgramPath) : Application->ExeName(),
                                              false);
        return 1;
    }
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->Title = u"JQX Audio Setup";
        Application->CreateForm(MainForm);
        SHARED_FORMS::Create_InfoForm(SHARED_FORMS::INSTALL_INFO_DESIGN);
        Application->CreateForm(AdjustForm);
        Application->Run();
    } catch (Exception& e) {
        Application->ShowException(&e);
        return 1;
    } catch (...) {
        Exception e(u"");
        Application->ShowException(&e);
        return 1;
    }
    return MainForm && MainForm->m_IsInitOK ? 0 : 1;
}

}  // namespace INSTALLER
