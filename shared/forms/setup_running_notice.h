// The refusal of a second setup program, shown before any window of this one
// exists: the notice in the skin and language that the layout beside the
// program names, or in its design and the plain text where they can't be read.
#pragma once

#include <string>

#include "shared/forms/info_form.h"

namespace SHARED_FORMS {

// installed: the program runs from the install folder, whose layout names the
// language in use (AppLanguage); else the layout's first language
// (DefaultLanguage).
void Show_SetupRunningNotice(const _INFO_FORM_DESIGN& design, const std::u16string& programPath, bool installed);

}  // namespace SHARED_FORMS
