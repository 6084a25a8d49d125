// The type-2 window's own texts from the current language, at start-up and
// at every change of language; what an entry does not give stays.
#include "app/main_window/app_main_detail.h"
#include "app/main_window/app_main_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Select_Language_UI_V2() {
    for (const _FRAME_CONTROL& row : FRAME_CONTROLS_V2) {
        if (row.FromSkin) continue;
        if (auto* label = detail::V2<TControl>(row.Name))
            m_LanguageMgr->Set_ControlText(label, 0, *m_LanguageName, row.Section, SKIN_MGR::SKIN_APPLY_ALL);
    }
    return 0;
}

}  // namespace APP_MAIN_MGR
