// The equaliser manager: four or six profiles of band gains, the on/off and
// 3D switches, and their transfer either to the chip's five-band hardware
// equaliser over HID registers or to the filter driver's software equaliser
// of up to ten bands; the panel half (eq_panel.cpp) binds and drives the
// equaliser controls of either main window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cstdint>

#include "app/features/common/feature_mgr.h"
#include "shared/languages/component_property.h"

namespace GPIO_MGR {
class CGpioMgr;
}

namespace EQ_MGR {

inline constexpr int EQ_MAX_PROFILES = 6;
inline constexpr int EQ_MAX_BANDS = 10;
// The chip's own equaliser.
inline constexpr int EQ_HARDWARE_BANDS = 5;
// The software equaliser's feature code at the filter driver.
inline constexpr BYTE EQ_FEATURE_CODE = 11;

using _EQ_PROFILES = float[EQ_MAX_PROFILES][EQ_MAX_BANDS];

struct _EQ_VALUE_MAP {
    int Value1;
    int Value2;
    int Value3;
    float Value4;
};

struct _EQ_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_EQ_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int DefaultOnOff;
    int Default3D_OnOff;
    int DefaultSelectProfile;
    int WorkType;
    int UseEEPROM;
    int SoftwareTurnOffHardware;
    float Scalar;
    float Min_dB;
    float Max_dB;
    int MaxBandNumber;
    float Band[EQ_MAX_BANDS];
    _EQ_PROFILES DefaultProfile;
    int Parts;
    int ThumbMinPos;
    int ThumbMaxPos;
    int BarShapePos;
    int UseValueMap;
    int NonValueMapType;
};

struct _EQ_SETTING {
    int LastOnOff;          // 0 off, 1 on
    int Last3D_OnOff;       // 0 off, 1 on
    int LastSelectProfile;  // 1-based
    _EQ_PROFILES CurrentProfile;
};

// The dB list of a profile row as the settings file holds it: "%.1f"
// values joined by ", ", whatever the locale.
std::u16string Format_Profile_dB(const float* values, int count);

// The software equaliser's parameter block: 286 bytes, feature code and the
// parameters operation, 35 band slots after the count, then the scalar.
std::vector<std::uint8_t> Build_EQ_ParameterBlock(const float* bands, int count, float scalar);
// The software equaliser's profile payload: 132 bytes, a zero word and 32
// band slots.
std::vector<std::uint8_t> Build_EQ_ProfilePayload(const float* values, int count);

class CEqMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CEqMgr();
    CEqMgr(const CEqMgr&) = delete;
    CEqMgr& operator=(const CEqMgr&) = delete;

    // ---- Configuration, profiles and settings ----
    int Get_Config_Setting_FromINI() override;
    int EQ_Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_CONFIG* config, const std::u16string& section);
    int __Parse_ValueMap(_EQ_VALUE_MAP** entry, const std::u16string& text);
    int EQ_Get_BandValue_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_CONFIG* config, const std::u16string& section);
    int EQ_Get_Profile_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_CONFIG* config, const std::u16string& section);
    int EQ_Get_CurrentProfile_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_SETTING* setting,
                                      const std::u16string& section);
    // 0; 1 too few elements (row unchanged); 2 an empty element (row zeroed).
    // With a scale (min and max dB) each value is held to it first, told
    // under key.
    int __Parse_Profile_dB(int count, float* row, const std::u16string& text, const float* scale = nullptr,
                           const std::u16string& key = {});
    int EQ_Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_SETTING* setting, const std::u16string& section);
    int EQ_Save_OnOff_ToFile(int value, bool saveNow, int saveMoment);
    int EQ_Save_3D_OnOff_ToFile(int value, bool saveNow, int saveMoment);
    int EQ_Save_SelectProfile_ToFile(int profile, bool saveNow, int saveMoment);
    int EQ_Save_CurrentProfile_ToFile(int profile, const float* values, int count, bool saveNow, int saveMoment);

    // ---- Device transfer ----
    int Init_LoadType() override;
    // The hardware form goes through the chip's registers alone.
    unsigned Needed_Channels() const override { return m_Config.WorkType == 1 ? CFeatureMgr::Needed_Channels() : 0; }
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    void Show_ChannelOff() override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;
    int Init_EQ_Software();
    int __Send_Profile_dB(const float* values, int count, int band);
    int __Send_OnOff(bool on);
    int __Send_OnOff_Software(bool on);
    // The switch value a send carries: off for an all-zero profile.
    bool Value_ToSend(bool on);
    int __Send_OnOff_Hardware(bool on);
    int __Send_3D_OnOff(bool on);
    // The last facade result of On_FormClose, which the coordinator ignores.
    int m_FormCloseResult = 0;

    // ---- Actions ----
    bool Check_NoSupport(bool showNotice) const { return CFeatureMgr::Check_NoSupport(showNotice); }
    void Do_OnOff_Button(int on);
    void Do_3D_Button(int on);
    void Do_Save_Button(int profile, float* values, int count);
    void Do_Reset_Button(int profile, float* values, int count);
    void Do_Profile_Button(int previous, int profile);
    int Reset_CurrentProfile();

    // ---- Profile display ----
    int Set_ControlList_Invisible();
    float ThumbPos_To_dB(int minPos, int maxPos, int parts, int position) const;
    int dB_To_ThumbPos(int minPos, int maxPos, int parts, float dB) const;
    void Refresh_Band_UI(const float* values, int count);
    void Refresh_Profile_UI(int previous, int profile, std::u16string skinFolder, std::u16string skinName);
    int Set_SaveButton_State(bool modified);
    int Set_ResetButton_State(bool flag);
    static bool Is_Profile_dB_Changed(const float* a, const float* b, int count);
    static bool Is_All_dB_Zero(const float* values, int count);

    // ---- Panel ----
    int Set_ComponentName() override;
    int Set_ControlList() override;
    int Set_ComponentTransparent_UI() override;
    int Select_Language_UI() override;
    int Init_UI() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;

    // Profiles of the layout: 4 on the type-1 window, 6 on the type-2 one.
    int Profile_Count() const { return m_UIType == 1 ? 4 : EQ_MAX_PROFILES; }
    // The bands the panel shows: 5 for the hardware form, else the band count,
    // never more than the layout has thumbs.
    int Shown_Band_Count() const;
    // The band count as far as a profile row reaches (0 to 10).
    int Row_Band_Count() const;
    // The band controls past the shown bands are out of use.
    int Slots_InUse() const override;
    // The selected profile's row.
    float* Selected_Row() { return m_Setting.CurrentProfile[m_Setting.LastSelectProfile - 1]; }

    _EQ_CONFIG m_Config{};
    _EQ_SETTING m_Setting{};

    std::vector<TImage*> m_ButtonImages;
    std::vector<TLabel*> m_ButtonLabels;
    std::vector<TLabel*> m_DbLabels;
    std::vector<TLabel*> m_FreqLabels;
    std::vector<TImage*> m_BandBarImages;
    std::vector<TImage*> m_BandThumbImages;
    std::vector<TShape*> m_BandBarShapes;
    std::vector<TImage*> m_ProfileImages;
    std::vector<TLabel*> m_ProfileLabels;

    _EQ_PROFILES m_SavedProfile{};
    bool m_IsProfileModified = false;
    bool m_IsThumbDragging = false;
    int m_DragStartY = 0;
    PANEL_BINDER::_STATE_TEXTS m_Text_EQ_OnOff;
    PANEL_BINDER::_STATE_TEXTS m_Text_EQ_3D_OnOff;

private:
    GPIO_MGR::CGpioMgr* Gpio() const;
    // The GPIO follow of Init_Device and Do_OnOff_Button: 0, else the step
    // that failed (1 mode, 2 active, 3 non-active) with its result in r.
    int Follow_Gpio(int on, int& r);
    double Base_dB() const;
    // Pixels per dB; 0 when the scale has no extent.
    float Pixels_Per_dB(int minPos, int maxPos, int parts) const;
    template <class T>
    T* Control(const char16_t* name) const {
        return Panel_Control<T>(name);
    }
    void Set_Face(const char16_t* image, int state, int flags);
    // The bands, the profile and the switches as stored (drawn off while
    // the feature is off for a missing channel).
    void Show_Setting();
    void Show_OnOff_Caption();
    void Show_3D_Caption();
    // The band a thumb's Tag names, 0 when it names none that is shown.
    int Band_Of(TObject* sender) const;
    bool Commit_Band(TObject* sender);

    int m_DragStartX = 0;  // the band sliders are vertical: X is not kept
    std::vector<std::unique_ptr<FEATURE_MGR::CSlider>> m_BandSliders;
};

}  // namespace EQ_MGR
