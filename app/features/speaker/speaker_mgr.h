// The speaker manager: master volume and mute of the device's render
// endpoint, shown on the type-2 main window as an on/off switch and a
// horizontal slider, with the on/off state kept in [Speaker_Setting].
#pragma once

#include <string>

#include "app/core/mgr_roles.h"
#include "app/features/common/feature_mgr.h"

namespace SPEAKER_MGR {

struct _SPEAKER_VALUE_MAP {
    int Value1;
    int Value2;
};

struct _SPEAKER_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_SPEAKER_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int SyncSystemVolume;
    int DefaultOnOff;
    int DefaultVolume;
    int Parts;
    int ThumbMinPos;
    int ThumbMaxPos;
    int BarShapePos;
    int UseValueMap;
    int NonValueMapType;
};

struct _SPEAKER_SETTING {
    int LastOnOff;   // 1 sound on, 0 muted
    int LastVolume;  // the slider step, which is the volume percentage
};

class CSpeakerMgr : public FEATURE_MGR::CFeatureMgr, public BASIC_MGR::CSpeakerVolumeRole {
public:
    CSpeakerMgr();
    CSpeakerMgr(const CSpeakerMgr&) = delete;
    CSpeakerMgr& operator=(const CSpeakerMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Init_LoadType() override;
    // The type-1 window leaves the speaker alone; the load types 0 and 1
    // read it with the panel off too.
    unsigned Needed_Channels() const override {
        const bool reads = m_Config.LoadType == 0 || m_Config.LoadType == 1;
        return m_UIType == 2 && (m_Config.VisibleType != 0 || reads) ? unsigned(BASIC_MGR::CHANNEL_SPEAKER) : 0u;
    }
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;

    // The volume poll's two steps.
    int Refresh_MasterVolumeMute() override;
    int Refresh_MasterVolume() override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section, _SPEAKER_CONFIG* config);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section, _SPEAKER_SETTING* setting);
    int Speaker_Parse_ValueMap(const std::u16string& text, _SPEAKER_VALUE_MAP** entry);
    int __Send_OnOff(int onOff);
    int __Send_Volume();
    int __Save_LastOnOff(int value, bool saveFile, int saveMoment);

    _SPEAKER_CONFIG m_Config{};
    _SPEAKER_SETTING m_Setting{};
    bool m_ThumbDragging = false;
    int m_ThumbDownX = 0;

private:
    // The switch face of the state.
    void Show_OnOff(int onOff);

    int m_ThumbDownY = 0;  // a horizontal slider keeps only X
    FEATURE_MGR::CSlider m_Slider;
};

}  // namespace SPEAKER_MGR
