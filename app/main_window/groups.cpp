// The feature groups: the highlight of one group on either layout, the
// selection and the saving of the current group.
#include <algorithm>

#include "app/core/setting_cache.h"
#include "app/main_window/app_main_detail.h"
#include "app/main_window/app_main_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace APP_MAIN_MGR {

namespace {

struct _GROUP {
    int Id;
    const char16_t* Caption;     // layout 1, language section "Group_Caption"
    const char16_t* Background;  // layout 2, skin section "Group_Background"
    int Mask;                    // what the background takes on selection
    const char16_t* Page;        // layout 1 page
};

// The Surround panel also takes its bounds again when its look changes.
constexpr _GROUP GROUPS[] = {
    {GROUP_MIC, u"Label_Mic_Caption", nullptr, 0, u"MIC_Page"},
    {GROUP_ENC, u"Label_Enc_Caption", nullptr, 0, u"ENC_Page"},
    {GROUP_SURROUND, u"Label_Surround_Caption", u"Image_Surround_Background", SKIN_MGR::SKIN_APPLY_ALL, u"Surround_Page"},
    {GROUP_MAGICIAN, u"Label_Magician_Caption", nullptr, 0, u"Magician_Page"},
    {GROUP_SOUNDFIELD, u"Label_SoundField_Caption", nullptr, 0, u"SoundField_Page"},
    {GROUP_EQ, u"Label_EQ_Caption", u"Image_EQ_Background", 1, u"EQ_Page"},
    {GROUP_LED, u"Label_LED_Caption", u"Image_LED_Background", 1, u"LED_Page"},
    {GROUP_VOLUMECONTROL, nullptr, u"Image_VolumeControl_Background", 1, nullptr},
    {GROUP_EFFECT, nullptr, u"Image_Effect_Background", 1, nullptr},
};

const _GROUP* FindGroup(int id) {
    for (const _GROUP& g : GROUPS)
        if (g.Id == id) return &g;
    return nullptr;
}

// The order in which every group of a layout loses or gets its highlight.
constexpr int ORDER_V1[] = {GROUP_EQ, GROUP_SOUNDFIELD, GROUP_MIC, GROUP_SURROUND, GROUP_ENC, GROUP_MAGICIAN, GROUP_LED};
constexpr int ORDER_V2[] = {GROUP_VOLUMECONTROL, GROUP_SURROUND, GROUP_EFFECT, GROUP_EQ, GROUP_LED};

}  // namespace

int CAppMainMgr::__Set_GroupState(const char16_t* caption, const char16_t* background, int mask, bool selected) {
    if (m_UIType == 1) {
        if (!caption) return 0;
        // The page list lays its captions out in rows of its own.
        if (auto* label = detail::V1<TLabel>(caption))
            m_LanguageMgr->Set_ControlText(label, selected ? 3 : 0, *m_LanguageName, u"Group_Caption",
                                           PANEL_BINDER::Language_Parts(PANEL_BINDER::_BINDING::LANGUAGE_ROW));
        return 0;
    }
    if (!background) return 0;
    if (m_SkinMgr->Get_ComponentVisible(*m_SkinName, background, u"Group_Background") == 0) return 0;
    if (auto* image = detail::V2<TImage>(background))
        m_SkinMgr->Set_ImageSkin(image, selected ? 3 : 0, *m_SkinFolderPath, *m_SkinName, u"Group_Background", mask);
    return 0;
}

int CAppMainMgr::__Set_ShownGroupState_V1() { return __Set_GroupState_ById(__Get_ShownGroup_V1(), true); }

int CAppMainMgr::__Set_GroupState_ById(int id, bool selected) {
    const _GROUP* g = FindGroup(id);
    return g ? __Set_GroupState(g->Caption, g->Background, g->Mask, selected) : 0;
}

int CAppMainMgr::__Set_SoundField_GroupState(bool s) { return __Set_GroupState_ById(GROUP_SOUNDFIELD, s); }
int CAppMainMgr::__Set_MIC_GroupState(bool s) { return __Set_GroupState_ById(GROUP_MIC, s); }
int CAppMainMgr::__Set_ENC_GroupState(bool s) { return __Set_GroupState_ById(GROUP_ENC, s); }
int CAppMainMgr::__Set_Magician_GroupState(bool s) { return __Set_GroupState_ById(GROUP_MAGICIAN, s); }
int CAppMainMgr::__Set_VolumeControl_GroupState(bool s) { return __Set_GroupState_ById(GROUP_VOLUMECONTROL, s); }
int CAppMainMgr::__Set_Effect_GroupState(bool s) { return __Set_GroupState_ById(GROUP_EFFECT, s); }
int CAppMainMgr::__Set_Surround_GroupState(bool s) { return __Set_GroupState_ById(GROUP_SURROUND, s); }
int CAppMainMgr::__Set_EQ_GroupState(bool s) { return __Set_GroupState_ById(GROUP_EQ, s); }
int CAppMainMgr::__Set_LED_GroupState(bool s) { return __Set_GroupState_ById(GROUP_LED, s); }

int CAppMainMgr::Select_Group(int oldGroup, int newGroup) {
    return m_UIType == 1 ? __Select_Group_V1(oldGroup, newGroup) : __Select_Group_V2(oldGroup, newGroup);
}

int CAppMainMgr::__Select_Group_V1(int oldGroup, int newGroup) {
    return __Select_Group_In(ORDER_V1, oldGroup, newGroup, true);
}

// Layout 2 switches no page: the coordinator shows MainPage itself.
int CAppMainMgr::__Select_Group_V2(int oldGroup, int newGroup) {
    return __Select_Group_In(ORDER_V2, oldGroup, newGroup, false);
}

// Layout 1: the group whose page the notebook shows; -1 for none.
int CAppMainMgr::__Get_ShownGroup_V1() const {
    auto* notebook = m_UIType == 1 ? detail::V1<TNotebook>(u"Notebook_App") : nullptr;
    if (!notebook) return GROUP_ALL;
    for (int id : ORDER_V1)
        if (notebook->ActivePage() == FindGroup(id)->Page) return id;
    return GROUP_ALL;
}

int CAppMainMgr::__Select_Group_In(std::span<const int> order, int oldGroup, int newGroup, bool showPage) {
    const auto known = [order](int id) { return std::find(order.begin(), order.end(), id) != order.end(); };
    if (oldGroup == GROUP_ALL)
        for (int g : order) __Set_GroupState_ById(g, false);
    if (newGroup == GROUP_ALL)
        for (int g : order) __Set_GroupState_ById(g, true);
    if (known(oldGroup)) __Set_GroupState_ById(oldGroup, false);
    // The current group may name another page than the one shown (a load type
    // that takes the default group at a bring-up or a Load): the page shown
    // loses its highlight too, or two pages would be drawn selected.
    if (showPage && known(newGroup))
        if (const int shown = __Get_ShownGroup_V1(); known(shown) && shown != oldGroup && shown != newGroup)
            __Set_GroupState_ById(shown, false);
    if (known(newGroup)) {
        __Set_GroupState_ById(newGroup, true);
        if (showPage)
            if (auto* notebook = detail::V1<TNotebook>(u"Notebook_App")) notebook->ActivePage = FindGroup(newGroup)->Page;
    }
    // An id no layout knows is still the current group, and is saved.
    if (newGroup >= 0) {
        m_SelectGroup = newGroup;
        __Save_LastSelectGroup(newGroup, true);
    }
    return 0;
}

// The bring-up selects by group type: type 0 every group, else the group that
// the load type leaves (the default one for load type 0, else the last one).
// On layout 2 that shows each selected group's state-3 picture.
std::vector<std::u16string> CAppMainMgr::Get_StartPictureFileNames() {
    std::vector<std::u16string> paths;
    if (m_UIType == 1) return paths;
    std::vector<int> selected;
    if (Get_GroupType() == 0) selected.assign(std::begin(ORDER_V2), std::end(ORDER_V2));
    else selected.push_back(m_AppMainConfig.Group_LoadType == 0 ? m_AppMainConfig.DefaultSelectGroup : m_SelectGroup);
    for (int id : selected) {
        if (std::find(std::begin(ORDER_V2), std::end(ORDER_V2), id) == std::end(ORDER_V2)) continue;
        const _GROUP* g = FindGroup(id);
        if (!g || !g->Background || !(g->Mask & SKIN_MGR::SKIN_APPLY_PICTURE)) continue;
        if (m_SkinMgr->Get_ComponentVisible(*m_SkinName, g->Background, u"Group_Background") == 0) continue;
        std::u16string path = m_SkinMgr->Get_ImageFileName(*m_SkinFolderPath, *m_SkinName, g->Background,
                                                           u"Group_Background", 3);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

int CAppMainMgr::__Save_LastSelectGroup(int group, bool saveNow) {
    // Any save type but 0 writes at every change; a failed write or save is
    // logged and tried again by the next one.
    const int saveType = m_AppMainConfig.Group_SaveType != 0 ? 1 : 0;
    return Save_CachedInt(m_AppIniMgr, u"AppMain_Setting", u"AppMain_LastSelectGroup", m_SettingCache, group, saveType,
                          1, saveNow);
}

}  // namespace APP_MAIN_MGR
