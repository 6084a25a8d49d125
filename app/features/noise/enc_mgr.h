// The noise-cancellation manager: the device's noise cancellation behind the
// filter driver (feature 4) with its on/off switch and two levels, the talk
// level on both main windows and the noise level on the type-2 window.
#pragma once

#include <string>
#include <vector>

#include "app/features/common/feature_mgr.h"
#include "shared/device/payload_writer.h"

namespace ENC_MGR {

inline constexpr BYTE ENC_FEATURE_CODE = 4;
inline constexpr BYTE ENC_SCALAR_TYPE = 4;
inline constexpr int ENC_MAX_LEVEL = 30;
inline constexpr int ENC_DEFAULT_PARTS = 30;

struct _ENC_VALUE_MAP {
    int Value1;
    int Value2;
    float Value3;
};

struct _ENC_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_ENC_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int DefaultOnOff;  // the talk record's only
    int DefaultValue;
    int noiseSuppress;
    int compressionGaindB;
    float Scalar;
    int Parts;
    int ThumbMinPos;
    int ThumbMaxPos;
    int BarShapePos;
    int UseValueMap;
    int NonValueMapType;
};

struct _ENC_SETTING {
    int LastOnOff;
    int LastValue;  // the level, 0 to 30
};

// The eight words of the parameter block: each channel's noise suppression,
// compression gain and level, then a zero word.
PAYLOAD::_PAYLOAD Build_EncParameters(const _ENC_CONFIG& talk, int talkLevel, const _ENC_CONFIG& noise,
                                      int noiseLevel);

class CEncMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CEncMgr();
    CEncMgr(const CEncMgr&) = delete;
    CEncMgr& operator=(const CEncMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Set_ControlList() override;
    int Set_ComponentVisible_UI() override;
    int Set_ComponentTransparent_UI() override;
    int Select_Skin_UI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_CONFIG* config, const std::u16string& section);
    int __Get_NoiseConfig_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_CONFIG* config, const std::u16string& section);
    int ENC_Parse_ValueMap(_ENC_VALUE_MAP** entry, const std::u16string& text);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_SETTING* setting, const std::u16string& section);
    int __Get_NoiseSetting_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_SETTING* setting, const std::u16string& section);
    int Set_OnOff(BYTE on);
    int Send_Parameters();
    int Save_OnOff_ToFile(int value, bool saveFile, int saveMoment);
    int Save_Value_ToFile(int value, bool saveFile, int saveMoment);
    int Save_NoiseValue_ToFile(int value, bool saveFile, int saveMoment);
    int Set_ControlList_Invisible();
    int Set_NoiseControlList_Invisible();

    // A level within 0 and the channel's last step, never above 30.
    static int Clamp_Level(int level, const _ENC_CONFIG& config);

    _ENC_CONFIG m_EncConfig{};
    _ENC_SETTING m_EncSetting{};
    _ENC_CONFIG m_EncNoiseConfig{};
    _ENC_SETTING m_EncNoiseSetting{};
    std::vector<TControl*> m_EncControlList;
    std::vector<TControl*> m_EncLabelList;
    std::vector<TControl*> m_EncNoiseControlList;
    std::vector<TControl*> m_EncNoiseLabelList;
    bool m_IsEncThumbDrag = false;
    int m_EncThumbDragX = 0;
    int m_EncThumbDragY = 0;
    bool m_IsEncNoiseThumbDrag = false;
    int m_EncNoiseThumbDragX = 0;
    bool m_IsNoiseControlUsed = false;

private:
    // The talk slider of the layout: vertical on the type-1 window.
    FEATURE_MGR::CSlider& Talk_Slider() { return m_UIType == 1 ? m_TalkSliderV1 : m_TalkSliderV2; }
    void Show_OnOff(bool on);
    // The switch in that state, the levels as stored.
    void Show_Setting(bool on);

    int m_EncNoiseThumbDragY = 0;  // the noise slider is horizontal
    FEATURE_MGR::CSlider m_TalkSliderV1;
    FEATURE_MGR::CSlider m_TalkSliderV2;
    FEATURE_MGR::CSlider m_NoiseSlider;
    PANEL_BINDER::CBoundPanel m_NoisePanel;
};

}  // namespace ENC_MGR
