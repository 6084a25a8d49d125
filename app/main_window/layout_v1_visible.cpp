// Visibility of the type-1 frame, once at start-up: a value of 0 hides, any
// other (the -1 of a missing entry too) shows. The page backgrounds take
// their own values whatever the notebook's.
#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Set_ComponentVisible_UI_V1() {
    PANEL_BINDER::Bind_Visible(Frame(PANEL_BINDER::LAYOUT_1), Looks(), u"");
    return 0;
}

}  // namespace APP_MAIN_MGR
