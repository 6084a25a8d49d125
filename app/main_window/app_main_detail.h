// What the main-window manager's files share: the controls of the two windows
// found by name.
#pragma once

#include "app/core/main_forms.h"
#include "platform/vcl/vcl.h"

namespace APP_MAIN_MGR::detail {

// The control of that name on the window, or null when the window or the
// control is missing or of another class.
template <class T>
T* Find(TForm* form, const char16_t* name) {
    return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}
template <class T>
T* V1(const char16_t* name) {
    return Find<T>(Get_MainForm_V1(), name);
}
template <class T>
T* V2(const char16_t* name) {
    return Find<T>(Get_MainForm_V2(), name);
}

}  // namespace APP_MAIN_MGR::detail
