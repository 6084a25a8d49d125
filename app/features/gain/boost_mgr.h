// The microphone-boost manager: the gain-control switch of the device's
// microphone capture endpoint, switched from the type-2 main window and kept
// in [BOOST_Setting].
#pragma once

#include <string>

#include "app/features/common/feature_mgr.h"

namespace BOOST_MGR {

struct _BOOST_VALUE_MAP {
    int Value1;
    int Value2;
};

struct _BOOST_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_BOOST_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int DefaultOnOff;
    int UseValueMap;
    int NonValueMapType;
};

class CBoostMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CBoostMgr();
    CBoostMgr(const CBoostMgr&) = delete;
    CBoostMgr& operator=(const CBoostMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _BOOST_CONFIG* config, const std::u16string& section);
    int __Parse_ValueMap(_BOOST_VALUE_MAP** entry, const std::u16string& text);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, int* onOff, const std::u16string& section);
    // 0; 1 the endpoint refused, 3 the microphone has no boost (state,
    // picture and file unchanged either way); 2 the file was not written.
    int BOOST_Set_OnOff(BYTE on);
    int BOOST_Save_OnOff_ToFile(BYTE value, bool saveNow, int saveMoment);

    _BOOST_CONFIG m_BoostConfig{};
    int m_LastOnOff = 0;
};

}  // namespace BOOST_MGR
