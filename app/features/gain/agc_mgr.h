// The automatic-gain-control manager: the device's own gain control behind
// the filter driver (feature 14: a command with two scalars, then on/off),
// switched from the type-2 main window and kept in [AGC_Setting].
#pragma once

#include <string>

#include "app/features/common/feature_mgr.h"
#include "shared/device/payload_writer.h"

namespace AGC_MGR {

inline constexpr BYTE AGC_FEATURE_CODE = 14;

struct _AGC_VALUE_MAP {
    int Value1;
    int Value2;
    float Value3;
    float Value4;
};

struct _AGC_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_AGC_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int DefaultOnOff;
    float BeforeScalar;
    float AfterScalar;
    int UseValueMap;
    int NonValueMapType;
};

// The 12-byte command: a zero word, then the two scalars.
PAYLOAD::_PAYLOAD Build_AgcCommand(float beforeScalar, float afterScalar);

class CAgcMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CAgcMgr();
    CAgcMgr(const CAgcMgr&) = delete;
    CAgcMgr& operator=(const CAgcMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Init_LoadType() override;
    // The type-1 window has no switch and sends nothing.
    unsigned Needed_Channels() const override { return m_UIType == 2 ? CFeatureMgr::Needed_Channels() : 0; }
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _AGC_CONFIG* config, const std::u16string& section);
    int __Parse_ValueMap(_AGC_VALUE_MAP** entry, const std::u16string& text);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, int* onOff, const std::u16string& section);
    int AGC_Set_OnOff(BYTE on);
    int AGC_Save_OnOff_ToFile(BYTE value, bool saveNow, int saveMoment);

    _AGC_CONFIG m_AgcConfig{};
    int m_LastOnOff = 0;
};

}  // namespace AGC_MGR
