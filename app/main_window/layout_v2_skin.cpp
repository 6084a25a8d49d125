// Pictures and bounds of the type-2 frame from the skin. Every group
// background takes its unselected look; selection comes later.
#include "app/main_window/app_main_detail.h"
#include "app/main_window/app_main_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::__Select_Skin_UI_V2() {
    for (const _FRAME_CONTROL& row : FRAME_CONTROLS_V2) {
        if (!row.FromSkin) continue;
        if (auto* notebook = detail::V2<TNotebook>(row.Name)) {
            // Bounds only, whatever its visible value; the page shown stays.
            m_SkinMgr->Set_NotebookSkin(notebook, *m_SkinName, row.Section);
            continue;
        }
        TImage* image = detail::V2<TImage>(row.Name);
        if (!image || m_SkinMgr->Get_ComponentVisible(*m_SkinName, row.Name, row.Section) == 0) continue;
        m_SkinMgr->Set_ImageSkin(image, 0, *m_SkinFolderPath, *m_SkinName, row.Section, SKIN_MGR::SKIN_APPLY_ALL);
    }
    return 0;
}

}  // namespace APP_MAIN_MGR
