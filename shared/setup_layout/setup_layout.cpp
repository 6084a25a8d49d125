/*
 * Fills the layout record from the program's own path, the settings file beside it and the
 * system's folders, and writes single keys back to such a file. LoadSetupLayout works in that
 * order because each step feeds the next: the program path locates the file, and the names in the
 * file complete the full paths. Two tables tie each section and key to a record field, and
 * ReadRows walks them. Loading does not judge the names; Check_LayoutNames does that on a filled
 * record, and a caller has to run it before it acts on them. The writers open the file afresh and
 * leave the record alone.
 */
#include "shared/setup_layout/setup_layout.h"

#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "shared/settings/ini_mgr.h"

using REGINI_MGR::CIniMgr;

// Its texts are empty until LoadSetupLayout is called with its address.
_APPLICATION_FOLDER_PATH g_ApplicationFolderPath;

namespace {

// One key of the file and the place its value goes. The pointer to member lets a single loop fill
// any text field of whatever record it is given.
struct KeyRow {
    const char16_t* section;
    const char16_t* key;
    const char16_t* defaultValue;  // null: the empty text stays
    std::u16string _APPLICATION_FOLDER_PATH::*field;
};

using R = _APPLICATION_FOLDER_PATH;

// The keys in the order they are read. [MultiLanguageFolderMap] is read as a
// whole between "AppLanguage" and "ExtraCopyFolder".
constexpr KeyRow kLanguageRows[] = {
    {u"Language", u"LanguageEncrypt", u"0", &R::LanguageEncrypt},
    {u"Language", u"LanguageFolderName", nullptr, &R::LanguageFolderName},
    {u"Language", u"DefaultLanguage", nullptr, &R::DefaultLanguage},
    {u"Language", u"AppLanguage", nullptr, &R::AppLanguage},
};

// A row without a default leaves its field empty when the file gives no value, so readers must
// cope with empty text. A new row whose value is used as a single file or folder name also needs
// an entry in Check_LayoutNames.
constexpr KeyRow kOtherRows[] = {
    {u"Language", u"ExtraCopyFolder", nullptr, &R::ExtraCopyFolder},
    {u"Skin", u"RegionCut", u"1", &R::RegionCut},
    {u"Skin", u"SinkEncrypt", u"0", &R::SinkEncrypt},
    {u"Skin", u"SkinFolderName", nullptr, &R::SkinFolderName},
    {u"Skin", u"DefaultSkin", nullptr, &R::DefaultSkin},
    {u"Skin", u"AppSkin", u"JQX", &R::AppSkin},
    {u"Skin", u"AppFormTransparentColor", u"0", &R::AppFormTransparentColor},
    {u"Install", u"InstallAppTitle", nullptr, &R::InstallAppTitle},
    {u"Install", u"InstallIconFileName", nullptr, &R::InstallIconFileName},
    {u"Install", u"TargetFolderName", nullptr, &R::TargetFolderName},
    {u"Install", u"ShortcutFolderName", nullptr, &R::ShortcutFolderName},
    {u"Install", u"AppShortcutName", nullptr, &R::AppShortcutName},
    {u"Install", u"AppShortcutIconFileName", nullptr, &R::AppShortcutIconFileName},
    {u"Install", u"Install_CheckHardwareDevice", nullptr, &R::Install_CheckHardwareDevice},
    {u"Install", u"CreateDesktopShortcut", nullptr, &R::CreateDesktopShortcut},
    {u"Install", u"NoReboot_RunAPP", nullptr, &R::NoReboot_RunAPP},
    {u"Install", u"Boot_StartAPP_OnOff", nullptr, &R::Boot_StartAPP_OnOff},
    {u"Uninstall", u"UninstallAppTitle", nullptr, &R::UninstallAppTitle},
    {u"Uninstall", u"UninstallIconFileName", nullptr, &R::UninstallIconFileName},
    {u"Uninstall", u"UninstallShortcutName", nullptr, &R::UninstallShortcutName},
    {u"Uninstall", u"Publisher", nullptr, &R::Publisher},
    {u"Uninstall", u"UninstallDisplayName", nullptr, &R::UninstallDisplayName},
    {u"Uninstall", u"UninstallFileName", nullptr, &R::UninstallFileName},
    {u"Uninstall", u"Uninstall_CheckHardwareDevice", nullptr, &R::Uninstall_CheckHardwareDevice},
    {u"Uninstall", u"Uninstall_DeleteFolder", nullptr, &R::Uninstall_DeleteFolder},
    {u"Application", u"AppFileName", nullptr, &R::AppFileName},
    {u"Application", u"AppTitle", nullptr, &R::AppTitle},
    {u"Application", u"SurroundDemoFileName", nullptr, &R::SurroundDemoFileName},
    {u"Application", u"TrayIconHint", nullptr, &R::TrayIconHint},
    {u"Application", u"TrayIconRestoreType", nullptr, &R::TrayIconRestoreType},
    {u"Application", u"TrayIconPopupMenuType", nullptr, &R::TrayIconPopupMenuType},
    {u"Application", u"DeviceActiveIconFileName", nullptr, &R::DeviceActiveIconFileName},
    {u"Application", u"DeviceUnactiveIconFileName", nullptr, &R::DeviceUnactiveIconFileName},
    {u"Application", u"BootStartMinimize", nullptr, &R::BootStartMinimize},
    {u"Application", u"StartMenuMinimize", nullptr, &R::StartMenuMinimize},
    {u"Application", u"ButtonCloseApp", nullptr, &R::ButtonCloseApp},
    {u"Application", u"InitTimerTimes", nullptr, &R::InitTimerTimes},
    {u"Application", u"ComponentDialogHotKey", nullptr, &R::ComponentDialogHotKey},
    {u"Application", u"FirstTimeInsertDevice", nullptr, &R::FirstTimeInsertDevice},
    {u"Application", u"MainForm_UI_Type", nullptr, &R::MainForm_UI_Type},
};

void ReadRows(CIniMgr& ini, const KeyRow* rows, std::size_t count, _APPLICATION_FOLDER_PATH* record) {
    for (std::size_t i = 0; i < count; ++i) {
        std::u16string value = ini.Read_Value(rows[i].section, rows[i].key);
        // A key that is present but empty gets the default too, so the file cannot set such a
        // field to empty text.
        if (value.empty() && rows[i].defaultValue) value = rows[i].defaultValue;
        // The field is overwritten even with an empty value, so nothing of an earlier load
        // survives in it.
        record->*rows[i].field = std::move(value);
    }
}

}  // namespace

void LoadSetupLayout(std::u16string iniFileName, std::u16string programPath,
                     _APPLICATION_FOLDER_PATH* record) {
    // Only a backslash counts as a separator. "C:\Setup\Run.exe" splits into "Run.exe" and
    // "C:\Setup\"; a bare "Run.exe" leaves the folder empty, and the settings file is then opened
    // by its name alone.
    std::size_t slash = programPath.rfind(u'\\');
    if (slash == std::u16string::npos) {
        record->SourceAppFileName = programPath;
        record->SourceFolderFullPath.clear();
    } else {
        record->SourceAppFileName = programPath.substr(slash + 1);
        // The folder keeps its final backslash, because the paths below are joined to it without
        // one.
        record->SourceFolderFullPath = programPath.substr(0, slash + 1);
    }
    win::Log_Line(u"##### SourceAppFileName = %s\n", record->SourceAppFileName.c_str());
    win::Log_Line(u"##### SourceFolderFullPath = %s\n", record->SourceFolderFullPath.c_str());
    record->AppFolderPath = record->SourceFolderFullPath;
    record->SetupLayoutFullPath = record->SourceFolderFullPath + iniFileName;

    CIniMgr ini;
    // The paths set above stay valid on this exit, but the caller gets no result and has to tell
    // from the record that no file was read.
    if (ini.Load_File(record->SetupLayoutFullPath) != 0) return;

    ReadRows(ini, kLanguageRows, std::size(kLanguageRows), record);
    ReadIniSectionPairs(&ini, u"MultiLanguageFolderMap", &record->MultiLanguageFolderMap);
    ReadRows(ini, kOtherRows, std::size(kOtherRows), record);

    {
        INSTALL_MGR::CInstallMgr install;
        record->SystemFolderPath = install.GetSystemFolder();
        record->NativeSystemFolderPath = install.GetNativeSystemFolder();
        // Has to be set before TargetFolderFullPath is put together below.
        record->ProgramFilesFolderPath = install.GetProgramFilesFolder();
    }
    // These two need the names read above. The skin path ends without a backslash, the target path
    // with one: "C:\Program Files\" and "App" give "C:\Program Files\App\". An empty name adds
    // nothing, so the path stays at the parent folder.
    record->SkinFolderFullPath = record->SourceFolderFullPath + record->SkinFolderName;
    record->TargetFolderFullPath = record->ProgramFilesFolderPath + record->TargetFolderName + u"\\";
}

void ReadIniSectionPairs(CIniMgr* iniMgr, std::u16string section, SECTION_PAIR_LIST* pairs) {
    std::vector<std::u16string> keys;
    iniMgr->Get_SectionKeys(section, keys);
    // Pairs already in the list stay, so a caller that wants this section alone passes an empty
    // list.
    for (const auto& key : keys) pairs->emplace_back(key, iniMgr->Read_Value(section, key));
}

int SaveAppLanuageToIniFile(std::u16string iniPath, std::u16string section,
                            std::u16string defaultLanguage, std::u16string appLanguage) {
    CIniMgr ini;
    if (ini.Load_File(iniPath) != 0) return SETUP_LAYOUT_LOAD_FAILED;
    // A failure is noted and the work goes on, so that one key that cannot be written does not
    // keep the other from being stored.
    bool failed = false;
    // Each write already saves the file (auto-save); a key the file lacks is
    // added, so that the choice holds at the next start.
    if (!defaultLanguage.empty() && ini.Write_OrAddValue(section, u"DefaultLanguage", defaultLanguage) != 0)
        failed = true;
    if (!appLanguage.empty() && ini.Write_OrAddValue(section, u"AppLanguage", appLanguage) != 0)
        failed = true;
    // Runs even when both values were empty or a write failed. A good save here does not clear an
    // earlier failure: the result is still SETUP_LAYOUT_WRITE_FAILED.
    if (ini.Save_File() != 0) failed = true;
    return failed ? SETUP_LAYOUT_WRITE_FAILED : SETUP_LAYOUT_WRITE_OK;
}

int WriteIniValue(std::u16string iniPath, std::u16string section, std::u16string key,
                  std::u16string value) {
    CIniMgr ini;
    if (ini.Load_File(iniPath) != 0) return SETUP_LAYOUT_LOAD_FAILED;
    bool failed = false;
    // An empty value skips the write, so this function cannot blank a key: the old value stays,
    // the file is saved as loaded, and the result is SETUP_LAYOUT_WRITE_OK if that save succeeds.
    if (!value.empty() && ini.Write_Value(section, key, value) != 0) failed = true;
    if (ini.Save_File() != 0) failed = true;
    return failed ? SETUP_LAYOUT_WRITE_FAILED : SETUP_LAYOUT_WRITE_OK;
}

std::vector<std::u16string> Check_LayoutNames(const _APPLICATION_FOLDER_PATH& record) {
    // The name is the text reported to the caller; required decides only what an empty value
    // means.
    struct NameField {
        const char16_t* name;
        std::u16string R::*field;
        bool required;
    };
    // Required: an empty name would make the steps act on the parent folder
    // itself (Program Files, the start menu's programs folder).
    static constexpr NameField fields[] = {
        {u"TargetFolderName", &R::TargetFolderName, true},
        {u"ShortcutFolderName", &R::ShortcutFolderName, true},
        {u"AppFileName", &R::AppFileName, true},
        {u"UninstallFileName", &R::UninstallFileName, true},
        {u"AppShortcutName", &R::AppShortcutName, false},
        {u"UninstallShortcutName", &R::UninstallShortcutName, false},
        {u"SkinFolderName", &R::SkinFolderName, false},
        {u"LanguageFolderName", &R::LanguageFolderName, false},
        {u"ExtraCopyFolder", &R::ExtraCopyFolder, false},
        {u"DefaultSkin", &R::DefaultSkin, false},
        {u"DefaultLanguage", &R::DefaultLanguage, false},
        {u"AppLanguage", &R::AppLanguage, false},
        {u"AppSkin", &R::AppSkin, false},
        {u"InstallIconFileName", &R::InstallIconFileName, false},
        {u"UninstallIconFileName", &R::UninstallIconFileName, false},
        {u"AppShortcutIconFileName", &R::AppShortcutIconFileName, false},
        {u"DeviceActiveIconFileName", &R::DeviceActiveIconFileName, false},
        {u"DeviceUnactiveIconFileName", &R::DeviceUnactiveIconFileName, false},
    };
    std::vector<std::u16string> bad;
    for (const auto& f : fields) {
        const std::u16string& value = record.*f.field;
        // Empty text is judged by required alone, other text by IsSingleName alone. An empty
        // AppFileName is reported and an empty AppSkin passes, while ".." is reported in either.
        if (value.empty() ? f.required : !IsSingleName(value)) bad.emplace_back(f.name);
    }
    // A language's key is also the name of its folder under the language root.
    for (const auto& entry : record.MultiLanguageFolderMap)
        if (!IsSingleName(entry.first)) bad.push_back(u"MultiLanguageFolderMap." + entry.first);
    // Fields come in table order, then the language keys in the order of the map. Only the key of
    // a pair is tested, not its value.
    return bad;
}
