// The voice-changer manager: gives the microphone signal one of four voices
// (or none) and switches the effect, both as feature code 7 of the filter
// driver, from the voice buttons of either main window.
#pragma once

#include <string>

#include "app/features/common/feature_mgr.h"
#include "shared/device/payload_writer.h"

namespace MAGICIAN_MGR {

// Voice numbers: the current voice and the index of the voice buttons.
enum : int { VOICE_NONE = 0, VOICE_MAN, VOICE_WOMAN, VOICE_CHILD, VOICE_MONSTER, VOICE_COUNT };

inline constexpr BYTE MAGICIAN_FEATURE_CODE = 7;

struct _MAGICIAN_VALUE_MAP {
    int Value1;
    int Value2;
};

struct _MAGICIAN_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_MAGICIAN_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int DefaultOnOff;
    int DefaultValue;
    int ManLevel;
    int WomanLevel;
    int ChildLevel;
    int MonsterLevel;
    int UseValueMap;
    int NonValueMapType;
};

struct _MAGICIAN_SETTING {
    int OnOff;  // 0 off, any other value on
    int Value;  // the voice
};

// The 10-byte voice command: a zero word, the level as a signed 16-bit
// number, a zero word.
PAYLOAD::_PAYLOAD Make_VoicePayload(std::int16_t level);

class CMagicianMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CMagicianMgr();
    CMagicianMgr(const CMagicianMgr&) = delete;
    CMagicianMgr& operator=(const CMagicianMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;

    int Magician_Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _MAGICIAN_CONFIG* config, const std::u16string& section);
    int Magician_Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, _MAGICIAN_SETTING* setting,
                                     const std::u16string& section);
    int Magician_Parse_ValueMap(const std::u16string& text, _MAGICIAN_VALUE_MAP** entry);
    int Magician_Save_Value_ToFile(int value, bool saveNow, int saveMoment);
    int Magician_Save_OnOff_ToFile(BYTE onOff, bool saveNow, int saveMoment);

    // The level configured for the voice, as the device takes it: 0 for None,
    // a level outside 16 bits held at the nearest end (logged).
    std::int16_t Magician_Level(int voice) const;
    // 0 sent; 1 not a voice or refused.
    int Magician_Set(unsigned voice);
    // Stores and sends the voice, saving it once the device took it; a negative voice does nothing.
    int Magician_Set_ToDriver(int voice);
    // 0, or 1 when the device refused (the state then stays).
    int Magician_Set_OnOff_ToDriver(BYTE onOff);
    // Normal face for the old voice (-1 every button), selected for the new one (-1 every button).
    int Refresh_Magician_UI(int OldValue, int NewValue);

    _MAGICIAN_CONFIG m_Config{};
    _MAGICIAN_SETTING m_Setting{};

private:
    TImage* Voice_Button(int voice) const;
};

}  // namespace MAGICIAN_MGR
