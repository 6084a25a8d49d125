// Pictures and bounds of the type-1 frame from the skin, once at start-up:
// every picture its state-0 face, the notebook its bounds only. A control
// that the skin hides still takes its picture and bounds.
#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Select_Skin_UI_V1() {
    PANEL_BINDER::Bind_Skin(Frame(PANEL_BINDER::LAYOUT_1), Looks(), u"", false);
    return 0;
}

}  // namespace APP_MAIN_MGR
