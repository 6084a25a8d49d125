// Loading of the application's skins and languages at the first show of the
// main window.
#include <algorithm>
#include <string>
#include <vector>

#include "app/core/program_mgr.h"
#include "app/core/win_main.h"
#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"

namespace PROGRAM_MGR {

namespace {

// The sections every manager and dialog reads; the two lists differ only in
// the second name.
std::vector<std::u16string> SectionList(const char16_t* second) {
    return {u"AppMain",    second,          u"Surround",    u"Speaker",    u"Microphone",
            u"ENC",        u"ENC_Noise",    u"AGC",         u"Boost",      u"PlayGain",
            u"Magician",   u"SoundField",   u"EQ",          u"LED",        u"SettingDlg",
            u"ColorDlg",   u"InformationDlg", u"WarningDlg"};
}

// What the main window shows: the dialogs' sections are left out, their
// pictures decode when a dialog is first shown.
std::vector<std::u16string> WindowSectionList() {
    std::vector<std::u16string> sections = SectionList(u"Group_Background");
    std::erase_if(sections, [](const std::u16string& s) {
        return s == u"SettingDlg" || s == u"ColorDlg" || s == u"InformationDlg" || s == u"WarningDlg";
    });
    return sections;
}

std::u16string LanguageFilePath(const std::u16string& appFolder, const std::u16string& languageFolder,
                                const std::u16string& name) {
    std::u16string path(appFolder);
    path.append(languageFolder).append(u"\\").append(name).append(u"\\").append(u"Language.ini");
    return path;
}

}  // namespace

int CProgramMgr::Get_Skin_FromINI() {
    std::vector<std::u16string> sections = SectionList(u"Group_Background");
    *m_SkinName = m_ApplicationFolderPath->DefaultSkin;
    *m_SkinFolderPath = m_ApplicationFolderPath->SkinFolderFullPath;
    // No key: the skin files are read as plain INI text.
    const int ret = m_SkinMgr->Load_Skins(*m_SkinFolderPath, u"SkinSetting.ini", sections, nullptr, 0);
    if (ret != 0) {
        Log_Line(u"***** Open skin INI file ERROR! (ret = %d) *****\n", ret);
        return 1;
    }
    // The pictures the window shows first are read and checked on other
    // threads while the start goes on to the languages and the device; the
    // skin steps then find them ready. Each decodes when first drawn.
    std::vector<std::u16string> pictures =
        m_SkinMgr->Get_FirstPictureFileNames(*m_SkinFolderPath, *m_SkinName, WindowSectionList());
    // And the highlight that the bring-up puts on the selected groups.
    if (m_AppMainMgr)
        for (std::u16string& path : m_AppMainMgr->Get_StartPictureFileNames())
            if (std::find(pictures.begin(), pictures.end(), path) == pictures.end()) pictures.push_back(std::move(path));
    SKIN_MGR::PictureCache().Prefetch(pictures);
    return 0;
}

namespace {

// A control of the type-2 window's frame, which every skin made for it
// names: without it the window is an empty frame of the skin's size. (The
// type-1 window draws its design where a skin names none of its controls.)
constexpr char16_t kTypeTwoPage[] = u"Image_Notebook_Page1_Background";

}  // namespace

int CProgramMgr::Check_SetupLayout() {
    const _APPLICATION_FOLDER_PATH& layout = *m_ApplicationFolderPath;
    auto tell = [&](const std::u16string& place) {
        const std::u16string text =
            win::Format(u"INI File ERROR! (%s, %s)", layout.SetupLayoutFullPath.c_str(), place.c_str());
        Log_Line(u"***** %s *****\n", text.c_str());
        MessageBoxW(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
    };
    struct Needed {
        const char16_t* Place;
        const std::u16string _APPLICATION_FOLDER_PATH::*Field;
    };
    // Without these the window has no pictures and no texts.
    static constexpr Needed needed[] = {
        {u"[Language] LanguageFolderName", &_APPLICATION_FOLDER_PATH::LanguageFolderName},
        {u"[Language] AppLanguage", &_APPLICATION_FOLDER_PATH::AppLanguage},
        {u"[Skin] SkinFolderName", &_APPLICATION_FOLDER_PATH::SkinFolderName},
        {u"[Skin] DefaultSkin", &_APPLICATION_FOLDER_PATH::DefaultSkin},
    };
    for (const Needed& n : needed) {
        if ((layout.*n.Field).empty()) {
            tell(n.Place);
            return 1;
        }
    }
    const std::u16string& uiType = layout.MainForm_UI_Type;
    if (!uiType.empty() && uiType != u"1" && uiType != u"2")
        tell(win::Format(u"[Application] MainForm_UI_Type=%s", uiType.c_str()));
    return 0;
}

int CProgramMgr::Check_SkinFitsLayout() {
    if (m_UIType == 1 || m_SkinMgr->Get_ComponentSkin(*m_SkinName, kTypeTwoPage, u"AppMain")) return 0;
    const _APPLICATION_FOLDER_PATH& layout = *m_ApplicationFolderPath;
    const std::u16string text =
        win::Format(u"INI File ERROR! (%s, [Skin] DefaultSkin=%s does not fit the type-%d main window)",
                    layout.SetupLayoutFullPath.c_str(), m_SkinName->c_str(), m_UIType);
    Log_Line(u"***** %s *****\n", text.c_str());
    MessageBoxW(nullptr, text.c_str(), Application->Title().c_str(), MB_OK);
    return 1;
}

int CProgramMgr::Get_Language_FromINI() {
    std::vector<std::u16string> sections = SectionList(u"Group_Caption");
    const SECTION_PAIR_LIST entries = m_ApplicationFolderPath->MultiLanguageFolderMap;
    for (const auto& entry : entries) {
        const std::u16string& name = entry.first;
        const std::u16string path =
            LanguageFilePath(m_ApplicationFolderPath->AppFolderPath, m_ApplicationFolderPath->LanguageFolderName, name);
        const int ret = m_LanguageMgr->Load_Languages(name, path, sections, nullptr, 0);
        if (ret != 0) {
            Log_Line(u"***** Open language INI file ERROR, ret = %d *****", ret);
            return 2;
        }
    }
    *m_LanguageName = m_ApplicationFolderPath->AppLanguage;
    return 0;
}

}  // namespace PROGRAM_MGR

std::vector<std::u16string> DefaultSkinPictures(const std::u16string& programFolder,
                                                const std::vector<std::u16string>& documents) {
    REGINI_MGR::CIniMgr setupLayout;
    if (setupLayout.Load_File(programFolder + u"SetupLayout.ini") != 0) return {};
    const std::u16string skinName = setupLayout.Read_Value(u"Skin", u"DefaultSkin");
    const std::u16string skinFolder = programFolder + setupLayout.Read_Value(u"Skin", u"SkinFolderName");
    // The skin in use first, for its pictures; the start reads every skin later.
    // The skins' and the languages' entries go to the start's loads with
    // their documents.
    const std::vector<std::u16string> skinSections = PROGRAM_MGR::SectionList(u"Group_Background");
    SKIN_MGR::CSkinMgr skins;
    std::vector<std::u16string> pictures;
    const bool held =
        !skinName.empty() && skins.Prefetch_Skin(skinFolder, skinName, u"SkinSetting.ini", skinSections) == 0;
    if (held) pictures = skins.Get_FirstPictureFileNames(skinFolder, skinName, PROGRAM_MGR::WindowSectionList());
    // Then what the start parses after the application object is made, in
    // its order: the settings, the other skins, the languages. The main
    // window's settings are read twice at start (the lighting's colour map
    // reads its file again).
    for (const std::u16string& document : documents) REGINI_MGR::Prefetch_Document(programFolder + document, true);
    skins.Prefetch_Skins(skinFolder, u"SkinSetting.ini", skinSections, held ? skinName : std::u16string());
    skins.Offer_PrefetchedSkins();
    std::vector<std::u16string> names;
    setupLayout.Get_SectionKeys(u"MultiLanguageFolderMap", names);
    const std::u16string languageFolder = setupLayout.Read_Value(u"Language", u"LanguageFolderName");
    const std::vector<std::u16string> languageSections = PROGRAM_MGR::SectionList(u"Group_Caption");
    MULTI_LANGUAGE_MGR::CLanguageMgr languages;
    for (const std::u16string& name : names)
        languages.Prefetch_Language(name, PROGRAM_MGR::LanguageFilePath(programFolder, languageFolder, name),
                                    languageSections);
    languages.Offer_PrefetchedLanguages();
    return pictures;
}
