#include "app/features/sound_field/sound_field_mgr.h"

#include <cstring>

namespace SOUNDFIELD_MGR {

int CSoundFieldMgr::Get_Config_Setting_FromINI() { return 0; }
int CSoundFieldMgr::Set_MainForm(TForm* form, int uiType) {
    m_MainForm = form;
    m_UIType = uiType;
    return 0;
}
int CSoundFieldMgr::Set_ComponentName() { return 0; }
int CSoundFieldMgr::After_Get_Config_Setting_FromINI() { return 0; }
int CSoundFieldMgr::Set_ControlList() { return 0; }
int CSoundFieldMgr::After_Get_SkinAndLanguage_FromINI() { return 0; }
int CSoundFieldMgr::Set_ComponentVisible_UI() { return 0; }
int CSoundFieldMgr::Set_ComponentTransparent_UI() { return 0; }
int CSoundFieldMgr::Select_Skin_UI() { return 0; }
int CSoundFieldMgr::Select_Language_UI() { return 0; }
int CSoundFieldMgr::Init_UI() { return 0; }
int CSoundFieldMgr::Init_LoadType() { return 0; }
int CSoundFieldMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId, const _REPORT_FORMAT* reportFormat) {
    if (isNew) {
        m_VID = vendorId;
        m_PID = productId;
        m_ChipId = chipId;
        if (reportFormat) std::memcpy(&m_ReportFormat, reportFormat, sizeof m_ReportFormat);
    }
    return 0;
}
int CSoundFieldMgr::Device_Remove() {
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}
int CSoundFieldMgr::On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
int CSoundFieldMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }
int CSoundFieldMgr::On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) { return 0; }
void CSoundFieldMgr::On_FormClose(TObject*, TCloseAction&) {}

}  // namespace SOUNDFIELD_MGR
