// The main-window manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace APP_MAIN_MGR {

class CAppMainMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CAppMainMgr() = default;
    CAppMainMgr(const CAppMainMgr&) = delete;
    CAppMainMgr& operator=(const CAppMainMgr&) = delete;

    // 0 on layout 1, else the configured group type.
    int Get_GroupType();
    int Get_SelectGroup();
    int Select_Group(int oldGroup, int newGroup);
    void Set_DeviceStatus_UI(bool active);

    int m_SelectGroup = -1;
};

}  // namespace APP_MAIN_MGR
