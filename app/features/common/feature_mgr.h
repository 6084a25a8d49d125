// The shape every feature manager shares: the shared objects it is bound to,
// how it reads its configuration and setting sections, its value map, the
// common load type, the savers through the setting cache, the device identity
// and the binding of its panel's controls to skin and language.
#pragma once

#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "app/core/basic_mgr.h"
#include "app/core/forward.h"
#include "platform/win/debug.h"
#include "app/core/setting_cache.h"
#include "app/features/common/panel_binder.h"
#include "app/features/common/feature_slider.h"
#include "app/features/common/field_parser.h"
#include "app/features/common/load_type.h"
#include "shared/settings/ini_mgr.h"
#include "shared/settings/string_helpers.h"
#include "shared/settings/value_map_mgr.h"
#include "platform/win/text.h"

class TImage;
class TShape;
class TTimer;

namespace FEATURE_MGR {

// The features' diagnostic lines go through the system's one writer.
using win::Log_Line;

// An integer key: empty text (also a missing key or section) gives the
// default, anything else the C run time's decimal conversion.
int Read_IntKey(const REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                int defaultValue);
// A float key: empty text gives the default, anything else the C run time's
// conversion, held in single precision.
float Read_FloatKey(const REGINI_MGR::CIniMgr* ini, const std::u16string& section, const std::u16string& key,
                    float defaultValue);

// A stored value held to its scale, min to max: one outside takes the
// nearest end and is told with its key, as a value from a settings file can
// be anything (an older version's, a hand edit). A float that is no number
// takes the fallback, itself held to the scale.
int Held_InScale(int value, int min, int max, const std::u16string& key);
float Held_InScale(float value, float min, float max, float fallback, const std::u16string& key);
// A slider's stored step, 0 to its parts: one past its ends would be drawn
// off the bar and sent as it stands.
inline int Held_SliderStep(int value, int parts, const std::u16string& key) {
    return Held_InScale(value, 0, parts < 1 ? 1 : parts, key);
}
// A stored choice of a list (a room, a voice, a mode), 0 to count - 1: one
// outside names none of them, so it takes the fallback (0 when that is
// outside too) and is told with its key.
int Held_InList(int value, int count, int fallback, const std::u16string& key);

// One row of a section's key table.
struct _INT_KEY {
    const char16_t* Key;
    int* Field;
    int Default;
};
// Reads the rows in their order.
void Read_IntKeys(const REGINI_MGR::CIniMgr* ini, const std::u16string& section,
                  std::initializer_list<_INT_KEY> keys);

// The value-map part that heads every feature's configuration record: the
// loader of its value-map section and the parsed entries, owned.
template <class Entry>
struct _VALUE_MAP_CONFIG {
    VALUEMAP_MGR::CValueMapMgr ValueMapMgr;
    std::vector<Entry*> ValueMaps;

    _VALUE_MAP_CONFIG() = default;
    _VALUE_MAP_CONFIG(const _VALUE_MAP_CONFIG&) = delete;
    _VALUE_MAP_CONFIG& operator=(const _VALUE_MAP_CONFIG&) = delete;
    ~_VALUE_MAP_CONFIG() { Clear_ValueMap(); }

    void Clear_ValueMap() {
        for (Entry* entry : ValueMaps) delete entry;
        ValueMaps.clear();
    }
};

// Loads the value-map section of the file the store was loaded from, afresh,
// and parses every entry text in key order. A missing section gives no entry.
// 0, or the parser's result for the first text it refuses (the entries before
// it stay).
template <class Entry, class Parser>
int Load_ValueMaps(const REGINI_MGR::CIniMgr* ini, const std::u16string& section, _VALUE_MAP_CONFIG<Entry>& config,
                   Parser parse) {
    // A reread replaces the entries rather than adding to them.
    config.Clear_ValueMap();
    config.ValueMapMgr.Load_ValueMap(ini->Get_FileName(), section);
    // In key order, as the texts are handed out.
    for (const auto& [key, text] : config.ValueMapMgr.m_ValueMap) {
        Entry* entry = nullptr;
        if (int r = parse(text, &entry)) {
            REGINI_MGR::Note_ReadPlace(ini->Get_FileName(), section, key);
            return r;
        }
        config.ValueMaps.push_back(entry);
    }
    return 0;
}

// Holds a volume poll's timer off for a scope (a release's final write, which
// the poll must not read back half done) and then gives it its earlier state.
class CPollPause {
public:
    explicit CPollPause(TTimer* timer);
    ~CPollPause();
    CPollPause(const CPollPause&) = delete;
    CPollPause& operator=(const CPollPause&) = delete;

private:
    TTimer* m_Timer;
    bool m_WasEnabled;
};

// Save moments: a value changed by the user or seen by a poll; the user's
// explicit save command.
inline constexpr int SAVE_MOMENT_CHANGE = 1;
inline constexpr int SAVE_MOMENT_COMMAND = 2;

using PANEL_BINDER::_BINDING;
using PANEL_BINDER::_PANEL_CONTROL;
using PANEL_BINDER::LAYOUT_1;
using PANEL_BINDER::LAYOUT_2;
using PANEL_BINDER::LAYOUT_BOTH;
using PANEL_BINDER::STEP_ALL;
using PANEL_BINDER::STEP_HIDE;
using PANEL_BINDER::STEP_LANGUAGE;
using PANEL_BINDER::STEP_NONE;
using PANEL_BINDER::STEP_SKIN;
using PANEL_BINDER::STEP_TRANSPARENT;
using PANEL_BINDER::STEP_VISIBLE;

// Which pictures of its skin entry a switch shows off and on: the two state
// pictures, or the plain pictures 0 and 1 (the equaliser's buttons).
enum class _SWITCH_FACES { STATE, PLAIN };

// Shows the notice that the device is not supported, modally; set by the
// notice dialog once it exists, null before.
extern void (*g_ShowNoSupportNotice)();

// The main windows' gate in front of a manager's mouse handling: the panel
// of a manager that is off for a channel the device lacks takes no action,
// and a release gets the notice, as a device the feature does not serve
// does. True when the action is refused.
bool Refuse_ChannelOff(const BASIC_MGR::CBasicMgr* mgr, bool release);

class CFeatureMgr : public BASIC_MGR::CBasicMgrDefaults {
public:
    CFeatureMgr();
    CFeatureMgr(const CFeatureMgr&) = delete;
    CFeatureMgr& operator=(const CFeatureMgr&) = delete;

    // The panel's steps over the manager's row table: the rows of the
    // active layout are found once by Set_ControlList; VisibleType 0 hides
    // the panel and leaves its looks alone. A manager with other rules
    // overrides them.
    int Set_ControlList() override;
    int Set_ComponentVisible_UI() override;
    int Set_ComponentTransparent_UI() override;
    int Select_Skin_UI() override;
    int Select_Language_UI() override;
    int __Set_ComponentTransparent_UI();
    // Ends every drag, then forgets the device.
    int Device_Remove() override;
    // Ends the drags of the panel, which takes no action while it is off, and
    // marks it drawn off until the next bring-up; a feature then draws its
    // stored values with Shown_State.
    void Show_ChannelOff() override {
        End_Drags();
        m_IsChannelOff = true;
    }
    // The channels of Set_Channels while the panel is in use.
    unsigned Needed_Channels() const override { return Panel_Shown() ? m_Channels : 0; }
    bool Is_Shown() const override { return Panel_Shown(); }

    // The controls of the panel, not owned: the skin-driven ones and the
    // language-driven captions.
    std::vector<TControl*> m_ControlList;
    std::vector<TControl*> m_LabelList;

    _SETTING_CACHE* const m_SettingCache;
    USBQ4XX_MGR::CUsbQ4xxMgr* const m_UsbQ4xxMgr;
    REGINI_MGR::CIniMgr* const m_AppIniMgr;
    SKIN_MGR::CSkinMgr* const m_SkinMgr;
    std::u16string* const m_SkinName;
    std::u16string* const m_SkinFolderPath;
    MULTI_LANGUAGE_MGR::CLanguageMgr* const m_LanguageMgr;
    std::u16string* const m_LanguageName;

protected:
    // The device of this bring-up: the coordinator already holds it when the
    // load types run, before any Init_Device has stored it here; between
    // bring-ups, the identity stored here.
    void Get_BringUpDevice(WORD& vendorId, WORD& productId) const;
    // The chip's hardware 3D switch: configure, then switch, each followed by
    // an empty report. 1 when the configuration fails (configErrorLine is
    // logged), 2 when the switch does.
    int Send_Hw3D_OnOff(bool on, const char16_t* configErrorLine);
    // Init_Device's first step: the identity and report format of a new device.
    void Store_DeviceIdentity(bool isNew, WORD vendorId, WORD productId, WORD chipId,
                              const _REPORT_FORMAT* reportFormat) {
        CBasicMgrDefaults::Init_Device(isNew, vendorId, productId, chipId, reportFormat);
        m_IsChannelOff = false;
    }
    // A stored on/off as the panel draws it: off while the coordinator keeps
    // the feature off for a missing channel, as the device then runs none.
    int Shown_State(int stored) const { return m_IsChannelOff ? 0 : stored; }

    // One cached key, or two written together, into the setting section.
    int Save_Setting(const std::u16string& section, const std::u16string& key, int* cached, int value,
                     int saveType, bool saveFile, int saveMoment);
    int Save_SettingPair(const std::u16string& section, const std::u16string& firstKey, int* firstCached,
                         int firstValue, const std::u16string& secondKey, int* secondCached, int secondValue,
                         int saveType, bool saveFile, int saveMoment);
    // A text key (positions, profile rows, colours) into its cache field.
    template <std::size_t N>
    int Save_SettingText(const std::u16string& section, const std::u16string& key, char16_t (&cached)[N],
                         const std::u16string& text, int saveType, bool saveFile, int saveMoment) {
        return Save_CachedText(m_AppIniMgr, section, key, cached, N, text, saveType, saveMoment, saveFile);
    }

    // True when the panel must not act for this device: its value map is in
    // use (useValueMap not 0) and has no entry for the device, which then
    // gets the notice when showNotice and nonValueMapType is 2.
    bool Check_NoSupport(const VALUEMAP_MGR::CValueMapMgr& valueMap, int useValueMap, int nonValueMapType,
                         bool showNotice) const;
    // The same over the value map and the two keys that Set_NoSupportGate named.
    bool Check_NoSupport(bool showNotice) const {
        return m_GateMap && Check_NoSupport(*m_GateMap, *m_GateUse, *m_GateType, showNotice);
    }
    void Set_NoSupportGate(const VALUEMAP_MGR::CValueMapMgr* valueMap, const int* useValueMap,
                           const int* nonValueMapType) {
        m_GateMap = valueMap;
        m_GateUse = useValueMap;
        m_GateType = nonValueMapType;
    }

    // The window whose controls this manager drives: the type-1 window on
    // layout 1, else the type-2 window; null before it exists.
    TForm* Get_FeatureForm() const;
    // A control of the panel, as Set_ControlList found it; null when the
    // active layout has none of that name and type.
    template <class T>
    T* Panel_Control(const char16_t* name) const {
        return m_BoundPanel.Get<T>(name);
    }
    // The Sender's Name is exactly that (letter case included).
    static bool Is_Sender(TObject* sender, const char16_t* name);
    // The two-state picture of the state, picture only.
    void Set_StatePicture(TImage* image, bool on, const std::u16string& section);

    // The panel that the common steps bind: its row table (of static
    // storage), its skin and language section and the manager's VisibleType.
    void Set_Panel(std::span<const _PANEL_CONTROL> panel, const char16_t* section, const int* visibleType) {
        m_Panel = panel;
        m_PanelSection = section;
        m_PanelVisibleType = visibleType;
    }
    // The device channels the feature goes through (BASIC_MGR::DEVICE_CHANNEL).
    void Set_Channels(unsigned channels) { m_Channels = channels; }
    // A slider of the panel, resolved with it; owned by the manager.
    void Add_Slider(CSlider* slider) { m_Sliders.push_back(slider); }
    // A drag of the manager's own (an icon, a thumb that is no slider): the
    // flag that is set while it lasts.
    void Add_Drag(bool* dragging) { m_Drags.push_back(dragging); }
    // A device lost in the middle of a drag sends no release (the type-1
    // window drops mouse events while no device is active), so a removal
    // ends every drag of the panel; a manager that has its own removal
    // calls this first.
    void End_Drags();
    // A switch's release: its press already shows the face of the state to
    // come, so a change the device refused puts back the face of the state
    // it kept. Gives the refusal back.
    int Settle_Switch(int refused, TImage* image, bool keptOn, const std::u16string& section,
                      _SWITCH_FACES faces = _SWITCH_FACES::STATE) {
        if (!refused) return 0;
        if (faces == _SWITCH_FACES::STATE) Set_StatePicture(image, keptOn, section);
        else Set_PlainPicture(image, keptOn ? 1 : 0, section);
        return refused;
    }
    // A skin picture of the plain states 0 to 3, picture only.
    void Set_PlainPicture(TImage* image, int state, const std::u16string& section);
    // Captions drawn on button pictures, a row of buttons alike: sized to
    // their texts in one font, made a point smaller at a time (down to 6)
    // until each text keeps the margin from both sides of its frame, each
    // centred on its frame across and kept on its row. A long text of a
    // language would otherwise run up to the frame's edge.
    struct _CAPTION_ON {
        TLabel* Label;
        const TControl* Frame;
    };
    static void Fit_Captions(std::span<const _CAPTION_ON> captions, int margin);

    // How many slots of the panel's rows are in use (an equaliser's shown
    // bands), read before each step; rows of later slots are out of use.
    virtual int Slots_InUse() const { return std::numeric_limits<int>::max(); }

    PANEL_BINDER::_LOOKS Looks() const {
        return {m_SkinMgr, m_SkinFolderPath, m_SkinName, m_LanguageMgr, m_LanguageName};
    }

    PANEL_BINDER::CBoundPanel m_BoundPanel;

private:
    bool Panel_Shown() const { return !(m_PanelVisibleType && *m_PanelVisibleType == 0); }

    std::span<const _PANEL_CONTROL> m_Panel;
    std::vector<CSlider*> m_Sliders;
    std::vector<bool*> m_Drags;
    const char16_t* m_PanelSection = u"";
    const VALUEMAP_MGR::CValueMapMgr* m_GateMap = nullptr;
    const int* m_GateUse = nullptr;
    const int* m_GateType = nullptr;
    const int* m_PanelVisibleType = nullptr;
    unsigned m_Channels = 0;
    bool m_IsChannelOff = false;
};

}  // namespace FEATURE_MGR
