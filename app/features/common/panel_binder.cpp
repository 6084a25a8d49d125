/*
 * Resolves a table of control rows on a form and gives the controls found their visibility,
 * transparency, skin and text from the skin store or the language store. Collect builds the list
 * that the Bind functions walk, so it comes first; Use_Slots marks rows out of use and takes
 * effect at the next Bind call. Each step passes over rows without its step bit, and the row's
 * binding decides which store is asked. The list keeps pointers to rows and controls it does not
 * own, so both must outlive it.
 */
#include "app/features/common/panel_binder.h"

#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace PANEL_BINDER {

namespace {

// The result refers either to the panel's section or to scratch, which the next row with a section
// of its own overwrites. Use it before the next call and keep no reference to it.
const std::u16string& SectionOf(const _BOUND_CONTROL& bound, const std::u16string& section,
                                std::u16string& scratch) {
    if (!bound.Row->Section) return section;
    scratch = bound.Row->Section;
    return scratch;
}

// A binding kind not listed here counts as having transparency, so a new windowed kind has to be
// added to the cases.
bool HasTransparency(_BINDING binding) {
    switch (binding) {
        case _BINDING::SHAPE:
        case _BINDING::NOTEBOOK:
        case _BINDING::EDIT:
        case _BINDING::COMBO_BOX:
            return false;
        default:
            return true;
    }
}

// A control that is neither a picture nor a label is left as it is, without an error.
void SetTransparent(TControl* control, bool transparent) {
    if (auto* image = dynamic_cast<TImage*>(control)) image->Transparent = transparent;
    else if (auto* label = dynamic_cast<TCustomLabel*>(control)) label->Transparent = transparent;
}

bool Takes(const _BOUND_CONTROL& bound, int step) { return (bound.Row->Steps & step) != 0; }

}  // namespace

bool From_Language(_BINDING binding) {
    return binding == _BINDING::LANGUAGE_LABEL || binding == _BINDING::LANGUAGE_ROW;
}

int Language_Parts(_BINDING binding) {
    return binding == _BINDING::LANGUAGE_ROW ? SKIN_MGR::SKIN_APPLY_ALL & ~SKIN_MGR::SKIN_APPLY_POSITION
                                             : SKIN_MGR::SKIN_APPLY_ALL;
}

// Clearing comes before the null test, so a null form leaves an empty panel. State and InUse start
// again at their defaults, which means that Use_Slots has to be called again after each Collect.
void CBoundPanel::Collect(TForm* form, std::span<const _PANEL_CONTROL> rows, int uiType) {
    m_Controls.clear();
    if (!form) return;
    const int layout = Layout_Of(uiType);
    for (const _PANEL_CONTROL& row : rows) {
        // The layouts are bits: for the type-1 window the mask is 1, so a row on both (3) passes
        // and a row on layout 2 alone (2 & 1 = 0) is skipped.
        if (!(row.Layouts & layout)) continue;
        if (auto* control = dynamic_cast<TControl*>(form->FindComponent(row.Name)))
            m_Controls.push_back({&row, control});
    }
}

// The result points into the list and is void after the next Collect or Clear. The name must not
// be null, as the second pass reads its text.
_BOUND_CONTROL* CBoundPanel::Find(const char16_t* name) {
    // The managers ask with the same constants their rows hold.
    for (_BOUND_CONTROL& bound : m_Controls)
        if (bound.Row->Name == name) return &bound;
    // Reached when no row holds that very pointer: the texts are compared, so a name built
    // elsewhere is found too.
    for (_BOUND_CONTROL& bound : m_Controls)
        if (std::u16string_view(bound.Row->Name) == name) return &bound;
    return nullptr;
}

const _BOUND_CONTROL* CBoundPanel::Find(const char16_t* name) const {
    // The other overload only reads the list, so dropping const here changes nothing in the panel.
    return const_cast<CBoundPanel*>(this)->Find(name);
}

void CBoundPanel::Use_Slots(int count) {
    // With a count of 5, rows of slot 0 to 5 are in use and a row of slot 6 is not. The controls
    // themselves change at the next Bind_Visible and Bind_Transparent.
    for (_BOUND_CONTROL& bound : m_Controls) bound.InUse = bound.Row->Slot <= 0 || bound.Row->Slot <= count;
}

void Bind_Visible(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section) {
    std::u16string scratch;
    for (const _BOUND_CONTROL& bound : panel.Controls()) {
        if (!Takes(bound, STEP_VISIBLE)) continue;
        // A row out of use is hidden without asking its store, whose entry could say visible.
        if (!bound.InUse) {
            bound.Control->Visible = false;
            continue;
        }
        const std::u16string& s = SectionOf(bound, section, scratch);
        const char16_t* name = bound.Row->Name;
        const int flag = From_Language(bound.Row->Binding)
                             ? looks.LanguageMgr->Get_ComponentVisible(*looks.LanguageName, name, s)
                             : looks.SkinMgr->Get_ComponentVisible(*looks.SkinName, name, s);
        bound.Control->Visible = flag != 0;
    }
}

void Bind_Transparent(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section) {
    std::u16string scratch;
    for (const _BOUND_CONTROL& bound : panel.Controls()) {
        if (!HasTransparency(bound.Row->Binding) || !Takes(bound, STEP_TRANSPARENT)) continue;
        if (!bound.InUse) {
            SetTransparent(bound.Control, false);
            continue;
        }
        const std::u16string& s = SectionOf(bound, section, scratch);
        const char16_t* name = bound.Row->Name;
        const int flag = From_Language(bound.Row->Binding)
                             ? looks.LanguageMgr->Get_ComponentTransparent(*looks.LanguageName, name, s)
                             : looks.SkinMgr->Get_ComponentTransparent(*looks.SkinName, name, s);
        SetTransparent(bound.Control, flag != 0);
    }
}

// Each case casts the control to the class its skin call needs, so a row whose control is of
// another class is passed over without an error.
void Bind_Skin(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section, bool skipHidden) {
    SKIN_MGR::CSkinMgr& skin = *looks.SkinMgr;
    const std::u16string& root = *looks.SkinFolderPath;
    const std::u16string& name = *looks.SkinName;
    std::u16string scratch;
    for (const _BOUND_CONTROL& bound : panel.Controls()) {
        if (!Takes(bound, STEP_SKIN) || !bound.InUse) continue;
        const std::u16string& s = SectionOf(bound, section, scratch);
        TControl* control = bound.Control;
        auto* image = dynamic_cast<TImage*>(control);
        // The test asks the skin's flag, not the control's Visible, and concerns pictures alone;
        // other controls get their skin even when hidden.
        if (image && skipHidden && skin.Get_ComponentVisible(name, bound.Row->Name, s) == 0) continue;
        switch (bound.Row->Binding) {
            case _BINDING::IMAGE_STATE:
                // A two-state picture takes State as a yes or no, the four-state one below takes
                // the number itself, and a plain picture shows 0 whatever State holds.
                if (image) skin.Set_ImageStateSkin(image, bound.State != 0, root, name, s, SKIN_MGR::SKIN_APPLY_ALL);
                break;
            case _BINDING::IMAGE_4STATE:
                if (image) skin.Set_Image4SSkin(image, bound.State, root, name, s, SKIN_MGR::SKIN_APPLY_ALL);
                break;
            case _BINDING::IMAGE:
                if (image) skin.Set_ImageSkin(image, 0, root, name, s, SKIN_MGR::SKIN_APPLY_ALL);
                break;
            case _BINDING::SHAPE:
                if (auto* shape = dynamic_cast<TShape*>(control)) skin.Set_ShapeSkin(shape, name, s);
                break;
            case _BINDING::SKIN_LABEL:
                skin.Set_ControlSkin(control, 0, root, name, s, SKIN_MGR::SKIN_APPLY_ALL);
                break;
            case _BINDING::EDIT:
                if (auto* edit = dynamic_cast<TEdit*>(control)) skin.Set_EditSkin(edit, SKIN_MGR::SKIN_APPLY_ALL, root, name, s);
                break;
            case _BINDING::COMBO_BOX:
                if (auto* combo = dynamic_cast<TComboBox*>(control)) skin.Set_ComboBoxSkin(combo, root, name, s);
                break;
            case _BINDING::NOTEBOOK:
                // Bounds only, whatever its visible value; the page shown stays.
                if (auto* notebook = dynamic_cast<TNotebook*>(control)) skin.Set_NotebookSkin(notebook, name, s);
                break;
            // Labels of the language get their font, text and bounds from Bind_Language instead.
            case _BINDING::LANGUAGE_LABEL:
            case _BINDING::LANGUAGE_ROW:
                break;
        }
    }
}

void Bind_Language(const CBoundPanel& panel, const _LOOKS& looks, const std::u16string& section) {
    std::u16string scratch;
    for (const _BOUND_CONTROL& bound : panel.Controls()) {
        if (!From_Language(bound.Row->Binding) || !Takes(bound, STEP_LANGUAGE) || !bound.InUse) continue;
        looks.LanguageMgr->Set_ControlText(bound.Control, 0, *looks.LanguageName, SectionOf(bound, section, scratch),
                                           Language_Parts(bound.Row->Binding));
    }
}

// Rows out of use are hidden as well, since InUse is not looked at. Bind_Visible is the step that
// shows the controls again.
void Hide_All(const CBoundPanel& panel) {
    for (const _BOUND_CONTROL& bound : panel.Controls())
        if (Takes(bound, STEP_HIDE)) bound.Control->Visible = false;
}

// Components that are no menu items are skipped, so a form's whole component list can be passed.
void Bind_MenuVisible(std::span<TComponent* const> items, const _LOOKS& looks, const std::u16string& section) {
    for (TComponent* component : items)
        if (auto* item = dynamic_cast<TMenuItem*>(component))
            item->Visible = looks.LanguageMgr->Get_ComponentVisible(*looks.LanguageName, item->Name(), section) != 0;
}

void Bind_MenuLanguage(std::span<TComponent* const> items, const _LOOKS& looks, const std::u16string& section) {
    for (TComponent* component : items)
        if (auto* item = dynamic_cast<TMenuItem*>(component))
            looks.LanguageMgr->Set_MenuItemText(item, *looks.LanguageName, section);
}

// Load hands each entry over with the name set here, so the names have to be set before it.
void _STATE_TEXTS::Set_Names(std::u16string offName, std::u16string onName) {
    (*this)[0].m_ComponentName = std::move(offName);
    (*this)[1].m_ComponentName = std::move(onName);
}

void _STATE_TEXTS::Load(const _LOOKS& looks, const std::u16string& section) {
    for (auto& text : *this) looks.LanguageMgr->Get_TextComponent(&text, *looks.LanguageName, section, SKIN_MGR::SKIN_APPLY_ALL);
}

// Shows what the last Load fetched, so it must follow a Load, also after a change of language. A
// null label is passed over, as for a layout without that label.
void _STATE_TEXTS::Show(const _LOOKS& looks, TCustomLabel* label, bool on) {
    if (label) looks.LanguageMgr->Set_LabelText(label, &(*this)[on ? 1 : 0], u"", SKIN_MGR::SKIN_APPLY_ALL);
}

}  // namespace PANEL_BINDER
