/*
 * Gives the pictures and labels that a skin adds to a dialog their look and their text. Both entry
 * points walk a list of names, find the form's component of each name, and look up that name's
 * entry for the current skin or language and section. The entry's type decides whether the control
 * is touched at all, and the managers then do the actual setting. Names without a component or
 * without an entry are passed over in silence.
 */
#include "app/core/dialog_appliers.h"

#include "platform/vcl/vcl.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace {

// Every listed name that the form owns, with its control.
template <class Visit>
void ForEachOwnedControl(const std::vector<std::u16string>& names, TForm* form, Visit&& visit) {
    // A null form makes the whole walk a no-op, so callers need no check of their own.
    if (!form) return;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The name is copied and the size read again on every pass, so a visit may change the list
        // without leaving a dangling reference.
        const std::u16string name = names[i];
        if (name.empty()) continue;
        if (TComponent* component = form->FindComponent(name)) visit(name, component);
    }
}

bool IsRunTimeLabel(int kind) {
    return kind == SKIN_MGR::SKIN_TYPE_LABELPAD || kind == SKIN_MGR::SKIN_TYPE_LABELURLPAD;
}

}  // namespace

void ApplySkinToForm(SKIN_MGR::CSkinMgr& skinMgr, const std::vector<std::u16string>& names, TForm* form,
                     std::u16string skinRoot, std::u16string skinName, std::u16string section) {
    ForEachOwnedControl(names, form, [&](const std::u16string& name, TComponent* component) {
        const SKIN_MGR::CComponentSkin* entry = skinMgr.Get_ComponentSkin(skinName, name, section);
        if (!entry) return;
        const int kind = entry->Get_ComponentType();
        if (kind == SKIN_MGR::SKIN_TYPE_IMAGEPAD) {
            // The entry's type comes from the skin's data, not from the control, so the cast
            // checks the real class and a mismatch is skipped.
            if (auto* image = dynamic_cast<TImage*>(component))
                skinMgr.Set_ImageSkin(image, 0, skinRoot, skinName, section, SKIN_MGR::SKIN_APPLY_ALL);
        } else if (IsRunTimeLabel(kind)) {
            if (auto* control = dynamic_cast<TControl*>(component))
                skinMgr.Set_ControlSkin(control, 0, skinRoot, skinName, section, SKIN_MGR::SKIN_APPLY_ALL);
        }
    });
}

void ApplyLanguageToForm(MULTI_LANGUAGE_MGR::CLanguageMgr& languageMgr, const std::vector<std::u16string>& names,
                         TForm* form, std::u16string languageName, std::u16string section) {
    ForEachOwnedControl(names, form, [&](const std::u16string& name, TComponent* component) {
        const MULTI_LANGUAGE_MGR::CComponentProperty* entry =
            languageMgr.Get_ComponentProperty(languageName, name, section);
        if (!entry) return;
        // Language entries of other types are left alone, as the dialog binds its designed
        // controls itself.
        const int kind = entry->Get_ComponentType();
        if (kind != MULTI_LANGUAGE_MGR::LANGUAGE_COMPONENT_LABELPAD &&
            kind != MULTI_LANGUAGE_MGR::LANGUAGE_COMPONENT_LABELURLPAD)
            return;
        if (auto* control = dynamic_cast<TControl*>(component))
            languageMgr.Set_ControlText(control, 0, languageName, section, SKIN_MGR::SKIN_APPLY_ALL);
    });
}
