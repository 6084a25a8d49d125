#include "app/main_window/app_main_mgr.h"

namespace APP_MAIN_MGR {

int CAppMainMgr::Get_GroupType() { return 0; }
int CAppMainMgr::Get_SelectGroup() { return m_SelectGroup; }
int CAppMainMgr::Select_Group(int, int newGroup) {
    if (newGroup >= 0) m_SelectGroup = newGroup;
    return 0;
}
void CAppMainMgr::Set_DeviceStatus_UI(bool) {}

}  // namespace APP_MAIN_MGR
