#include "app/features/gain/boost_mgr.h"

#include <cstring>

namespace BOOST_MGR {

int CBoostMgr::Get_Config_Setting_FromINI() { return 0; }
int CBoostMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CBoostMgr::Set_ComponentName() { return 0; }
int CBoostMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CBoostMgr::Set_ControlList() { return 0; }
int CBoostMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CBoostMgr::Set_ComponentVisible_UI() { return 0; }
int CBoostMgr::Set_ComponentTransparent_UI() { return 0; }
int CBoostMgr::Select_Skin_UI() { return 0; }
int CBoostMgr::Select_Language_UI() { return 0; }
int CBoostMgr::Init_UI() { return 0; }
int CBoostMgr::Init_LoadType() { return 0; }
int CBoostMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CBoostMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CBoostMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CBoostMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CBoostMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CBoostMgr::On_FormClose(TObject*, TCloseAction&) {}

}  // namespace BOOST_MGR
