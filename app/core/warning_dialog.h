// The confirmation dialog as the features ask it. The dialogs put the
// program's own dialog here; until they do, a message box with OK and
// Cancel asks, which the tests answer through the window layer.
#pragma once

#include <string>

// True when the user confirmed; null: the message box.
extern bool (*g_ShowWarningDialog)(const std::u16string& question);

// Shown modally; true for Yes, false for Cancel or any other close.
bool Ask_Warning(const std::u16string& question);
