// The uninstaller's entry: the command line, the administrator check, the
// setup lock, the forms and the message loop.
#include "uninstaller/main_window/winmain.h"

#include <string>
#include <vector>

#include "platform/win/debug.h"
#include "shared/forms/setup_running_notice.h"
#include "shared/install/install_mgr.h"
#include "uninstaller/main_window/main_form.h"

namespace {

int RunForms() {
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
        Exception e(u"");
        Application->ShowException(&e);
        return 1;
    }
    return MainForm && MainForm->m_IsInitOK ? 0 : 1;
}

}  // namespace

int UninstallerWinMain(const std::vector<std::u16string>& arguments) {
    INSTALL_MGR::Log_Arguments(arguments);
    if (INSTALL_MGR::Has_IdeSwitch(arguments)) UNINSTALLER::g_IsIDE = true;
    int status = 1;
    if (!INSTALL_MGR::IsElevatedProcess()) {
        ShowMessage(u"This installation can only be uninstalled by a user with administrative privileges.");
    } else if (!INSTALL_MGR::AcquireSetupLock()) {
        OutputDebugStringW(u"***** Another setup program is running! *****\n");
        Application->Initialize();
        SHARED_FORMS::Show_SetupRunningNotice(
            SHARED_FORMS::UNINSTALL_INFO_DESIGN,
            UNINSTALLER::g_IsIDE ? UNINSTALLER::DeveloperProgramPath() : Application->ExeName(), true);
    } else {
        status = RunForms();
    }
    // The forms go while Qt is whole: at exit its statics made since the
    // start (those of a message box among them) would be gone already.
    Application->DestroyComponents();
    return status;
}
