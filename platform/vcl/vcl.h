// The class library of the system's windows, on Qt 6 Widgets.
//
// Properties are Property<T> members: reading one gives its value
// (`Image1->Left`, `Label1->Caption()`), assigning one runs the control's
// setter, which mirrors it into the control's Qt widget
// (`Image1->Left = 10; Label1->Font->Color = clRed;`). State that nothing on
// screen depends on (Tag, Checked of a menu item, dialog options) is a plain
// member. Events are std::function members, called with the class library's
// arguments. Computed read-only values are methods (ComponentCount(),
// Controls(i), ClassName()). Everything runs on the user-interface thread,
// the thread of the QApplication, which TApplication::Initialize makes.
#pragma once

#include "platform/vcl/classes.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/winuser.h"
