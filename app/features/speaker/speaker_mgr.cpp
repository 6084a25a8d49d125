#include "app/features/speaker/speaker_mgr.h"

#include <cstring>

namespace SPEAKER_MGR {

int CSpeakerMgr::Get_Config_Setting_FromINI() { return 0; }
int CSpeakerMgr::Refresh_MasterVolumeMute() { return 0; }
int CSpeakerMgr::Refresh_MasterVolume() { return 0; }
int CSpeakerMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CSpeakerMgr::Set_ComponentName() { return 0; }
int CSpeakerMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CSpeakerMgr::Set_ControlList() { return 0; }
int CSpeakerMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CSpeakerMgr::Set_ComponentVisible_UI() { return 0; }
int CSpeakerMgr::Set_ComponentTransparent_UI() { return 0; }
int CSpeakerMgr::Select_Skin_UI() { return 0; }
int CSpeakerMgr::Select_Language_UI() { return 0; }
int CSpeakerMgr::Init_UI() { return 0; }
int CSpeakerMgr::Init_LoadType() { return 0; }
int CSpeakerMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CSpeakerMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CSpeakerMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CSpeakerMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CSpeakerMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CSpeakerMgr::On_FormClose(TObject*, TCloseAction&) {}

}  // namespace SPEAKER_MGR
