// The uninstaller's entry: the command line, the administrator check, the
// setup lock, the forms and the message loop.
#pragma once

#include <string>
#include <vector>

// The program's entry: arguments as the command line gives them (0 the
// program's path). 0 once the window was set up and the message loop
// ended; 1 for a start that was refused or failed.
int UninstallerWinMain(const std::vector<std::u16string>& arguments);
