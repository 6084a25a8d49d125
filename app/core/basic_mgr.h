// The interface that the coordinator drives over every manager, and the
// kinds that number the managers in the coordinator's list.
#pragma once

#include "platform/vcl/vcl.h"
#include "shared/device/usb_hid_mgr.h"

namespace BASIC_MGR {

// A manager's kind is its position in the coordinator's list.
enum MGR_KIND : int {
    MGR_KIND_NONE = -1,
    MGR_KIND_APPMAIN = 0,
    MGR_KIND_SPEAKER = 1,
    MGR_KIND_MIC = 2,
    MGR_KIND_ENC = 3,
    MGR_KIND_AGC = 4,
    MGR_KIND_BOOST = 5,
    MGR_KIND_PLAYGAIN = 6,
    MGR_KIND_SURROUND = 7,
    MGR_KIND_MAGICIAN = 8,
    MGR_KIND_SOUNDFIELD = 9,
    MGR_KIND_EQ = 10,
    MGR_KIND_LED = 11,
    MGR_KIND_GPIO = 12,
    MGR_KIND_STOREALL = 13,  // the number of managers
};

// Never null; static texts. Kinds outside -1 to 13 are "UnKnown".
const char16_t* Get_MgrKindName(int kind);

// Managers are global objects destroyed by name, never through this type.
class CBasicMgr {
public:
    virtual int Get_Config_Setting_FromINI() = 0;
    virtual int Set_MainForm(TForm* form, int uiType) = 0;
    virtual int Set_ComponentName() = 0;
    virtual int After_Get_Config_Setting_FromINI() = 0;
    virtual int Set_ControlList() = 0;
    virtual int After_Get_SkinAndLanguage_FromINI() = 0;
    virtual int Set_ComponentVisible_UI() = 0;
    virtual int Set_ComponentTransparent_UI() = 0;
    virtual int Select_Skin_UI() = 0;
    virtual int Select_Language_UI() = 0;
    virtual int Init_UI() = 0;
    virtual int Init_LoadType() = 0;
    virtual int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                            const _REPORT_FORMAT* reportFormat) = 0;
    virtual int Device_Remove() = 0;
    virtual int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) = 0;
    virtual int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) = 0;
    virtual int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) = 0;
    virtual void On_FormClose(TObject* Sender, TCloseAction& Action) = 0;
};

}  // namespace BASIC_MGR
