/*
 * Runs a talk channel and a noise channel that share one on/off switch and reach the device as two
 * scalars, one parameter block and one on/off value. The noise channel is in use only on the
 * type-2 window with its VisibleType at 1; otherwise the talk values fill its half of what is
 * sent. The configurations are read before the settings, whose levels are held to each channel's
 * Parts. Init_LoadType settles the starting values and Init_Device shows and sends them. Later,
 * thumb moves go through Send_Parameters and the switch through Set_OnOff, and both keep a new
 * value only once the device has accepted it.
 */
#include "app/features/noise/enc_mgr.h"

#include <algorithm>

#include "shared/device/usb_q4xx_mgr.h"

namespace ENC_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::_SLIDER;
using FEATURE_MGR::_SLIDER_AXIS;
using FEATURE_MGR::LAYOUT_1;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

namespace {

constexpr char16_t kSection[] = u"ENC";
constexpr char16_t kNoiseSection[] = u"ENC_Noise";
constexpr char16_t kSettingSection[] = u"ENC_Setting";
// Both channels use the same key names, ENC_LastValue among them, so only the separate sections
// keep their stored levels apart.
constexpr char16_t kNoiseSettingSection[] = u"ENC_Noise_Setting";
constexpr char16_t kSwitch[] = u"Image2S_Enc_OnOff";
constexpr char16_t kCaption[] = u"Label_Enc";
constexpr char16_t kThumb[] = u"Image_Enc_Thumb";
constexpr char16_t kBarShape[] = u"Shape_Enc_Bar";
constexpr char16_t kValueLabel[] = u"Label_Enc_Value";
constexpr char16_t kNoiseThumb[] = u"Image_Enc_Noise_Thumb";
constexpr char16_t kNoiseBarShape[] = u"Shape_Enc_Noise_Bar";
constexpr char16_t kNoiseValueLabel[] = u"Label_Enc_Noise_Value";

// The talk channel's controls; the picture behind the level exists on the
// type-1 window only, the bar's fill on the type-2 window only.
constexpr _PANEL_CONTROL kPanel[] = {
    {u"Image_Enc_Value", _BINDING::IMAGE, LAYOUT_1},
    {kBarShape, _BINDING::SHAPE, LAYOUT_2},
    {kSwitch, _BINDING::IMAGE_STATE},
    {u"Image_Enc_Bar", _BINDING::IMAGE},
    {kThumb, _BINDING::IMAGE},
    {kValueLabel, _BINDING::SKIN_LABEL},
    {kCaption, _BINDING::LANGUAGE_LABEL},
};

// The noise channel: the type-2 window only, its own skin section.
constexpr _PANEL_CONTROL kNoisePanel[] = {
    {u"Image_Enc_Noise_Bar", _BINDING::IMAGE, LAYOUT_2},
    {kNoiseThumb, _BINDING::IMAGE, LAYOUT_2},
    {kNoiseBarShape, _BINDING::SHAPE, LAYOUT_2},
    {kNoiseValueLabel, _BINDING::SKIN_LABEL, LAYOUT_2},
};

// A level reads as its nearest step: a placed level reads back as itself,
// so grabbing the thumb does not change it. A move past an end is dropped.
constexpr _SLIDER kTalkSliderV1 = {.Thumb = kThumb,
                                   .Value = kValueLabel,
                                   .Axis = _SLIDER_AXIS::VERTICAL,
                                   .FrontOnRefuse = true,
                                   .VerticalPlace = FEATURE_MGR::_VERTICAL_PLACE::FORWARD_SWAPPED,
                                   .NearestStep = true};
// This slider names a fill because kBarShape is bound on the type-2 window only; the type-1 slider
// has none to draw.
constexpr _SLIDER kTalkSliderV2 = {
    .Thumb = kThumb, .Fill = kBarShape, .Value = kValueLabel, .FrontOnRefuse = true, .NearestStep = true};
constexpr _SLIDER kNoiseSlider = {.Thumb = kNoiseThumb,
                                  .Fill = kNoiseBarShape,
                                  .Value = kNoiseValueLabel,
                                  .FrontOnRefuse = true,
                                  .NearestStep = true};

// Writes the number alone and leaves the thumb where it is, which suits a drag in progress. A
// window without the label is accepted.
void Show_Level(TControl* label, int level) {
    if (label) label->Caption = win::Format(u"%i", level);
}

}  // namespace

// The order of the puts is the block's layout: four 32-bit values for talk, then the same four for
// noise, 32 bytes in all. The talk level thus starts at byte 8 and the noise level at byte 24.
// Init_Device and Send_Parameters both build their block here, so the two cannot drift apart.
PAYLOAD::_PAYLOAD Build_EncParameters(const _ENC_CONFIG& talk, int talkLevel, const _ENC_CONFIG& noise,
                                      int noiseLevel) {
    PAYLOAD::_PAYLOAD block;
    // The pairs hold the configurations by reference, so the loop does not copy them.
    for (const auto& [config, level] : {std::pair<const _ENC_CONFIG&, int>{talk, talkLevel}, {noise, noiseLevel}}) {
        PAYLOAD::Put_S32(block, config.noiseSuppress);
        PAYLOAD::Put_S32(block, config.compressionGaindB);
        PAYLOAD::Put_S32(block, level);
        PAYLOAD::Put_U32(block, 0);  // the scalar's place, sent on its own
    }
    return block;
}

// The two talk sliders are built on the same positions and drag fields, as one window uses only
// one of them. The noise slider has its own set, which lets On_MouseMove tell from the flags which
// thumb is held.
CEncMgr::CEncMgr()
    : m_TalkSliderV1(kTalkSliderV1, {&m_EncConfig.ThumbMinPos, &m_EncConfig.ThumbMaxPos, &m_EncConfig.Parts},
                     {m_IsEncThumbDrag, m_EncThumbDragX, m_EncThumbDragY}),
      m_TalkSliderV2(kTalkSliderV2, {&m_EncConfig.ThumbMinPos, &m_EncConfig.ThumbMaxPos, &m_EncConfig.Parts},
                     {m_IsEncThumbDrag, m_EncThumbDragX, m_EncThumbDragY}),
      m_NoiseSlider(kNoiseSlider,
                    {&m_EncNoiseConfig.ThumbMinPos, &m_EncNoiseConfig.ThumbMaxPos, &m_EncNoiseConfig.Parts},
                    {m_IsEncNoiseThumbDrag, m_EncNoiseThumbDragX, m_EncNoiseThumbDragY}) {
    Set_Panel(kPanel, kSection, &m_EncConfig.VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_FILTER);
    Add_Slider(&m_TalkSliderV1);
    Add_Slider(&m_TalkSliderV2);
    // The noise slider is resolved against its own panel.
    Add_Drag(&m_IsEncNoiseThumbDrag);
}

// A negative Parts counts as 0, so the upper bound does not fall below the lower one, which
// std::clamp forbids. With Parts at 10 and a larger ENC_MAX_LEVEL, 45 becomes 10 and -3 becomes 0.
int CEncMgr::Clamp_Level(int level, const _ENC_CONFIG& config) {
    return std::clamp(level, 0, std::min(ENC_MAX_LEVEL, std::max(config.Parts, 0)));
}

// ---- Configuration and settings ----

int CEncMgr::Get_Config_Setting_FromINI() {
    // The order matters: each setting read clamps its level with the Parts of its channel, so a
    // setting read ahead of its configuration would be held to whatever range was there before.
    if (__Get_Config_FromINI(m_AppIniMgr, &m_EncConfig, u"ENC_Config")) return 1;
    if (__Get_NoiseConfig_FromINI(m_AppIniMgr, &m_EncNoiseConfig, u"ENC_Noise_Config")) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, &m_EncSetting, kSettingSection)) return 1;
    if (__Get_NoiseSetting_FromINI(m_AppIniMgr, &m_EncNoiseSetting, kNoiseSettingSection)) return 1;
    return 0;
}

namespace {

// The keys after the load type that both channels read alike.
void Read_ChannelKeys(REGINI_MGR::CIniMgr* ini, _ENC_CONFIG* c, const std::u16string& section) {
    // VisibleType, LoadType and SaveType are left to the two callers, which read them before this
    // call.
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"ENC_DefaultValue", &c->DefaultValue, 0},
                                  {u"ENC_noiseSuppress", &c->noiseSuppress, 0},
                                  {u"ENC_compressionGaindB", &c->compressionGaindB, 0},
                              });
    // Kept apart from the integer keys because it is a float. It does not travel in the parameter
    // block; Init_Device sends it with Audio_Set_Scalar.
    c->Scalar = FEATURE_MGR::Read_FloatKey(ini, section, u"ENC_Scalar", 1.0f);
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"ENC_Parts", &c->Parts, ENC_DEFAULT_PARTS},
                                  {u"ENC_ThumbMinPos", &c->ThumbMinPos, 105},
                                  {u"ENC_ThumbMaxPos", &c->ThumbMaxPos, 220},
                                  {u"ENC_BarShapePos", &c->BarShapePos, 105},
                                  {u"ENC_UseValueMap", &c->UseValueMap, 0},
                                  {u"ENC_NonValueMapType", &c->NonValueMapType, 1},
                              });
    // A slider without steps has no positions to place a level at.
    if (c->Parts <= 0) {
        // Logged before the replacement, so the line shows the rejected number. A zero or negative
        // count ends up here.
        Log_Line(u"***** ENC_Parts Invalid ERROR! (%s, %d), 30 used *****\n", section.c_str(), c->Parts);
        c->Parts = ENC_DEFAULT_PARTS;
    }
}

}  // namespace

int CEncMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_CONFIG* c, const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"ENC_VisibleType", &c->VisibleType, 0},
                                  {u"ENC_LoadType", &c->LoadType, 1},
                                  {u"ENC_SaveType", &c->SaveType, 0},
                                  {u"ENC_DefaultOnOff", &c->DefaultOnOff, 0},
                              });
    Read_ChannelKeys(ini, c, section);
    // Value maps are loaded for the talk channel only, and only when asked for; a failure there
    // fails the whole configuration read.
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"ENC_ValueMap", *c,
                                       [this](const std::u16string& text, _ENC_VALUE_MAP** entry) {
                                           // The parser takes its arguments in the opposite order
                                           // to the loader, so the lambda swaps them.
                                           return ENC_Parse_ValueMap(entry, text);
                                       });
}

int CEncMgr::__Get_NoiseConfig_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_CONFIG* c, const std::u16string& section) {
    c->VisibleType = FEATURE_MGR::Read_IntKey(ini, section, u"ENC_VisibleType", 0);
    // Decided once, here, and relied on by the panel, device and mouse code. The window type must
    // therefore be known before the configuration is read, and a change of it needs another read.
    // A VisibleType other than 1 leaves the channel out of use.
    m_IsNoiseControlUsed = c->VisibleType == 1 && m_UIType == 2;
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"ENC_LoadType", &c->LoadType, 1},
                                  {u"ENC_SaveType", &c->SaveType, 0},
                              });
    Read_ChannelKeys(ini, c, section);
    return 0;
}

int CEncMgr::ENC_Parse_ValueMap(_ENC_VALUE_MAP** entry, const std::u16string& text) {
    using FEATURE_MGR::Float_Field;
    using FEATURE_MGR::Int_Field;
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_ENC_VALUE_MAP::Value1), Int_Field(&_ENC_VALUE_MAP::Value2),
                                     Float_Field(&_ENC_VALUE_MAP::Value3, 1.0f)},
                                    {u"***** ENC_Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for ENC_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

// A stored level outside the slider would fail every bring-up: it is held
// within the channel's range from the start.
int CEncMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_SETTING* s, const std::u16string& section) {
    // Kept as stored, without reducing it to 0 or 1; Init_Device treats any other value than 0 as
    // on when it shows and sends it.
    s->LastOnOff = FEATURE_MGR::Read_IntKey(ini, section, u"ENC_LastOnOff", 0);
    // The limit comes from m_EncConfig and not from an argument. With Parts at 30, a stored 50
    // cannot come out above 30.
    s->LastValue = Clamp_Level(FEATURE_MGR::Read_IntKey(ini, section, u"ENC_LastValue", 0), m_EncConfig);
    return 0;
}

int CEncMgr::__Get_NoiseSetting_FromINI(REGINI_MGR::CIniMgr* ini, _ENC_SETTING* s, const std::u16string& section) {
    // Only a level is read: the noise channel has no on/off state of its own, as the talk
    // channel's switch governs both.
    s->LastValue = Clamp_Level(FEATURE_MGR::Read_IntKey(ini, section, u"ENC_LastValue", 0), m_EncNoiseConfig);
    return 0;
}

// ---- Panel ----

int CEncMgr::Set_ControlList() {
    // The base call comes first because the loop below reads m_BoundPanel. The noise slider
    // likewise can find its controls only after m_NoisePanel has collected them.
    CFeatureMgr::Set_ControlList();
    m_NoisePanel.Collect(Get_FeatureForm(), kNoisePanel, m_UIType);
    m_NoiseSlider.Resolve(m_NoisePanel);
    // Emptied first, so a second call does not add the controls twice or keep pointers from an
    // earlier collection.
    m_EncControlList.clear();
    m_EncLabelList.clear();
    m_EncNoiseControlList.clear();
    m_EncNoiseLabelList.clear();
    for (const PANEL_BINDER::_BOUND_CONTROL& bound : m_BoundPanel.Controls()) {
        m_EncControlList.push_back(bound.Control);
        // A label goes into the label list as well as the control list. Only labels with a
        // language text count here, so kValueLabel is left out.
        if (PANEL_BINDER::From_Language(bound.Row->Binding)) m_EncLabelList.push_back(bound.Control);
    }
    for (const PANEL_BINDER::_BOUND_CONTROL& bound : m_NoisePanel.Controls()) {
        m_EncNoiseControlList.push_back(bound.Control);
        // The noise panel has no language labels, so the test differs from the talk channel's and
        // picks the label that shows the level.
        if (bound.Row->Binding == _BINDING::SKIN_LABEL) m_EncNoiseLabelList.push_back(bound.Control);
    }
    return 0;
}

int CEncMgr::Set_ControlList_Invisible() {
    // Labels are in both lists and get hidden twice, which does no harm. The noise controls go
    // too, as the panel is off as a whole.
    for (auto* list : {&m_EncControlList, &m_EncLabelList})
        for (TControl* c : *list) c->Visible = false;
    return Set_NoiseControlList_Invisible();
}

// Separate from the method above because Set_ComponentVisible_UI also has to hide the noise
// controls while the talk channel stays on show.
int CEncMgr::Set_NoiseControlList_Invisible() {
    for (auto* list : {&m_EncNoiseControlList, &m_EncNoiseLabelList})
        for (TControl* c : *list) c->Visible = false;
    return 0;
}

// Each channel shows only when it works: the noise controls follow their
// entries while the noise channel is in use and are hidden otherwise.
int CEncMgr::Set_ComponentVisible_UI() {
    // The talk channel's VisibleType rules the whole panel: at 0 the noise controls are hidden as
    // well, even when m_IsNoiseControlUsed is true.
    if (m_EncConfig.VisibleType == 0) return Set_ControlList_Invisible();
    PANEL_BINDER::Bind_Visible(m_BoundPanel, Looks(), kSection);
    if (m_IsNoiseControlUsed) PANEL_BINDER::Bind_Visible(m_NoisePanel, Looks(), kNoiseSection);
    else Set_NoiseControlList_Invisible();
    return 0;
}

int CEncMgr::Set_ComponentTransparent_UI() {
    CFeatureMgr::Set_ComponentTransparent_UI();
    PANEL_BINDER::Bind_Transparent(m_NoisePanel, Looks(), kNoiseSection);
    return 0;
}

int CEncMgr::Select_Skin_UI() {
    if (m_EncConfig.VisibleType == 0) return 0;
    CFeatureMgr::Select_Skin_UI();
    // The base call skins the talk panel only; the noise controls need this second pass with their
    // own skin section.
    if (m_IsNoiseControlUsed) PANEL_BINDER::Bind_Skin(m_NoisePanel, Looks(), kNoiseSection);
    return 0;
}

void CEncMgr::Show_OnOff(bool on) { Set_StatePicture(Panel_Control<TImage>(kSwitch), on, kSection); }

// ---- Device ----

int CEncMgr::Init_LoadType() {
    if (m_EncConfig.VisibleType == 0) return 0;
    // The lambda puts the configured defaults over the stored setting, and Apply_LoadType decides
    // from the load type whether it runs. The default level is clamped here because the
    // configuration read takes it as written.
    if (int r = FEATURE_MGR::Apply_LoadType(m_EncConfig.LoadType, u"***** ENC_LoadType ERROR! *****\n", [this] {
            m_EncSetting.LastOnOff = m_EncConfig.DefaultOnOff;
            m_EncSetting.LastValue = Clamp_Level(m_EncConfig.DefaultValue, m_EncConfig);
        }))
        return r;
    if (!m_IsNoiseControlUsed) return 0;
    // The noise channel has its own load type, so one channel can start from its default while the
    // other keeps its stored level.
    return FEATURE_MGR::Apply_LoadType(m_EncNoiseConfig.LoadType, u"***** ENC_Noise_LoadType ERROR! *****\n", [this] {
        m_EncNoiseSetting.LastValue = Clamp_Level(m_EncNoiseConfig.DefaultValue, m_EncNoiseConfig);
    });
}

// Sends scalars, then parameters, then the on/off value, and stops at the first failure with 1, 4
// or 5 in that order. The on/off value goes last, so the feature is switched on with its levels
// already in place.
int CEncMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                         const _REPORT_FORMAT* reportFormat) {
    if (m_EncConfig.VisibleType == 0) return 0;
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    // Shown before anything is sent, so the panel carries the settings even when the device
    // refuses a later step.
    Show_Setting(m_EncSetting.LastOnOff != 0);

    // Without the noise channel the talk channel's values stand in for it.
    const _ENC_CONFIG& noise = m_IsNoiseControlUsed ? m_EncNoiseConfig : m_EncConfig;
    const int noiseLevel = m_IsNoiseControlUsed ? m_EncNoiseSetting.LastValue : m_EncSetting.LastValue;
    // Talk first, noise second, the same channel order as in the parameter block.
    const float scalars[2] = {m_EncConfig.Scalar, noise.Scalar};
    if (int r = m_UsbQ4xxMgr->Audio_Set_Scalar(m_VID, m_PID, ENC_SCALAR_TYPE, scalars)) {
        Log_Line(u"***** Audio_Set_Scalar ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    const PAYLOAD::_PAYLOAD block = Build_EncParameters(m_EncConfig, m_EncSetting.LastValue, noise, noiseLevel);
    if (int r = m_UsbQ4xxMgr->Audio_Set_Parameters(m_VID, m_PID, ENC_FEATURE_CODE, block.data(),
                                                   DWORD(block.size()))) {
        Log_Line(u"***** Audio_Set_Parameters ERROR! (ret = %d) *****\n", r);
        return 4;
    }
    // A stored value other than 0 is on; the driver takes 0 or 1 only.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, ENC_FEATURE_CODE, m_EncSetting.LastOnOff != 0 ? 1 : 0)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 5;
    }
    return 0;
}

// The state is an argument so that Show_ChannelOff can draw the switch as off while LastOnOff
// keeps the user's choice. The levels are shown from the settings in both cases.
void CEncMgr::Show_Setting(bool on) {
    Show_OnOff(on);
    Talk_Slider().Show(m_EncSetting.LastValue);
    if (m_IsNoiseControlUsed) m_NoiseSlider.Show(m_EncNoiseSetting.LastValue);
}

void CEncMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    if (m_EncConfig.VisibleType != 0) Show_Setting(false);
}

// Both levels are taken afresh for each call, because the block carries both channels even when
// only one thumb moved. A refused block returns 2 and leaves the settings and stored values as
// they were.
int CEncMgr::Send_Parameters() {
    // Levels from where the thumbs stand, held within each channel's range;
    // taken only once the device took them.
    const int talk = Clamp_Level(Talk_Slider().Thumb_Step(), m_EncConfig);
    const int noiseLevel = m_IsNoiseControlUsed ? Clamp_Level(m_NoiseSlider.Thumb_Step(), m_EncNoiseConfig) : talk;
    const _ENC_CONFIG& noise = m_IsNoiseControlUsed ? m_EncNoiseConfig : m_EncConfig;
    const PAYLOAD::_PAYLOAD block = Build_EncParameters(m_EncConfig, talk, noise, noiseLevel);
    if (int r = m_UsbQ4xxMgr->Audio_Set_Parameters(m_VID, m_PID, ENC_FEATURE_CODE, block.data(),
                                                   DWORD(block.size()))) {
        Log_Line(u"***** Audio_Set_Parameters ERROR! (ret = %d) *****\n", r);
        // The thumbs go back to the levels the device kept.
        Talk_Slider().Show(m_EncSetting.LastValue);
        if (m_IsNoiseControlUsed) m_NoiseSlider.Show(m_EncNoiseSetting.LastValue);
        return 2;
    }
    m_EncSetting.LastValue = talk;
    // The number comes from the clamped level, which is lower than the thumb's step when Parts
    // exceeds ENC_MAX_LEVEL and the thumb stands beyond that limit.
    Show_Level(Talk_Slider().Value(), talk);
    if (m_IsNoiseControlUsed) {
        m_EncNoiseSetting.LastValue = noiseLevel;
        Show_Level(m_NoiseSlider.Value(), noiseLevel);
        // Saved apart from the talk level, under the noise section and with the noise channel's
        // own save type.
        Save_NoiseValue_ToFile(noiseLevel, true, SAVE_MOMENT_CHANGE);
    }
    Save_Value_ToFile(talk, true, SAVE_MOMENT_CHANGE);
    return 0;
}

// The device comes first: a refusal returns 1 with LastOnOff and the stored value untouched, so
// the setting does not claim a state the device did not take.
int CEncMgr::Set_OnOff(BYTE on) {
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, ENC_FEATURE_CODE, on)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    m_EncSetting.LastOnOff = on;
    Save_OnOff_ToFile(on, true, SAVE_MOMENT_CHANGE);
    return 0;
}

int CEncMgr::Save_OnOff_ToFile(int value, bool saveFile, int saveMoment) {
    return Save_Setting(kSettingSection, u"ENC_LastOnOff", &m_SettingCache->EncLastOnOff, value,
                        m_EncConfig.SaveType, saveFile, saveMoment);
}

int CEncMgr::Save_Value_ToFile(int value, bool saveFile, int saveMoment) {
    return Save_Setting(kSettingSection, u"ENC_LastValue", &m_SettingCache->EncLastValue, value,
                        m_EncConfig.SaveType, saveFile, saveMoment);
}

// Uses the same key name as the talk level but another section, cache slot and save type, matching
// what __Get_NoiseSetting_FromINI reads.
int CEncMgr::Save_NoiseValue_ToFile(int value, bool saveFile, int saveMoment) {
    return Save_Setting(kNoiseSettingSection, u"ENC_LastValue", &m_SettingCache->EncNoiseLastValue, value,
                        m_EncNoiseConfig.SaveType, saveFile, saveMoment);
}

int CEncMgr::Device_Remove() {
    // Ended before the panel check, so no drag flag survives a removal, whether or not the panel
    // is in use.
    End_Drags();
    if (m_EncConfig.VisibleType == 0) return 0;
    return CFeatureMgr::Device_Remove();
}

void CEncMgr::On_FormClose(TObject*, TCloseAction&) {
    // No device known: nothing was switched on to switch off.
    if (m_VID == 0 && m_PID == 0) return;
    // Sends off whatever the switch shows. LastOnOff and the stored value are left alone, so
    // closing the window does not count as the user switching it off.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, ENC_FEATURE_CODE, 0))
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
}

// ---- Mouse ----

int CEncMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y, int) {
    // The press changes only the picture; the device hears of it at the release, in On_MouseUp.
    if (Is_Sender(Sender, kSwitch) || Is_Sender(Sender, kCaption)) {
        // The face of the state the click will give.
        Show_OnOff(m_EncSetting.LastOnOff == 0);
        return 1;
    }
    if (Talk_Slider().Is_Thumb(Sender)) {
        Talk_Slider().Press(X, Y);
        return 1;
    }
    // The noise thumb is hidden while the channel is out of use, so it is tested only when
    // m_IsNoiseControlUsed is set.
    if (m_IsNoiseControlUsed && m_NoiseSlider.Is_Thumb(Sender)) {
        m_NoiseSlider.Press(X, Y);
        return 1;
    }
    return 0;
}

int CEncMgr::On_MouseMove(TObject* Sender, TShiftState, int X, int Y, int) {
    // The drag flags choose the slider, not Sender, so a move goes to the thumb that was pressed.
    // With no drag running the move is left to others by returning 0.
    FEATURE_MGR::CSlider* slider = m_IsEncThumbDrag        ? &Talk_Slider()
                                   : m_IsEncNoiseThumbDrag ? &m_NoiseSlider
                                                           : nullptr;
    if (!slider) return 0;
    // The levels are sent and saved while the thumb moves, so On_MouseUp has no level left to
    // send. A move that the slider did not carry out sends nothing but still returns 1.
    if (slider->Move(Sender, X, Y) == FEATURE_MGR::_DRAG_MOVE::MOVED) Send_Parameters();
    return 1;
}

int CEncMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    // Both talk sliders work on the same drag fields, so releasing this one ends the drag on
    // either window.
    m_TalkSliderV1.Release();
    m_NoiseSlider.Release();
    if (Is_Sender(Sender, kSwitch) || Is_Sender(Sender, kCaption)) {
        Settle_Switch(Set_OnOff(m_EncSetting.LastOnOff == 0 ? 1 : 0), Panel_Control<TImage>(kSwitch),
                      m_EncSetting.LastOnOff != 0, kSection);
        return 1;
    }
    return Talk_Slider().Is_Thumb(Sender) ? 1 : 0;
}

}  // namespace ENC_MGR
