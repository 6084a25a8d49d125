// The uninstaller's entry: the administrator gate, the command-line log, the
// "-IDE" switch, the forms and the message loop.
#pragma once

// Non-zero when this process runs with an elevated token.
int IsUserAdmin();
// 0 once the window was set up and the message loop ended; 1 for a start
// that was refused or failed.
int UninstallerWinMain();
