// Transparency of the type-2 frame, once at start-up: any value but 0 (the -1
// of a missing entry too) makes a control transparent. The notebook has none.
#include "app/main_window/app_main_detail.h"
#include "app/main_window/app_main_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Set_ComponentTransparent_UI_V2() {
    for (const _FRAME_CONTROL& row : FRAME_CONTROLS_V2) {
        if (row.FromSkin) {
            TImage* image = detail::V2<TImage>(row.Name);
            if (!image) continue;
            image->Transparent = m_SkinMgr->Get_ComponentTransparent(*m_SkinName, row.Name, row.Section) != 0;
        } else if (auto* label = detail::V2<TCustomLabel>(row.Name)) {
            label->Transparent = m_LanguageMgr->Get_ComponentTransparent(*m_LanguageName, row.Name, row.Section) != 0;
        }
    }
    return 0;
}

}  // namespace APP_MAIN_MGR
