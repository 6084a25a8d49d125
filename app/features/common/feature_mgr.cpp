/*
 * Holds what feature managers share: ini values with defaults and limits, the binding of a panel's
 * controls, saving, and refusals for devices without a feature. Set_ControlList has to run first,
 * since it collects the controls that the visibility, transparency, skin and language passes work
 * on. Each of those passes first tells the panel which slots are in use. The managers and names
 * come from globals through pointers set in the constructor, so a changed skin or language name is
 * seen without being passed on.
 */
#include "app/features/common/feature_mgr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/core/globals.h"
#include "app/core/main_forms.h"
#include "app/core/program_mgr.h"
#include "platform/win/debug.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace FEATURE_MGR {

// Null until a notice is installed, so callers test it first; without one, refusals are silent.
void (*g_ShowNoSupportNotice)() = nullptr;

// True means that the caller should drop the action. The notice waits for the release, so a press
// and release that both ask here bring up one notice, not two.
bool Refuse_ChannelOff(const BASIC_MGR::CBasicMgr* mgr, bool release) {
    if (!g_ProgramMgr.Is_MgrOff(mgr)) return false;
    if (release && g_ShowNoSupportNotice) g_ShowNoSupportNotice();
    return true;
}

// Only an empty text gives the default. A text that is no number gives 0, since _wtoi reports no
// error: "abc" reads as 0 and "12ab" as 12.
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

// A max below min is raised to min, because std::clamp needs ordered limits: 15 in 0 to 10 gives
// 10, and any value with min 5 and max 3 gives 5.
int Held_InScale(int value, int min, int max, const std::u16string& key) {
    const int held = std::clamp(value, min, std::max(min, max));
    if (held != value) Log_Line(u"***** %s %d out of range, %d is used *****\n", key.c_str(), value, held);
    return held;
}

// Falls back instead of clamping, since a neighbouring list entry is no nearer to what was meant.
// With 4 entries, 7 and fallback 2 give 2, while 7 and fallback 9 give 0; an empty list gives 0
// too.
int Held_InList(int value, int count, int fallback, const std::u16string& key) {
    auto inList = [count](int v) { return v >= 0 && v < count; };
    if (inList(value)) return value;
    const int held = inList(fallback) ? fallback : 0;
    Log_Line(u"***** %s %d out of range, %d is used *****\n", key.c_str(), value, held);
    return held;
}

float Held_InScale(float value, float min, float max, float fallback, const std::u16string& key) {
    const float top = std::max(min, max);
    // std::clamp can't bring a NaN into range, so the fallback replaces it, or min if the fallback
    // is NaN as well.
    const float held = std::isnan(value) ? std::clamp(std::isnan(fallback) ? min : fallback, min, top)
                                         : std::clamp(value, min, top);
    // A NaN differs from every number, so its replacement is logged too.
    if (held != value)
        Log_Line(u"***** %s %g out of range, %g is used *****\n", key.c_str(), double(value), double(held));
    return held;
}

void Read_IntKeys(const REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                  std::initializer_list<_INT_KEY> keys) {
    for (const _INT_KEY& k : keys) *k.Field = Read_IntKey(ini, section, k.Key, k.Default);
}

// Stops the timer for the lifetime of this object and remembers whether it ran. Nested pauses
// work, as the inner one remembers a stopped timer and leaves it stopped for the outer one to
// restart. The timer must outlive the object; null is accepted.
CPollPause::CPollPause(TTimer* timer) : m_Timer(timer), m_WasEnabled(timer && timer->Enabled) {
    if (m_Timer) m_Timer->Enabled = false;
}

CPollPause::~CPollPause() {
    if (m_Timer) m_Timer->Enabled = m_WasEnabled;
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

// Rebuilds the lists from scratch, so it can be called again. The sliders come last because they
// find their controls in the panel just collected.
int CFeatureMgr::Set_ControlList() {
    m_BoundPanel.Collect(Get_FeatureForm(), m_Panel, m_UIType);
    m_ControlList.clear();
    m_LabelList.clear();
    for (const PANEL_BINDER::_BOUND_CONTROL& bound : m_BoundPanel.Controls())
        (PANEL_BINDER::From_Language(bound.Row->Binding) ? m_LabelList : m_ControlList).push_back(bound.Control);
    for (CSlider* slider : m_Sliders) slider->Resolve(m_BoundPanel);
    return 0;
}

// A panel that is not shown has its controls hidden outright, without asking the skin or language.
int CFeatureMgr::Set_ComponentVisible_UI() {
    m_BoundPanel.Use_Slots(Slots_InUse());
    if (Panel_Shown())
        PANEL_BINDER::Bind_Visible(m_BoundPanel, Looks(), m_PanelSection);
    else
        PANEL_BINDER::Hide_All(m_BoundPanel);
    return 0;
}

int CFeatureMgr::Set_ComponentTransparent_UI() {
    __Set_ComponentTransparent_UI();
    return 0;
}

// Unlike the skin and language passes, this one also runs while the panel is not shown.
int CFeatureMgr::__Set_ComponentTransparent_UI() {
    m_BoundPanel.Use_Slots(Slots_InUse());
    PANEL_BINDER::Bind_Transparent(m_BoundPanel, Looks(), m_PanelSection);
    return 0;
}

// A hidden panel is skipped, so a skin chosen meanwhile reaches its controls only when this runs
// again with the panel shown. Select_Language_UI behaves the same way.
int CFeatureMgr::Select_Skin_UI() {
    m_BoundPanel.Use_Slots(Slots_InUse());
    if (Panel_Shown()) PANEL_BINDER::Bind_Skin(m_BoundPanel, Looks(), m_PanelSection);
    return 0;
}

int CFeatureMgr::Select_Language_UI() {
    m_BoundPanel.Use_Slots(Slots_InUse());
    if (Panel_Shown()) PANEL_BINDER::Bind_Language(m_BoundPanel, Looks(), m_PanelSection);
    return 0;
}

// Drags end before the base class handles the removal, so that no slider stays held for a device
// that is gone.
int CFeatureMgr::Device_Remove() {
    End_Drags();
    return CBasicMgrDefaults::Device_Remove();
}

void CFeatureMgr::End_Drags() {
    for (CSlider* slider : m_Sliders) slider->Release();
    // m_Drags holds pointers to the flags, so this clears the features' own variables, which must
    // live as long as the list.
    for (bool* dragging : m_Drags) *dragging = false;
}

// The two ids are taken as a pair and never mixed: if the program has a vendor id but a product id
// of 0, both come from this feature.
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

// Returns 0 or the failed key's number from Save_CachedIntPair, not that function's own result
// code.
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

void CFeatureMgr::Set_PlainPicture(TImage* image, int state, const std::u16string& section) {
    if (image) m_SkinMgr->Set_ImageSkin(image, state, *m_SkinFolderPath, *m_SkinName, section, SKIN_MGR::SKIN_APPLY_PICTURE);
}

// Gives all captions one font size at which each fits its frame less the margin on both sides,
// then centres them. It starts from the smallest size in use, so captions of 10 and 12 start at
// 10, and steps down no further than 6, where a long text may still be too wide. Entries without a
// label or frame are skipped.
void CFeatureMgr::Fit_Captions(std::span<const _CAPTION_ON> captions, int margin) {
    std::vector<int> middles;
    int size = std::numeric_limits<int>::max();
    for (const _CAPTION_ON& c : captions) {
        // The vertical middle is taken before the font changes the height. Skipped entries add a
        // value too, so that the index still matches in the last loop.
        middles.push_back(c.Label ? c.Label->Top + c.Label->Height / 2 : 0);
        if (!c.Label || !c.Frame) continue;
        size = std::min<int>(size, c.Label->Font->Size);
        // With AutoSize on, the width follows the font, which is what tooWide measures.
        c.Label->AutoSize = true;
    }
    auto tooWide = [&] {
        for (const _CAPTION_ON& c : captions)
            if (c.Label && c.Frame && c.Label->Width > c.Frame->Width - 2 * margin) return true;
        return false;
    };
    // The first round runs even if everything fits, because it brings all captions to the common
    // size.
    for (bool first = true; first || (tooWide() && size > 6); first = false) {
        if (!first) --size;
        for (const _CAPTION_ON& c : captions)
            if (c.Label && c.Frame) c.Label->Font->Size = size;
    }
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const _CAPTION_ON& c = captions[i];
        if (!c.Label || !c.Frame) continue;
        c.Label->AutoSize = false;
        c.Label->Left = c.Frame->Left + (c.Frame->Width - c.Label->Width) / 2;
        // Keeps the old middle: a top of 100 and a height of 20 give 110, so a label shrunk to a
        // height of 16 moves to 102.
        c.Label->Top = middles[i] - c.Label->Height / 2;
    }
}

// True means that the feature is not available and the caller should stop, whether or not a notice
// appeared. A useValueMap of 0 switches the check off.
bool CFeatureMgr::Check_NoSupport(const VALUEMAP_MGR::CValueMapMgr& valueMap, int useValueMap,
                                  int nonValueMapType, bool showNotice) const {
    if (useValueMap == 0) return false;
    // A device that the map names is served, unless its entry is "0": the
    // device has no such feature. The notice is for the others.
    std::u16string entry;
    if (valueMap.Get_DeviceValueMapName(m_VID, m_PID, entry) == 0 && entry != u"0") return false;
    if (nonValueMapType == 2 && showNotice && g_ShowNoSupportNotice) g_ShowNoSupportNotice();
    return true;
}

// Configures the device first and switches 3D only if that worked. Each path ends with an empty
// report, failures included, and the result tells the step: 1 for the configuration, 2 for the
// switching, 0 for success.
int CFeatureMgr::Send_Hw3D_OnOff(bool on, const char16_t* configErrorLine) {
    if (m_UsbQ4xxMgr->Config3D(m_VID, m_PID, &m_ReportFormat)) {
        Log_Line(configErrorLine);
        m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
        return 1;
    }
    if (m_UsbQ4xxMgr->Set3D_OnOff(m_VID, m_PID, on ? 1 : 0, &m_ReportFormat)) {
        Log_Line(u"***** UsbQ4xxMgr.Set3D_OnOff ERROR! *****\n");
        m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
        return 2;
    }
    m_UsbQ4xxMgr->HID_Send_EmptyReport(m_VID, m_PID, &m_ReportFormat);
    return 0;
}

}  // namespace FEATURE_MGR
