// The virtual surround: eight speaker icons dragged inside their regions
// round the panel's centre, the on/off switch with its add-on (echo,
// hardware 3D or software 3D), the reset of the layout and the circular
// motion, all sent to the filter driver; the state is kept in
// [Surround_Setting].
#pragma once

#include <string>

#include "app/core/mgr_roles.h"
#include "app/features/common/feature_mgr.h"
#include "app/features/surround/circular_motion_mgr.h"
#include "app/features/surround/velquin_region_mgr.h"

namespace SURROUND_MGR {

using VELQUIN_REGION_MGR::SPEAKER_COUNT;
using VELQUIN_REGION_MGR::SurroundDataT;

// A speaker's region: sector bounds in degrees, ring bounds in pixels.
struct SurroundAngleT {
    int angleMin;
    int angleMax;
    int radiusMin;
    int radiusMax;
};

struct _SURROUND_VALUE_MAP {
    int Value1;
    int Value2;
    float Value3;
};

struct _SURROUND_CONFIG : FEATURE_MGR::_VALUE_MAP_CONFIG<_SURROUND_VALUE_MAP> {
    int Surround_VisibleType;
    int Surround_LoadType;
    int Surround_SaveType;
    int Surround_DefaultOnOff;
    int Surround_DefaultMotion;
    int Surround_Motion_Center_X;
    int Surround_Motion_Center_Y;
    int Surround_DefaultSelectSpeaker;
    int Surround_Mode;
    int Surround_Speed;
    float Surround_Scalar;
    int Surround_PlusType;
    int Surround_EchoValue;
    int Surround_Reset_WarningType;
    SurroundAngleT Surround_Angle[SPEAKER_COUNT];
    SurroundDataT Surround_Default[SPEAKER_COUNT];
    int Surround_UseValueMap;
    int Surround_NonValueMapType;
};

// The add-ons that follow the surround switch.
enum : int { PLUS_NONE = 0, PLUS_ECHO = 1, PLUS_HW3D = 2, PLUS_SW3D = 3 };
// Feature codes of the filter driver.
inline constexpr BYTE FEATURE_SURROUND = 2;
inline constexpr BYTE FEATURE_ECHO = 3;
inline constexpr BYTE FEATURE_SW3D = 16;
inline constexpr BYTE SCALAR_SURROUND = 2;

// Speaker index order: every per-speaker array and key suffix.
extern const char16_t* const kSpeakerSuffix[SPEAKER_COUNT];
extern const char16_t* const kSpeakerIcon[SPEAKER_COUNT];

class CSurroundMgr : public FEATURE_MGR::CFeatureMgr, public BASIC_MGR::CSurroundMotionRole {
public:
    CSurroundMgr();
    ~CSurroundMgr();
    CSurroundMgr(const CSurroundMgr&) = delete;
    CSurroundMgr& operator=(const CSurroundMgr&) = delete;

    int Get_Config_Setting_FromINI() override;
    int Set_ComponentName() override;
    int Set_ControlList() override;
    int Set_ComponentVisible_UI() override;
    int Select_Skin_UI() override;
    int Select_Language_UI() override;
    int Init_UI() override;
    int Init_LoadType() override;
    int Init_Device(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                    const _REPORT_FORMAT* reportFormat) override;
    int Device_Remove() override;
    void Show_ChannelOff() override;
    int On_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseMove(TObject* Sender, TShiftState Shift, int X, int Y, int pageId) override;
    int On_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, int pageId) override;
    void On_FormClose(TObject* Sender, TCloseAction& Action) override;

    int Set_ControlList_Invisible();

    // Configuration and saved state.
    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _SURROUND_CONFIG* config, const std::u16string& section);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section);
    int Surround_Parse_ValueMap(_SURROUND_VALUE_MAP** entry, const std::u16string& text);
    static int Surround_Parse_Angle(const std::u16string& text, SurroundAngleT& entry);
    static int Surround_Parse_Data(const std::u16string& text, SurroundDataT& entry);
    int Surround_Get_Angle_FromINI(REGINI_MGR::CIniMgr* ini, _SURROUND_CONFIG* config, const std::u16string& section);
    int Surround_Get_Default_FromINI(REGINI_MGR::CIniMgr* ini, _SURROUND_CONFIG* config,
                                     const std::u16string& section);
    int Surround_Get_Current_FromINI(REGINI_MGR::CIniMgr* ini, const std::u16string& section);

    // The writers of [Surround_Setting]; keyString present and encrypt
    // choose the encrypted save.
    int Surround_Save_CurrentPosition_ToFile(int index, const SurroundDataT positions[SPEAKER_COUNT],
                                             const char16_t* keyString, bool encrypt, bool saveNow, int moment);
    int __Save_CurrentPosition_ToFile(int index, const SurroundDataT positions[SPEAKER_COUNT],
                                      const char16_t* keyString, bool encrypt, bool saveNow, int moment);
    int Surround_Save_Motion_ToFile(int motion, bool saveNow, int moment);
    int Surround_Save_OnOff_ToFile(bool on, const char16_t* keyString, bool encrypt, bool saveNow, int moment);

    // Device commands.
    int Surround_Send_Value(const SurroundDataT positions[SPEAKER_COUNT]);
    int Surround_Send_OnOff(bool on);
    int Surround_Send_HW3D_OnOff(bool on);
    void Do_OnOff_Button(bool on);

    // Mouse.
    void Surround_Reset();
    bool Surround_Load_Default();
    void Surround_Commit_Speaker(TControl* icon);

    // Motion.
    int Surround_Init_Motion();
    // keepPositions false derives every motion from its icon first; motion 0
    // stops, -1 and +1 run; 1 for any other motion.
    int Surround_Set_Motion(bool keepPositions, int motion) override;
    static int On_CircularMotion(int mode, int value, const CIRCULAR_MOTION_MGR::_MOTION_POINT* positions,
                                 const CIRCULAR_MOTION_MGR::_MOTION_POINT* offsets);
    void Do_CW_Button();
    void Do_CCW_Button();

    // Faces.
    void Set_SpeakerImage(int normalIndex, int selectedIndex, const std::u16string& skinFolder,
                          const std::u16string& skinName, int mask);
    int Set_MotionButton_Image(int motion);
    int Set_MotionButton_DownImage(int motion, int direction);

    _SURROUND_CONFIG m_SurroundConfig{};
    int m_CurrentOnOff = 0;
    int m_CurrentMotion = 0;
    int m_CurrentSelectSpeaker = 0;
    SurroundDataT m_CurrentPosition[SPEAKER_COUNT] = {};
    std::vector<TImage*> m_ImageList;
    std::vector<TImage*> m_SpeakerList;
    bool m_IsSpeakerPressed = false;
    int m_PressX = 0;
    int m_PressY = 0;
    // Where the pressed icon stood: a drop the device refuses goes back there.
    SurroundDataT m_PressPosition = {};
    bool m_IsMotionPausedByDrag = false;
    TImage* m_SpeakerImage[SPEAKER_COUNT] = {};
    int m_SpeakerOrder[SPEAKER_COUNT] = {};
    PANEL_BINDER::_STATE_TEXTS m_TextComponent;
    VELQUIN_REGION_MGR::CVelquinRegionMgr m_RegionMgr;
    CIRCULAR_MOTION_MGR::CCircularMotionMgr m_CircularMotionMgr;

private:
    void Do_Motion_Button(int direction);
    void Set_IconFace(int index, int picture, const std::u16string& skinFolder, const std::u16string& skinName,
                      int mask);
    void Set_ButtonFace(const char16_t* name, int state);
    void Set_ResetFace(int picture);
    TImage* Control_Image(const char16_t* name) const;
    int Icon_Index(TObject* sender) const;
    void Derive_Motions();
    void Orbit_Tick(int count, const CIRCULAR_MOTION_MGR::_MOTION_POINT* positions);
    void Sequence_Step(int value);
    void Send_Echo_Command();
    // Places read from the file are checked against their regions once the
    // regions are known: when the panel is first shown, or at the next bring-up.
    void Hold_StoredPositions();
    // Each speaker icon at its position (Left, Top).
    void Place_SpeakerIcons(const SurroundDataT positions[SPEAKER_COUNT]);
    // The speakers, the switch and the reset button as stored (the switch
    // drawn off while the feature is off for a missing channel).
    void Show_Setting();

    TImage* m_Background = nullptr;
    bool m_IsPositionStored = false;
};

}  // namespace SURROUND_MGR
