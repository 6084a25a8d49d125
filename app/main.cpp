// VelquinApp_x32: the control application's entry routine.
#include "app/program/composition.h"
#include "app/core/program_mgr.h"
#include "app/core/win_main.h"
#include "shared/forms/adjust_form.h"
#include "app/main_window/main_form_v1.h"
#include "app/main_window/main_form_v2.h"
#include "platform/vcl/vcl.h"

namespace {

int WinMain() {
    std::u16string bootStartMinimize = u"1";
    std::u16string startMenuMinimize = u"0";
    ReadStartMinimizeFlags(bootStartMinimize, startMenuMinimize);
    try {
        LogCommandLine();
        bool handOver = false;
        std::u16string switchText;
        g_IsMinimizeApp = ParseCommandLine(bootStartMinimize, startMenuMinimize, handOver, switchText);
        if (handOver) {
            HandOverToService(switchText);
            return 0;
        }
        if (CheckSingleInstance() != 0) return 0;

        std::u16string uiType = u"2";
        ReadMainFormUiType(uiType);
        g_MainForm_UI_Type = uiType == u"1" ? 1 : 2;

        Application->Initialize();
        // The pictures decode on other threads while the windows are made.
        PrefetchDefaultSkin();
        bool onTaskBar = Application->MainFormOnTaskBar;
        bool showMainForm = Application->ShowMainForm;
        SetTaskbarFlags(onTaskBar, showMainForm);
        Application->MainFormOnTaskBar = onTaskBar;
        Application->ShowMainForm = showMainForm;
        Application->Title = u"JQX Velquin App";
        if (g_MainForm_UI_Type == 1) {
            Application->CreateForm(MainForm_V1);
            Application->CreateForm(MainForm_V2);
        } else {
            Application->CreateForm(MainForm_V2);
            Application->CreateForm(MainForm_V1);
        }
        Create_Dialogs();
        Application->CreateForm(AdjustForm);
        Application->Run();
    } catch (Exception& e) {
        Application->ShowException(&e);
    } catch (...) {
        Exception e(u"");
        Application->ShowException(&e);
    }
    return 0;
}

}  // namespace

int main() {
    InitGlobals();
    const int result = WinMain();
    // The forms go before the objects they point to.
    Application->DestroyComponents();
    Unwire_Dialogs();
    ExitGlobals();
    return result;
}
