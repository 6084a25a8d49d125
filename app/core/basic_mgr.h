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

// The device's channels beside its HID registers, which a device may lack:
// the audio filter driver (never there on Linux), the microphone endpoint,
// the speaker endpoint. A set of them is a bit mask.
enum DEVICE_CHANNEL : unsigned {
    CHANNEL_FILTER = 1u << 0,
    CHANNEL_MIC = 1u << 1,
    CHANNEL_SPEAKER = 1u << 2,
};
// "filter driver", "microphone endpoint", "speaker endpoint": the first
// channel of the set; "" for none.
const char16_t* Get_ChannelName(unsigned channels);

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
    // Ends the manager's own device workers. The coordinator runs it over
    // every manager before any On_FormClose, so that no close waits behind
    // a worker's device step.
    virtual void Stop_DeviceWork() {}
    // The channels the manager's bring-up and actions go through with its
    // configuration as it stands. While the device lacks one, the
    // coordinator skips the manager's load type and bring-up and refuses its
    // panel's actions, and brings it up once the channel is there.
    virtual unsigned Needed_Channels() const { return 0; }
    // The panel of a manager that the coordinator turns off for a missing
    // channel: its stored values where the bring-up would show them, with
    // the feature drawn off, as the device does not run it; nothing is sent.
    virtual void Show_ChannelOff() {}
    // Whether the feature is in use on this window (its VisibleType is not
    // 0): a hidden one passes over its look, Init_UI and device steps, which
    // a Load that shows it must then run.
    virtual bool Is_Shown() const { return true; }
};

// The operations of a manager whose feature is not built yet: each does nothing
// and succeeds, keeping only the window and the device identity that the
// coordinator hands every manager. A feature replaces what it needs.
class CBasicMgrDefaults : public CBasicMgr {
public:
    int Get_Config_Setting_FromINI() override { return 0; }
    int Set_MainForm(TForm* form, int uiType) override {
        m_MainForm = form;
        m_UIType = uiType;
        return 0;
    }
    int Set_ComponentName() override { return 0; }
    int After_Get_Config_Setting_FromINI() override { return 0; }
    int Set_ControlList() override { return 0; }
    int After_Get_SkinAndLanguage_FromINI() override { return 0; }
    int Set_ComponentVisible_UI() override { return 0; }
    int Set_ComponentTransparent_UI() override { return 0; }
    int Select_Skin_UI() override { return 0; }
    int Select_Language_UI() override { return 0; }
    int Init_UI() override { return 0; }
    int Init_LoadType() override { return 0; }
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override {
        if (isNew) {
            m_VID = vendorId;
            m_PID = productId;
            m_ChipId = chipId;
            if (reportFormat) m_ReportFormat = *reportFormat;
        }
        return 0;
    }
    int Device_Remove() override {
        m_VID = m_PID = m_ChipId = 0;
        return 0;
    }
    int On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) override { return 0; }
    int On_MouseMove(TObject*, TShiftState, int, int, int) override { return 0; }
    int On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) override { return 0; }
    void On_FormClose(TObject*, TCloseAction&) override {}

    TForm* m_MainForm = nullptr;
    int m_UIType = 2;
    WORD m_VID = 0;
    WORD m_PID = 0;
    WORD m_ChipId = 0;
    _REPORT_FORMAT m_ReportFormat{};
};

}  // namespace BASIC_MGR
