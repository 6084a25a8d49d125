/*
 * Keeps one microphone's on/off state and volume step in m_Setting, shows them on a switch, a mute
 * text and a slider, and sends them to the device's capture endpoint through m_UsbQ4xxMgr. The
 * configuration has to be read before the settings, because a stored volume is held to MIC_Parts.
 * Init_LoadType settles the starting values and Init_Device shows and sends them. After that,
 * changes come from two sides: the mouse handlers write to the endpoint, while the two Refresh
 * methods read it and redraw the panel. On the type-1 window a wave-in capture posts filled
 * buffers to the main form's window, and On_MicWaveIn_Data turns them into the width of the level
 * meter.
 */
#include "app/features/microphone/mic_mgr.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "app/core/data_module_app.h"
#include "app/core/main_forms.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace MIC_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_1;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::LAYOUT_BOTH;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

namespace {

constexpr char16_t kSection[] = u"Microphone";
constexpr char16_t kSettingSection[] = u"MIC_Setting";
constexpr char16_t kSwitch[] = u"Image2S_Mic_OnOff";
constexpr char16_t kThumb[] = u"Image_Mic_Thumb";
constexpr char16_t kBarShape[] = u"Shape_Mic_Bar";
constexpr char16_t kVolumeLabel[] = u"Label_Mic_Volume";
constexpr char16_t kMuteLabel[] = u"Label_Mic_Mute";
constexpr char16_t kCaption[] = u"Label_Mic";
constexpr char16_t kCustom[] = u"Image_Mic_Custom";
constexpr char16_t kCustomLabel[] = u"Label_Mic_Custom";

// The last field says on which window a row's control exists. The mute text belongs to the type-1
// layout and the kCaption label to the type-2 layout, which is why the mouse handlers accept both
// of them next to the switch.
constexpr _PANEL_CONTROL kPanel[] = {
    {kCustom, _BINDING::IMAGE, LAYOUT_1},
    {u"Image_Mic_Picture", _BINDING::IMAGE, LAYOUT_1},
    {u"Image_Mic_Gain", _BINDING::IMAGE, LAYOUT_1},
    {u"Image_Mic_Graduation", _BINDING::IMAGE, LAYOUT_1},
    {u"Image_Mic_Value", _BINDING::IMAGE, LAYOUT_1},
    {kSwitch, _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {u"Image_Mic_Bar", _BINDING::IMAGE, LAYOUT_BOTH},
    {kThumb, _BINDING::IMAGE, LAYOUT_BOTH},
    {kBarShape, _BINDING::SHAPE, LAYOUT_BOTH},
    {kVolumeLabel, _BINDING::SKIN_LABEL, LAYOUT_BOTH},
    {kCustomLabel, _BINDING::LANGUAGE_LABEL, LAYOUT_1},
    {kMuteLabel, _BINDING::LANGUAGE_LABEL, LAYOUT_1},
    {u"Label_Mic_Gain", _BINDING::LANGUAGE_LABEL, LAYOUT_1},
    {kCaption, _BINDING::LANGUAGE_LABEL, LAYOUT_2},
};

using FEATURE_MGR::_FILL_SHORT;
using FEATURE_MGR::_SLIDER;
using FEATURE_MGR::_SLIDER_AXIS;
using FEATURE_MGR::_FILL_REACH;
using FEATURE_MGR::_VERTICAL_PLACE;

// On the type-1 window Shape_Mic_Bar is the level meter, so its slider has
// no fill. On the type-2 window the fill ends 10 pixels past the thumb; a
// drag empties it when the thumb reaches its left edge, a shown step does not.
constexpr _SLIDER kSliderH1 = {kThumb, nullptr, kVolumeLabel, _SLIDER_AXIS::HORIZONTAL, _FILL_REACH::PLUS_10,
                               _FILL_SHORT::AS_IS, true};
constexpr _SLIDER kSliderV1 = {kThumb, nullptr, kVolumeLabel, _SLIDER_AXIS::VERTICAL, _FILL_REACH::PLUS_10,
                               _FILL_SHORT::AS_IS, true};
constexpr _SLIDER kSliderH2 = {kThumb,
                               kBarShape,
                               kVolumeLabel,
                               _SLIDER_AXIS::HORIZONTAL,
                               _FILL_REACH::PLUS_10,
                               _FILL_SHORT::ZERO,
                               true,
                               false,
                               true,
                               _VERTICAL_PLACE::REVERSE,
                               false,
                               true};
constexpr _SLIDER kSliderV2 = {kThumb, kBarShape, kVolumeLabel, _SLIDER_AXIS::VERTICAL, _FILL_REACH::PLUS_10,
                               _FILL_SHORT::ZERO, true};

constexpr WORD kHeaderSize = WORD(kWaveHdrSize32);

}  // namespace

// With maxWidth 100 and a mean of 4, steps is 800 >> 7 = 6 and 9 widths fit (20 to 100), so the
// bar becomes 20 + 10 * 5 = 70. A mean of 32 gives 50 steps, cut to 9, which is the full 100.
int Meter_Width(const std::uint8_t* samples, int count, int maxWidth, int current) {
    // No samples means no new level, so the bar stays as it is; the check also keeps the division
    // below from dividing by zero.
    if (count <= 0) return current;
    std::uint32_t sum = 0;
    // Unsigned 8-bit PCM rests at 128, so each sample adds its distance from there, between 0 and
    // 128.
    for (int i = 0; i < count; ++i) sum += std::uint32_t(std::abs(int(samples[i]) - 128));
    const std::uint32_t mean = sum / std::uint32_t(count);
    // 32-bit product shifted as unsigned: a widest bar of -1 gives huge steps
    // that fit no width.
    const std::uint32_t steps = (2u * std::uint32_t(maxWidth) * mean) >> 7;
    // A level too faint for one step empties the bar instead of leaving it at 20: with maxWidth 60
    // and a mean of 1, 120 >> 7 is 0.
    if (steps == 0) return 0;
    // The integer division keeps the bar from passing maxWidth: 105 fits 85 / 10 + 1 = 9 steps, so
    // the widest bar is 100.
    const std::uint32_t fitting = maxWidth >= 20 ? std::uint32_t((maxWidth - 20) / 10 + 1) : 0;
    const std::uint32_t n = std::min(steps, fitting);
    return n == 0 ? current : int(20 + 10 * (n - 1));
}

// The sliders get addresses of m_Config fields and not values, since the configuration is read
// only later, in Get_Config_Setting_FromINI. All four are built on the same drag fields, because
// Slider() has one of them in use at a time.
CMicMgr::CMicMgr()
    : m_SliderH1(kSliderH1, {&m_Config.MIC_ThumbMinPos, &m_Config.MIC_ThumbMaxPos, &m_Config.MIC_Parts},
                 {m_IsDragging, m_DragStartX, m_DragStartY}),
      m_SliderV1(kSliderV1, {&m_Config.MIC_ThumbMinPos, &m_Config.MIC_ThumbMaxPos, &m_Config.MIC_Parts},
                 {m_IsDragging, m_DragStartX, m_DragStartY}),
      m_SliderH2(kSliderH2,
                 {&m_Config.MIC_ThumbMinPos, &m_Config.MIC_ThumbMaxPos, &m_Config.MIC_Parts, &m_Config.MIC_BarShapePos},
                 {m_IsDragging, m_DragStartX, m_DragStartY}),
      m_SliderV2(kSliderV2,
                 {&m_Config.MIC_ThumbMinPos, &m_Config.MIC_ThumbMaxPos, &m_Config.MIC_Parts, &m_Config.MIC_BarShapePos},
                 {m_IsDragging, m_DragStartX, m_DragStartY}) {
    Set_Panel(kPanel, kSection, &m_Config.MIC_VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_MIC);
    for (FEATURE_MGR::CSlider* s : {&m_SliderH1, &m_SliderV1, &m_SliderH2, &m_SliderV2}) Add_Slider(s);
}

CMicMgr::~CMicMgr() {
    // Only a manager whose window went without a close gets here with a capture.
    if (m_hWaveIn) __CloseMic();
    // __CloseMic leaves these pointers null after it frees the memory, and deleting null does
    // nothing, so nothing is freed twice.
    for (int i = 0; i < 2; ++i) {
        delete[] m_WaveBuffer[i];
        delete m_WaveHeader[i];
    }
}

// Chosen anew at each call, so a reloaded MIC_BarDirection takes effect without further work. Any
// non-zero direction is vertical, and any window type other than 1 gets the type-2 sliders.
FEATURE_MGR::CSlider& CMicMgr::Slider() {
    const bool vertical = m_Config.MIC_BarDirection != 0;
    if (m_UIType == 1) return vertical ? m_SliderV1 : m_SliderH1;
    return vertical ? m_SliderV2 : m_SliderH2;
}

// ---- Configuration and settings ----

int CMicMgr::Get_Config_Setting_FromINI() {
    // Only the configuration read can fail, through its value maps; m_Setting then keeps what it
    // held before.
    if (__Get_Config_FromINI(m_AppIniMgr, &m_Config, u"MIC_Config")) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, &m_Setting, kSettingSection)) return 1;
    return 0;
}

int CMicMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _MIC_CONFIG* c, const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"MIC_VisibleType", &c->MIC_VisibleType, 1},
                                  {u"MIC_LoadType", &c->MIC_LoadType, 0},
                                  {u"MIC_SaveType", &c->MIC_SaveType, 0},
                                  {u"MIC_SyncSystemVolume", &c->MIC_SyncSystemVolume, 0},
                                  {u"MIC_DefaultOnOff", &c->MIC_DefaultOnOff, 1},
                                  {u"MIC_DefaultVolume", &c->MIC_DefaultVolume, 50},
                                  {u"MIC_Parts", &c->MIC_Parts, 100},
                                  {u"MIC_ThumbMinPos", &c->MIC_ThumbMinPos, 105},
                                  {u"MIC_ThumbMaxPos", &c->MIC_ThumbMaxPos, 220},
                                  {u"MIC_BarShapePos", &c->MIC_BarShapePos, 105},
                                  {u"MIC_BarDirection", &c->MIC_BarDirection, 0},
                                  {u"MIC_UseValueMap", &c->MIC_UseValueMap, 0},
                                  {u"MIC_NonValueMapType", &c->MIC_NonValueMapType, 1},
                              });
    // Held only after the whole batch is read, because the upper limit, MIC_Parts, comes from the
    // same batch.
    c->MIC_DefaultVolume = Held_Volume(c->MIC_DefaultVolume, c->MIC_Parts, u"MIC_DefaultVolume");
    if (c->MIC_UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"MIC_ValueMap", *c, [this](const std::u16string& text, _MIC_VALUE_MAP** e) {
        return __Parse_ValueMap(text, e);
    });
}

int CMicMgr::__Parse_ValueMap(const std::u16string& text, _MIC_VALUE_MAP** entry) {
    using FEATURE_MGR::Int_Field;
    return FEATURE_MGR::Parse_Entry(
        text, {Int_Field(&_MIC_VALUE_MAP::Value1, 1), Int_Field(&_MIC_VALUE_MAP::Value2, 1)},
        {u"***** MIC_Parse_ValueMap ERROR! *****\n", u"***** Allocate memory for MIC_VALUE_MAP ERROR! *****\n"}, entry);
}

// Show_ChannelOff calls this again to put m_Setting back to the stored values without a reload of
// the configuration.
int CMicMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _MIC_SETTING* s, const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section, {{u"MIC_LastOnOff", &s->OnOff, 1}, {u"MIC_LastVolume", &s->Volume, 50}});
    // The configuration is read first.
    s->Volume = Held_Volume(s->Volume, m_Config.MIC_Parts, u"MIC_LastVolume");
    return 0;
}

int CMicMgr::Held_Volume(int volume, int parts, const char16_t* key) {
    return FEATURE_MGR::Held_SliderStep(volume, parts, key);
}

// ---- Panel ----

int CMicMgr::Set_ComponentName() {
    // Only the names are set here; the texts behind them are loaded in Select_Language_UI, so they
    // follow a change of language.
    m_MuteText.Set_Names(u"Text_Mic_Mute", u"Text_Mic_UnMute");
    return 0;
}

int CMicMgr::Select_Language_UI() {
    if (m_Config.MIC_VisibleType == 0) return 0;
    // The base call has to come first: kMuteLabel is also a language label in kPanel, and the text
    // for the current state must be the last one written to it.
    CFeatureMgr::Select_Language_UI();
    if (m_UIType == 1) {
        m_MuteText.Load(Looks(), kSection);
        Show_MuteText(Shown_State(Is_On()) != 0);
    }
    return 0;
}

void CMicMgr::Show_Switch(bool on) { Set_StatePicture(Panel_Control<TImage>(kSwitch), on, kSection); }

void CMicMgr::Show_MuteText(bool on) {
    // The mute text is loaded for the type-1 window only, so the check here lets callers use this
    // method on both windows.
    if (m_UIType == 1) m_MuteText.Show(Looks(), Panel_Control<TCustomLabel>(kMuteLabel), on);
}

bool CMicMgr::Is_Custom(TObject* sender) const { return Is_Sender(sender, kCustom) || Is_Sender(sender, kCustomLabel); }

// The custom button only changes its face: picture 1 while pressed.
void CMicMgr::Show_Custom(int picture) {
    if (m_UIType != 1) return;
    if (auto* custom = Panel_Control<TImage>(kCustom))
        m_SkinMgr->Set_ImageSkin(custom, picture, *m_SkinFolderPath, *m_SkinName, kSection, SKIN_MGR::SKIN_APPLY_PICTURE);
}

// On the type-2 window the same shape is the slider's fill. Returning null there keeps the meter
// code from resizing or hiding it, so each caller has to test the result.
TShape* CMicMgr::Meter_Bar() const { return m_UIType == 1 ? Panel_Control<TShape>(kBarShape) : nullptr; }

// ---- Device ----

int CMicMgr::Init_LoadType() {
    if (m_Config.MIC_VisibleType == 0) return 0;
    WORD vendorId = 0, productId = 0;
    Get_BringUpDevice(vendorId, productId);
    // Without a device the reads would reach whatever microphone comes first.
    const bool known = vendorId != 0 || productId != 0;
    // The device is asked under the ids from Get_BringUpDevice, as m_VID and m_PID are stored in
    // Init_Device. With both ids zero the two reads answer -1, like a failed call, and no request
    // goes out.
    return FEATURE_MGR::Load_FromDevice(
        m_Config.MIC_LoadType,
        {u"***** MIC_LoadType ERROR! *****\n", u"***** Mic_Get_Mute ERROR! (ret = %d) *****\n",
         u"***** Mic_Get_Volume ERROR! (ret = %d) *****\n"},
        [&](int* mute) { return known ? m_UsbQ4xxMgr->Mic_Get_Mute(vendorId, productId, mute) : -1; },
        [&](int* volume) { return known ? m_UsbQ4xxMgr->Mic_Get_Volume(vendorId, productId, volume) : -1; },
        m_Config.MIC_DefaultOnOff, m_Config.MIC_DefaultVolume, m_Setting.OnOff, m_Setting.Volume);
}

// Works through capture, switch and mute text, volume, slider and mute, and stops at the first
// failure: 1 for the capture or the volume, 2 for the mute. The poll timer is enabled last, so a
// failed bring-up does not start it. Steps done before a failure are not undone.
int CMicMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                         const _REPORT_FORMAT* reportFormat) {
    // Kept with the panel off too, so the close unmutes this device's microphone.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    if (m_Config.MIC_VisibleType == 0) return 0;
    if (m_UIType == 1) {
        if (TShape* bar = Meter_Bar()) bar->Width = 0;
        // A retry or a reload keeps the capture it opened before.
        if (!m_hWaveIn && __OpenMic()) {
            Log_Line(u"***** CMicMgr::__OpenMic ERROR! *****\n");
            return 1;
        }
        // The capture is opened even for a muted microphone and merely not started, so a later
        // Set_MicOnOff(true) finds a handle it can start.
        if (int r = SetMicWaveIn(Is_On())) {
            Log_Line(u"***** SetMicWaveIn Start ERROR! (ret = %d) *****\n", r);
            return 1;
        }
    }
    Show_Switch(Is_On());
    Show_MuteText(Is_On());
    // Load type 0 sends neither value. Types 2 and 3 send the volume and the mute; type 1 sends
    // the volume and leaves the endpoint's mute as it is.
    if (m_Config.MIC_LoadType != 0) {
        if (int r = m_UsbQ4xxMgr->Mic_Set_Volume(m_VID, m_PID, unsigned(m_Setting.Volume))) {
            Log_Line(u"***** Mic_Set_Volume ERROR! (ret = %d) *****\n", r);
            return 1;
        }
    }
    // Read from the endpoint too: the design's value would stand, since the
    // poll leaves a difference of 1 or less alone.
    Slider().Show(m_Setting.Volume, FEATURE_MGR::_VERTICAL_PLACE::REVERSE);
    if (m_Config.MIC_LoadType == 2 || m_Config.MIC_LoadType == 3) {
        // The endpoint takes a mute flag, the opposite of the on/off state kept here: on is sent
        // as 0, off as 1.
        if (int r = m_UsbQ4xxMgr->Mic_Set_Mute(m_VID, m_PID, Is_On() ? 0 : 1)) {
            Log_Line(u"***** Mic_Set_Mute ERROR! (ret = %d) *****\n", r);
            return 2;
        }
    }
    // The widest bar comes from the skin entry and not from the control, whose width was set to 0
    // above and changes with the level.
    m_MeterMaxWidth = m_SkinMgr->Get_ComponentPosition(*m_SkinName, kBarShape, kSection).m_Width;
    // Only a value of exactly 1 turns the poll on; otherwise changes made outside this program do
    // not reach the panel through it.
    if (m_Config.MIC_SyncSystemVolume == 1 && DataModule_App) DataModule_App->Timer_MIC_Volume->Enabled = true;
    return 0;
}

void CMicMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    if (m_Config.MIC_VisibleType == 0) return;
    // The poll would read an endpoint that is not there.
    if (DataModule_App) DataModule_App->Timer_MIC_Volume->Enabled = false;
    // What it read from an earlier device's endpoint is not this one's.
    __Get_Setting_FromINI(m_AppIniMgr, &m_Setting, kSettingSection);
    if (m_UIType == 1)
        if (TShape* bar = Meter_Bar()) bar->Width = 0;
    // Drawn as off whatever the setting says. m_Setting.OnOff keeps the stored state just read, so
    // showing a missing device does not overwrite the user's choice.
    Show_Switch(false);
    Show_MuteText(false);
    Slider().Show(m_Setting.Volume, FEATURE_MGR::_VERTICAL_PLACE::REVERSE);
}

// Drags end first, so no further move is taken from a thumb held during the removal. With the ids
// at zero Has_Device is false, and later clicks and polls fail with -1 before any call to the
// device.
int CMicMgr::Device_Remove() {
    End_Drags();
    __CloseMic();  // none is open with the panel off
    m_VID = m_PID = m_ChipId = 0;
    return 0;
}

void CMicMgr::On_FormClose(TObject*, TCloseAction&) {
    // After a removal there is no microphone of ours left to unmute.
    if (Has_Device()) {
        // The mute is a state of the endpoint and would outlast this window, so it is lifted here
        // even when the user had switched the microphone off.
        if (int r = m_UsbQ4xxMgr->Mic_Set_Mute(m_VID, m_PID, 0)) {
            Log_Line(u"***** SetMicMute ERROR! (ret = %d) *****\n", r);
            return;
        }
    }
    __CloseMic();
}

// Works in a fixed order: endpoint, setting, panel, stored value, capture. A result of 1 from the
// mute means nothing changed, while a 1 from the capture comes after the new state was already
// taken, shown and passed on for saving.
int CMicMgr::Set_MicOnOff(bool onOff) {
    // Nothing changes until the endpoint took the mute, so the switch keeps
    // showing what the device does.
    const int r = Has_Device() ? m_UsbQ4xxMgr->Mic_Set_Mute(m_VID, m_PID, onOff ? 0 : 1) : -1;
    if (r) {
        Log_Line(u"***** Mic_Set_Mute ERROR! (ret = %d) *****\n", r);
        // The press hid the meter for the change; a live microphone keeps it.
        TShape* bar = m_UIType == 1 && Is_On() ? Meter_Bar() : nullptr;
        if (bar) bar->Visible = true;
        return 1;
    }
    m_Setting.OnOff = onOff ? 1 : 0;
    Show_Switch(onOff);
    Show_MuteText(onOff);
    __Save_LastOnOff(onOff, SAVE_MOMENT_CHANGE);
    // The meter's capture follows the switch. Starting it also shows the bar again, which
    // On_MouseDown had hidden; when the microphone goes off, the bar stays hidden.
    if (m_UIType == 1) {
        if (int w = SetMicWaveIn(onOff)) {
            Log_Line(u"***** SetMicWaveIn Start ERROR! (ret = %d) *****\n", w);
            return 1;
        }
    }
    return 0;
}

// Written as 1 or 0 under the section and key that __Get_Setting_FromINI reads back; MIC_SaveType
// and saveMoment go along to Save_Setting.
int CMicMgr::__Save_LastOnOff(bool onOff, int saveMoment) {
    return Save_Setting(kSettingSection, u"MIC_LastOnOff", &m_SettingCache->MicLastOnOff, onOff ? 1 : 0,
                        m_Config.MIC_SaveType, true, saveMoment);
}

// Here the endpoint decides: a mute made elsewhere becomes the setting, is shown and is handed on
// for saving. A failed read, or no device, returns 1 and leaves the shown state alone.
int CMicMgr::Refresh_MicMute() {
    int mute = 0;
    const int r = Has_Device() ? m_UsbQ4xxMgr->Mic_Get_Mute(m_VID, m_PID, &mute) : -1;
    if (r) {
        Log_Line(u"***** Mic_Get_Mute ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    m_Setting.OnOff = mute == 0 ? 1 : 0;
    Show_Switch(Is_On());
    Show_MuteText(Is_On());
    __Save_LastOnOff(Is_On(), SAVE_MOMENT_CHANGE);
    return 0;
}

int CMicMgr::Refresh_MicVolume() {
    int volume = 0;
    const int r = Has_Device() ? m_UsbQ4xxMgr->Mic_Get_Volume(m_VID, m_PID, &volume) : -1;
    if (r) {
        Log_Line(u"***** Mic_Get_Volume ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    // A sent percentage may read back one off: the thumb stays where the user put it.
    if (std::abs(volume - m_Setting.Volume) <= 1) return 0;
    // With 50 held, a read of 51 has already returned above. A read of 52 gets here and becomes
    // the new step, and later differences are measured from 52.
    m_Setting.Volume = volume;
    Slider().Show(volume, FEATURE_MGR::_VERTICAL_PLACE::FORWARD_SWAPPED);
    return 0;
}

// Takes the step from where the thumb stands, so the slider has to be moved before the call. A
// window without a thumb changes nothing.
int CMicMgr::Set_MicVolume_FromThumb() {
    if (!Slider().Thumb()) return 0;
    m_Setting.Volume = Slider().Thumb_Step();
    // Without a device the step is still kept in m_Setting, only not sent.
    if (Has_Device()) m_UsbQ4xxMgr->Mic_Set_Volume(m_VID, m_PID, unsigned(m_Setting.Volume));
    return 0;
}

// ---- Level meter ----

int CMicMgr::__OpenMic() {
    // One channel of one byte makes a block of 1 byte, so 8000 samples a second are also 8000
    // bytes a second. A change of rate or sample size has to keep these fields in agreement, and
    // Meter_Width relies on the unsigned 8-bit form.
    m_WaveFormat = {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    if (!m_MainForm) return 1;
    // The system's preferred recording device, as the meter has always used.
    HWAVEIN handle = nullptr;
    if (waveInOpen(&handle, WAVE_MAPPER, &m_WaveFormat, reinterpret_cast<DWORD_PTR>(m_MainForm->Handle()), 0,
                   CALLBACK_WINDOW) != MMSYSERR_NOERROR)
        return 1;
    // Stored only after a successful open, so a non-null m_hWaveIn means an open capture; the
    // start, stop, close and data methods all rely on that.
    m_hWaveIn = handle;
    // With two buffers the capture can fill one while the other is being measured.
    for (int i = 0; i < 2; ++i) {
        m_WaveBuffer[i] = new std::uint8_t[kMicWaveBufferSize]();
        // The driver keeps the header's address until it is unprepared, so each header is its own
        // allocation and does not move while the capture is open.
        m_WaveHeader[i] = new WAVEHDR{reinterpret_cast<char*>(m_WaveBuffer[i]), kMicWaveBufferSize, 0, 0, 0, 1,
                                      nullptr, 0};
        // A header must be prepared before it is queued. Queuing alone records nothing;
        // SetMicWaveIn starts the capture.
        waveInPrepareHeader(m_hWaveIn, m_WaveHeader[i], kHeaderSize);
        waveInAddBuffer(m_hWaveIn, m_WaveHeader[i], kHeaderSize);
    }
    return 0;
}

// Returns 2 when a start finds no open capture or is refused. A stop without a capture counts as a
// success, so an off state can be applied at any time.
int CMicMgr::SetMicWaveIn(bool start) {
    if (start) {
        if (TShape* bar = Meter_Bar()) bar->Visible = true;
        if (!m_hWaveIn || waveInStart(m_hWaveIn) != MMSYSERR_NOERROR) return 2;
    } else if (m_hWaveIn) {
        // Empty buffers stay in the queue after a stop, so a later start needs no new ones.
        waveInStop(m_hWaveIn);
    }
    m_IsWaveInOpen = true;
    return 0;
}

int CMicMgr::__CloseMic() {
    // Keyed on the handle: a capture whose first start failed is open too.
    if (!m_hWaveIn) return 0;
    waveInStop(m_hWaveIn);
    // The reset gives back the buffers still queued. Without it the driver would refuse to
    // unprepare them or to close the handle, and the memory freed below would still be in its use.
    waveInReset(m_hWaveIn);
    for (WAVEHDR* header : m_WaveHeader) waveInUnprepareHeader(m_hWaveIn, header, kHeaderSize);
    waveInClose(m_hWaveIn);
    for (int i = 0; i < 2; ++i) {
        delete[] m_WaveBuffer[i];
        delete m_WaveHeader[i];
        // The nulls also let a data message that was posted before the close fail the header
        // comparison in On_MicWaveIn_Data.
        m_WaveBuffer[i] = nullptr;
        m_WaveHeader[i] = nullptr;
    }
    m_hWaveIn = nullptr;
    return 0;
}

int CMicMgr::On_MicWaveIn_Data(TMessage& Message) {
    auto* header = reinterpret_cast<WAVEHDR*>(Message.LParam);
    // A buffer of a closed capture is gone; one that is queued again is being filled.
    if (!m_hWaveIn || !header || (header != m_WaveHeader[0] && header != m_WaveHeader[1])) return 0;
    if (header->dwFlags & WHDR_INQUEUE) return 0;
    if (TShape* bar = Meter_Bar())
        bar->Width = Meter_Width(reinterpret_cast<const std::uint8_t*>(header->lpData), kMicWaveBufferSize,
                                 m_MeterMaxWidth, bar->Width);
    // Queued again only after the samples were measured, since the driver may write into the
    // buffer from here on. Without this call the capture would run dry after two buffers.
    waveInAddBuffer(m_hWaveIn, header, kHeaderSize);
    return 0;
}

// ---- Mouse ----

int CMicMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y, int) {
    if (Is_Custom(Sender)) {
        Show_Custom(1);
        return 0;
    }
    if (Is_Sender(Sender, kSwitch) || Is_Sender(Sender, kCaption) || Is_Sender(Sender, kMuteLabel)) {
        // The bar comes back at the release only when the microphone goes on.
        if (TShape* bar = Meter_Bar()) {
            bar->Visible = false;
            // Lets the hidden bar be painted at once. Other waiting messages are handled inside
            // this call too, so a buffer of the capture can be measured before it returns.
            if (Application) Application->ProcessMessages();
        }
        return 0;
    }
    if (Slider().Is_Thumb(Sender)) {
        Slider().Press(X, Y);
        return 1;
    }
    return 0;
}

int CMicMgr::On_MouseMove(TObject* Sender, TShiftState, int X, int Y, int) {
    const FEATURE_MGR::_DRAG_MOVE move = Slider().Move(Sender, X, Y);
    if (move == FEATURE_MGR::_DRAG_MOVE::IDLE) return 0;
    // The volume is sent during the drag, whenever the slider reports a real move. Other results
    // that are not IDLE still return 1 but send nothing.
    if (move == FEATURE_MGR::_DRAG_MOVE::MOVED) Set_MicVolume_FromThumb();
    return 1;
}

int CMicMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    // Done before looking at Sender, so a drag ends with the button wherever it is released.
    Slider().Release();
    if (Is_Custom(Sender)) {
        Show_Custom(0);
        return 0;
    }
    if (Is_Sender(Sender, kSwitch) || Is_Sender(Sender, kCaption) || Is_Sender(Sender, kMuteLabel)) {
        Set_MicOnOff(!Is_On());
        return 1;
    }
    if (Slider().Is_Thumb(Sender)) {
        // A click that did not move the thumb sends nothing, so the volume is not worked out again
        // from a pixel position.
        if (!Slider().Moved()) return 1;
        // The poll must not read the endpoint between the release and its write.
        const FEATURE_MGR::CPollPause pause(DataModule_App ? DataModule_App->Timer_MIC_Volume : nullptr);
        Set_MicVolume_FromThumb();
        return 1;
    }
    return 0;
}

}  // namespace MIC_MGR
