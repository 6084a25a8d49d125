// VelquinUninstall_x32: removes what the installer put on the machine.
#include "platform/vcl/heap.h"
#include "platform/vcl/vcl.h"
#include "uninstaller/main_window/winmain.h"

int main() {
    vcl::TuneHeap();
    vcl::ShowSystemFolderRefusals();
    return UninstallerWinMain();
}
