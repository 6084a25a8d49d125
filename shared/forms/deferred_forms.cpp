#include "shared/forms/deferred_forms.h"

#include <vector>

namespace SHARED_FORMS {

namespace {

struct _DEFERRED_FORM {
    const void* Variable;
    std::u16string Name;
    std::function<bool()> Make;
    // The application's last component when the form was deferred (empty:
    // there was none); the form goes after it and after every form that
    // was deferred before it.
    std::u16string After;
    bool IsWaiting = true;
};

// In the order of deferral; made forms stay listed for the places of the later ones.
std::vector<_DEFERRED_FORM>& Deferred() {
    static std::vector<_DEFERRED_FORM> forms;
    return forms;
}

bool Is_MadeBefore(const std::u16string& name, std::size_t index) {
    const std::vector<_DEFERRED_FORM>& forms = Deferred();
    for (std::size_t i = 0; i < index; ++i)
        if (!forms[i].IsWaiting && forms[i].Name == name) return true;
    return false;
}

// Where the form at index would have been had it been made at start.
void Put_InPlace(std::size_t index) {
    if (index >= Deferred().size()) return;
    const _DEFERRED_FORM& entry = Deferred()[index];
    TComponent* form = Application->FindComponent(entry.Name);
    if (!form || form->Owner() != Application) return;
    int place = 0;
    if (!entry.After.empty()) {
        TComponent* after = Application->FindComponent(entry.After);
        if (!after) return;  // what it followed is gone: it stays last
        place = after->ComponentIndex() + 1;
    }
    while (place < Application->ComponentCount()) {
        TComponent* next = Application->Components(place);
        if (next == form || !Is_MadeBefore(next->Name(), index)) break;
        ++place;
    }
    form->SetComponentIndex(place);
}

void Make_At(std::size_t index) {
    _DEFERRED_FORM& entry = Deferred()[index];
    if (!entry.IsWaiting) return;
    // Made once, even when its making fails or asks for itself again.
    entry.IsWaiting = false;
    const std::function<bool()> make = entry.Make;
    if (make()) Put_InPlace(index);
}

}  // namespace

namespace detail {

void Defer(const void* variable, std::u16string name, std::function<bool()> make) {
    std::vector<_DEFERRED_FORM>& forms = Deferred();
    std::erase_if(forms, [variable](const _DEFERRED_FORM& f) { return f.Variable == variable; });
    const int count = Application->ComponentCount();
    std::u16string after = count > 0 ? Application->Components(count - 1)->Name() : std::u16string();
    forms.push_back({variable, std::move(name), std::move(make), std::move(after)});
}

void Make(const void* variable) {
    for (std::size_t i = 0; i < Deferred().size(); ++i)
        if (Deferred()[i].Variable == variable) return Make_At(i);
}

}  // namespace detail

TCustomForm* Need_Form(std::u16string_view name) {
    for (std::size_t i = 0; i < Deferred().size(); ++i)
        if (Deferred()[i].Name == name) Make_At(i);
    return dynamic_cast<TCustomForm*>(Application->FindComponent(name));
}

bool Is_Waiting(const void* variable) {
    for (const _DEFERRED_FORM& f : Deferred())
        if (f.Variable == variable) return f.IsWaiting;
    return false;
}

void Make_DeferredForms() {
    for (std::size_t i = 0; i < Deferred().size(); ++i) Make_At(i);
}

void Drop_DeferredForms() { Deferred().clear(); }

}  // namespace SHARED_FORMS
