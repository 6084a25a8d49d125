// Transparency of the type-1 frame, once at start-up: any value but 0 (the
// -1 of a missing entry too) makes a control transparent. The notebook has none.
#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Set_ComponentTransparent_UI_V1() {
    PANEL_BINDER::Bind_Transparent(Frame(PANEL_BINDER::LAYOUT_1), Looks(), u"");
    return 0;
}

}  // namespace APP_MAIN_MGR
