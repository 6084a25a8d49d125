#include "shared/install/message_pump.h"

#include "platform/vcl/winuser.h"
#include "platform/win/sync.h"

namespace INSTALL_MGR {

void PumpMessagesFor(int milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start <= DWORD(milliseconds)) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A short pause so the loop does not spin a core while it waits.
        Sleep(1);
    }
}

}  // namespace INSTALL_MGR
