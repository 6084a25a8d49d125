#include "app/features/common/feature_mgr.h"

#include "app/core/globals.h"
#include "app/core/main_forms.h"
#include "app/core/program_mgr.h"
#include "platform/win/debug.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace FEATURE_MGR {

int Read_IntKey(const REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                int defaultValue) {
    const std::u16string text = ini->Read_Value(section, key);
    return text.empty() ? defaultValue : _wtoi(text.c_str());
}

float Read_FloatKey(const REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                    float defaultValue) {
    const std::u16string text = ini->Read_Value(section, key);
    return text.empty() ? defaultValue : static_cast<float>(_wtof(text.c_str()));
}

void Read_IntKeys(const REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                  std::initializer_list<_INT_KEY> keys) {
    for (const _INT_KEY& k : keys) *k.Field = Read_IntKey(ini, section, k.Key, k.Default);
}

CFeatureMgr::CFeatureMgr()
    : m_SettingCache(&g_SettingCache),
      m_UsbQ4xxMgr(&g_UsbQ4xxMgr),
      m_AppIniMgr(&g_AppIniMgr),
      m_SkinMgr(&g_SkinMgr),
      m_SkinName(&g_SkinName),
      m_SkinFolderPath(&g_SkinFolderPath),
      m_LanguageMgr(&g_LanguageMgr),
      m_LanguageName(&g_LanguageName) {}

int CFeatureMgr::Set_ControlList() {
    if (m_UIType != 1) Collect_Panel(m_Panel);
    return 0;
}

int CFeatureMgr::Set_ComponentVisible_UI() {
    if (m_UIType == 1) return 0;
    if (Panel_Shown())
        Bind_PanelVisible(m_Panel, m_PanelSection);
    else
        Set_ControlList_Invisible();
    return 0;
}

int CFeatureMgr::Set_ComponentTransparent_UI() {
    __Set_ComponentTransparent_UI();
    return 0;
}

int CFeatureMgr::__Set_ComponentTransparent_UI() {
    if (m_UIType != 1) Bind_PanelTransparent(m_Panel, m_PanelSection);
    return 0;
}

int CFeatureMgr::Select_Skin_UI() {
    if (Panel_Shown()) Bind_PanelSkin(m_Panel, m_PanelSection);
    return 0;
}

int CFeatureMgr::Select_Language_UI() {
    if (Panel_Shown()) Bind_PanelLanguage(m_Panel, m_PanelSection);
    return 0;
}

void CFeatureMgr::Get_BringUpDevice(WORD& vendorId, WORD& productId) const {
    const PROGRAM_MGR::CProgramMgr& program = g_ProgramMgr;
    if (program.m_VID != 0 && program.m_PID != 0) {
        vendorId = program.m_VID;
        productId = program.m_PID;
    } else {
        vendorId = m_VID;
        productId = m_PID;
    }
}

int CFeatureMgr::Save_Setting(const std::u16string& section, const std::u16string& key, int* cached, int value,
                              int saveType, bool saveFile, int saveMoment) {
    return Save_CachedInt(m_AppIniMgr, section, key, cached, value, saveType, saveMoment, saveFile);
}

int CFeatureMgr::Save_SettingPair(const std::u16string& section, const std::u16string& firstKey, int* firstCached,
                                  int firstValue, const std::u16string& secondKey, int* secondCached,
                                  int secondValue, int saveType, bool saveFile, int saveMoment) {
    int failedKey = 0;
    const int r = Save_CachedIntPair(m_AppIniMgr, section, firstKey, firstCached, firstValue, secondKey, secondCached,
                                     secondValue, saveType, saveMoment, saveFile, &failedKey);
    return r == 0 ? 0 : failedKey;
}

TForm* CFeatureMgr::Get_FeatureForm() const {
    return m_UIType == 1 ? APP_MAIN_MGR::Get_MainForm_V1() : APP_MAIN_MGR::Get_MainForm_V2();
}

bool CFeatureMgr::Is_Sender(TObject* sender, const char16_t* name) {
    const auto* component = dynamic_cast<TComponent*>(sender);
    return component && component->Name() == name;
}

void CFeatureMgr::Set_StatePicture(TImage* image, bool on, const std::u16string& section) {
    if (image) m_SkinMgr->Set_ImageStateSkin(image, on, *m_SkinFolderPath, *m_SkinName, section, 1);
}

namespace {

bool FromLanguage(_BINDING binding) { return binding == _BINDING::LANGUAGE_LABEL; }

void SetTransparent(TControl* control, bool transparent) {
    if (auto* image = dynamic_cast<TImage*>(control)) image->Transparent = transparent;
    else if (auto* label = dynamic_cast<TCustomLabel*>(control)) label->Transparent = transparent;
}

}  // namespace

void CFeatureMgr::Collect_Panel(std::initializer_list<_PANEL_CONTROL> panel) {
    for (const _PANEL_CONTROL& row : panel) {
        TControl* control = Find_Control<TControl>(row.Name);
        if (!control) continue;
        (FromLanguage(row.Binding) ? m_LabelList : m_ControlList).push_back(control);
    }
}

void CFeatureMgr::Set_ControlList_Invisible() {
    for (TControl* control : m_ControlList) control->Visible = false;
    for (TControl* control : m_LabelList) control->Visible = false;
}

void CFeatureMgr::Bind_PanelVisible(std::initializer_list<_PANEL_CONTROL> panel, const std::u16string& section) {
    for (const _PANEL_CONTROL& row : panel) {
        TControl* control = Find_Control<TControl>(row.Name);
        if (!control) continue;
        const int flag = FromLanguage(row.Binding)
                             ? m_LanguageMgr->Get_ComponentVisible(*m_LanguageName, row.Name, section)
                             : m_SkinMgr->Get_ComponentVisible(*m_SkinName, row.Name, section);
        control->Visible = flag != 0;
    }
}

void CFeatureMgr::Bind_PanelTransparent(std::initializer_list<_PANEL_CONTROL> panel,
                                        const std::u16string& section) {
    for (const _PANEL_CONTROL& row : panel) {
        if (row.Binding == _BINDING::SHAPE) continue;  // a shape has no transparency
        TControl* control = Find_Control<TControl>(row.Name);
        if (!control) continue;
        const int flag = FromLanguage(row.Binding)
                             ? m_LanguageMgr->Get_ComponentTransparent(*m_LanguageName, row.Name, section)
                             : m_SkinMgr->Get_ComponentTransparent(*m_SkinName, row.Name, section);
        SetTransparent(control, flag != 0);
    }
}

void CFeatureMgr::Bind_PanelSkin(std::initializer_list<_PANEL_CONTROL> panel, const std::u16string& section) {
    for (const _PANEL_CONTROL& row : panel) {
        switch (row.Binding) {
            case _BINDING::IMAGE_STATE:
                if (auto* image = Find_Control<TImage>(row.Name))
                    m_SkinMgr->Set_ImageStateSkin(image, false, *m_SkinFolderPath, *m_SkinName, section, SKIN_MGR::SKIN_APPLY_ALL);
                break;
            case _BINDING::IMAGE:
                if (auto* image = Find_Control<TImage>(row.Name))
                    m_SkinMgr->Set_ImageSkin(image, 0, *m_SkinFolderPath, *m_SkinName, section, SKIN_MGR::SKIN_APPLY_ALL);
                break;
            case _BINDING::SHAPE:
                if (auto* shape = Find_Control<TShape>(row.Name)) m_SkinMgr->Set_ShapeSkin(shape, *m_SkinName, section);
                break;
            case _BINDING::SKIN_LABEL:
                if (auto* control = Find_Control<TControl>(row.Name))
                    m_SkinMgr->Set_ControlSkin(control, 0, *m_SkinFolderPath, *m_SkinName, section, SKIN_MGR::SKIN_APPLY_ALL);
                break;
            case _BINDING::LANGUAGE_LABEL:
                break;
        }
    }
}

void CFeatureMgr::Bind_PanelLanguage(std::initializer_list<_PANEL_CONTROL> panel, const std::u16string& section) {
    for (const _PANEL_CONTROL& row : panel) {
        if (!FromLanguage(row.Binding)) continue;
        if (auto* control = Find_Control<TControl>(row.Name))
            m_LanguageMgr->Set_ControlText(control, 0, *m_LanguageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    }
}

}  // namespace FEATURE_MGR
