// The uninstaller's entry: the administrator gate, the command-line log, the
// "-IDE" switch, the forms and the message loop.
#pragma once

// Non-zero when this process runs with an elevated token.
int IsUserAdmin();
// Always 0.
int UninstallerWinMain();
