/*
 * Passes a left press to the Windows move loop, releasing the mouse capture first so that loop can
 * follow the mouse.
 */
#include "shared/forms/window_drag.h"

namespace SHARED_FORMS {

void Drag_Window(TCustomForm* form, TMouseButton button) {
    if (!form || button != mbLeft) return;
    ReleaseCapture();
    // SC_MOVE with HTCAPTION.
    form->Perform(WM_SYSCOMMAND, 0xF012, 0);
    Application->ProcessMessages();
}

}  // namespace SHARED_FORMS
