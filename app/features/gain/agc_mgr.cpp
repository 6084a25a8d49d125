#include "app/features/gain/agc_mgr.h"

#include <cstring>

namespace AGC_MGR {

int CAgcMgr::Get_Config_Setting_FromINI() { return 0; }
int CAgcMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CAgcMgr::Set_ComponentName() { return 0; }
int CAgcMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CAgcMgr::Set_ControlList() { return 0; }
int CAgcMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CAgcMgr::Set_ComponentVisible_UI() { return 0; }
int CAgcMgr::Set_ComponentTransparent_UI() { return 0; }
int CAgcMgr::Select_Skin_UI() { return 0; }
int CAgcMgr::Select_Language_UI() { return 0; }
int CAgcMgr::Init_UI() { return 0; }
int CAgcMgr::Init_LoadType() { return 0; }
int CAgcMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CAgcMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CAgcMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CAgcMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CAgcMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CAgcMgr::On_FormClose(TObject*, TCloseAction&) {}

}  // namespace AGC_MGR
