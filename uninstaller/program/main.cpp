// VelquinUninstall_x32: removes what the installer put on the machine.
#include "platform/vcl/heap.h"
#include "platform/vcl/vcl.h"
#include "platform/win/files.h"
#include "uninstaller/main_window/winmain.h"

int main() {
    vcl::TuneHeap();
    vcl::ShowSystemFolderRefusals();
    win::RootUsesOnlyItsOwnSystemRoot();
    return UninstallerWinMain();
}
