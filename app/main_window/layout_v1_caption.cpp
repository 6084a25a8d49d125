// The type-1 window's own texts from the current language, at start-up and
// at every change of language: the eleven labels with colour 0 (the shown
// page's caption then selected again), then the two device-status texts, and the one of the device's state on the status
// label. What an entry does not give stays; so does a status text that the
// language lacks.
#include "app/core/globals.h"
#include "app/core/program_mgr.h"
#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Select_Language_UI_V1() {
    PANEL_BINDER::Bind_Language(Frame(PANEL_BINDER::LAYOUT_1), Looks(), u"");
    // The captions came back unselected: the page shown keeps its highlight.
    __Set_ShownGroupState_V1();
    m_TextDevice.Load(Looks(), u"AppMain");
    Set_DeviceStatus_UI(g_ProgramMgr.Is_DeviceActive());
    return 0;
}

}  // namespace APP_MAIN_MGR
