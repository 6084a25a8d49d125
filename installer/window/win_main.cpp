// The installer's entry: the command line, the administrator check, the
// setup lock, the forms and the message loop.
#include "installer/window/main_form.h"

#include <string>
#include <vector>

#include "platform/win/debug.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/setup_running_notice.h"
#include "shared/install/install_mgr.h"

namespace INSTALLER {

namespace {

int RunForms() {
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

}  // namespace

int InstallerWinMain(const std::vector<std::u16string>& arguments) {
    INSTALL_MGR::Log_Arguments(arguments);
    if (INSTALL_MGR::Has_IdeSwitch(arguments)) g_IsIDE = true;
    int status = 1;
    // Windows asks for the rights before the program starts; here the
    // program finds out itself.
    if (!INSTALL_MGR::IsElevatedProcess()) {
        OutputDebugStringW(u"***** The installer needs administrator rights! *****\n");
    } else if (!INSTALL_MGR::AcquireSetupLock()) {
        // Two runs at once would disable, copy and register everything twice.
        OutputDebugStringW(u"***** Another setup program is running! *****\n");
        Application->Initialize();
        SHARED_FORMS::Show_SetupRunningNotice(SHARED_FORMS::INSTALL_INFO_DESIGN,
                                              g_IsIDE ? std::u16string(kDeveloperProgramPath) : Application->ExeName(),
                                              false);
    } else {
        status = RunForms();
    }
    // The forms go while Qt is whole: at exit its statics made since the
    // start (those of a message box among them) would be gone already.
    Application->DestroyComponents();
    return status;
}

}  // namespace INSTALLER
