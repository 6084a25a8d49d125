// Pictures and bounds of the type-2 frame from the skin. Every group
// background takes its unselected look; selection comes later. A picture the
// skin hides keeps its design look.
#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Select_Skin_UI_V2() {
    PANEL_BINDER::Bind_Skin(Frame(PANEL_BINDER::LAYOUT_2), Looks(), u"", true);
    return 0;
}

}  // namespace APP_MAIN_MGR
