/*
 * Keeps the switch and slider in step with the master volume and mute of the endpoint, with
 * m_Setting between the two. Init_LoadType fills m_Setting, Init_Device shows it and writes back
 * what the load type calls for, and the mouse handlers send the user's changes. In the other
 * direction the two Refresh methods copy the endpoint's values into m_Setting and the controls.
 * The configuration must be read before the settings, because the stored volume is fitted to the
 * configured number of slider parts. On the type-1 window the device and mouse methods do no
 * endpoint work.
 */
#include "app/features/speaker/speaker_mgr.h"

#include "app/core/data_module_app.h"
#include "shared/device/usb_q4xx_mgr.h"

namespace SPEAKER_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_2;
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

// Only the type-2 window has speaker controls.
constexpr _PANEL_CONTROL kPanel[] = {
    {kSwitch, _BINDING::IMAGE_STATE, LAYOUT_2},
    {u"Image_Speaker_Bar", _BINDING::IMAGE, LAYOUT_2},
    {kThumb, _BINDING::IMAGE, LAYOUT_2},
    {kBarShape, _BINDING::SHAPE, LAYOUT_2},
    {kVolumeLabel, _BINDING::SKIN_LABEL, LAYOUT_2},
    {kCaption, _BINDING::LANGUAGE_LABEL, LAYOUT_2},
};

// The filled part of the bar ends 10 pixels right of the thumb's left edge.
constexpr FEATURE_MGR::_SLIDER kSlider = {kThumb, kBarShape, kVolumeLabel};

}  // namespace

// ---- Configuration and settings ----

int CSpeakerMgr::Get_Config_Setting_FromINI() {
    // This order matters: __Get_Setting_FromINI uses m_Config.Parts. Either failure gives 1.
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
    // Parts has to be read by now, so this cannot move above the key table.
    c->DefaultVolume = FEATURE_MGR::Held_SliderStep(c->DefaultVolume, c->Parts, u"Speaker_DefaultVolume");
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"Speaker_ValueMap", *c,
                                       [this](const std::u16string& text, _SPEAKER_VALUE_MAP** entry) {
                                           return Speaker_Parse_ValueMap(text, entry);
                                       });
}

int CSpeakerMgr::Speaker_Parse_ValueMap(const std::u16string& text, _SPEAKER_VALUE_MAP** entry) {
    using FEATURE_MGR::Int_Field;
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_SPEAKER_VALUE_MAP::Value1, 1),
                                     Int_Field(&_SPEAKER_VALUE_MAP::Value2, 1)},
                                    {u"***** Speaker_Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for SPEAKER_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CSpeakerMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                                       _SPEAKER_SETTING* s) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Speaker_LastOnOff", &s->LastOnOff, 1},
                                  {u"Speaker_LastVolume", &s->LastVolume, 50},
                              });
    // The configuration is read first.
    s->LastVolume = FEATURE_MGR::Held_SliderStep(s->LastVolume, m_Config.Parts, u"Speaker_LastVolume");
    return 0;
}

// ---- Panel binding ----

CSpeakerMgr::CSpeakerMgr()
    : m_Slider(kSlider, {&m_Config.ThumbMinPos, &m_Config.ThumbMaxPos, &m_Config.Parts},
               {m_ThumbDragging, m_ThumbDownX, m_ThumbDownY}) {
    // The table and the slider get addresses of m_Config members, not values, because the INI is
    // read after construction. The slider also works on this object's drag fields, so it must not
    // outlive them.
    Set_Panel(kPanel, kSection, &m_Config.VisibleType);
    Add_Slider(&m_Slider);
}

// Any value other than 0 shows the on face.
void CSpeakerMgr::Show_OnOff(int onOff) { Set_StatePicture(Panel_Control<TImage>(kSwitch), onOff != 0, kSection); }

// ---- Device ----

int CSpeakerMgr::Init_LoadType() {
    if (m_UIType == 1) return 0;
    WORD vendorId = 0, productId = 0;
    // The ids go into locals, so this step does not depend on Init_Device having stored the
    // identity.
    Get_BringUpDevice(vendorId, productId);
    // The two callbacks do the endpoint reads, and the configured defaults are passed along for
    // the load types that use them. The outcome lands in m_Setting, from where Init_Device shows
    // and sends it.
    return FEATURE_MGR::Load_FromDevice(
        m_Config.LoadType,
        {u"***** Speaker_LoadType ERROR! *****\n", u"***** Speaker_Get_MasterVolumeMute ERROR! (ret = %d) *****\n",
         u"***** Speaker_Get_MasterVolume ERROR! (ret = %d) *****\n"},
        [&](int* mute) { return m_UsbQ4xxMgr->Speaker_Get_MasterVolumeMute(vendorId, productId, mute); },
        [&](int* volume) { return m_UsbQ4xxMgr->Speaker_Get_MasterVolume(vendorId, productId, volume); },
        m_Config.DefaultOnOff, m_Config.DefaultVolume, m_Setting.LastOnOff, m_Setting.LastVolume);
}

int CSpeakerMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                             const _REPORT_FORMAT* reportFormat) {
    if (m_UIType == 1) return 0;
    // Stored before the panel check, so that the Refresh and send methods have the device's ids
    // even with the panel off.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    if (m_Config.VisibleType == 0) return 0;
    Show_OnOff(m_Setting.LastOnOff);
    m_Slider.Show(m_Setting.LastVolume);
    // Load type 0 writes nothing to the endpoint, 1 writes the volume alone, and 2 and 3 write the
    // volume and then the mute.
    if (m_Config.LoadType != 0) {
        if (int r = m_UsbQ4xxMgr->Speaker_Set_MasterVolume(m_VID, m_PID, unsigned(m_Setting.LastVolume))) {
            Log_Line(u"***** Speaker_Set_MasterVolume ERROR! (ret = %d) *****\n", r);
            return 1;
        }
    }
    if (m_Config.LoadType == 2 || m_Config.LoadType == 3) {
        // The setting counts sound on as 1 while the endpoint counts muted as 1, so the value is
        // turned round: LastOnOff 1 sends mute 0.
        const int mute = m_Setting.LastOnOff != 1 ? 1 : 0;
        if (int r = m_UsbQ4xxMgr->Speaker_Set_MasterVolumeMute(m_VID, m_PID, mute)) {
            Log_Line(u"***** Speaker_Set_MasterVolumeMute ERROR! (ret = %d) *****\n", r);
            return 2;
        }
    }
    // The poll starts last, after the writes above, so it cannot read the endpoint's old volume
    // back into the slider. A refused write returns earlier and does not start it.
    if (m_Config.SyncSystemVolume == 1 && DataModule_App) DataModule_App->Timer_Speaker_Volume->Enabled = true;
    return 0;
}

void CSpeakerMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    if (m_UIType == 1 || m_Config.VisibleType == 0) return;
    // The poll would read an endpoint that is not there.
    if (DataModule_App) DataModule_App->Timer_Speaker_Volume->Enabled = false;
    // What it read from an earlier device's endpoint is not this one's.
    __Get_Setting_FromINI(m_AppIniMgr, kSettingSection, &m_Setting);
    // Only the picture goes to off. LastOnOff keeps the state just read from the settings, ready
    // for the next device.
    Show_OnOff(0);
    m_Slider.Show(m_Setting.LastVolume);
}

// Takes over a mute change made outside this window. The endpoint's value replaces LastOnOff, and
// the picture and the saved setting follow it. A failed read changes nothing.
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
    // Reached from a difference of two upwards: with LastVolume 50, a reading of 51 is dropped and
    // 52 is taken. The volume is not saved here, whereas the mute refresh does save its state.
    m_Setting.LastVolume = volume;
    m_Slider.Show(volume);
    return 0;
}

// The endpoint is asked first. If it refuses, LastOnOff, the picture and the saved value stay as
// they were, so the switch does not show a state the device did not take.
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
    // Without a bound thumb there is no position to read a volume from.
    if (m_UIType == 1 || !m_Slider.Thumb()) return 0;
    // The volume is taken from where the thumb stands, so the slider must have moved it before
    // this call.
    const int volume = m_Slider.Thumb_Step();
    if (int r = m_UsbQ4xxMgr->Speaker_Set_MasterVolume(m_VID, m_PID, unsigned(volume))) {
        Log_Line(u"***** Speaker_Set_MasterVolume ERROR! (ret = %d) *****\n", r);
        // The thumb goes back to the volume the endpoint kept.
        m_Slider.Show(m_Setting.LastVolume);
        return 1;
    }
    // Refresh_MasterVolume compares against this value, and a later refused write puts the thumb
    // back to it.
    m_Setting.LastVolume = volume;
    return 0;
}

int CSpeakerMgr::__Save_LastOnOff(int value, bool saveFile, int saveMoment) {
    return Save_Setting(kSettingSection, u"Speaker_LastOnOff", &m_SettingCache->SpeakerLastOnOff, value,
                        m_Config.SaveType, saveFile, saveMoment);
}

// ---- Mouse ----

int CSpeakerMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y, int) {
    if (m_UIType == 1) return 0;
    // The caption works as a second click area for the switch.
    if (Is_Sender(Sender, kSwitch) || Is_Sender(Sender, kCaption)) {
        __Send_OnOff(m_Setting.LastOnOff == 0 ? 1 : 0);
        return 1;
    }
    if (m_Slider.Is_Thumb(Sender)) {
        // Press only begins the drag; no volume is sent until the thumb moves.
        m_Slider.Press(X, Y);
        return 1;
    }
    return 0;
}

int CSpeakerMgr::On_MouseMove(TObject* Sender, TShiftState, int X, int Y, int) {
    if (m_UIType == 1) return 0;
    // IDLE leaves the event to others. MOVED sends the new volume at once, so the sound follows
    // the drag; any other result is handled without a write.
    const FEATURE_MGR::_DRAG_MOVE move = m_Slider.Move(Sender, X, Y);
    if (move == FEATURE_MGR::_DRAG_MOVE::IDLE) return 0;
    if (move == FEATURE_MGR::_DRAG_MOVE::MOVED) __Send_Volume();
    return 1;
}

int CSpeakerMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    // Released before the sender is checked, so the drag also ends when the button comes up over
    // another control.
    m_Slider.Release();
    if (!m_Slider.Is_Thumb(Sender)) return 0;
    // A press and release without movement writes nothing, which leaves the endpoint's volume
    // alone.
    if (!m_Slider.Moved()) return 1;
    // The poll must not read the endpoint between the thumb's release and its write.
    const FEATURE_MGR::CPollPause pause(DataModule_App ? DataModule_App->Timer_Speaker_Volume : nullptr);
    // The pause object lives until the return below, so it covers this write, which settles the
    // volume on the thumb's final place.
    __Send_Volume();
    return 1;
}

}  // namespace SPEAKER_MGR
