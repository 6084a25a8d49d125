/*
 * Asks through the installed hook, otherwise through a message box without an owner, where only OK
 * confirms.
 */
#include "app/core/warning_dialog.h"

#include "platform/vcl/winuser.h"

bool (*g_ShowWarningDialog)(const std::u16string& question) = nullptr;

bool Ask_Warning(const std::u16string& question) {
    if (g_ShowWarningDialog) return g_ShowWarningDialog(question);
    return MessageBoxW(nullptr, question.c_str(), u"", MB_OKCANCEL) == IDOK;
}
