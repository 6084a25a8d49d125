/*
 * Keeps the equaliser's configuration, profile rows and on/off and 3D switches, sends them to the
 * device and shows them on the panel. Get_Config_Setting_FromINI has to run first, then
 * Init_LoadType picks the start state, and Init_Device shows it and sends bands, switch, 3D and
 * GPIO state in that order. WorkType 1 sends bands and switch as software equaliser commands;
 * otherwise they go to the chip between an EQ_Config call and an empty report. The switch and
 * profile buttons store a new state after the device took it and send the kept state again after a
 * refusal.
 */
#include "app/features/equaliser/eq_mgr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "app/core/globals.h"
#include "app/core/program_mgr.h"
#include "app/features/equaliser/gpio_mgr.h"
#include "shared/device/usb_audio_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace EQ_MGR {

using FEATURE_MGR::Log_Line;
using FEATURE_MGR::Read_FloatKey;
using FEATURE_MGR::Read_IntKey;
using FEATURE_MGR::SAVE_MOMENT_CHANGE;
using FEATURE_MGR::SAVE_MOMENT_COMMAND;

namespace {

// The first two are sections of the settings file, one for the configuration and one for the last
// state. The third is the section asked for in both the skin and the language store.
constexpr char16_t kConfigSection[] = u"EQ_Config";
constexpr char16_t kSettingSection[] = u"EQ_Setting";
constexpr char16_t kSkinSection[] = u"EQ";

// The count is held between 0 and EQ_MAX_BANDS, so a negative count copies nothing and a larger
// one stops at the end of a full row.
void Copy_Row(float* to, const float* from, int count) {
    std::copy(from, from + std::clamp(count, 0, EQ_MAX_BANDS), to);
}

// A double in int's range, truncated toward zero; NaN gives the fallback.
// Rows and scales come from a settings file: any number can be there.
int To_Int(double value, int nan) {
    // This test goes first because std::clamp hands NaN through, and casting NaN to int is
    // undefined.
    if (std::isnan(value)) return nan;
    // Clamping ahead of the cast keeps it defined: 3e10 becomes INT_MAX, while 7.9 becomes 7 and
    // -7.9 becomes -7.
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// Cut toward zero to a tenth of a dB.
int Tenths(float value) { return To_Int(value * 10.0f, 0); }

// A switch value kept in the settings is 0 or 1; anything else counts as on.
int Switch_Value(int value) { return value != 0 ? 1 : 0; }

}  // namespace

// ---- Configuration ----

int CEqMgr::Get_Config_Setting_FromINI() {
    // The configuration goes first because reading the settings uses its band count, its dB range
    // and its default profiles. Result 1 means the configuration reported an error and the
    // settings were not read, 2 that the settings did.
    if (EQ_Get_Config_FromINI(m_AppIniMgr, &m_Config, kConfigSection)) return 1;
    if (EQ_Get_Setting_FromINI(m_AppIniMgr, &m_Setting, kSettingSection)) return 2;
    return 0;
}

// The order of the reads matters: the dB range, checked, and the band count have to be in place
// before the profile rows, which are parsed against both.
int CEqMgr::EQ_Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_CONFIG* c, const std::u16string& section) {
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"EQ_VisibleType", &c->VisibleType, 0},
                                  {u"EQ_LoadType", &c->LoadType, 0},
                                  {u"EQ_SaveType", &c->SaveType, 0},
                                  {u"EQ_DefaultOnOff", &c->DefaultOnOff, 0},
                                  {u"EQ_Default3D_OnOff", &c->Default3D_OnOff, 0},
                                  {u"EQ_DefaultSelectProfile", &c->DefaultSelectProfile, 0},
                                  {u"EQ_WorkType", &c->WorkType, 0},
                                  {u"EQ_UseEEPROM", &c->UseEEPROM, 0},
                                  {u"EQ_SoftwareTurnOffHardware", &c->SoftwareTurnOffHardware, 0},
                              });
    c->Scalar = Read_FloatKey(ini, section, u"EQ_Scalar", 1.0f);
    c->Min_dB = Read_FloatKey(ini, section, u"EQ_Min_dB", -6.0f);
    c->Max_dB = Read_FloatKey(ini, section, u"EQ_Max_dB", 6.0f);
    // Written as a negated less-than so that NaN fails it too. Both ends are replaced together: 3
    // and 3, or 8 and 2, give -6 and 6.
    if (!(c->Min_dB < c->Max_dB) || !std::isfinite(c->Min_dB) || !std::isfinite(c->Max_dB)) {
        c->Min_dB = -6.0f;
        c->Max_dB = 6.0f;
        Log_Line(u"***** EQ_Get_Min_dB >= EQ_Max_dB ERROR! *****\n");
    }
    // The defaults index two-state texts and a profile row at every bring-up.
    c->DefaultOnOff = Switch_Value(c->DefaultOnOff);
    c->Default3D_OnOff = Switch_Value(c->Default3D_OnOff);
    // The number minus 1 becomes a row index once Init_LoadType has copied it into the settings,
    // so it must lie between 1 and Profile_Count.
    if (c->DefaultSelectProfile < 1 || c->DefaultSelectProfile > Profile_Count()) {
        Log_Line(u"***** EQ_DefaultSelectProfile %d out of range, profile 1 is used *****\n", c->DefaultSelectProfile);
        c->DefaultSelectProfile = 1;
    }
    // Fills MaxBandNumber, from which the profile parser knows how many values a row must have.
    EQ_Get_BandValue_FromINI(ini, c, section);
    if (int r = EQ_Get_Profile_FromINI(ini, c, section)) {
        Log_Line(u"***** EQ_Get_Profile_FromINI ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    FEATURE_MGR::Read_IntKeys(ini, section,
                              {
                                  {u"EQ_Parts", &c->Parts, 0},
                                  {u"EQ_ThumbMinPos", &c->ThumbMinPos, 0},
                                  {u"EQ_ThumbMaxPos", &c->ThumbMaxPos, 0},
                                  {u"EQ_BarShapePos", &c->BarShapePos, 0},
                                  {u"EQ_UseValueMap", &c->UseValueMap, 0},
                                  {u"EQ_NonValueMapType", &c->NonValueMapType, 0},
                              });
    // Without steps or an extent the band scale has no dB per pixel; the
    // conversions then pin every thumb to the bottom of its track.
    if (c->VisibleType != 0 && (c->Parts <= 0 || c->ThumbMaxPos <= c->ThumbMinPos))
        Log_Line(u"***** EQ_Parts (%d) or EQ_ThumbMinPos (%d) / EQ_ThumbMaxPos (%d) ERROR! *****\n", c->Parts,
                 c->ThumbMinPos, c->ThumbMaxPos);
    // The value maps are optional and come last; without them the configuration is complete here.
    if (c->UseValueMap == 0) return 0;
    return FEATURE_MGR::Load_ValueMaps(ini, u"EQ_ValueMap", *c, [this](const std::u16string& text, _EQ_VALUE_MAP** e) {
        return __Parse_ValueMap(e, text);
    });
}

int CEqMgr::__Parse_ValueMap(_EQ_VALUE_MAP** entry, const std::u16string& text) {
    using FEATURE_MGR::Float_Field;
    using FEATURE_MGR::Int_Field;
    return FEATURE_MGR::Parse_Entry(text,
                                    {Int_Field(&_EQ_VALUE_MAP::Value1), Int_Field(&_EQ_VALUE_MAP::Value2),
                                     Int_Field(&_EQ_VALUE_MAP::Value3), Float_Field(&_EQ_VALUE_MAP::Value4)},
                                    {u"***** CEqMgr::__Parse_ValueMap ERROR! *****\n",
                                     u"***** Allocate memory for EQ_VALUE_MAP ERROR! *****\n"},
                                    entry);
}

// ---- Profiles and settings ----

int CEqMgr::EQ_Get_BandValue_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_CONFIG* c, const std::u16string& section) {
    // The count is kept as read, even above EQ_MAX_BANDS; Init_LoadType turns such a count down
    // for a visible equaliser. The loop stops at EQ_MAX_BANDS, and a count of 0 or less reads no
    // band.
    c->MaxBandNumber = Read_IntKey(ini, section, u"EQ_MaxBandNumber", 10);
    for (int n = 1; n <= std::min(c->MaxBandNumber, EQ_MAX_BANDS); ++n)
        c->Band[n - 1] = Read_FloatKey(ini, section, win::Format(u"EQ_Band%d", n), 0.0f);
    return 0;
}

// Turns a comma-separated text into a row of dB values cut to tenths: 1.27 is held as 1.2 and
// -0.58 as -0.5. Values past the count are ignored. Result 1, too few values, leaves the row
// untouched; result 2, an empty value, zeroes it. A null scale means no range check.
int CEqMgr::__Parse_Profile_dB(int count, float* row, const std::u16string& text, const float* scale,
                               const std::u16string& key) {
    std::vector<std::u16string> elements;
    SplitString(text, u',', elements);
    if (int(elements.size()) < count) {
        Log_Line(u"***** CEqMgr::__Parse_Profile_dB ERROR! *****\n");
        return 1;
    }
    const int stored = std::min(count, EQ_MAX_BANDS);
    for (int i = 0; i < stored; ++i) {
        if (elements[i].empty()) {
            // Clears the bands already parsed as well, so the row does not end up half new and
            // half old.
            std::fill(row, row + stored, 0.0f);
            Log_Line(u"***** Profile dB ZERO! *****\n");
            return 2;
        }
        // Held in single precision before the cut, as the row holds it.
        float value = float(_wtof(elements[i].c_str()));
        // A band past the scale would be drawn at its end but sent as it is.
        if (scale)
            value = FEATURE_MGR::Held_InScale(value, scale[0], scale[1], 0.0f,
                                              win::Format(u"%s band %d", key.c_str(), i + 1));
        row[i] = float(Tenths(value)) / 10.0f;
    }
    return 0;
}

namespace {

// One routine over the two key families of profile rows. Every row is read,
// so a malformed one costs no other; a row that fails keeps what it has, or
// takes what `fallback` gives it. The result is the first failing position.
template <class Parse, class Fallback>
int Read_Profiles(REGINI_MGR::CIniMgr* ini, const std::u16string& section, const char16_t* keyFormat,
                  int profiles, _EQ_PROFILES& rows, Parse parse, Fallback fallback) {
    int failed = -1;
    for (int n = 1; n <= profiles; ++n) {
        // Keys count from 1 and rows from 0: the key ending in 3 fills rows[2].
        const std::u16string key = win::Format(keyFormat, n);
        const std::u16string text = ini->Read_Value(section, key);
        if (int r = parse(rows[n - 1], text, key)) {
            Log_Line(u"***** Parse %s ERROR! (ret = %d) *****\n", text.c_str(), r);
            fallback(n);
            if (failed < 0) failed = n - 1;
        }
    }
    return failed < 0 ? 0 : failed;
}

}  // namespace

// Range and band count come from the configuration being filled, not from m_Config, so they must
// already be read into it. A failed row has no other source here: after too few values it keeps
// what it held, after an empty value it stays at zero.
int CEqMgr::EQ_Get_Profile_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_CONFIG* c, const std::u16string& section) {
    const float scale[2] = {c->Min_dB, c->Max_dB};
    return Read_Profiles(
        ini, section, u"EQ_Default_Profile%d", Profile_Count(), c->DefaultProfile,
        [&](float* row, const std::u16string& text, const std::u16string& key) {
            return __Parse_Profile_dB(c->MaxBandNumber, row, text, scale, key);
        },
        [](int) {});
}

// A row that fails here takes the default profile of the same number, also when the parser has
// just zeroed it. Range and count come from m_Config, which must be read by then.
int CEqMgr::EQ_Get_CurrentProfile_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_SETTING* s, const std::u16string& section) {
    const float scale[2] = {m_Config.Min_dB, m_Config.Max_dB};
    return Read_Profiles(
        ini, section, u"EQ_Current_Profile%d", Profile_Count(), s->CurrentProfile,
        [&](float* row, const std::u16string& text, const std::u16string& key) {
            return __Parse_Profile_dB(m_Config.MaxBandNumber, row, text, scale, key);
        },
        [&](int n) {
            // The default profile is read before the settings.
            std::memcpy(s->CurrentProfile[n - 1], m_Config.DefaultProfile[n - 1], sizeof s->CurrentProfile[n - 1]);
            Log_Line(u"***** EQ_Current_Profile%d is not read: its default profile is used *****\n", n);
        });
}

int CEqMgr::EQ_Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _EQ_SETTING* s, const std::u16string& section) {
    s->LastOnOff = Switch_Value(Read_IntKey(ini, section, u"EQ_LastOnOff", 0));
    s->Last3D_OnOff = Switch_Value(Read_IntKey(ini, section, u"EQ_Last3D_OnOff", 0));
    s->LastSelectProfile = Read_IntKey(ini, section, u"EQ_LastSelectProfile", 1);
    // The profile selects a row and a button at every start.
    if (s->LastSelectProfile < 1 || s->LastSelectProfile > Profile_Count()) {
        Log_Line(u"***** EQ_LastSelectProfile %d out of range, profile 1 is used *****\n", s->LastSelectProfile);
        s->LastSelectProfile = 1;
    }
    if (int r = EQ_Get_CurrentProfile_FromINI(ini, s, section)) {
        Log_Line(u"***** EQ_Get_CurrentProfile_FromINI ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    return 0;
}

// This saver and the next two each pair a key of the settings section with its field in the
// setting cache. The configured save type, saveNow and saveMoment go on to Save_Setting.
int CEqMgr::EQ_Save_OnOff_ToFile(int value, bool saveNow, int saveMoment) {
    return Save_Setting(kSettingSection, u"EQ_LastOnOff", &m_SettingCache->EqLastOnOff, value, m_Config.SaveType,
                        saveNow, saveMoment);
}

int CEqMgr::EQ_Save_3D_OnOff_ToFile(int value, bool saveNow, int saveMoment) {
    return Save_Setting(kSettingSection, u"EQ_Last3D_OnOff", &m_SettingCache->EqLast3D_OnOff, value,
                        m_Config.SaveType, saveNow, saveMoment);
}

int CEqMgr::EQ_Save_SelectProfile_ToFile(int profile, bool saveNow, int saveMoment) {
    return Save_Setting(kSettingSection, u"EQ_LastSelectProfile", &m_SettingCache->EqLastSelectProfile, profile,
                        m_Config.SaveType, saveNow, saveMoment);
}

int CEqMgr::EQ_Save_CurrentProfile_ToFile(int profile, const float* values, int count, bool saveNow,
                                          int saveMoment) {
    // The limit is EQ_MAX_PROFILES because the number indexes the profile texts in the cache. A
    // profile outside it is not saved, and the result is 0.
    if (profile < 1 || profile > EQ_MAX_PROFILES) return 0;
    return Save_SettingText(kSettingSection, win::Format(u"EQ_Current_Profile%d", profile),
                            m_SettingCache->EqLastProfile[profile - 1], Format_Profile_dB(values, count),
                            m_Config.SaveType, saveNow, saveMoment);
}

// ---- Device transfer ----

int CEqMgr::Init_LoadType() {
    // Checks the band count and settles the start state. A VisibleType of 0 gives result 0 and
    // touches nothing. Result 1 is a hardware band count other than EQ_HARDWARE_BANDS, 2 a count
    // above EQ_MAX_BANDS with another work type, 3 an unknown load type.
    if (m_Config.VisibleType == 0) return 0;
    if (m_Config.WorkType != 0) {
        if (m_Config.MaxBandNumber > EQ_MAX_BANDS) return 2;
    } else if (m_Config.MaxBandNumber != EQ_HARDWARE_BANDS) {
        return 1;
    }
    // Type 0 overwrites the state with the configured defaults; type 1 passes through and keeps
    // what m_Setting holds.
    if (m_Config.LoadType == 0) {
        m_Setting.LastOnOff = m_Config.DefaultOnOff;
        m_Setting.Last3D_OnOff = m_Config.Default3D_OnOff;
        m_Setting.LastSelectProfile = m_Config.DefaultSelectProfile;
        std::memcpy(m_Setting.CurrentProfile, m_Config.DefaultProfile, sizeof(_EQ_PROFILES));
    } else if (m_Config.LoadType != 1) {
        return 3;
    }
    // Do_Profile_Button compares a profile with this copy to see whether it was changed. It is
    // taken for both load types, after the rows are settled.
    std::memcpy(m_SavedProfile, m_Setting.CurrentProfile, sizeof(_EQ_PROFILES));
    return 0;
}

int CEqMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                        const _REPORT_FORMAT* reportFormat) {
    // The result names the step that failed, and a failure ends the sequence: 1 the software
    // parameters, 2 the bands, 3 the switch, 4 the 3D, 5 to 7 the GPIO.
    if (m_Config.VisibleType == 0) return 0;
    // The identity comes first because the transfers below use m_VID, m_PID and m_ReportFormat.
    // The panel is drawn before them, so it shows the setting even when a transfer fails.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    Show_Setting();
    if (m_Config.WorkType == 1) {
        if (int r = Init_EQ_Software()) {
            Log_Line(u"***** Init_EQ_Software ERROR! (ret = %d) *****\n", r);
            return 1;
        }
    }
    // The last argument, -1, asks for the whole row instead of a single band.
    if (int r = __Send_Profile_dB(Selected_Row(), m_Config.MaxBandNumber, -1)) {
        Log_Line(u"***** __Send_Profile_dB ERROR! (ret = %d) *****\n", r);
        return 2;
    }
    if (int r = __Send_OnOff(m_Setting.LastOnOff != 0)) {
        Log_Line(u"***** __Send_OnOff ERROR! (ret = %d) *****\n", r);
        return 3;
    }
    if (int r = __Send_3D_OnOff(m_Setting.Last3D_OnOff != 0)) {
        Log_Line(u"***** __Send_3D_OnOff ERROR! (ret = %d) *****\n", r);
        return 4;
    }
    int r = 0;
    // The steps 1, 2 and 3 of Follow_Gpio (mode, active, non-active) become 5, 6 and 7. The GPIO
    // manager's own result lands in r and is already logged there.
    switch (Follow_Gpio(m_Setting.LastOnOff, r)) {
        case 1: return 5;
        case 2: return 6;
        case 3: return 7;
        default: return 0;
    }
}

// The previous profile of -1 makes Refresh_Profile_UI reset every profile button before it marks
// the selected one, so the result does not depend on what was shown before.
void CEqMgr::Show_Setting() {
    Refresh_Band_UI(Selected_Row(), m_Config.MaxBandNumber);
    Refresh_Profile_UI(-1, m_Setting.LastSelectProfile, *m_SkinFolderPath, *m_SkinName);
    Set_Face(u"Image_EQ_Reset_Button", 0, SKIN_MGR::SKIN_APPLY_PICTURE);
    Set_Face(u"Image_EQ_OnOff_Button", Shown_State(m_Setting.LastOnOff), SKIN_MGR::SKIN_APPLY_PICTURE);
    Show_OnOff_Caption();
    if (m_UIType == 1) {
        Set_Face(u"Image_EQ_3D_OnOff_Button", Shown_State(m_Setting.Last3D_OnOff), SKIN_MGR::SKIN_APPLY_PICTURE);
        Show_3D_Caption();
    }
}

void CEqMgr::Show_ChannelOff() {
    CFeatureMgr::Show_ChannelOff();
    if (m_Config.VisibleType != 0) Show_Setting();
}

int CEqMgr::Device_Remove() {
    // The band drag's hand cursor goes with the drag.
    if (m_IsThumbDragging && Screen) Screen->Cursor = crDefault;
    End_Drags();
    // Clears the identity alone; the state in m_Setting is what load type 1 goes on with at the
    // next bring-up.
    if (m_Config.VisibleType != 0) m_VID = m_PID = m_ChipId = 0;
    return 0;
}

// Turns the equaliser off on the device when the window closes, while m_Setting.LastOnOff keeps
// the user's state. Without an active device nothing is sent.
void CEqMgr::On_FormClose(TObject*, TCloseAction&) {
    if (!g_ProgramMgr.Is_DeviceActive()) return;
    if (m_Config.WorkType != 1) {
        m_FormCloseResult = __Send_OnOff_Hardware(false);
        return;
    }
    m_FormCloseResult = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, EQ_FEATURE_CODE, 0);
    // With these settings, switching on a profile that is not all zero sends EQ_Config with no
    // EQ_Config_End after it, so the end is sent here. The hardware form above does this inside
    // __Send_OnOff_Hardware.
    if (m_Setting.LastOnOff == 1 && m_Config.UseEEPROM == 1 && m_Config.SoftwareTurnOffHardware == 1) {
        m_FormCloseResult = m_UsbQ4xxMgr->EQ_Config_End(m_VID, m_PID, &m_ReportFormat);
        m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
    }
}

// Sends the band values, their count and the scalar as one raw block. The length passed is
// AUDIO_BLOCK_SIZE and not the vector's size, so the built block has to hold that many bytes.
int CEqMgr::Init_EQ_Software() {
    std::vector<std::uint8_t> block = Build_EQ_ParameterBlock(m_Config.Band, m_Config.MaxBandNumber, m_Config.Scalar);
    DWORD length = USBAUDIO_MGR::AUDIO_BLOCK_SIZE;
    const int r = m_UsbQ4xxMgr->Audio_Send_Raw(m_VID, m_PID, block.data(), &length);
    if (r) Log_Line(u"***** Set EQ parameters ERROR! *****\n");
    return r;
}

// Sends the whole row for band -1, or one band counted from 1. The pointer is the start of the row
// in both cases, so band 3 sends values[2]. The software form packs the row whatever band says.
// The hardware form does not look at count, so for -1 the row must hold EQ_HARDWARE_BANDS values.
int CEqMgr::__Send_Profile_dB(const float* values, int count, int band) {
    if (m_Config.WorkType == 1) {
        const std::vector<std::uint8_t> payload = Build_EQ_ProfilePayload(values, count);
        if (m_UsbQ4xxMgr->Audio_Set_Command(m_VID, m_PID, EQ_FEATURE_CODE, payload.data(), DWORD(payload.size()))) {
            Log_Line(u"***** AudioSetCommand (SetEQ_Profile_dB) ERROR! *****\n");
            return 1;
        }
        return 0;
    }
    // A refused EQ_Config is followed by an empty report too, so each way out of the hardware form
    // ends with one.
    if (int r = m_UsbQ4xxMgr->EQ_Config(m_VID, m_PID, &m_ReportFormat)) {
        Log_Line(u"***** EQ_Config ERROR! *****\n");
        m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
        return r;
    }
    int result = 0;
    // The chip has five bands whatever the count; a single band outside them has no register.
    const int first = band == -1 ? 1 : band, last = band == -1 ? EQ_HARDWARE_BANDS : band;
    if (first >= 1 && last <= EQ_HARDWARE_BANDS) {
        for (int b = first; b <= last; ++b) {
            // The first refused band ends the loop. Bands written before it stay written, and its
            // result is returned after the closing calls below; callers that need the old row send
            // it again.
            if (int r = m_UsbQ4xxMgr->EQ_Set_DB(m_VID, m_PID, b, values[b - 1], &m_ReportFormat)) {
                Log_Line(u"***** EQ_Set_DB ERROR! *****\n");
                result = r;
                break;
            }
        }
    }
    // While the switch is on, the end call is left out here; __Send_OnOff_Hardware makes it when
    // off is sent.
    if (m_Config.UseEEPROM == 1 && m_Setting.LastOnOff == 0)
        m_UsbQ4xxMgr->EQ_Config_End(m_VID, m_PID, &m_ReportFormat);
    m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
    return result;
}

int CEqMgr::__Send_OnOff(bool on) {
    if (m_Config.WorkType == 1) {
        const int r = __Send_OnOff_Software(on);
        if (r) Log_Line(u"***** Set Software EQ ON/OFF ERROR! *****\n");
        return r;
    }
    return __Send_OnOff_Hardware(on);
}

bool CEqMgr::Value_ToSend(bool on) {
    // The rule runs (and tells an all-zero profile) whichever way the switch goes.
    const bool allZero = Is_All_dB_Zero(Selected_Row(), Row_Band_Count());
    // Switching on a row whose bands all cut to zero is sent as off: with every band at 0.04 dB
    // the device gets off, with one band at 0.1 dB it gets on.
    return on && !allZero;
}

// With handOver the two equalisers change places. Going on, the chip's own one is switched off
// before the software one starts, so that both do not shape the sound at once. Going off, the
// software one stops first and the chip's configuration is ended after it.
int CEqMgr::__Send_OnOff_Software(bool on) {
    const bool send = Value_ToSend(on);
    const bool handOver = m_Config.UseEEPROM == 1 && m_Config.SoftwareTurnOffHardware == 1;
    if (handOver && send) {
        if (int r = m_UsbQ4xxMgr->EQ_Config(m_VID, m_PID, &m_ReportFormat)) {
            Log_Line(u"***** EQ_Config ERROR! *****\n");
            m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
            return r;
        }
        if (int r = m_UsbQ4xxMgr->EQ_Set_OnOff(m_VID, m_PID, 0, &m_ReportFormat)) {
            Log_Line(u"***** EQ_Set_OnOff ERROR! *****\n");
            // EQ_Config has succeeded by now, so this way out ends the configuration before the
            // empty report; the refusal above has none to end.
            m_UsbQ4xxMgr->EQ_Config_End(m_VID, m_PID, &m_ReportFormat);
            m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
            return r;
        }
        m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
    }
    // A refusal here can come after the chip's own equaliser was switched off. Do_OnOff_Button
    // covers that by sending the kept state again.
    if (int r = m_UsbQ4xxMgr->Audio_Set_OnOff(m_VID, m_PID, EQ_FEATURE_CODE, send ? 1 : 0)) {
        Log_Line(u"***** Audio_Set_OnOff (SetEQ_OnOff_Software) ERROR! *****\n");
        return r;
    }
    if (handOver && !send) {
        if (int r = m_UsbQ4xxMgr->EQ_Config(m_VID, m_PID, &m_ReportFormat)) {
            Log_Line(u"***** EQ_Config ERROR! *****\n");
            m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
            return r;
        }
        m_UsbQ4xxMgr->EQ_Config_End(m_VID, m_PID, &m_ReportFormat);
        m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
    }
    return 0;
}

// Writes the switch within one configuration. The end call and the empty report follow even when
// the chip refuses the switch, and that refusal is what the caller gets back.
int CEqMgr::__Send_OnOff_Hardware(bool on) {
    const bool send = Value_ToSend(on);
    if (int r = m_UsbQ4xxMgr->EQ_Config(m_VID, m_PID, &m_ReportFormat)) {
        Log_Line(u"***** EQ_Config ERROR! *****\n");
        m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
        return r;
    }
    const int result = m_UsbQ4xxMgr->EQ_Set_OnOff(m_VID, m_PID, send ? 1 : 0, &m_ReportFormat);
    if (result) Log_Line(u"***** EQ_Set_OnOff ERROR! *****\n");
    // The test is on the value sent, not the one asked for, so an all-zero profile ends the
    // configuration even with the switch on.
    if (m_Config.UseEEPROM == 1 && !send) m_UsbQ4xxMgr->EQ_Config_End(m_VID, m_PID, &m_ReportFormat);
    m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
    return result;
}

int CEqMgr::__Send_3D_OnOff(bool on) {
    return Send_Hw3D_OnOff(on, u"***** UsbQ4xxMgr.Config3D ERROR! *****\n");
}

// The manager's kind is its index in the list, and the size is tested before the access. An empty
// slot or a manager of another class gives null through the cast; callers then go on without GPIO.
GPIO_MGR::CGpioMgr* CEqMgr::Gpio() const {
    const auto& list = g_ProgramMgr.m_MgrList;
    if (list.size() <= std::size_t(BASIC_MGR::MGR_KIND_GPIO)) return nullptr;
    return dynamic_cast<GPIO_MGR::CGpioMgr*>(list[BASIC_MGR::MGR_KIND_GPIO]);
}

// Sets the GPIO mode first, then active for 1 and non-active for any other value. The return value
// tells the failed step, 1 to 3, and r the GPIO manager's own result. Without a GPIO manager the
// result is 0 and r is left as it was.
int CEqMgr::Follow_Gpio(int on, int& r) {
    GPIO_MGR::CGpioMgr* gpio = Gpio();
    if (!gpio) return 0;
    if ((r = gpio->Set_GpioMode(m_VID, m_PID, BASIC_MGR::MGR_KIND_EQ, 1))) {
        Log_Line(u"***** g_GpioMgr.Set_GpioMode (EQ) ERROR! (ret = %d) *****\n", r);
        return 1;
    }
    if (on == 1) {
        if ((r = gpio->Set_GpioActive(m_VID, m_PID, BASIC_MGR::MGR_KIND_EQ))) {
            Log_Line(u"***** g_GpioMgr.Set_GpioActive (EQ) ERROR! (ret = %d) *****\n", r);
            return 2;
        }
    } else if ((r = gpio->Set_GpioNonActive(m_VID, m_PID, BASIC_MGR::MGR_KIND_EQ))) {
        Log_Line(u"***** g_GpioMgr.Set_GpioNonActive (EQ) ERROR! (ret = %d) *****\n", r);
        return 3;
    }
    return 0;
}

// ---- Actions ----

void CEqMgr::Do_OnOff_Button(int on) {
    // The pin frames the switch: going on, it is set active before the equaliser is switched;
    // going off, it is set non-active afterwards. A GPIO refusal ahead of the switch ends the
    // action with m_Setting.LastOnOff unchanged.
    GPIO_MGR::CGpioMgr* gpio = Gpio();
    // LastOnOff still holds the old state here, so coming from off, this transfer closes with
    // EQ_Config_End before the switch is written.
    if (on == 1 && m_Config.UseEEPROM == 1 && m_Config.WorkType == 0)
        __Send_Profile_dB(Selected_Row(), m_Config.MaxBandNumber, -1);
    if (gpio) {
        if (int r = gpio->Set_GpioMode(m_VID, m_PID, BASIC_MGR::MGR_KIND_EQ, 1)) {
            Log_Line(u"***** g_GpioMgr.Set_GpioMode (EQ) ERROR! (ret = %d) *****\n", r);
            return;
        }
        if (on == 1) {
            if (int r = gpio->Set_GpioActive(m_VID, m_PID, BASIC_MGR::MGR_KIND_EQ)) {
                Log_Line(u"***** g_GpioMgr.Set_GpioActive (EQ) ERROR! (ret = %d) *****\n", r);
                return;
            }
        }
    }
    // A refused switch leaves the state, the caption and the file as they
    // were; the pin follows the state the device kept.
    if (Settle_Switch(__Send_OnOff(on != 0), Control<TImage>(u"Image_EQ_OnOff_Button"), m_Setting.LastOnOff != 0,
                      kSkinSection, FEATURE_MGR::_SWITCH_FACES::PLAIN)) {
        // A switch refused after its first write leaves the chip between the two states.
        __Send_OnOff(m_Setting.LastOnOff != 0);
        // The pin goes back only when this press activated it. If the equaliser was on already,
        // the pin stays active.
        if (gpio && on == 1 && m_Setting.LastOnOff == 0)
            if (int r = gpio->Set_GpioNonActive(m_VID, m_PID, BASIC_MGR::MGR_KIND_EQ))
                Log_Line(u"***** g_GpioMgr.Set_GpioNonActive (EQ) ERROR! (ret = %d) *****\n", r);
        return;
    }
    // Any non-zero value is stored as 1. The pin, caption and file below all work from this stored
    // state, not from the argument.
    m_Setting.LastOnOff = Switch_Value(on);
    if (gpio && m_Setting.LastOnOff == 0) {
        if (int r = gpio->Set_GpioNonActive(m_VID, m_PID, BASIC_MGR::MGR_KIND_EQ)) {
            Log_Line(u"***** g_GpioMgr.Set_GpioNonActive (EQ) ERROR! (ret = %d) *****\n", r);
            return;
        }
    }
    Show_OnOff_Caption();
    EQ_Save_OnOff_ToFile(m_Setting.LastOnOff, true, SAVE_MOMENT_CHANGE);
    // Also sets m_IsProfileModified, without which Do_Save_Button does nothing.
    Set_SaveButton_State(true);
    Set_ResetButton_State(true);
}

// Follows the pattern of Do_OnOff_Button without the bands and the pin: state, caption and file
// change after the device has taken the switch.
void CEqMgr::Do_3D_Button(int on) {
    if (Settle_Switch(__Send_3D_OnOff(on != 0), Control<TImage>(u"Image_EQ_3D_OnOff_Button"),
                      m_Setting.Last3D_OnOff != 0, kSkinSection, FEATURE_MGR::_SWITCH_FACES::PLAIN)) {
        // The switch writes two registers: one refused after the first leaves the 3D bit changed.
        __Send_3D_OnOff(m_Setting.Last3D_OnOff != 0);
        return;
    }
    m_Setting.Last3D_OnOff = Switch_Value(on);
    if (m_UIType == 1) Show_3D_Caption();
    EQ_Save_3D_OnOff_ToFile(m_Setting.Last3D_OnOff, true, SAVE_MOMENT_CHANGE);
    Set_SaveButton_State(true);
    Set_ResetButton_State(true);
}

void CEqMgr::Do_Save_Button(int profile, float* values, int count) {
    // Set_SaveButton_State keeps this flag. It is false again after a save, so a second press does
    // nothing until something has changed.
    if (!m_IsProfileModified) return;
    if (profile < 1 || profile > EQ_MAX_PROFILES) return;
    // The three values are saved as a group in which the last call alone passes saveNow as true; a
    // value added to the group belongs before it.
    EQ_Save_SelectProfile_ToFile(profile, false, SAVE_MOMENT_COMMAND);
    EQ_Save_CurrentProfile_ToFile(profile, values, count, false, SAVE_MOMENT_COMMAND);
    EQ_Save_OnOff_ToFile(m_Setting.LastOnOff != 0 ? 1 : 0, true, SAVE_MOMENT_COMMAND);
    Set_SaveButton_State(false);
    // The saved row becomes the new base for the change test in Do_Profile_Button. The other
    // profiles keep theirs.
    Copy_Row(m_SavedProfile[profile - 1], values, count);
}

// Puts a profile back to its defaults on the panel, in the caller's row and on the device.
// Reset_CurrentProfile overwrites the selected row whatever number is passed here, which is why
// that row is kept as a third copy beside the caller's and the saved one.
void CEqMgr::Do_Reset_Button(int profile, float* values, int count) {
    if (profile < 1 || profile > EQ_MAX_PROFILES) return;
    const float* defaults = m_Config.DefaultProfile[profile - 1];
    // A refusal anywhere puts the rows back as the device kept them.
    float keptValues[EQ_MAX_BANDS], keptSaved[EQ_MAX_BANDS], keptSelected[EQ_MAX_BANDS];
    Copy_Row(keptValues, values, count);
    Copy_Row(keptSaved, m_SavedProfile[profile - 1], count);
    Copy_Row(keptSelected, Selected_Row(), EQ_MAX_BANDS);
    Refresh_Band_UI(defaults, count);
    Copy_Row(values, defaults, count);
    Copy_Row(m_SavedProfile[profile - 1], defaults, count);
    // The chain stops at the first refusal, and its number goes to the log: 1 the switch, 2 the
    // 3D, 3 the full bring-up, which sends the bands and both switches once more.
    const int refused = __Send_OnOff(m_Setting.LastOnOff != 0) ? 1
                        : __Send_3D_OnOff(m_Setting.Last3D_OnOff != 0) ? 2
                        : Reset_CurrentProfile() ? 3 : 0;
    if (refused) {
        Log_Line(u"***** EQ Reset of profile %d refused, its values stay (ret = %d) *****\n", profile, refused);
        // If the caller's row is the selected row itself, both copies hold the same old values, so
        // restoring one after the other does no harm.
        Copy_Row(values, keptValues, count);
        Copy_Row(m_SavedProfile[profile - 1], keptSaved, count);
        Copy_Row(Selected_Row(), keptSelected, EQ_MAX_BANDS);
        Refresh_Band_UI(Selected_Row(), m_Config.MaxBandNumber);
        // A refusal half-way leaves the chip between the two: the bands, the
        // switch (an all-zero default bypasses the equaliser) and the 3D go back.
        __Send_Profile_dB(Selected_Row(), m_Config.MaxBandNumber, -1);
        __Send_OnOff(m_Setting.LastOnOff != 0);
        __Send_3D_OnOff(m_Setting.Last3D_OnOff != 0);
        return;
    }
    // Reached when the device took everything. As in the save action, saveNow is true on the last
    // call alone.
    EQ_Save_OnOff_ToFile(m_Setting.LastOnOff != 0 ? 1 : 0, false, SAVE_MOMENT_CHANGE);
    if (m_UIType == 1) EQ_Save_3D_OnOff_ToFile(m_Setting.Last3D_OnOff != 0 ? 1 : 0, false, SAVE_MOMENT_CHANGE);
    EQ_Save_SelectProfile_ToFile(profile, false, SAVE_MOMENT_CHANGE);
    EQ_Save_CurrentProfile_ToFile(profile, values, count, true, SAVE_MOMENT_CHANGE);
}

// Works on the profile selected in m_Setting, not on a number from the caller. The defaults are
// copied before Init_Device runs because that shows and sends the selected row.
int CEqMgr::Reset_CurrentProfile() {
    const int row = m_Setting.LastSelectProfile - 1;
    std::copy(m_Config.DefaultProfile[row], m_Config.DefaultProfile[row] + EQ_MAX_BANDS,
              m_Setting.CurrentProfile[row]);
    // The bring-up is repeated with the identity already held and isNew false. Whatever step
    // fails, the result is 1.
    return Init_Device(false, m_VID, m_PID, m_ChipId, &m_ReportFormat) != 0 ? 1 : 0;
}

// The previous number is the button to reset on the panel; pressing the profile already selected
// does nothing.
void CEqMgr::Do_Profile_Button(int previous, int profile) {
    if (profile == previous) return;
    if (profile < 1 || profile > Profile_Count()) return;
    // The profile is shown and stored only once the device took its bands.
    if (int r = __Send_Profile_dB(m_Setting.CurrentProfile[profile - 1], m_Config.MaxBandNumber, -1)) {
        Log_Line(u"***** EQ profile %d refused, profile %d stays (ret = %d) *****\n", profile, previous, r);
        // A refusal half-way through the bands leaves the chip between the two.
        __Send_Profile_dB(Selected_Row(), m_Config.MaxBandNumber, -1);
        return;
    }
    // Until this line Selected_Row still gives the previous profile, and the refusal above relies
    // on that to send the old bands back.
    m_Setting.LastSelectProfile = profile;
    Refresh_Profile_UI(previous, profile, *m_SkinFolderPath, *m_SkinName);
    Refresh_Band_UI(Selected_Row(), m_Config.MaxBandNumber);
    if (m_UIType != 1) {
        // The comparison is with the row last loaded or saved, in tenths of a dB. A SaveType of 2
        // shows the changed picture in any case.
        const bool changed = Is_Profile_dB_Changed(Selected_Row(), m_SavedProfile[profile - 1], Row_Band_Count()) ||
                             m_Config.SaveType == 2;
        Set_Face(u"Image_EQ_Save_Button", changed ? 1 : 0, SKIN_MGR::SKIN_APPLY_ALL);
    }
    Set_Face(u"Image_EQ_Reset_Button", 0, SKIN_MGR::SKIN_APPLY_ALL);
    EQ_Save_SelectProfile_ToFile(profile, true, SAVE_MOMENT_CHANGE);
    // The switch is sent again because its value depends on the selected row: coming from an
    // all-zero profile, the device was told off although LastOnOff is 1, and the new bands may
    // call for on.
    __Send_OnOff(m_Setting.LastOnOff != 0);
    Set_SaveButton_State(true);
    Set_ResetButton_State(true);
}

// ---- Profile display ----

int CEqMgr::Row_Band_Count() const { return std::clamp(m_Config.MaxBandNumber, 0, EQ_MAX_BANDS); }

// The thumbs found on the panel limit the count: with WorkType 1, 10 configured bands and 8
// thumbs, it is 8.
int CEqMgr::Shown_Band_Count() const {
    const int count = m_Config.WorkType == 0 ? EQ_HARDWARE_BANDS : m_Config.MaxBandNumber;
    return std::clamp(count, 0, int(m_BandThumbImages.size()));
}

// The dB value at the bottom of the track, where the thumb stands at maxPos. The type-1 window has
// a fixed one; the other takes the configured minimum.
double CEqMgr::Base_dB() const { return m_UIType == 1 ? -12.0 : double(m_Config.Min_dB); }

// One part of the track counts as one dB: a track from 20 to 140 with 12 parts gives 10 pixels per
// dB. The result 0 means that there is no usable scale, and the callers test or absorb it.
float CEqMgr::Pixels_Per_dB(int minPos, int maxPos, int parts) const {
    if (parts <= 0 || maxPos <= minPos) return 0.0f;
    return float(double(maxPos - minPos) / parts);
}

// Positions grow downward, so the distance is taken from maxPos. On a track from 20 to 140 with 12
// parts and a base of -6, position 80 gives (140 - 80) / 10 - 6 = 0 dB, and position 20 gives 6
// dB. The early return avoids a division by zero.
float CEqMgr::ThumbPos_To_dB(int minPos, int maxPos, int parts, int position) const {
    const float step = Pixels_Per_dB(minPos, maxPos, parts);
    if (step == 0.0f) return float(Base_dB());
    return float(double(maxPos - position) / step + Base_dB());
}

// The reverse of ThumbPos_To_dB, cut to a whole pixel, so a round trip can shift a value: on the
// same track 1.25 dB gives 67.5, held as 67, which reads back as 1.3 dB. A step of 0 gives maxPos,
// also for an infinite dB value, where the product is NaN and the fallback applies. The result is
// not limited to the track.
int CEqMgr::dB_To_ThumbPos(int minPos, int maxPos, int parts, float dB) const {
    const float step = Pixels_Per_dB(minPos, maxPos, parts);
    return To_Int(maxPos - (double(dB) - Base_dB()) * step, maxPos);
}

// Moves the thumbs, and in the type-2 window the bars under them, to the given values. The
// smallest of count, EQ_MAX_BANDS and the number of thumbs sets how many bands are touched;
// m_Setting is not changed.
void CEqMgr::Refresh_Band_UI(const float* values, int count) {
    const int bands = std::min({count, EQ_MAX_BANDS, int(m_BandThumbImages.size())});
    const int minPos = m_Config.ThumbMinPos, maxPos = m_Config.ThumbMaxPos;
    for (int b = 1; b <= bands; ++b) {
        int position = dB_To_ThumbPos(minPos, maxPos, m_Config.Parts, values[b - 1]);
        // The test against maxPos has to come last. With the two ends reversed, say 140 and 20,
        // the position goes from 20 to 140 and back to 20, so the thumb still lands on maxPos;
        // std::clamp would be undefined for such ends.
        if (minPos >= position) position = minPos;
        if (position >= maxPos) position = maxPos;
        m_BandThumbImages[b - 1]->Top = position;
        if (m_UIType == 2 && std::size_t(b) <= m_BandBarShapes.size()) {
            TShape* bar = m_BandBarShapes[b - 1];
            // The bar runs from the middle of the thumb down to BarShapePos: a thumb at 80 that is
            // 20 high and a BarShapePos of 150 give a top of 90 and a height of 60. The first
            // thumb's height serves for every band.
            bar->Top = position + m_BandThumbImages[0]->Height / 2;
            // A thumb below BarShapePos would give a negative height, so 0 is the least.
            bar->Height = std::max(m_Config.BarShapePos - bar->Top, 0);
        }
    }
}

// Resets the previous profile's button and label, or every button when previous is below 1, then
// marks the new one with state 3. Pictures and labels are checked against their own lists, since a
// profile can have a picture without a label.
void CEqMgr::Refresh_Profile_UI(int previous, int profile, std::u16string skinFolder, std::u16string skinName) {
    const std::u16string section = kSkinSection;
    const auto reset = [&](std::size_t i) {
        if (i < m_ProfileImages.size())
            m_SkinMgr->Set_ImageSkin(m_ProfileImages[i], 0, skinFolder, skinName, section, SKIN_MGR::SKIN_APPLY_ALL);
        if (i < m_ProfileLabels.size())
            m_LanguageMgr->Set_ControlText(m_ProfileLabels[i], 0, *m_LanguageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    };
    if (previous < 1) {
        for (std::size_t i = 0; i < m_ProfileImages.size(); ++i) reset(i);
    } else {
        reset(std::size_t(previous - 1));
    }
    // A profile outside the buttons leaves none marked, and the last-profile label keeps its text.
    if (profile < 1 || std::size_t(profile) > m_ProfileImages.size()) return;
    m_SkinMgr->Set_ImageSkin(m_ProfileImages[profile - 1], 3, skinFolder, skinName, section, SKIN_MGR::SKIN_APPLY_ALL);
    TLabel* selected = std::size_t(profile) <= m_ProfileLabels.size() ? m_ProfileLabels[profile - 1] : nullptr;
    if (selected) m_LanguageMgr->Set_ControlText(selected, 3, *m_LanguageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    if (m_UIType != 1) return;
    TLabel* last = Control<TLabel>(u"Label_EQ_Last_Profile");
    if (!last) return;
    // Read after the selected label got its text above, so it is already in the current language.
    // A profile without a label gives an empty name.
    const std::u16string caption = selected ? std::u16string(selected->Caption) : std::u16string();
    m_LanguageMgr->Set_ControlText(last, 0, *m_LanguageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    // The label first takes its look from the language entry, then its caption is set to that
    // entry's text followed by the profile's name: "Last: " and "Rock" would give "Last: Rock".
    last->Caption = m_LanguageMgr->Get_ComponentText(*m_LanguageName, u"Label_EQ_Last_Profile", section) + caption;
}

// The flag is kept in both windows and is what Do_Save_Button looks at; the picture is shown just
// outside the type-1 window.
int CEqMgr::Set_SaveButton_State(bool modified) {
    m_IsProfileModified = modified;
    if (m_UIType != 1) Set_Face(u"Image_EQ_Save_Button", modified ? 1 : 0, SKIN_MGR::SKIN_APPLY_PICTURE);
    return 0;
}

int CEqMgr::Set_ResetButton_State(bool) {
    Set_Face(u"Image_EQ_Reset_Button", 0, SKIN_MGR::SKIN_APPLY_PICTURE);
    return 0;
}

// Rows are compared as they are stored, in whole tenths: 1.23 and 1.28 count as equal, 1.28 and
// 1.31 do not. Both rows must hold count values, which is why callers pass Row_Band_Count and not
// the configured number.
bool CEqMgr::Is_Profile_dB_Changed(const float* a, const float* b, int count) {
    for (int i = 0; i < count; ++i)
        if (Tenths(a[i]) != Tenths(b[i])) return true;
    return false;
}

// A value between -0.1 and 0.1 dB counts as zero. With a count of 0 the result is true, so
// Value_ToSend then answers off.
bool CEqMgr::Is_All_dB_Zero(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (Tenths(values[i]) != 0) return false;
    Log_Line(u"@@@@@ ALL current EQ dB ZERO! @@@@@\n");
    return true;
}

// An image that the window does not have is skipped, so callers can name buttons of either layout.
void CEqMgr::Set_Face(const char16_t* image, int state, int flags) {
    if (TImage* control = Control<TImage>(image))
        m_SkinMgr->Set_ImageSkin(control, state, *m_SkinFolderPath, *m_SkinName, kSkinSection, flags);
}

// The caption goes by Shown_State, as the button's face in Show_Setting does, so that text and
// picture agree.
void CEqMgr::Show_OnOff_Caption() {
    m_Text_EQ_OnOff.Show(Looks(), Control<TLabel>(u"Label_EQ_OnOff_Button"), Shown_State(m_Setting.LastOnOff) != 0);
}

void CEqMgr::Show_3D_Caption() {
    m_Text_EQ_3D_OnOff.Show(Looks(), Control<TLabel>(u"Label_EQ_3D_OnOff_Button"),
                            Shown_State(m_Setting.Last3D_OnOff) != 0);
}

}  // namespace EQ_MGR
