// The one binder of control looks: a window's controls declared as rows
// (name, binding kind, section, layouts), resolved on the window once, then
// given their visibility, transparency, skin and language in row order.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/vcl.h"
#include "shared/languages/component_property.h"

namespace SKIN_MGR {
class CSkinMgr;
}
namespace MULTI_LANGUAGE_MGR {
class CLanguageMgr;
}

namespace PANEL_BINDER {

// How a control takes its looks.
enum class _BINDING {
    IMAGE_STATE,     // two-state picture: skin flags, the picture of its state and bounds
    IMAGE_4STATE,    // four-state picture: skin flags, the picture of its state and bounds
    IMAGE,           // picture: skin flags, picture 0 and bounds
    SHAPE,           // shape: skin visible flag, kind, colour and bounds; no transparency
    SKIN_LABEL,      // label from the skin: flags, caption, font and bounds
    LANGUAGE_LABEL,  // label from the language: flags, text, font and bounds
    LANGUAGE_ROW,    // label from the language in a row its window lays out: flags, text and font
    EDIT,            // edit box: skin visible flag and its skin
    COMBO_BOX,       // combo box: skin visible flag and its skin
    NOTEBOOK,        // notebook: skin visible flag and bounds; no transparency
};

// The layouts a row is on: the type-1 window, the type-2 window or both.
enum : int { LAYOUT_1 = 1, LAYOUT_2 = 2, LAYOUT_BOTH = LAYOUT_1 | LAYOUT_2 };

// The binder's steps a row takes part in. A row that leaves one out keeps
// there what its window or its manager gives it.
enum : int {
    STEP_HIDE = 1,  // hidden with the whole panel
    STEP_VISIBLE = 2,
    STEP_TRANSPARENT = 4,
    STEP_SKIN = 8,
    STEP_LANGUAGE = 16,
    STEP_ALL = STEP_HIDE | STEP_VISIBLE | STEP_TRANSPARENT | STEP_SKIN | STEP_LANGUAGE,
    STEP_NONE = 0,  // only found by its name
};

struct _PANEL_CONTROL {
    const char16_t* Name;
    _BINDING Binding;
    int Layouts = LAYOUT_BOTH;
    const char16_t* Section = nullptr;  // null: the panel's section
    // The slot (an equaliser band) the row belongs to, from 1; 0 for none.
    int Slot = 0;
    int Steps = STEP_ALL;
};

// The layout mask of a layout number (1 the type-1 window, anything else the type-2 one).
constexpr int Layout_Of(int uiType) { return uiType == 1 ? LAYOUT_1 : LAYOUT_2; }

bool From_Language(_BINDING binding);
// What the language gives a label of that binding: everything, or for a row
// its window lays out everything but the place and size (a language entry is
// shared by both layouts, and a row keeps taking presses over its width).
int Language_Parts(_BINDING binding);

// One row resolved on its window; State is the picture state that the skin
// step shows, kept by the owner: 0 or 1 for a two-state picture, 4 to 7 for
// a four-state one. A row out of use (its slot past the slots in use) is
// hidden and opaque, and its skin and language are left as they are.
struct _BOUND_CONTROL {
    const _PANEL_CONTROL* Row;
    TControl* Control;
    int State = 0;
    bool InUse = true;
};

class CBoundPanel {
public:
    // The rows of that layout found on the form by their exact names, in row
    // order; a row whose control is missing or of no control class is left
    // out. Replaces what was collected before.
    void Collect(TForm* form, std::span<const _PANEL_CONTROL> rows, int uiType);
    void Clear() { m_Controls.clear(); }

    std::vector<_BOUND_CONTROL>& Controls() { return m_Controls; }
    const std::vector<_BOUND_CONTROL>& Controls() const { return m_Controls; }
    // The bound control of that name, null when it was not collected or is of another class.
    template <class T>
    T* Get(const char16_t* name) const {
        const _BOUND_CONTROL* bound = Find(name);
        return bound ? dynamic_cast<T*>(bound->Control) : nullptr;
    }
    _BOUND_CONTROL* Find(const char16_t* name);
    const _BOUND_CONTROL* Find(const char16_t* name) const;
    // Rows of slots 1 to count are in use, those of later slots not; rows of no slot always are.
    void Use_Slots(int count);

private:
    std::vector<_BOUND_CONTROL> m_Controls;
};

// Where the looks come from: the skin and language managers and the names
// they are asked with, read at each step.
struct _LOOKS {
    SKIN_MGR::CSkinMgr* SkinMgr;
    const std::u16string* SkinFolderPath;
    const std::u16string* SkinName;
    MULTI_LANGUAGE_MGR::CLanguageMgr* LanguageMgr;
    const std::u16string* LanguageName;
};

// Visible unless the row's store says 0 (a missing entry's -1 shows).
void Bind_Visible(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section);
// Transparent unless the row's store says 0; shapes, notebooks and windowed
// controls have no transparency.
void Bind_Transparent(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section);
// The skin's look of every skin-driven row. skipHidden leaves a picture whose
// skin visible flag is 0 as it is.
void Bind_Skin(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section,
               bool skipHidden = false);
// The language's text of every language-driven row.
void Bind_Language(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section);
// Hides every row that is hidden with the panel.
void Hide_All(const CBoundPanel& panel);

// Menu items are no controls and have no rows: each takes its visibility,
// and its text and font, from the language entry of its name.
void Bind_MenuVisible(std::span<TComponent* const> items, const _LOOKS& looks, const std::u16string& section);
void Bind_MenuLanguage(std::span<TComponent* const> items, const _LOOKS& looks, const std::u16string& section);

// A pair of language texts that a label shows by an off/on state: index 0
// the off text, 1 the on text.
struct _STATE_TEXTS : std::array<MULTI_LANGUAGE_MGR::CTextComponent, 2> {
    void Set_Names(std::u16string offName, std::u16string onName);
    // Both entries of the section, all parts.
    void Load(const _LOOKS& looks, const std::u16string& section);
    // The text of the state on the label.
    void Show(const _LOOKS& looks, TCustomLabel* label, bool on);
};

}  // namespace PANEL_BINDER
