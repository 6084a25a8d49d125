/*
 * Reads the main window's group settings, binds the frame controls and forwards each window step
 * to the body of the active layout. A m_UIType of 1 picks layout 1 and any other value layout 2, a
 * test made anew in each method. Get_Config_Setting_FromINI has to come first: it fills
 * m_AppMainConfig and m_SelectGroup, which Init_LoadType may then overwrite with the default group
 * and Init_UI finally shows.
 */
#include "app/main_window/app_main_mgr.h"

#include <span>

#include "app/core/data_module_app.h"
#include "app/core/globals.h"
#include "app/core/program_mgr.h"
#include "app/features/common/feature_mgr.h"
#include "app/main_window/app_main_detail.h"
#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"
#include "shared/settings/ini_mgr.h"

namespace APP_MAIN_MGR {

using detail::V1;

namespace {

// The first two name sections of the settings store; the third is looked up through the language
// manager.
constexpr char16_t kConfigSection[] = u"AppMain_Config";
constexpr char16_t kSettingSection[] = u"AppMain_Setting";
constexpr char16_t kLanguageSection[] = u"AppMain";

}  // namespace

// Keeps only the addresses of the globals and owns none of them, so a later change of skin or
// language name is seen here without a new assignment.
CAppMainMgr::CAppMainMgr()
    : m_SettingCache(&g_SettingCache.AppMainLastSelectGroup),
      m_AppIniMgr(&g_AppIniMgr),
      m_SkinMgr(&g_SkinMgr),
      m_SkinName(&g_SkinName),
      m_SkinFolderPath(&g_SkinFolderPath),
      m_LanguageMgr(&g_LanguageMgr),
      m_LanguageName(&g_LanguageName) {}

CAppMainMgr::~CAppMainMgr() = default;

int CAppMainMgr::__Get_Config_FromINI(REGINI_MGR::CIniMgr* ini, _APPMAIN_CONFIG* config,
                                      const std::u16string& section) {
    config->GroupType = FEATURE_MGR::Read_IntKey(ini, section, u"AppMain_GroupType", 1);
    config->Group_LoadType = FEATURE_MGR::Read_IntKey(ini, section, u"AppMain_Group_LoadType", 0);
    config->Group_SaveType = FEATURE_MGR::Read_IntKey(ini, section, u"AppMain_Group_SaveType", 0);
    config->DefaultSelectGroup = FEATURE_MGR::Read_IntKey(ini, section, u"AppMain_DefaultSelectGroup", GROUP_SURROUND);
    return 0;
}

int CAppMainMgr::__Get_Setting_FromINI(REGINI_MGR::CIniMgr* ini, int* selectGroup, const std::u16string& section) {
    *selectGroup = FEATURE_MGR::Read_IntKey(ini, section, u"AppMain_LastSelectGroup", GROUP_SURROUND);
    return 0;
}

// The result tells which section failed, 1 the configuration and 2 the last group; a failure in
// the first leaves m_SelectGroup as it was.
int CAppMainMgr::Get_Config_Setting_FromINI() {
    if (__Get_Config_FromINI(m_AppIniMgr, &m_AppMainConfig, kConfigSection)) return 1;
    if (__Get_Setting_FromINI(m_AppIniMgr, &m_SelectGroup, kSettingSection)) return 2;
    return 0;
}

int CAppMainMgr::Set_ComponentName() {
    struct Page {
        const char16_t* picture;
        const char16_t* name;
    };
    // The pages have no names of their own: each is named after the
    // background picture it holds.
    static const Page v1[] = {
        {u"Image_EQ_Background", u"EQ_Page"},         {u"Image_SoundField_Background", u"SoundField_Page"},
        {u"Image_Mic_Background", u"MIC_Page"},       {u"Image_Surround_Background", u"Surround_Page"},
        {u"Image_Enc_Background", u"ENC_Page"},       {u"Image_Magician_Background", u"Magician_Page"},
        {u"Image_LED_Background", u"LED_Page"},
    };
    static const Page v2[] = {
        {u"Image_Notebook_Page0_Background", u"ConnectPage"},
        {u"Image_Notebook_Page1_Background", u"MainPage"},
    };
    const bool layout1 = m_UIType == 1;
    TForm* form = layout1 ? Get_MainForm_V1() : Get_MainForm_V2();
    // The tables hold seven and two entries, so both become spans to give the conditional one
    // type.
    for (const Page& p : layout1 ? std::span<const Page>(v1) : std::span<const Page>(v2)) {
        TControl* picture = detail::Find<TControl>(form, p.picture);
        // It is the picture's parent that gets the name: the parent of Image_EQ_Background becomes
        // EQ_Page. A lookup by page name finds nothing before this has run.
        if (picture && picture->Parent()) picture->Parent()->Name = p.name;
    }
    // The order counts: state 0 is the inactive text, state 1 the active one.
    if (layout1) m_TextDevice.Set_Names(u"Text_Device_Unactive", u"Text_Device_Active");
    return 0;
}

int CAppMainMgr::Set_ControlList() {
    if (m_UIType == 1) m_Frame.Collect(Get_MainForm_V1(), FRAME_CONTROLS_V1, m_UIType);
    else m_Frame.Collect(Get_MainForm_V2(), FRAME_CONTROLS_V2, m_UIType);
    // Frame() compares this with the layout a body asks for and hands out an empty panel on a
    // mismatch, so it must change together with m_Frame.
    m_FrameLayout = m_UIType;
    return 0;
}

int CAppMainMgr::Set_ComponentVisible_UI() {
    // The tray menu belongs to neither window, so its item is handled here, before the layouts
    // part.
    if (DataModule_App && DataModule_App->MenuItem_Close)
        DataModule_App->MenuItem_Close->Visible =
            m_LanguageMgr->Get_ComponentVisible(*m_LanguageName, u"MenuItem_Close", kLanguageSection) != 0;
    return m_UIType == 1 ? __Set_ComponentVisible_UI_V1() : __Set_ComponentVisible_UI_V2();
}

int CAppMainMgr::Set_ComponentTransparent_UI() {
    return m_UIType == 1 ? __Set_ComponentTransparent_UI_V1() : __Set_ComponentTransparent_UI_V2();
}

int CAppMainMgr::Select_Skin_UI() { return m_UIType == 1 ? __Select_Skin_UI_V1() : __Select_Skin_UI_V2(); }

int CAppMainMgr::Select_Language_UI() {
    if (DataModule_App && DataModule_App->MenuItem_Close)
        m_LanguageMgr->Set_MenuItemText(DataModule_App->MenuItem_Close, *m_LanguageName, kLanguageSection);
    return m_UIType == 1 ? __Select_Language_UI_V1() : __Select_Language_UI_V2();
}

int CAppMainMgr::Init_UI() {
    if (m_UIType != 1) return 0;
    Set_DeviceStatus_UI(g_ProgramMgr.Is_DeviceActive());
    // No group has been highlighted yet, so GROUP_ALL stands for the old one and the whole set is
    // covered, not a single predecessor.
    Select_Group(GROUP_ALL, m_SelectGroup);
    return 0;
}

// The group read from the settings stays unless Apply_LoadType runs the lambda for the configured
// load type.
int CAppMainMgr::Init_LoadType() {
    return FEATURE_MGR::Apply_LoadType(m_AppMainConfig.Group_LoadType, u"***** The Init_LoadType ERROR! (AppMain) *****\n",
                                       [this] { m_SelectGroup = m_AppMainConfig.DefaultSelectGroup; });
}

int CAppMainMgr::Device_Remove() {
    CBasicMgrDefaults::Device_Remove();
    // Needs no layout test, since the call returns at once outside layout 1.
    Set_DeviceStatus_UI(false);
    return 0;
}

int CAppMainMgr::Set_DeviceStatus_UI(bool active) {
    if (m_UIType != 1) return 0;
    m_TextDevice.Show(Looks(), V1<TLabel>(u"Label_App_Device_Status"), active);
    return 0;
}

// With a configured type of 1, layout 1 still answers 0 and layout 2 answers 1; before the
// settings are read both give 0.
int CAppMainMgr::Get_GroupType() { return m_UIType == 1 ? 0 : m_AppMainConfig.GroupType; }

int CAppMainMgr::Get_SelectGroup() { return m_SelectGroup; }

}  // namespace APP_MAIN_MGR
