// The speaker manager. Its feature fills these operations; until then each does
// nothing and succeeds, keeping only the state the coordinator relies on.
#pragma once

#include "app/core/basic_mgr.h"

namespace SPEAKER_MGR {

class CSpeakerMgr : public BASIC_MGR::CBasicMgr {
public:
    CSpeakerMgr() = default;
    CSpeakerMgr(const CSpeakerMgr&) = delete;
    CSpeakerMgr& operator=(const CSpeakerMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Set_MainForm(TForm* form, int uiType) override;
    int Set_ComponentName() override;
    int After_Get_Config_Setting_FromINI() override;
    int Set_ControlList() override;
    int After_Get_SkinAndLanguage_FromINI() override;
    int Set_ComponentVisible_UI() override;
    int Set_ComponentTransparent_UI() override;
    int Select_Skin_UI() override;
    int Select_Language_UI() override;
    int Init_UI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;
    // The volume poll's reads of the endpoint; virtual so a test can watch them.
    virtual int Refresh_MasterVolumeMute();
    virtual int Refresh_MasterVolume();

    TForm* m_MainForm = nullptr;
    int m_UIType = 2;
    WORD m_VID = 0;
    WORD m_PID = 0;
    WORD m_ChipId = 0;
    _REPORT_FORMAT m_ReportFormat{};
};

}  // namespace SPEAKER_MGR
