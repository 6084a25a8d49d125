// The main-window manager: the window's own configuration, the current feature
// group with its highlight and saving, the device-status texts of layout 1,
// the tray menu's Close item and the dispatch of the four layout bindings to
// the body of the active layout.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "app/core/basic_mgr.h"
#include "app/core/mgr_roles.h"
#include "app/core/forward.h"
#include "app/features/common/panel_binder.h"
#include "shared/languages/component_property.h"

namespace APP_MAIN_MGR {

// Group ids: the type-1 pages equal their feature's kind; 12 and 13 are the
// type-2 panels holding several features; -1 stands for every group.
enum : int {
    GROUP_ALL = -1,
    GROUP_MIC = 2,
    GROUP_ENC = 3,
    GROUP_SURROUND = 7,
    GROUP_MAGICIAN = 8,
    GROUP_SOUNDFIELD = 9,
    GROUP_EQ = 10,
    GROUP_LED = 11,
    GROUP_VOLUMECONTROL = 12,
    GROUP_EFFECT = 13,
};

// The values of [AppMain_Config].
struct _APPMAIN_CONFIG {
    std::int32_t GroupType;
    std::int32_t Group_LoadType;
    std::int32_t Group_SaveType;
    std::int32_t DefaultSelectGroup;
};

// The frame controls of each layout in the order the bodies work through
// them. Type 1: the twenty pictures and the notebook of "AppMain" and
// "Group_Background", then the button captions, the device status and the
// seven page captions. Type 2: the ten pictures and the notebook of
// "AppMain", the five group backgrounds, then the connect-page message and
// the five group captions.
extern const PANEL_BINDER::_PANEL_CONTROL FRAME_CONTROLS_V1[32];
extern const PANEL_BINDER::_PANEL_CONTROL FRAME_CONTROLS_V2[21];

class CAppMainMgr : public BASIC_MGR::CBasicMgrDefaults, public BASIC_MGR::CAppMainRole {
public:
    CAppMainMgr();
    ~CAppMainMgr();
    CAppMainMgr(const CAppMainMgr&) = delete;
    CAppMainMgr& operator=(const CAppMainMgr&) = delete;

    // 0 on layout 1, else the configured group type.
    int Get_GroupType() override;
    int Get_SelectGroup() override;
    // Always 0.
    int Select_Group(int oldGroup, int newGroup) override;
    std::vector<std::u16string> Get_StartPictureFileNames() override;
    // Layout 1 only: the active or inactive text on Label_App_Device_Status.
    int Set_DeviceStatus_UI(bool active) override;

    int __Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _APPMAIN_CONFIG* config, const std::u16string& section);
    int __Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, int* selectGroup, const std::u16string& section);

    int Get_Config_Setting_FromINI() override;
    int Set_ComponentName() override;
    // Finds the frame controls of the active layout, once per start-up.
    int Set_ControlList() override;
    int Set_ComponentVisible_UI() override;
    int Set_ComponentTransparent_UI() override;
    int Select_Skin_UI() override;
    int Select_Language_UI() override;
    int Init_UI() override;
    int Init_LoadType() override;
    int Device_Remove() override;

    // Layout bodies.
    int __Set_ComponentVisible_UI_V1();
    int __Set_ComponentTransparent_UI_V1();
    int __Select_Skin_UI_V1();
    int __Select_Language_UI_V1();
    int __Set_ComponentVisible_UI_V2();
    int __Set_ComponentTransparent_UI_V2();
    int __Select_Skin_UI_V2();
    int __Select_Language_UI_V2();

    // Groups.
    int __Select_Group_V1(int oldGroup, int newGroup);
    int __Select_Group_V2(int oldGroup, int newGroup);
    int __Set_SoundField_GroupState(bool selected);
    int __Set_MIC_GroupState(bool selected);
    int __Set_ENC_GroupState(bool selected);
    int __Set_Magician_GroupState(bool selected);
    int __Set_VolumeControl_GroupState(bool selected);
    int __Set_Effect_GroupState(bool selected);
    int __Set_Surround_GroupState(bool selected);
    int __Set_EQ_GroupState(bool selected);
    int __Set_LED_GroupState(bool selected);
    // 0, or the settings store's code of the failed write.
    int __Save_LastSelectGroup(int group, bool saveNow);

    _APPMAIN_CONFIG m_AppMainConfig{};
    int m_SelectGroup = 0;
    // 0 while no device is active ("Text_Device_Unactive"), 1 while one is.
    PANEL_BINDER::_STATE_TEXTS m_TextDevice;
    PANEL_BINDER::CBoundPanel m_Frame;
    int m_FrameLayout = 0;  // the layout m_Frame was collected for, 0 before
    int* m_SettingCache;
    REGINI_MGR::CIniMgr* m_AppIniMgr;
    SKIN_MGR::CSkinMgr* m_SkinMgr;
    std::u16string* m_SkinName;
    std::u16string* m_SkinFolderPath;
    MULTI_LANGUAGE_MGR::CLanguageMgr* m_LanguageMgr;
    std::u16string* m_LanguageName;

private:
    // The frame as collected, when it was collected for that layout's bodies.
    const PANEL_BINDER::CBoundPanel& Frame(int layout) const {
        static const PANEL_BINDER::CBoundPanel none;
        return PANEL_BINDER::Layout_Of(m_FrameLayout) == layout && m_FrameLayout ? m_Frame : none;
    }
    PANEL_BINDER::_LOOKS Looks() const {
        return {m_SkinMgr, m_SkinFolderPath, m_SkinName, m_LanguageMgr, m_LanguageName};
    }
    // The caption form on layout 1, the background form otherwise; a null
    // name or mask 0 means the group has no such form.
    int __Set_GroupState(const char16_t* caption, const char16_t* background, int mask, bool selected);
    int __Set_GroupState_ById(int group, bool selected);
    // Layout 1: the group of the page shown (-1 for none), and its highlight.
    int __Get_ShownGroup_V1() const;
    int __Set_ShownGroupState_V1();
    // Every group of the layout in its order; the type-1 notebook turns to the new group's page.
    int __Select_Group_In(std::span<const int> order, int oldGroup, int newGroup, bool showPage);
};

}  // namespace APP_MAIN_MGR
