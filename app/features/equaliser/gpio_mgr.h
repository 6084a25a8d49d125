// The GPIO manager: chip pins that follow a feature's on/off state. It reads
// one switch entry per feature kind and drives that entry's pin through the
// device facade; it has no panel and no setting section.
#pragma once

#include <string>

#include "app/features/common/feature_mgr.h"

namespace GPIO_MGR {

// One switch value "enable, pin, active level".
struct _GPIO_SWITCH {
    int Enable;
    int Pin;
    int ActiveLevel;
};

struct _GPIO_CONFIG {
    int ScanEnable;
    _GPIO_SWITCH ENC;
    _GPIO_SWITCH EQ;
    _GPIO_SWITCH Surround;
    _GPIO_SWITCH SpeakerMute;
    _GPIO_SWITCH MicMute;
    _GPIO_SWITCH Magician;
    _GPIO_SWITCH SoundField;
    _GPIO_SWITCH LED;
};

// The pins the device layer keeps.
inline constexpr int GPIO_PIN_LAST = 9;

class CGpioMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CGpioMgr() = default;
    CGpioMgr(const CGpioMgr&) = delete;
    CGpioMgr& operator=(const CGpioMgr&) = delete;

    // 0, or 1 when a switch value is malformed.
    int Get_Config_Setting_FromINI() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section, _GPIO_CONFIG* config);
    // 0, or 1 unless the text is empty or has exactly three pieces; the entry
    // keeps its numbers on a failure.
    int GPIO_Parse_Switch(const std::u16string& text, _GPIO_SWITCH* entry);

    // 0 done or nothing to do (the entry is disabled); 1 the kind has no
    // entry; 2 no device; 3 the device command failed or the pin is not one
    // the device has.
    int Set_GpioMode(WORD vendorId, WORD productId, int kind, BYTE mode);
    int Set_GpioActive(WORD vendorId, WORD productId, int kind);
    int Set_GpioNonActive(WORD vendorId, WORD productId, int kind);

    // The entry of a feature kind; null for a kind without one.
    _GPIO_SWITCH* Switch_Of(int kind);

    _GPIO_CONFIG m_Config{};

private:
    // The report format of the device a pin is driven on.
    const _REPORT_FORMAT* Pin_ReportFormat(WORD vendorId, WORD productId) const;
    // The common steps of the three pin operations around one device command.
    template <class Command>
    int Run_PinCommand(WORD vendorId, WORD productId, int kind, const char16_t* errorLine, Command command);
};

}  // namespace GPIO_MGR
