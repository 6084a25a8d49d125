// Borderless windows are moved by a press on their background picture.
#pragma once

#include "platform/vcl/vcl.h"

namespace SHARED_FORMS {

// Left button only: the window follows the mouse as if held by its caption.
void Drag_Window(TCustomForm* form, TMouseButton button);

}  // namespace SHARED_FORMS
