// Forms that a program makes at their first use instead of at start: the
// windows that the first window shown does not show. The start defers them
// in the order in which it would have made them; whoever reaches one asks
// Need_Form, which has the application object make it into its form
// variable, at the place among the application's components that it would
// have had (the layout tool lists the forms in that order), and then runs
// its wiring. A form is made once; one that was made and went stays gone.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/vcl/vcl.h"

namespace SHARED_FORMS {

namespace detail {
// make answers whether it made the form (not when the variable held one).
void Defer(const void* variable, std::u16string name, std::function<bool()> make);
void Make(const void* variable);
}  // namespace detail

// The form of that class into variable at its first need; name is the
// component name its constructor gives it; wire runs once it is made.
template <class T>
void Defer_Form(T*& variable, std::u16string name, void (*wire)(T* form) = nullptr) {
    detail::Defer(&variable, std::move(name), [&variable, wire] {
        if (variable) return false;
        Application->CreateForm(variable);
        if (wire && variable) wire(variable);
        return true;
    });
}

// The form in variable, made now when it is still waiting; null when it
// was never deferred and is not there.
template <class T>
T* Need_Form(T*& variable) {
    if (!variable) detail::Make(&variable);
    return variable;
}

// The same by component name, for code that knows no form class: the form
// of that name among the application's, made now when it is still waiting.
TCustomForm* Need_Form(std::u16string_view name);

// Whether the form in variable is deferred and not made yet.
bool Is_Waiting(const void* variable);

// Every form still waiting, in the order they were deferred.
void Make_DeferredForms();

// Forget every form still waiting: from now on none is made (the end of
// the program, and a test's clean-up).
void Drop_DeferredForms();

}  // namespace SHARED_FORMS
