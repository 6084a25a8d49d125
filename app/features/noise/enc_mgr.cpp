#include "app/features/noise/enc_mgr.h"

#include <cstring>

namespace ENC_MGR {

int CEncMgr::Get_Config_Setting_FromINI() { return 0; }
int CEncMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CEncMgr::Set_ComponentName() { return 0; }
int CEncMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CEncMgr::Set_ControlList() { return 0; }
int CEncMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CEncMgr::Set_ComponentVisible_UI() { return 0; }
int CEncMgr::Set_ComponentTransparent_UI() { return 0; }
int CEncMgr::Select_Skin_UI() { return 0; }
int CEncMgr::Select_Language_UI() { return 0; }
int CEncMgr::Init_UI() { return 0; }
int CEncMgr::Init_LoadType() { return 0; }
int CEncMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CEncMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CEncMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CEncMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CEncMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CEncMgr::On_FormClose(TObject*, TCloseAction&) {}

}  // namespace ENC_MGR
