/*
 * Switches the device's gain control on and off and keeps the last state in the INI file. The
 * configuration and the stored state are read first, Init_LoadType then settles which state
 * applies, and Init_Device sends the two scalars followed by that state. Later clicks go through
 * AGC_Set_OnOff, which changes the driver before the memory, the picture and the file. m_LastOnOff
 * is the state all these steps share, and the type-1 window takes no part in the switching.
 */
#include "app/features/gain/agc_mgr.h"

#include "shared/device/usb_q4xx_mgr.h"

namespace AGC_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

namespace {

constexpr char16_t kSection[] = u"AGC";
constexpr char16_t kSettingSection[] = u"AGC_Setting";
constexpr char16_t kSwitch[] = u"Image2S_Agc_OnOff";
constexpr char16_t kCaption[] = u"Label_Agc";

// Only the type-2 window has the switch and its caption.
constexpr _PANEL_CONTROL kPanel[] = {
    {kSwitch, _BINDING::IMAGE_STATE, LAYOUT_2},
    {kCaption, _BINDING::LANGUAGE_LABEL, LAYOUT_2},
};

}  // namespace

// The appended fields give fixed offsets: the zero word at byte 0, beforeScalar at 4 and
// afterScalar at 8. Swapping two calls would swap the scalars for the driver.
PAYLOAD::_PAYLOAD Build_AgcCommand(float beforeScalar, float afterScalar) {
    PAYLOAD::_PAYLOAD block;
    PAYLOAD::Put_U32(block, 0);
    PAYLOAD::Put_F32(block, beforeScalar);
    PAYLOAD::Put_F32(block, afterScalar);
    return block;
}

CAgcMgr::CAgcMgr() {
    // The panel gets the address of VisibleType, not its value, because the INI file has not been
    // read when the constructor runs.
    Set_Panel(kPanel, kSection, &m_AgcConfig.VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_FILTER);
}

// ---- Configuration and setting ----

int CAgcMgr::Get_Config_Setting_FromINI() {
    // The configuration comes first, and a failure there leaves the stored state unread. Either
    // failure gives 1.
    if (__Get_Config_FromINI(m_AppIniMgr, &m_AgcConfig, u"AGC_Config")) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, &m_LastOnOff, kSettingSection)) return 1;
    return 0;
}

int CAgcMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _AGC_CONFIG* c, const std::u16string& section) {
    // The last number in each row is the default for a missing key. Without any keys VisibleType
    // is 0, and Init_Device then sends nothing.
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"AGC_VisibleType", &c->VisibleType, 0},
                                  {u"AGC_LoadType", &c->LoadType, 1},
                                  {u"AGC_SaveType", &c->SaveType, 0},
                                  {u"AGC_DefaultOnOff", &c->DefaultOnOff, 0},
                              });
    // A default of 1.0 rather than 0 keeps a missing key from sending a zero scalar.
    c->BeforeScalar = FEATURE_MGR::Read_FloatKey(ini, section, u"AGC_BeforeScalar", 1.0f);
    c->AfterScalar = FEATURE_MGR::Read_FloatKey(ini, section, u"AGC_AfterScalar", 1.0f);
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"AGC_UseValueMap", &c->UseValueMap, 0},
                                  {u"AGC_NonValueMapType", &c->NonValueMapType, 0},
                              });
    // With the map switched off its section is not read, so a bad map entry cannot fail the
    // configuration.
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"AGC_ValueMap", *c,
                                       [this](const std::u16string& text, _AGC_VALUE_MAP** entry) {
                                           return __Parse_ValueMap(entry, text);
                                       });
}

int CAgcMgr::__Parse_ValueMap(_AGC_VALUE_MAP** entry, const std::u16string& text) {
    using FEATURE_MGR::Float_Field;
    using FEATURE_MGR::Int_Field;
    // The fields are listed in the order of the pieces in the text: two integers, then two floats.
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_AGC_VALUE_MAP::Value1), Int_Field(&_AGC_VALUE_MAP::Value2),
                                     Float_Field(&_AGC_VALUE_MAP::Value3, 1.0f),
                                     Float_Field(&_AGC_VALUE_MAP::Value4, 1.0f)},
                                    {u"***** __Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for AGC_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CAgcMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, int* onOff, const std::u16string& section) {
    *onOff = FEATURE_MGR::Read_IntKey(ini, section, u"AGC_LastOnOff", 0);
    // A missing key reads as off, so this step has no failure to report.
    return 0;
}

// ---- Device ----

int CAgcMgr::Init_LoadType() {
    // 0 the default; 1 to 3 keep the state in memory.
    return FEATURE_MGR::Apply_LoadType(
        m_AgcConfig.LoadType, u"***** AGC_Init_LoadType ERROR! *****\n",
        [this] { m_LastOnOff = m_AgcConfig.DefaultOnOff; }, (1u << 1) | (1u << 2) | (1u << 3));
}

int CAgcMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                         const _REPORT_FORMAT* reportFormat) {
    // The identity is stored before the early returns, so it is kept even when nothing is sent,
    // and the commands below read m_VID and m_PID from it.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    if (m_AgcConfig.VisibleType == 0) return 0;
    // The type-1 window has no switch: the device keeps its own state.
    if (m_UIType == 1) return 0;
    Set_StatePicture(Panel_Control<TImage>(kSwitch), m_LastOnOff != 0, kSection);
    const PAYLOAD::_PAYLOAD command = Build_AgcCommand(m_AgcConfig.BeforeScalar, m_AgcConfig.AfterScalar);
    // The scalars go first and the on/off state last. A failure here returns 2 without touching
    // the on/off state, while 3 below means that the scalars had already been taken.
    if (int r = m_UsbQ4xxMgr->Audio_Set_Command(m_VID, m_PID, AGC_FEATURE_CODE, command.data(),
                                                DWORD(command.size()))) {
        Log_Line(u"***** Audio_Set_Command ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    // A stored value other than 0 is on; the driver takes 0 or 1 only.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, AGC_FEATURE_CODE, m_LastOnOff != 0 ? 1 : 0)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 3;
    }
    return 0;
}

void CAgcMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    // Only the picture goes to off. m_LastOnOff and the file keep the user's state, which the next
    // Init_Device shows and sends again.
    if (m_AgcConfig.VisibleType != 0 && m_UIType == 2) Set_StatePicture(Panel_Control<TImage>(kSwitch), false, kSection);
}

int CAgcMgr::AGC_Set_OnOff(BYTE on) {
    if (m_UIType == 1) return 0;
    // The driver comes first: if it refuses, the memory, the picture and the file still hold the
    // old state, and the next click tries the same change again.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, AGC_FEATURE_CODE, on)) {
        Log_Line(u"***** Audio_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    m_LastOnOff = on;
    Set_StatePicture(Panel_Control<TImage>(kSwitch), on != 0, kSection);
    // The result of the save is not passed on: the device has already switched, so the call still
    // counts as done.
    AGC_Save_OnOff_ToFile(on, true, SAVE_MOMENT_CHANGE);
    return 0;
}

int CAgcMgr::AGC_Save_OnOff_ToFile(BYTE value, bool saveNow, int saveMoment) {
    // SaveType and the moment of the save go along with the value, so the shared Save_Setting can
    // decide on the write; the cache field is this setting's own.
    return Save_Setting(kSettingSection, u"AGC_LastOnOff", &m_SettingCache->AgcLastOnOff, value,
                        m_AgcConfig.SaveType, saveNow, saveMoment);
}

// ---- Mouse ----

int CAgcMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    if (m_UIType == 1) return 0;
    if (!Is_Sender(Sender, kSwitch) && !Is_Sender(Sender, kCaption)) return 0;
    // A stored value such as 5 counts as on, so the click sends 0. The event is reported as taken
    // even if the driver refuses.
    AGC_Set_OnOff(m_LastOnOff == 0 ? 1 : 0);
    return 1;
}

}  // namespace AGC_MGR
