#include "app/features/surround/surround_mgr.h"

#include <cstring>

namespace SURROUND_MGR {

int CSurroundMgr::Get_Config_Setting_FromINI() { return 0; }
int CSurroundMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CSurroundMgr::Set_ComponentName() { return 0; }
int CSurroundMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CSurroundMgr::Set_ControlList() { return 0; }
int CSurroundMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CSurroundMgr::Set_ComponentVisible_UI() { return 0; }
int CSurroundMgr::Set_ComponentTransparent_UI() { return 0; }
int CSurroundMgr::Select_Skin_UI() { return 0; }
int CSurroundMgr::Select_Language_UI() { return 0; }
int CSurroundMgr::Init_UI() { return 0; }
int CSurroundMgr::Init_LoadType() { return 0; }
int CSurroundMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CSurroundMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CSurroundMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CSurroundMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CSurroundMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CSurroundMgr::On_FormClose(TObject*, TCloseAction&) {}

int CSurroundMgr::Surround_Set_Motion(bool, int) { return 0; }

}  // namespace SURROUND_MGR
