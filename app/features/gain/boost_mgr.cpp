/*
 * Switches the microphone's boost on and off and keeps the last state in the INI file.
 * Init_LoadType picks the starting state from the endpoint, the configured default or the stored
 * setting. Init_Device then shows it and, unless it came from the endpoint, sends it through
 * BOOST_Set_OnOff, the same path a click takes. That method changes the endpoint first, then
 * m_LastOnOff, the picture and the file. Unlike the picture, the boost itself does not depend on
 * the window type.
 */
#include "app/features/gain/boost_mgr.h"

#include "shared/device/usb_mic_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"

namespace BOOST_MGR {

using FEATURE_MGR::_BINDING;
using FEATURE_MGR::_PANEL_CONTROL;
using FEATURE_MGR::LAYOUT_2;
using FEATURE_MGR::Log_Line;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;

namespace {

constexpr char16_t kSection[] = u"Boost";
constexpr char16_t kSettingSection[] = u"BOOST_Setting";
constexpr char16_t kSwitch[] = u"Image2S_Boost_OnOff";
constexpr char16_t kCaption[] = u"Label_Boost";

// Both controls exist in the type-2 layout only, which is why the picture updates below first
// check m_UIType.
constexpr _PANEL_CONTROL kPanel[] = {
    {kSwitch, _BINDING::IMAGE_STATE, LAYOUT_2},
    {kCaption, _BINDING::LANGUAGE_LABEL, LAYOUT_2},
};

}  // namespace

CBoostMgr::CBoostMgr() {
    // The address is passed because VisibleType gets its value only later, when the INI file is
    // read.
    Set_Panel(kPanel, kSection, &m_BoostConfig.VisibleType);
    Set_Channels(BASIC_MGR::CHANNEL_MIC);
}

// ---- Configuration and setting ----

int CBoostMgr::Get_Config_Setting_FromINI() {
    // The result tells the steps apart: 1 for the configuration, 2 for the stored state. A failed
    // configuration leaves the stored state unread.
    if (__Get_Config_FromINI(m_AppIniMgr, &m_BoostConfig, u"BOOST_Config")) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, &m_LastOnOff, kSettingSection)) return 2;
    return 0;
}

int CBoostMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _BOOST_CONFIG* c, const std::u16string& section) {
    // LoadType defaults to 0, so without the key the state is read from the endpoint and the
    // stored one serves only if that read fails.
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"BOOST_VisibleType", &c->VisibleType, 0},
                                  {u"BOOST_LoadType", &c->LoadType, 0},
                                  {u"BOOST_SaveType", &c->SaveType, 0},
                                  {u"BOOST_DefaultOnOff", &c->DefaultOnOff, 0},
                                  {u"BOOST_UseValueMap", &c->UseValueMap, 0},
                                  {u"BOOST_NonValueMapType", &c->NonValueMapType, 0},
                              });
    // The map section is read only when it is in use, so a malformed entry in an unused map does
    // no harm.
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"BOOST_ValueMap", *c,
                                       [this](const std::u16string& text, _BOOST_VALUE_MAP** entry) {
                                           return __Parse_ValueMap(entry, text);
                                       });
}

int CBoostMgr::__Parse_ValueMap(_BOOST_VALUE_MAP** entry, const std::u16string& text) {
    using FEATURE_MGR::Int_Field;
    // An entry has two integer pieces, taken in the order listed here.
    return FEATURE_MGR::Parse_Entry(text, {Int_Field(&_BOOST_VALUE_MAP::Value1), Int_Field(&_BOOST_VALUE_MAP::Value2)},
                                    {u"***** __Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for BOOST_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

int CBoostMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, int* onOff, const std::u16string& section) {
    *onOff = FEATURE_MGR::Read_IntKey(ini, section, u"BOOST_LastOnOff", 0);
    // A missing key counts as off, and there is no failing path.
    return 0;
}

// ---- Device ----

int CBoostMgr::Init_LoadType() {
    // Must run after the INI file is read, since case 2 and a failed read in case 0 leave
    // m_LastOnOff as it was loaded.
    switch (m_BoostConfig.LoadType) {
        case 0: {
            // The load types run before Init_Device stores the identity: read
            // the device being brought up. A failed read keeps the state and
            // must not stop the other managers' bring-up.
            WORD vendorId = 0, productId = 0;
            Get_BringUpDevice(vendorId, productId);
            int on = 0;
            if (int r = m_UsbQ4xxMgr->Mic_Get_Boost(vendorId, productId, &on)) {
                Log_Line(u"***** Mic_Get_Boost ERROR! (ret = %d) *****\n", r);
                return 0;
            }
            // Any non-zero answer is stored as 1, so the state in memory is plainly 0 or 1 after a
            // successful read.
            m_LastOnOff = on != 0 ? 1 : 0;
            return 0;
        }
        case 1:
            m_LastOnOff = m_BoostConfig.DefaultOnOff;
            return 0;
        case 2:
            return 0;
        default:
            // An unknown load type is an error for the caller, unlike a failed endpoint read, and
            // leaves the state unchanged.
            Log_Line(u"***** BOOST_Init_LoadType ERROR! *****\n");
            return 2;
    }
}

int CBoostMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                           const _REPORT_FORMAT* reportFormat) {
    // A hidden feature returns before the identity is stored and leaves the endpoint alone.
    if (m_BoostConfig.VisibleType == 0) return 0;
    // This has to come before BOOST_Set_OnOff, which addresses the endpoint by the stored m_VID
    // and m_PID.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    if (m_UIType == 2) Set_StatePicture(Panel_Control<TImage>(kSwitch), m_LastOnOff != 0, kSection);
    // Load type 0 took the state from the endpoint.
    if (m_BoostConfig.LoadType == 0) return 0;
    // A save that fails (2, logged) must not fail a bring-up whose endpoint took the state.
    const int r = BOOST_Set_OnOff(m_LastOnOff != 0 ? 1 : 0);
    // A microphone without the control comes up all the same, its boost off.
    if (r == 3) {
        // The picture was set from m_LastOnOff above and may show on, so it is put back.
        // m_LastOnOff itself keeps its value, because BOOST_Set_OnOff returned before changing it.
        if (m_UIType == 2) Set_StatePicture(Panel_Control<TImage>(kSwitch), false, kSection);
        return 0;
    }
    if (r == 1) {
        Log_Line(u"***** BOOST_Set_OnOff ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    return 0;
}

void CBoostMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    // Only the picture is cleared; the remembered state stays for the next bring-up.
    if (m_BoostConfig.VisibleType != 0 && m_UIType == 2)
        Set_StatePicture(Panel_Control<TImage>(kSwitch), false, kSection);
}

// Returns 0 when done, 1 when the endpoint refused, 2 when only the save failed and 3 when the
// microphone has no boost control. After 1 or 3 nothing has changed in memory, picture or file;
// after 2 the endpoint, the memory and the picture already hold the new state.
int CBoostMgr::BOOST_Set_OnOff(BYTE on) {
    if (int r = m_UsbQ4xxMgr->Mic_Set_Boost(m_VID, m_PID, on)) {
        Log_Line(u"***** Mic_Set_Boost ERROR! (ret = %d) *****\n", r);
        return r == USBMIC_MGR::MIC_ERROR_NO_BOOST ? 3 : 1;
    }
    m_LastOnOff = on;
    if (m_UIType == 2) Set_StatePicture(Panel_Control<TImage>(kSwitch), on != 0, kSection);
    if (int r = BOOST_Save_OnOff_ToFile(on, true, SAVE_MOMENT_CHANGE)) {
        Log_Line(u"***** BOOST_Save_OnOff_ToFile ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    return 0;
}

int CBoostMgr::BOOST_Save_OnOff_ToFile(BYTE value, bool saveNow, int saveMoment) {
    // The cache field and the key belong together: both stand for this one setting, and SaveType
    // governs how it is saved.
    return Save_Setting(kSettingSection, u"BOOST_LastOnOff", &m_SettingCache->BoostLastOnOff, value,
                        m_BoostConfig.SaveType, saveNow, saveMoment);
}

// ---- Mouse ----

int CBoostMgr::On_MouseDown(TObject* Sender, TMouseButton, TShiftState, int, int, int) {
    // The caption toggles as the switch does, as the AGC caption does.
    if (!Is_Sender(Sender, kSwitch) && !Is_Sender(Sender, kCaption)) return 0;
    // The new value is the opposite of m_LastOnOff, not of what the endpoint reports now. The
    // result is dropped, since BOOST_Set_OnOff logs its own failures.
    BOOST_Set_OnOff(m_LastOnOff == 0 ? 1 : 0);
    return 1;
}

}  // namespace BOOST_MGR
