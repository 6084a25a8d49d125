// VelquinUninstall_x32: removes what the installer put on the machine.
#include "uninstaller/main_window/winmain.h"

int main() { return UninstallerWinMain(); }
