#include "app/features/microphone/mic_mgr.h"

#include <cstring>

namespace MIC_MGR {

int CMicMgr::Get_Config_Setting_FromINI() { return 0; }
int CMicMgr::Refresh_MicMute() { return 0; }
int CMicMgr::Refresh_MicVolume() { return 0; }
int CMicMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CMicMgr::Set_ComponentName() { return 0; }
int CMicMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CMicMgr::Set_ControlList() { return 0; }
int CMicMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CMicMgr::Set_ComponentVisible_UI() { return 0; }
int CMicMgr::Set_ComponentTransparent_UI() { return 0; }
int CMicMgr::Select_Skin_UI() { return 0; }
int CMicMgr::Select_Language_UI() { return 0; }
int CMicMgr::Init_UI() { return 0; }
int CMicMgr::Init_LoadType() { return 0; }
int CMicMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CMicMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CMicMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CMicMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CMicMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CMicMgr::On_FormClose(TObject*, TCloseAction&) {}

}  // namespace MIC_MGR
