// The play-gain manager: the chip's play gain stage, switched on and off on the
// type-2 main window, with its level in the two channel registers and its
// state kept in [PlayGain_Setting].
#pragma once

#include <string>

#include "app/features/common/feature_mgr.h"

namespace PLAYGAIN_MGR {

struct _PLAYGAIN_VALUE_MAP {
    int Value1;
    int Value2;
};

struct _PLAYGAIN_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_PLAYGAIN_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int DefaultOnOff;
    int DefaultValue;
    int UseValueMap;
    int NonValueMapType;
};

struct _PLAYGAIN_SETTING {
    int LastOnOff;  // 0 off, any other value on
    int LastValue;  // the level, 0 to 31
};

class CPlayGainMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CPlayGainMgr();
    CPlayGainMgr(const CPlayGainMgr&) = delete;
    CPlayGainMgr& operator=(const CPlayGainMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section, _PLAYGAIN_CONFIG* config);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section, _PLAYGAIN_SETTING* setting);
    int PlayGain_Parse_ValueMap(const std::u16string& text, _PLAYGAIN_VALUE_MAP** entry);
    // 0; 1 switching failed; 2 setting the level failed.
    int PlayGain_Set_OnOff(BYTE on, int level);
    // 0; 1 or 2 the failing write.
    int __Save_Setting(BYTE on, int level, BYTE saveNow, int saveMoment);

    _PLAYGAIN_CONFIG m_Config{};
    _PLAYGAIN_SETTING m_Setting{};
};

}  // namespace PLAYGAIN_MGR
