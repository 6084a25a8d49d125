// Velquin_Setup_x32: the installer.
#include "installer/window/main_form.h"
#include "platform/vcl/heap.h"
#include "platform/vcl/vcl.h"
#include "platform/win/files.h"

int main() {
    vcl::TuneHeap();
    vcl::ShowSystemFolderRefusals();
    win::RootUsesOnlyItsOwnSystemRoot();
    std::vector<std::u16string> arguments;
    // ParamCount leaves out the program itself, so the loop includes its value: two arguments give
    // three entries, ParamStr(0) first.
    for (int i = 0; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
    return INSTALLER::InstallerWinMain(arguments);
}
