/*
 * Runs a voice changer with an on/off switch and five voices, each sent to the device as a signed
 * 16-bit level. The configuration is read before the saved setting, whose voice falls back on the
 * configured default. When a device arrives, the stored voice and switch are sent to it and drawn.
 * After that a mouse press only previews the new face, and the release sends the command. A voice
 * or switch state is saved once the device has accepted it, so m_Setting is the state that the
 * drawing and the next arrival start from.
 */
#include "app/features/voice/magician_mgr.h"

#include <limits>

#include "shared/device/usb_q4xx_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace MAGICIAN_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_1;
using FEATURE_MGR::LAYOUT_BOTH;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

namespace {

constexpr char16_t kSection[] = u"Magician";
constexpr char16_t kSettingSection[] = u"Magician_Setting";
constexpr char16_t kOnOffButton[] = u"Image2S_Magician_OnOff_Button";
constexpr char16_t kOnOffLabel[] = u"Label_Magician_OnOff_Button";

// Index = voice number (the type-1 window shows Monster left of Child).
constexpr const char16_t* kVoiceButtons[VOICE_COUNT] = {u"Image2S_Magician_None", u"Image2S_Magician_Man",
                                                        u"Image2S_Magician_Woman", u"Image2S_Magician_Child",
                                                        u"Image2S_Magician_Monster"};
// Same index order as kVoiceButtons, so one voice number finds both the picture and its label in
// the mouse handlers.
constexpr const char16_t* kVoiceLabels[VOICE_COUNT] = {u"Label_Magician_None", u"Label_Magician_Man",
                                                       u"Label_Magician_Woman", u"Label_Magician_Child",
                                                       u"Label_Magician_Monster"};

// Pictures, then labels; only the type-1 window has None.
constexpr _PANEL_CONTROL kPanel[] = {
    {kOnOffButton, _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kVoiceButtons[VOICE_NONE], _BINDING::IMAGE_STATE, LAYOUT_1},
    {kVoiceButtons[VOICE_MAN], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kVoiceButtons[VOICE_WOMAN], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kVoiceButtons[VOICE_CHILD], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kVoiceButtons[VOICE_MONSTER], _BINDING::IMAGE_STATE, LAYOUT_BOTH},
    {kOnOffLabel, _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
    {kVoiceLabels[VOICE_NONE], _BINDING::LANGUAGE_LABEL, LAYOUT_1},
    {kVoiceLabels[VOICE_MAN], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
    {kVoiceLabels[VOICE_WOMAN], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
    {kVoiceLabels[VOICE_CHILD], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
    {kVoiceLabels[VOICE_MONSTER], _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH},
};

// The cast turns a negative number into a very large one, so a single comparison refuses both
// ends: -1 becomes 4294967295, which is not below 5.
bool Is_Voice(int value) { return unsigned(value) < unsigned(VOICE_COUNT); }

// A face argument that changes no button.
constexpr int kNoVoice = -2;

}  // namespace

// The fields follow each other without padding, 4 + 2 + 4 = 10 bytes, so the last one starts at
// offset 6. A struct with natural alignment would not give this layout.
PAYLOAD::_PAYLOAD Make_VoicePayload(std::int16_t level) {
    PAYLOAD::_PAYLOAD payload;
    PAYLOAD::Put_U32(payload, 0);
    PAYLOAD::Put_S16(payload, level);
    PAYLOAD::Put_U32(payload, 0);
    return payload;
}

// The configuration has not been read at construction, so the panel is given the address of
// VisibleType and not its value.
CMagicianMgr::CMagicianMgr() {
    Set_Panel(kPanel, kSection, &m_Config.VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_FILTER);
}

// ---- Configuration and settings ----

int CMagicianMgr::Get_Config_Setting_FromINI() {
    // The order matters: the setting reader uses m_Config.DefaultValue as the fallback for a
    // stored voice, so the configuration has to be complete first.
    if (Magician_Get_Config_FromINI(m_AppIniMgr, &m_Config, u"Magician_Config")) return 1;
    if (Magician_Get_Setting_FromINI(m_AppIniMgr, &m_Setting, kSettingSection)) return 1;
    return 0;
}

int CMagicianMgr::Magician_Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _MAGICIAN_CONFIG* c,
                                              const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Magician_VisibleType", &c->VisibleType, 0},
                                  {u"Magician_LoadType", &c->LoadType, 1},
                                  {u"Magician_SaveType", &c->SaveType, 0},
                                  {u"Magician_DefaultOnOff", &c->DefaultOnOff, 0},
                                  {u"Magician_DefaultValue", &c->DefaultValue, VOICE_MONSTER},
                                  {u"Magician_ManLevel", &c->ManLevel, -3},
                                  {u"Magician_WomanLevel", &c->WomanLevel, 7},
                                  {u"Magician_ChildLevel", &c->ChildLevel, 12},
                                  {u"Magician_MonsterLevel", &c->MonsterLevel, -10},
                                  {u"Magician_UseValueMap", &c->UseValueMap, 0},
                                  {u"Magician_NonValueMapType", &c->NonValueMapType, 1},
                              });
    // The default itself is held to the list, because it later stands in for a bad stored voice
    // and is copied into m_Setting by Init_LoadType.
    c->DefaultValue = FEATURE_MGR::Held_InList(c->DefaultValue, VOICE_COUNT, VOICE_MONSTER, u"Magician_DefaultValue");
    // Without value maps the configuration is already complete, and 0 reports success.
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"Magician_ValueMap", *c,
                                       [this](const std::u16string& text, _MAGICIAN_VALUE_MAP** entry) {
                                           return Magician_Parse_ValueMap(text, entry);
                                       });
}

// The field list sets the order in which the text is read, Value1 and then Value2. The first
// message belongs to a parse error, the second to a failed allocation.
int CMagicianMgr::Magician_Parse_ValueMap(const std::u16string& text, _MAGICIAN_VALUE_MAP** entry) {
    using FEATURE_MGR::Int_Field;
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_MAGICIAN_VALUE_MAP::Value1), Int_Field(&_MAGICIAN_VALUE_MAP::Value2)},
                                    {u"***** Magician_Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for MAGICIAN_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CMagicianMgr::Magician_Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _MAGICIAN_SETTING* s,
                                               const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"Magician_LastOnOff", &s->OnOff, 0},
                                  {u"Magician_LastValue", &s->Value, VOICE_MONSTER},
                              });
    // A voice outside the list would be refused at every send, with the switch on.
    s->Value = FEATURE_MGR::Held_InList(s->Value, VOICE_COUNT, m_Config.DefaultValue, u"Magician_LastValue");
    return 0;
}

int CMagicianMgr::Magician_Save_Value_ToFile(int value, bool saveNow, int saveMoment) {
    return Save_Setting(kSettingSection, u"Magician_LastValue", &m_SettingCache->MagicianLastValue, value,
                        m_Config.SaveType, saveNow, saveMoment);
}

int CMagicianMgr::Magician_Save_OnOff_ToFile(BYTE onOff, bool saveNow, int saveMoment) {
    return Save_Setting(kSettingSection, u"Magician_LastOnOff", &m_SettingCache->MagicianLastOnOff, onOff,
                        m_Config.SaveType, saveNow, saveMoment);
}

// ---- Looks ----

TImage* CMagicianMgr::Voice_Button(int voice) const {
    // The check keeps the table index in range. Callers must expect nullptr, as the face helper in
    // Refresh_Magician_UI does.
    return Is_Voice(voice) ? Panel_Control<TImage>(kVoiceButtons[voice]) : nullptr;
}

// Takes the selection off OldValue and then puts it on NewValue, where -1 stands for all the
// buttons and any other number outside the list for none. Clearing comes first, so equal arguments
// leave the button selected: (2, 2) ends with voice 2 lit. Init_Device passes -1 as OldValue to
// start from a known picture: (-1, 3) clears all five, then selects voice 3.
int CMagicianMgr::Refresh_Magician_UI(int OldValue, int NewValue) {
    auto face = [this](int voice, bool selected) {
        if (TImage* button = Voice_Button(voice))
            m_SkinMgr->Set_ImageStateSkin(button, selected, *m_SkinFolderPath, *m_SkinName, kSection,
                                          SKIN_MGR::SKIN_APPLY_ALL);
    };
    if (OldValue == -1)
        for (int voice = 0; voice < VOICE_COUNT; ++voice) face(voice, false);
    if (NewValue == -1)
        for (int voice = 0; voice < VOICE_COUNT; ++voice) face(voice, true);
    if (Is_Voice(OldValue)) face(OldValue, false);
    if (Is_Voice(NewValue)) face(NewValue, true);
    return 0;
}

// ---- Device ----

std::int16_t CMagicianMgr::Magician_Level(int voice) const {
    int level = 0;
    switch (voice) {
        case VOICE_MAN: level = m_Config.ManLevel; break;
        case VOICE_WOMAN: level = m_Config.WomanLevel; break;
        case VOICE_CHILD: level = m_Config.ChildLevel; break;
        case VOICE_MONSTER: level = m_Config.MonsterLevel; break;
        // VOICE_NONE ends here as well: it has no configured level and is sent as 0.
        default: return 0;
    }
    constexpr int kLow = std::numeric_limits<std::int16_t>::min();
    constexpr int kHigh = std::numeric_limits<std::int16_t>::max();
    // The device takes 16 bits: a larger level would arrive as another one.
    if (level < kLow || level > kHigh) {
        // Held to the nearer bound: 40000 is sent as 32767, where a plain cast would make it
        // -25536.
        const int held = level < kLow ? kLow : kHigh;
        Log_Line(u"***** Magician level out of range ERROR! (level = %d, sent = %d) *****\n", level, held);
        level = held;
    }
    return std::int16_t(level);
}

// Sends the level only; m_Setting and the file are left to Magician_Set_ToDriver. Since the
// parameter is unsigned, a negative voice fails the same range test as one that is too large. Both
// failures return 1, and the driver's own code goes to the log only.
int CMagicianMgr::Magician_Set(unsigned voice) {
    if (voice >= unsigned(VOICE_COUNT)) {
        Log_Line(u"***** Magician_Set ERROR! *****\n");
        return 1;
    }
    const PAYLOAD::_PAYLOAD payload = Make_VoicePayload(Magician_Level(int(voice)));
    if (int r = m_UsbQ4xxMgr->Audio_Set_Command(m_VID, m_PID, MAGICIAN_FEATURE_CODE, payload.data(),
                                                DWORD(payload.size()))) {
        Log_Line(u"***** Audio_Set_Command ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    return 0;
}

// A negative voice counts as nothing to send and returns 0. A voice equal to the kept one is still
// sent, which Init_Device needs because a newly arrived device has not been given it yet. The save
// comes last, so a refused voice does not reach the file.
int CMagicianMgr::Magician_Set_ToDriver(int voice) {
    if (voice < 0) return 0;
    const int kept = m_Setting.Value;
    m_Setting.Value = voice;
    if (int r = Magician_Set(unsigned(voice))) {
        Log_Line(u"***** Magician_Set_ToDriver ERROR! (ret = %d) *****\n", r);
        // A voice the device refused is not kept: it would go to the device
        // unasked at the next arrival.
        if (Is_Voice(kept)) m_Setting.Value = kept;
        return r;
    }
    Magician_Save_Value_ToFile(voice, true, SAVE_MOMENT_CHANGE);
    return 0;
}

// The setting changes only after the device has accepted the command. On a refusal both
// m_Setting.OnOff and the file keep the previous state.
int CMagicianMgr::Magician_Set_OnOff_ToDriver(BYTE onOff) {
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, MAGICIAN_FEATURE_CODE, onOff)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    m_Setting.OnOff = onOff;
    Magician_Save_OnOff_ToFile(onOff, true, SAVE_MOMENT_CHANGE);
    return 0;
}

// The callback changes m_Setting alone. Nothing is sent or saved here; the values reach the device
// when Init_Device runs.
int CMagicianMgr::Init_LoadType() {
    if (m_Config.VisibleType == 0) return 0;
    return FEATURE_MGR::Apply_LoadType(
        m_Config.LoadType, u"***** Magician_LoadType ERROR! *****\n",
        [this] {
            m_Setting.OnOff = m_Config.DefaultOnOff;
            m_Setting.Value = m_Config.DefaultValue;
        },
        (1u << 1) | (1u << 2) | (1u << 3));
}

int CMagicianMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                              const _REPORT_FORMAT* reportFormat) {
    if (m_Config.VisibleType == 0) return 0;
    // The identity comes first, because both sends below address the device through m_VID and
    // m_PID.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    // The voice goes out before the switch, so that the effect is turned on with its level already
    // set. A refusal here does not stop the switch from being sent.
    Magician_Set_ToDriver(m_Setting.Value);
    // A stored negative voice is no voice: -1 here would select every button.
    Refresh_Magician_UI(-1, m_Setting.Value < 0 ? kNoVoice : m_Setting.Value);
    // Any stored non-zero value counts as on and is sent as exactly 1, so a 2 in the file becomes
    // 1 once the device accepts it.
    const bool on = m_Setting.OnOff != 0;
    Magician_Set_OnOff_ToDriver(on ? 1 : 0);
    Set_StatePicture(Panel_Control<TImage>(kOnOffButton), on, kSection);
    // A refused send is tried again at the next arrival, not by the retry timer.
    return 0;
}

void CMagicianMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    if (m_Config.VisibleType == 0) return;
    // The voice stays visible as stored while the switch is drawn off below. m_Setting.OnOff is
    // not touched, so Init_Device can bring the real state back.
    Refresh_Magician_UI(-1, m_Setting.Value < 0 ? kNoVoice : m_Setting.Value);
    Set_StatePicture(Panel_Control<TImage>(kOnOffButton), false, kSection);
}

// A hidden feature returned early from Init_Device and stored no device identity, so it has
// nothing to take down.
int CMagicianMgr::Device_Remove() {
    if (m_Config.VisibleType == 0) return 0;
    return CFeatureMgr::Device_Remove();
}

void CMagicianMgr::On_FormClose(TObject*, TCloseAction&) {
    // Off on the device only: the file keeps the state for the next start.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, MAGICIAN_FEATURE_CODE, 0))
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
}

// ---- Mouse ----

int CMagicianMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    if (Is_Sender(Sender, kOnOffButton) || Is_Sender(Sender, kOnOffLabel)) {
        // The face the release will switch to.
        Set_StatePicture(Panel_Control<TImage>(kOnOffButton), m_Setting.OnOff == 0, kSection);
        return 1;
    }
    for (int voice = 0; voice < VOICE_COUNT; ++voice) {
        if (!Is_Sender(Sender, kVoiceButtons[voice]) && !Is_Sender(Sender, kVoiceLabels[voice])) continue;
        // Only the faces change on the press. m_Setting.Value still holds the old voice, which the
        // release needs if the device refuses the new one.
        Refresh_Magician_UI(m_Setting.Value, voice);
        return 1;
    }
    return 0;
}

int CMagicianMgr::On_MouseMove(TObject*, TShiftState, int, int, int) { return 0; }

// Returns 1 when the sender belongs to this feature, even if the device refused the command, and 0
// for any other control. The result tells whose click it was, not whether it worked.
int CMagicianMgr::On_MouseUp(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    if (Is_Sender(Sender, kOnOffButton) || Is_Sender(Sender, kOnOffLabel)) {
        Settle_Switch(Magician_Set_OnOff_ToDriver(m_Setting.OnOff == 0 ? 1 : 0), Panel_Control<TImage>(kOnOffButton),
                      m_Setting.OnOff != 0, kSection);
        return 1;
    }
    // A picture and its label act as one button. If voice 1 is kept and the device refuses voice
    // 3, Refresh_Magician_UI(3, 1) clears the previewed button and lights the kept one.
    for (int voice = 0; voice < VOICE_COUNT; ++voice) {
        if (!Is_Sender(Sender, kVoiceButtons[voice]) && !Is_Sender(Sender, kVoiceLabels[voice])) continue;
        // The press already shows the new voice selected: a refusal selects the kept one again.
        if (Magician_Set_ToDriver(voice)) Refresh_Magician_UI(voice, m_Setting.Value);
        return 1;
    }
    return 0;
}

}  // namespace MAGICIAN_MGR
