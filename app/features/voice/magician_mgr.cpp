#include "app/features/voice/magician_mgr.h"

#include <cstring>

namespace MAGICIAN_MGR {

int CMagicianMgr::Get_Config_Setting_FromINI() { return 0; }
int CMagicianMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CMagicianMgr::Set_ComponentName() { return 0; }
int CMagicianMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CMagicianMgr::Set_ControlList() { return 0; }
int CMagicianMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CMagicianMgr::Set_ComponentVisible_UI() { return 0; }
int CMagicianMgr::Set_ComponentTransparent_UI() { return 0; }
int CMagicianMgr::Select_Skin_UI() { return 0; }
int CMagicianMgr::Select_Language_UI() { return 0; }
int CMagicianMgr::Init_UI() { return 0; }
int CMagicianMgr::Init_LoadType() { return 0; }
int CMagicianMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CMagicianMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CMagicianMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CMagicianMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CMagicianMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CMagicianMgr::On_FormClose(TObject*, TCloseAction&) {}

}  // namespace MAGICIAN_MGR
