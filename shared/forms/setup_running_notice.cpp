/*
 * Shows one modal message window for the time before the setup program has a main window. The
 * layout is read first, because it names the skin folder and the language whose files are loaded
 * next. Each of the two that loads is passed to the form through looks, and one that fails is left
 * out there, so a missing skin doesn't stop the translated text and the reverse. The caption is
 * chosen last, just before the window opens.
 */
#include "shared/forms/setup_running_notice.h"

#include <vector>

#include "shared/install/install_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "shared/skins/skin_mgr.h"

namespace SHARED_FORMS {

void Show_SetupRunningNotice(const _INFO_FORM_DESIGN& design, const std::u16string& programPath, bool installed) {
    Show_StartNotice(design, programPath, installed, u"Text_Setup_Running", INSTALL_MGR::kSetupRunningNotice);
}

void Show_StartNotice(const _INFO_FORM_DESIGN& design, const std::u16string& programPath, bool installed,
                      const std::u16string& textName, const std::u16string& plainText) {
    _APPLICATION_FOLDER_PATH layout;
    LoadSetupLayout(u"SetupLayout.ini", programPath, &layout);
    const std::vector<std::u16string> sections = {design.Section};
    // Both managers must be declared before the form: looks holds their addresses, and locals are
    // destroyed in reverse order, so they outlive the window that uses them.
    SKIN_MGR::CSkinMgr skins;
    MULTI_LANGUAGE_MGR::CLanguageMgr languages;
    _FORM_LOOKS looks;
    // The programs read both files plainly, whatever the layout's flags say.
    if (!layout.SkinFolderFullPath.empty() &&
        skins.Load_Skins(layout.SkinFolderFullPath, u"SkinSetting.ini", sections, nullptr, 0) == 0) {
        looks.SkinMgr = &skins;
        looks.SkinFolderPath = layout.SkinFolderFullPath;
        looks.SkinName = layout.DefaultSkin;
    }
    const std::u16string language = installed ? layout.AppLanguage : layout.DefaultLanguage;
    // With the folder name "Language" and the language "English" this ends in
    // "Language\English\Language.ini". No backslash is added after the source folder, so the
    // layout has to supply that one.
    const std::u16string file =
        layout.SourceFolderFullPath + layout.LanguageFolderName + u"\\" + language + u"\\Language.ini";
    if (!language.empty() && languages.Load_Languages(language, file, sections, nullptr, 0) == 0) {
        looks.LanguageMgr = &languages;
        looks.LanguageName = language;
    }
    TInfoForm notice(nullptr, design, looks);
    MULTI_LANGUAGE_MGR::CTextComponent text;
    text.m_ComponentName = textName;
    if (looks.LanguageMgr)
        languages.Get_TextComponent(&text, language, design.Section, SKIN_MGR::SKIN_APPLY_ALL);
    if (text.m_Text.empty()) notice.Label_InfoText_Msg->Caption = plainText;
    else
        languages.Set_LabelText(notice.Label_InfoText_Msg, &text, u"", SKIN_MGR::SKIN_APPLY_ALL);
    notice.ShowModal();
}

}  // namespace SHARED_FORMS
