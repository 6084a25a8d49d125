// VelquinApp_x32: the control application's entry routine.
#include "app/program/composition.h"
#include "app/core/program_mgr.h"
#include "app/core/win_main.h"
#include "shared/forms/deferred_forms.h"
#include "platform/vcl/heap.h"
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
        // The skins, the languages and the settings are parsed on another
        // thread while the application object is made.
        DefaultSkinReader skin(std::vector<std::u16string>{MainForm_ConfigFileName()});
        const vcl::FontsOpenedBeside fonts;

        Application->Initialize();
        // What InitGlobals left to other threads ran beside the application object.
        Finish_InitGlobals();
        // The pictures decode on other threads while the windows are made.
        skin.Prefetch();
        bool onTaskBar = Application->MainFormOnTaskBar;
        bool showMainForm = Application->ShowMainForm;
        SetTaskbarFlags(onTaskBar, showMainForm);
        Application->MainFormOnTaskBar = onTaskBar;
        Application->ShowMainForm = showMainForm;
        Application->Title = u"JQX Velquin App";
        Create_Forms();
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
    vcl::TuneHeap();
    vcl::ShowSystemFolderRefusals();
    InitGlobals(DeviceStart::Overlapped);
    const int result = WinMain();
    // The forms go before the objects they point to; none is made any more.
    SHARED_FORMS::Drop_DeferredForms();
    Application->DestroyComponents();
    Unwire_Dialogs();
    ExitGlobals();
    return result;
}
