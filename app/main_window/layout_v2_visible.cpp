// Visibility of the type-2 frame, once at start-up: a value of 0 hides, any
// other (the -1 of a missing entry too) shows.
#include "app/main_window/app_main_detail.h"
#include "app/main_window/app_main_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Set_ComponentVisible_UI_V2() {
    for (const _FRAME_CONTROL& row : FRAME_CONTROLS_V2) {
        const int visible = row.FromSkin ? m_SkinMgr->Get_ComponentVisible(*m_SkinName, row.Name, row.Section)
                                         : m_LanguageMgr->Get_ComponentVisible(*m_LanguageName, row.Name, row.Section);
        if (auto* control = detail::V2<TControl>(row.Name)) control->Visible = visible != 0;
    }
    return 0;
}

}  // namespace APP_MAIN_MGR
