// VelquinUninstall_x32: removes what the installer put on the machine.
#include <string>
#include <vector>

#include "platform/vcl/heap.h"
#include "platform/vcl/vcl.h"
#include "platform/win/files.h"
#include "uninstaller/main_window/winmain.h"

// Makes the process-wide settings before anything else, then gathers ParamStr 0 through ParamCount
// inclusive, so element 0 is the program's path, and returns UninstallerWinMain's status.
int main() {
    vcl::TuneHeap();
    vcl::ShowSystemFolderRefusals();
    win::RootUsesOnlyItsOwnSystemRoot();
    std::vector<std::u16string> arguments;
    for (int i = 0; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
    return UninstallerWinMain(arguments);
}
