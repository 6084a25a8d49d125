// The look of the controls that a skin puts on a dialog at run time. The
// dialogs bind their designed controls themselves; these walk the dialog's
// name list and reach only the run-time pictures and labels.
#pragma once

#include <string>
#include <vector>

#include "app/core/forward.h"

class TForm;

// Picture and bounds of every run-time picture; text, font, colour and
// bounds of every run-time label, from the current skin.
void ApplySkinToForm(SKIN_MGR::CSkinMgr& skinMgr, const std::vector<std::u16string>& names, TForm* form,
                     std::u16string skinRoot, std::u16string skinName, std::u16string section);
// Transparency, text, font, colour and bounds of every run-time label, from
// the current language.
void ApplyLanguageToForm(MULTI_LANGUAGE_MGR::CLanguageMgr& languageMgr, const std::vector<std::u16string>& names,
                         TForm* form, std::u16string languageName, std::u16string section);
