#include "app/main_window/app_main_mgr.h"

#include <cstring>

namespace APP_MAIN_MGR {

int CAppMainMgr::Get_Config_Setting_FromINI() { return 0; }
int CAppMainMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CAppMainMgr::Set_ComponentName() { return 0; }
int CAppMainMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CAppMainMgr::Set_ControlList() { return 0; }
int CAppMainMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CAppMainMgr::Set_ComponentVisible_UI() { return 0; }
int CAppMainMgr::Set_ComponentTransparent_UI() { return 0; }
int CAppMainMgr::Select_Skin_UI() { return 0; }
int CAppMainMgr::Select_Language_UI() { return 0; }
int CAppMainMgr::Init_UI() { return 0; }
int CAppMainMgr::Init_LoadType() { return 0; }
int CAppMainMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CAppMainMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CAppMainMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CAppMainMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CAppMainMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CAppMainMgr::On_FormClose(TObject*, TCloseAction&) {}

int CAppMainMgr::Get_GroupType() { return 0; }
int CAppMainMgr::Get_SelectGroup() { return m_SelectGroup; }
int CAppMainMgr::Select_Group(int, int newGroup) {
    if (newGroup >= 0) m_SelectGroup = newGroup;
    return 0;
}
void CAppMainMgr::Set_DeviceStatus_UI(bool) {}

}  // namespace APP_MAIN_MGR
