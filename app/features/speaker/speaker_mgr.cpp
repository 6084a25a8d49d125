#include "app/features/speaker/speaker_mgr.h"

#include <algorithm>

#include "app/core/data_module_app.h"
#include "app/core/slider.h"
#include "platform/win/text.h"
#include "shared/device/usb_q4xx_mgr.h"

namespace SPEAKER_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

namespace {

constexpr char16_t kSection[] = u"Speaker";
constexpr char16_t kSettingSection[] = u"Speaker_Setting";
constexpr char16_t kSwitch[] = u"Image2S_Speaker_OnOff";
constexpr char16_t kThumb[] = u"Image_Speaker_Thumb";
constexpr char16_t kBarShape[] = u"Shape_Speaker_Bar";
constexpr char16_t kVolumeLabel[] = u"Label_Speaker_Volume";
constexpr char16_t kCaption[] = u"Label_Speaker";

constexpr std::initializer_list<_PANEL_CONTROL> kPanel = {
    {kSwitch, _BINDING::IMAGE_STATE},
    {u"Image_Speaker_Bar", _BINDING::IMAGE},
    {kThumb, _BINDING::IMAGE},
    {kBarShape, _BINDING::SHAPE},
    {kVolumeLabel, _BINDING::SKIN_LABEL},
    {kCaption, _BINDING::LANGUAGE_LABEL},
};

}  // namespace

// ---- Configuration and settings ----

int CSpeakerMgr::Get_Config_Setting_FromINI() {
    if (__Get_Config_FromINI(m_AppIniMgr, u"Speaker_Config", &m_Config)) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, kSettingSection, &m_Setting)) return 1;
    return 0;
}

int CSpeakerMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                                      _SPEAKER_CONFIG* c) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Speaker_VisibleType", &c->VisibleType, 1},
                                  {u"Speaker_LoadType", &c->LoadType, 0},
                                  {u"Speaker_SaveType", &c->SaveType, 0},
                                  {u"Speaker_SyncSystemVolume", &c->SyncSystemVolume, 0},
                                  {u"Speaker_DefualtOnOff", &c->DefaultOnOff, 1},
                                  {u"Speaker_DefaultVolume", &c->DefaultVolume, 50},
                                  {u"Speaker_Parts", &c->Parts, 100},
                                  {u"Speaker_ThumbMinPos", &c->ThumbMinPos, 100},
                                  {u"Speaker_ThumbMaxPos", &c->ThumbMaxPos, 220},
                                  {u"Speaker_BarShapePos", &c->BarShapePos, 105},
                                  {u"Speaker_UseValueMap", &c->UseValueMap, 0},
                                  {u"Speaker_NonValueMapType", &c->NonValueMapType, 1},
                              });
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"Speaker_ValueMap", *c,
                                       [this](const std::u16string& text, _SPEAKER_VALUE_MAP** entry) {
                                           return Speaker_Parse_ValueMap(text, entry);
                                       });
}

int CSpeakerMgr::Speaker_Parse_ValueMap(const std::u16string& text, _SPEAKER_VALUE_MAP** entry) {
    return FEATURE_MGR::Parse_TwoValueEntry(text, 1, u"***** Speaker_Parse_ValueMap ERROR! *****\n",
                                            u"***** Allocate memory for SPEAKER_VALUE_MAP ERROR! *****\n", entry);
}

int CSpeakerMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                                       _SPEAKER_SETTING* s) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Speaker_LastOnOff", &s->LastOnOff, 1},
                                  {u"Speaker_LastVolume", &s->LastVolume, 50},
                              });
    return 0;
}

// ---- Panel binding ----

CSpeakerMgr::CSpeakerMgr() { Set_Panel(kPanel, kSection, &m_Config.VisibleType); }

// ---- Slider ----

namespace {

// A configuration without steps would divide by zero in the conversions.
int SliderParts(int parts) { return std::max(parts, 1); }

}  // namespace

void CSpeakerMgr::Show_OnOff(int onOff) { Set_StatePicture(Find_Control<TImage>(kSwitch), onOff != 0, kSection); }

void CSpeakerMgr::Set_BarEnd(int thumbLeft) {
    if (auto* shape = Find_Control<TShape>(kBarShape)) shape->Width = thumbLeft - shape->Left + 10;
}

void CSpeakerMgr::Show_Volume(int volume) {
    const int left =
        Step_To_ThumbPos(m_Config.ThumbMinPos, m_Config.ThumbMaxPos, volume, SliderParts(m_Config.Parts));
    if (auto* thumb = Find_Control<TImage>(kThumb)) thumb->Left = left;
    Set_BarEnd(left);
    if (auto* label = Find_Control<TControl>(kVolumeLabel)) label->Caption = win::Format(u"%i", volume);
}

// ---- Device ----

int CSpeakerMgr::Init_LoadType() {
    if (m_UIType == 1) return 0;
    int onOff = m_Setting.LastOnOff;
    int volume = m_Setting.LastVolume;
    const int loadType = m_Config.LoadType;
    if (loadType < 0 || loadType > 3) {
        Log_Line(u"***** Speaker_LoadType ERROR! *****\n");
        return 3;
    }
    WORD vendorId = 0, productId = 0;
    Get_BringUpDevice(vendorId, productId);
    if (loadType == 0 || loadType == 1) {
        int mute = 0;
        if (int r = m_UsbQ4xxMgr->Speaker_Get_MasterVolumeMute(vendorId, productId, &mute)) {
            Log_Line(u"***** Speaker_Get_MasterVolumeMute ERROR! (ret = %d) *****\n", r);
            return 1;
        }
        onOff = mute == 0 ? 1 : 0;
        volume = m_Config.DefaultVolume;
    }
    if (loadType == 0) {
        if (int r = m_UsbQ4xxMgr->Speaker_Get_MasterVolume(vendorId, productId, &volume)) {
            Log_Line(u"***** Speaker_Get_MasterVolume ERROR! (ret = %d) *****\n", r);
            return 2;
        }
    }
    if (loadType == 2) {
        onOff = m_Config.DefaultOnOff;
        volume = m_Config.DefaultVolume;
    }
    m_Setting.LastOnOff = onOff;
    m_Setting.LastVolume = volume;
    return 0;
}

int CSpeakerMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                             const _REPORT_FORMAT* reportFormat) {
    if (m_UIType == 1) return 0;
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    if (m_Config.VisibleType == 0) return 0;
    Show_OnOff(m_Setting.LastOnOff);
    Show_Volume(m_Setting.LastVolume);
    if (m_Config.LoadType != 0) {
        if (int r = m_UsbQ4xxMgr->Speaker_Set_MasterVolume(m_VID, m_PID, unsigned(m_Setting.LastVolume))) {
            Log_Line(u"***** Speaker_Set_MasterVolume ERROR! (ret = %d) *****\n", r);
            return 1;
        }
    }
    if (m_Config.LoadType == 2 || m_Config.LoadType == 3) {
        const int mute = m_Setting.LastOnOff != 1 ? 1 : 0;
        if (int r = m_UsbQ4xxMgr->Speaker_Set_MasterVolumeMute(m_VID, m_PID, mute)) {
            Log_Line(u"***** Speaker_Set_MasterVolumeMute ERROR! (ret = %d) *****\n", r);
            return 2;
        }
    }
    if (m_Config.SyncSystemVolume == 1 && DataModule_App) DataModule_App->Timer_Speaker_Volume->Enabled = true;
    return 0;
}

int CSpeakerMgr::Refresh_MasterVolumeMute() {
    if (m_UIType == 1) return 0;
    int mute = 0;
    if (int r = m_UsbQ4xxMgr->Speaker_Get_MasterVolumeMute(m_VID, m_PID, &mute)) {
        Log_Line(u"***** Speaker_Get_MasterVolumeMute ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    m_Setting.LastOnOff = mute == 0 ? 1 : 0;
    Show_OnOff(m_Setting.LastOnOff);
    __Save_LastOnOff(m_Setting.LastOnOff, true, SAVE_MOMENT_CHANGE);
    return 0;
}

int CSpeakerMgr::Refresh_MasterVolume() {
    if (m_UIType == 1) return 0;
    int volume = 0;
    if (int r = m_UsbQ4xxMgr->Speaker_Get_MasterVolume(m_VID, m_PID, &volume)) {
        Log_Line(u"***** Speaker_Get_MasterVolume ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    // A written percentage may read back one off: the thumb stays where the
    // user put it.
    if (volume - m_Setting.LastVolume <= 1 && m_Setting.LastVolume - volume <= 1) return 0;
    m_Setting.LastVolume = volume;
    Show_Volume(volume);
    return 0;
}

int CSpeakerMgr::__Send_OnOff(int onOff) {
    if (m_UIType == 1) return 0;
    if (int r = m_UsbQ4xxMgr->Speaker_Set_MasterVolumeMute(m_VID, m_PID, onOff == 0 ? 1 : 0)) {
        Log_Line(u"***** Speaker_Set_MasterVolumeMute ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    m_Setting.LastOnOff = onOff;
    Show_OnOff(onOff);
    __Save_LastOnOff(onOff, true, SAVE_MOMENT_CHANGE);
    return 0;
}

int CSpeakerMgr::__Send_Volume() {
    if (m_UIType == 1) return 0;
    auto* thumb = Find_Control<TImage>(kThumb);
    if (!thumb) return 0;
    const int volume =
        ThumbPos_To_Step(m_Config.ThumbMinPos, m_Config.ThumbMaxPos, thumb->Left, SliderParts(m_Config.Parts));
    m_Setting.LastVolume = volume;
    m_UsbQ4xxMgr->Speaker_Set_MasterVolume(m_VID, m_PID, unsigned(volume));
    return 0;
}

int CSpeakerMgr::__Save_LastOnOff(int value, bool saveFile, int saveMoment) {
    return Save_Setting(kSettingSection, u"Speaker_LastOnOff", &m_SettingCache->SpeakerLastOnOff, value,
                        m_Config.SaveType, saveFile, saveMoment);
}

// ---- Mouse ----

int CSpeakerMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int, int) {
    if (m_UIType == 1) return 0;
    if (Is_Sender(Sender, kSwitch) || Is_Sender(Sender, kCaption)) {
        __Send_OnOff(m_Setting.LastOnOff == 0 ? 1 : 0);
        return 1;
    }
    if (Is_Sender(Sender, kThumb)) {
        m_ThumbDragging = true;
        m_ThumbDownX = X;
        return 1;
    }
    return 0;
}

int CSpeakerMgr::On_MouseMove(TObject* Sender, TShiftState, int X, int, int) {
    if (m_UIType == 1 || !m_ThumbDragging) return 0;
    auto* thumb = dynamic_cast<TControl*>(Sender);
    if (!thumb) return 1;
    const int left = thumb->Left + X - m_ThumbDownX;
    // Past either end the move is dropped, not clamped.
    if (left < m_Config.ThumbMinPos || left > m_Config.ThumbMaxPos) return 1;
    thumb->Left = left;
    Set_BarEnd(left);
    if (auto* label = Find_Control<TControl>(kVolumeLabel))
        label->Caption = win::Format(
            u"%i", ThumbPos_To_Step(m_Config.ThumbMinPos, m_Config.ThumbMaxPos, left, SliderParts(m_Config.Parts)));
    __Send_Volume();
    return 1;
}

int CSpeakerMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    m_ThumbDragging = false;
    if (!Is_Sender(Sender, kThumb)) return 0;
    // The poll must not read the endpoint between the thumb's release and its write.
    TTimer* timer = DataModule_App ? DataModule_App->Timer_Speaker_Volume : nullptr;
    const bool wasEnabled = timer && timer->Enabled;
    if (timer) timer->Enabled = false;
    __Send_Volume();
    if (timer) timer->Enabled = wasEnabled;
    return 1;
}

}  // namespace SPEAKER_MGR
