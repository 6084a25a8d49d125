// The type-2 window's own texts from the current language, at start-up and
// at every change of language; what an entry does not give stays.
#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Select_Language_UI_V2() {
    PANEL_BINDER::Bind_Language(Frame(PANEL_BINDER::LAYOUT_2), Looks(), u"");
    return 0;
}

}  // namespace APP_MAIN_MGR
