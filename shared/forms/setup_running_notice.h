// The notices of a setup program's start, shown before any window of its own
// exists (the refusal of a second setup program, a registry that stays busy):
// in the skin and language that the layout beside the program names, or in
// the notice's design and the plain text where they can't be read.
#pragma once

#include <string>

#include "shared/forms/info_form.h"

namespace SHARED_FORMS {

// installed: the program runs from the install folder, whose layout names the
// language in use (AppLanguage); else the layout's first language
// (DefaultLanguage).
void Show_SetupRunningNotice(const _INFO_FORM_DESIGN& design, const std::u16string& programPath, bool installed);
// Any notice of the start, before the main window is there to give its looks:
// the text of the notice's section named textName, else the plain text.
void Show_StartNotice(const _INFO_FORM_DESIGN& design, const std::u16string& programPath, bool installed,
                      const std::u16string& textName, const std::u16string& plainText);

}  // namespace SHARED_FORMS
