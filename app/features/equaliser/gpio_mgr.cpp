/*
 * Reads one pin switch per feature kind from the INI file and drives the matching chip pin when a
 * feature changes mode or state. The three Set_ methods differ only in the device command they
 * hand to Run_PinCommand, which finds the entry, checks it, picks the report format and deals with
 * a failure. The configuration has to be read first: until then the zeroed entries count as
 * disabled and no pin is driven.
 */
#include "app/features/equaliser/gpio_mgr.h"

#include "app/core/globals.h"
#include "app/core/program_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"

namespace GPIO_MGR {

using FEATURE_MGR::Log_Line;

namespace {

constexpr char16_t kSection[] = u"GPIO_Config";
// The voice changer's pin sits in a section of its own.
constexpr char16_t kMagicianSection[] = u"GpioControl";

}  // namespace

int CGpioMgr::Get_Config_Setting_FromINI() { return __Get_Config_FromINI(m_AppIniMgr, kSection, &m_Config); }

// Fills the config from a table that pairs each key with its entry and its own error line, so a
// new switch needs a row here and a case in Switch_Of.
int CGpioMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section, _GPIO_CONFIG* c) {
    c->ScanEnable = FEATURE_MGR::Read_IntKey(ini, section, u"Gpio_ScanEnable", 0);
    struct Key {
        const char16_t* Name;
        const char16_t* Section;
        _GPIO_SWITCH* Entry;
        const char16_t* ErrorLine;
    } const keys[] = {
        {u"Gpio_ENC", nullptr, &c->ENC, u"***** __Parse_Switch (ENC) ERROR! *****\n"},
        {u"Gpio_EQ", nullptr, &c->EQ, u"***** __Parse_Switch (EQ) ERROR! *****\n"},
        {u"Gpio_Surround", nullptr, &c->Surround, u"***** __Parse_Switch (Surround) ERROR! *****\n"},
        {u"Gpio_SpeakerMute", nullptr, &c->SpeakerMute, u"***** __Parse_Switch (Speaker Mute) ERROR! *****\n"},
        {u"Gpio_MicMute", nullptr, &c->MicMute, u"***** __Parse_Switch (MIC Mute) ERROR! *****\n"},
        {u"Gpio_Magician", kMagicianSection, &c->Magician, u"***** __Parse_Switch (Magician) ERROR! *****\n"},
        {u"Gpio_SoundField", nullptr, &c->SoundField, u"***** __Parse_Switch (SoundField) ERROR! *****\n"},
        {u"Gpio_LED", nullptr, &c->LED, u"***** __Parse_Switch (LED) ERROR! *****\n"},
    };
    // The first malformed value ends the loop with 1. Entries before it have their new values by
    // then, and those after it keep what they held.
    for (const Key& k : keys) {
        // A null Section means the section passed in; only the Magician row names its own.
        const std::u16string text = ini->Read_Value(k.Section ? std::u16string(k.Section) : section, k.Name);
        if (GPIO_Parse_Switch(text, k.Entry)) {
            Log_Line(k.ErrorLine);
            return 1;
        }
    }
    return 0;
}

// Text such as "1, 3, 0" gives Enable 1, Pin 3 and ActiveLevel 0. An empty text is no error: it
// zeroes the entry, which leaves the switch disabled. The pin range is not checked here but when
// the pin is driven.
int CGpioMgr::GPIO_Parse_Switch(const std::u16string& text, _GPIO_SWITCH* entry) {
    if (text.empty()) {
        *entry = {};
        return 0;
    }
    using FEATURE_MGR::Int_Field;
    return FEATURE_MGR::Parse_Fields(text,
                                     {Int_Field(&_GPIO_SWITCH::Enable), Int_Field(&_GPIO_SWITCH::Pin),
                                      Int_Field(&_GPIO_SWITCH::ActiveLevel)},
                                     {u"***** GPIO_Parse_Switch ERROR! *****\n"}, *entry);
}

int CGpioMgr::Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                          const _REPORT_FORMAT* reportFormat) {
    // Only the identity is stored; no pin is touched during this manager's own bring-up.
    Store_DeviceIdentity(isNew, vendorId, productId, chipId, reportFormat);
    return 0;
}

// Returns a pointer into m_Config, so the entry belongs to the manager and a later read of the INI
// file changes it in place.
_GPIO_SWITCH* CGpioMgr::Switch_Of(int kind) {
    switch (kind) {
        case BASIC_MGR::MGR_KIND_SPEAKER: return &m_Config.SpeakerMute;
        case BASIC_MGR::MGR_KIND_MIC: return &m_Config.MicMute;
        case BASIC_MGR::MGR_KIND_ENC: return &m_Config.ENC;
        case BASIC_MGR::MGR_KIND_SURROUND: return &m_Config.Surround;
        case BASIC_MGR::MGR_KIND_MAGICIAN: return &m_Config.Magician;
        case BASIC_MGR::MGR_KIND_SOUNDFIELD: return &m_Config.SoundField;
        case BASIC_MGR::MGR_KIND_EQ: return &m_Config.EQ;
        case BASIC_MGR::MGR_KIND_LED: return &m_Config.LED;
        default: return nullptr;
    }
}

const _REPORT_FORMAT* CGpioMgr::Pin_ReportFormat(WORD vendorId, WORD productId) const {
    // The equaliser comes before this manager in the bring-up and drives its
    // pin there, before this manager has stored anything: the coordinator has
    // held the device's format since it read the chip.
    const PROGRAM_MGR::CProgramMgr& program = g_ProgramMgr;
    // Both ids must match the accepted chip, so a call for another device falls back to the format
    // this manager stored itself.
    if (program.m_IsChipAccepted && program.m_VID == vendorId && program.m_PID == productId)
        return &program.m_ReportFormat;
    return &m_ReportFormat;
}

// The order of the checks decides the result: an unknown kind gives 1 even without a device, and a
// zero id gives 2 even when the entry is disabled. Being a template, it takes each caller's lambda
// directly.
template <class Command>
int CGpioMgr::Run_PinCommand(WORD vendorId, WORD productId, int kind, const char16_t* errorLine, Command command) {
    const _GPIO_SWITCH* entry = Switch_Of(kind);
    if (!entry) return 1;
    if (vendorId == 0 || productId == 0) return 2;
    // This comes before the range check, so a disabled entry may hold any pin number without an
    // error line.
    if (entry->Enable == 0) return 0;
    // Only the low byte reaches the device, so pin 256 would drive pin 0.
    if (entry->Pin < 0 || entry->Pin > GPIO_PIN_LAST) {
        Log_Line(u"***** GPIO pin %d of %s out of range 0 to 9 *****\n", entry->Pin, BASIC_MGR::Get_MgrKindName(kind));
        return 3;
    }
    const _REPORT_FORMAT* format = Pin_ReportFormat(vendorId, productId);
    const int r = command(BYTE(entry->Pin), *entry, format);
    if (r == 0) return 0;
    Log_Line(errorLine, BASIC_MGR::Get_MgrKindName(kind), r);
    // The empty report follows a failed command only. Its own result is not looked at, and the
    // caller gets 3 either way.
    m_UsbQ4xxMgr->HID_Send_EmptyReport(vendorId, productId, format);
    return 3;
}

// The mode goes to the device as given; of the entry only the pin and the enable flag count here.
int CGpioMgr::Set_GpioMode(WORD vendorId, WORD productId, int kind, BYTE mode) {
    return Run_PinCommand(vendorId, productId, kind, u"***** GPIO_Set_Mode for SYNC GPIO (%s) ERROR! (ret = %d) *****\n",
                          [&](BYTE pin, const _GPIO_SWITCH&, const _REPORT_FORMAT* format) {
                              return m_UsbQ4xxMgr->GPIO_Set_Mode(vendorId, productId, pin, mode, format);
                          });
}

// Sends the level the entry calls active: with "1, 3, 0" pin 3 is driven to 0.
int CGpioMgr::Set_GpioActive(WORD vendorId, WORD productId, int kind) {
    return Run_PinCommand(vendorId, productId, kind, u"***** GPIO_Set to %s ON type ERROR! (ret = %d) *****\n",
                          [&](BYTE pin, const _GPIO_SWITCH& entry, const _REPORT_FORMAT* format) {
                              return m_UsbQ4xxMgr->GPIO_Set(vendorId, productId, pin, BYTE(entry.ActiveLevel), format);
                          });
}

int CGpioMgr::Set_GpioNonActive(WORD vendorId, WORD productId, int kind) {
    return Run_PinCommand(vendorId, productId, kind, u"***** GPIO_Set to %s ON type ERROR! (ret = %d) *****\n",
                          [&](BYTE pin, const _GPIO_SWITCH& entry, const _REPORT_FORMAT* format) {
                              // The inverse of the active level: 0 becomes 1, and any other value
                              // becomes 0. With "1, 3, 0" pin 3 is driven to 1.
                              return m_UsbQ4xxMgr->GPIO_Set(vendorId, productId, pin, entry.ActiveLevel == 0 ? 1 : 0,
                                                            format);
                          });
}

}  // namespace GPIO_MGR
