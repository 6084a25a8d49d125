// The microphone manager: capture volume and mute of the device's
// microphone endpoint, shown as a volume slider with its number and an
// on/off switch on both main windows, and on the type-1 window a level
// meter fed by a wave-in capture.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/mgr_roles.h"
#include "app/features/common/feature_mgr.h"
#include "platform/vcl/mmsystem.h"

namespace MIC_MGR {

struct _MIC_VALUE_MAP {
    int Value1;
    int Value2;
};

struct _MIC_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_MIC_VALUE_MAP> {
    int MIC_VisibleType;
    int MIC_LoadType;
    int MIC_SaveType;
    int MIC_SyncSystemVolume;
    int MIC_DefaultOnOff;
    int MIC_DefaultVolume;
    int MIC_Parts;
    int MIC_ThumbMinPos;
    int MIC_ThumbMaxPos;
    int MIC_BarShapePos;
    int MIC_BarDirection;
    int MIC_UseValueMap;
    int MIC_NonValueMapType;
};

struct _MIC_SETTING {
    int OnOff;   // 1 on (not muted), 0 muted; any other non-zero value counts as on
    int Volume;  // the slider step, sent as the capture volume in percent
};

// The meter's capture: two buffers of 50 ms at 8 kHz, mono, 8 bits.
inline constexpr int kMicWaveBufferSize = 400;

class CMicMgr : public FEATURE_MGR::CFeatureMgr, public BASIC_MGR::CMicVolumeRole {
public:
    CMicMgr();
    CMicMgr(const CMicMgr&) = delete;
    CMicMgr& operator=(const CMicMgr&) = delete;
    // The capture is closed by On_FormClose or Device_Remove; whatever is
    // still open at exit goes with the buffers.
    ~CMicMgr();

    int Get_Config_Setting_FromINI() override;
    int Set_ComponentName() override;
    int Select_Language_UI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;

    // The volume poll's two steps.
    int Refresh_MicMute() override;
    int Refresh_MicVolume() override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _MIC_CONFIG* config, const std::u16string& section);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _MIC_SETTING* setting, const std::u16string& section);
    // A stored volume held to the slider's steps 0 to parts, logged when it was not.
    static int Held_Volume(int volume, int parts, const char16_t* key);
    int __Parse_ValueMap(const std::u16string& text, _MIC_VALUE_MAP** entry);

    int Set_MicOnOff(bool onOff);
    int __Save_LastOnOff(bool onOff, int saveMoment);
    int Set_MicVolume_FromThumb();

    // The level meter (type-1 window only).
    int __OpenMic();
    int SetMicWaveIn(bool start);
    int __CloseMic();
    virtual int On_MicWaveIn_Data(TMessage& Message);

    _MIC_CONFIG m_Config{};
    _MIC_SETTING m_Setting{};
    bool m_IsDragging = false;
    int m_DragStartX = 0;
    int m_DragStartY = 0;
    PANEL_BINDER::_STATE_TEXTS m_MuteText;

    bool m_IsWaveInOpen = false;  // a start or stop has succeeded at least once
    HWAVEIN m_hWaveIn = nullptr;
    WAVEFORMATEX m_WaveFormat{};
    std::uint8_t* m_WaveBuffer[2] = {nullptr, nullptr};
    WAVEHDR* m_WaveHeader[2] = {nullptr, nullptr};
    int m_MeterMaxWidth = 0;

private:
    // The endpoint of the device this manager holds; none before the first
    // bring-up and after a removal, when no call may reach another microphone.
    bool Has_Device() const { return m_VID != 0 || m_PID != 0; }
    bool Is_On() const { return m_Setting.OnOff != 0; }
    FEATURE_MGR::CSlider& Slider();
    void Show_Switch(bool on);
    void Show_MuteText(bool on);
    TShape* Meter_Bar() const;
    bool Is_Custom(TObject* sender) const;
    void Show_Custom(int picture);

    FEATURE_MGR::CSlider m_SliderH1, m_SliderV1, m_SliderH2, m_SliderV2;
};

// The meter's bar width for one buffer of unsigned 8-bit samples: the mean
// distance from silence scaled to the widest bar, in 10-pixel steps from 20.
// Returns `current` when the steps fit no width (a widest bar under 20).
int Meter_Width(const std::uint8_t* samples, int count, int maxWidth, int current);

}  // namespace MIC_MGR
