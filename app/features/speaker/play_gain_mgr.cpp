/*
 * Switches the device's play gain and sends its level, with m_Setting as the state that both
 * start-up and clicks work from. The INI values are read first, Init_LoadType can put the
 * configured defaults over them, and Init_Device sends the result. A click on the switch takes the
 * same route through PlayGain_Set_OnOff, which writes to the device before it touches the stored
 * state, the picture or the settings file. The level comes from the INI or the defaults; a click
 * leaves it as it is.
 */
#include "app/features/speaker/play_gain_mgr.h"

#include "shared/device/usb_q4xx_mgr.h"

namespace PLAYGAIN_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::Log_Line;

namespace {

constexpr char16_t kSection[] = u"PlayGain";
constexpr char16_t kSettingSection[] = u"PlayGain_Setting";
constexpr char16_t kSwitch[] = u"Image2S_PlayGain_OnOff";

// Only the type-2 window has play-gain controls.
constexpr _PANEL_CONTROL kPanel[] = {
    {kSwitch, _BINDING::IMAGE_STATE, LAYOUT_2},
    {u"Label_PlayGain", _BINDING::LANGUAGE_LABEL, LAYOUT_2},
};

// The level field is bits 1 to 5 of the channel registers; a larger level
// would spill into the bits the chip keeps.
constexpr int kLevelMask = 0x1F;

}  // namespace

// ---- Configuration and settings ----

int CPlayGainMgr::Get_Config_Setting_FromINI() {
    // The result tells which read failed: 1 for the configuration, 2 for the settings.
    if (__Get_Config_FromINI(m_AppIniMgr, u"PlayGain_Config", &m_Config)) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, kSettingSection, &m_Setting)) return 2;
    return 0;
}

int CPlayGainMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                                       _PLAYGAIN_CONFIG* c) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"PlayGain_VisibleType", &c->VisibleType, 0},
                                  {u"PlayGain_LoadType", &c->LoadType, 1},
                                  {u"PlayGain_SaveType", &c->SaveType, 0},
                                  {u"PlayGain_DefaultOnOff", &c->DefaultOnOff, 0},
                                  {u"PlayGain_DefaultValue", &c->DefaultValue, 31},
                                  {u"PlayGain_UseValueMap", &c->UseValueMap, 0},
                                  {u"PlayGain_NonValueMapType", &c->NonValueMapType, 0},
                              });
    // With the map switched off the loader is skipped and its entries are not looked for.
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"PlayGain_ValueMap", *c,
                                       [this](const std::u16string& text, _PLAYGAIN_VALUE_MAP** entry) {
                                           return PlayGain_Parse_ValueMap(text, entry);
                                       });
}

int CPlayGainMgr::PlayGain_Parse_ValueMap(const std::u16string& text, _PLAYGAIN_VALUE_MAP** entry) {
    using FEATURE_MGR::Int_Field;
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_PLAYGAIN_VALUE_MAP::Value1), Int_Field(&_PLAYGAIN_VALUE_MAP::Value2)},
                                    {u"***** PlayGain_Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for PLAYGAIN_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CPlayGainMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                                        _PLAYGAIN_SETTING* s) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"PlayGain_LastOnOff", &s->LastOnOff, 0},
                                  {u"PlayGain_LastValue", &s->LastValue, 31},
                              });
    // The values are kept as read; Init_Device reduces the switch to 0 or 1 and PlayGain_Set_OnOff
    // masks the level before either is sent.
    return 0;
}

// ---- Panel binding ----

CPlayGainMgr::CPlayGainMgr() { Set_Panel(kPanel, kSection, &m_Config.VisibleType); }

// ---- Device ----

int CPlayGainMgr::Init_LoadType() {
    return FEATURE_MGR::Apply_LoadType(m_Config.LoadType, u"***** PlayGain_LoadType ERROR! *****\n", [this] {
        // Apply_LoadType decides from LoadType whether this runs. It replaces what the INI gave,
        // so the settings must have been read before.
        m_Setting.LastOnOff = m_Config.DefaultOnOff;
        m_Setting.LastValue = m_Config.DefaultValue;
    });
}

int CPlayGainMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                              const _REPORT_FORMAT* reportFormat) {
    // With the panel off nothing is sent and the device identity is not stored either.
    if (m_Config.VisibleType == 0) return 0;
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    // PlayGain_Set_OnOff sends the level only for exactly 1, so a stored 5 has to become 1 here.
    if (int r = PlayGain_Set_OnOff(m_Setting.LastOnOff != 0 ? 1 : 0, m_Setting.LastValue)) {
        Log_Line(u"***** PlayGain_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    return 0;
}

int CPlayGainMgr::PlayGain_Set_OnOff(BYTE on, int level) {
    if (int r = m_UsbQ4xxMgr->PlayGain_Set_Config(m_VID, m_PID, on, &m_ReportFormat)) {
        Log_Line(u"***** PlayGain_Set_Config ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    if (on == 1) {
        // The level goes out after the switch, and only when switching on. The mask keeps the low
        // five bits: 31 stays 31.
        if (int r = m_UsbQ4xxMgr->PlayGain_Set(m_VID, m_PID, BYTE(level & kLevelMask), 0, &m_ReportFormat)) {
            Log_Line(u"***** PlayGain_Set ERROR! (ret = %d) *****\n", r);
            // The gain was switched on before its level was refused: the chip gets the kept state back.
            m_UsbQ4xxMgr->PlayGain_Set_Config(m_VID, m_PID, m_Setting.LastOnOff != 0 ? 1 : 0, &m_ReportFormat);
            return 2;
        }
    }
    // Reached when the device took what was sent. After a refusal the stored state, the picture
    // and the file keep their old values.
    m_Setting.LastOnOff = on;
    Set_StatePicture(Panel_Control<TImage>(kSwitch), on != 0, kSection);
    // The level saved is the one in m_Setting, not the parameter; both callers pass that same
    // value.
    __Save_Setting(on, m_Setting.LastValue, 1, FEATURE_MGR::SAVE_MOMENT_CHANGE);
    return 0;
}

int CPlayGainMgr::__Save_Setting(BYTE on, int level, BYTE saveNow, int saveMoment) {
    return Save_SettingPair(kSettingSection, u"PlayGain_LastOnOff", &m_SettingCache->PlayGainLastOnOff, on,
                            u"PlayGain_LastValue", &m_SettingCache->PlayGainLastValue, level, m_Config.SaveType,
                            saveNow != 0, saveMoment);
}

// ---- Mouse ----

int CPlayGainMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    if (!Is_Sender(Sender, kSwitch)) return 0;
    // The result is not needed for the click, which counts as handled either way. After a refusal
    // LastOnOff is unchanged, so the next click asks for the same state again.
    PlayGain_Set_OnOff(m_Setting.LastOnOff == 0 ? 1 : 0, m_Setting.LastValue);
    return 1;
}

}  // namespace PLAYGAIN_MGR
