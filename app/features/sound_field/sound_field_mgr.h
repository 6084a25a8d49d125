// The sound-field manager: a room effect on the device's playback (feature
// code 1), switched on and off and set to one of five rooms from the
// sound-field buttons of either main window; on the type-1 window a large
// picture shows the selected room.
#pragma once

#include <array>
#include <string>

#include "app/features/common/feature_mgr.h"
#include "shared/device/payload_writer.h"
#include "shared/skins/skin_mgr.h"

namespace SOUNDFIELD_MGR {

// Room values: the current room, the word sent to the device and the index
// of the room buttons, labels and pictures.
enum : int { ROOM_NONE = 0, ROOM_THEATER, ROOM_BATHROOM, ROOM_LIVINGROOM, ROOM_CORRIDOR, ROOM_COUNT };

inline constexpr BYTE SOUNDFIELD_FEATURE_CODE = 1;

struct _SOUNDFIELD_VALUE_MAP {
    int Value1;
    int Value2;
};

struct _SOUNDFIELD_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_SOUNDFIELD_VALUE_MAP> {
    int VisibleType;
    int LoadType;
    int SaveType;
    int DefaultOnOff;
    int DefaultValue;
    int UseValueMap;
    int NonValueMapType;
};

// The 8-byte room command: a zero word, then the room.
PAYLOAD::_PAYLOAD Make_RoomPayload(int room);

class CSoundFieldMgr : public FEATURE_MGR::CFeatureMgr {
public:
    CSoundFieldMgr();
    CSoundFieldMgr(const CSoundFieldMgr&) = delete;
    CSoundFieldMgr& operator=(const CSoundFieldMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Set_ComponentName() override;
    int Select_Skin_UI() override;
    // The language's texts, then the selected room's colour back: the
    // language step gives every label colour 0.
    int Select_Language_UI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _SOUNDFIELD_CONFIG* config, const std::u16string& section);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section);
    int SoundField_Parse_ValueMap(_SOUNDFIELD_VALUE_MAP** entry, const std::u16string& text);

    // 0 sent; 1 not a room; 2 the device refused.
    int SoundField_Set(int newValue);
    // Shows, stores, sends and saves the new room; a negative one only moves the faces.
    int SoundField_Set_ToDriver(int previousValue, int newValue);
    // 0, or 1 when the device refused the switch (the state then stays).
    int SoundField_Set_OnOff(bool on);
    int SoundField_Save_LastValue(int value, bool saveNow, int saveMoment);
    int SoundField_Save_LastOnOff(BYTE on, bool saveNow, int saveMoment);
    // The room's decoded picture into the room picture (type-1 window).
    int SoundField_Set_Picture(int room);
    // Selected face and colour from the previous room to the new one; -1 as
    // the previous room resets every button and label, -1 as the new one
    // gives every button its selected face.
    int Set_RoomButton_Image(int previousRoom, int newRoom);
    // The hidden images that hold each room's picture; 1 when one cannot be made.
    int CreatePngImage(std::u16string skinFolder, std::u16string skinName);

    _SOUNDFIELD_CONFIG m_Config{};
    int m_OnOff = 0;
    int m_Value = 0;
    std::array<TImage*, ROOM_COUNT> m_RoomImage{};
    std::array<SKIN_MGR::CImageLinkerComponent, ROOM_COUNT> m_ImageLinker{};
    // The room whose label shows the selected colour, -1 for none.
    int m_ColouredRoom = -1;

private:
    TImage* Room_Button(int room) const;
    TLabel* Room_Label(int room) const;
    void Set_RoomFace(int room, bool selected);
    void Set_RoomColor(int room, int colorIndex);
};

}  // namespace SOUNDFIELD_MGR
