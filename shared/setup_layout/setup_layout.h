// SetupLayout.ini, the file all three programs share: its reader into the
// layout record, and the two writers of single keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shared/install/safe_names.h"

namespace REGINI_MGR {
class CIniMgr;
}

using SECTION_PAIR_LIST = std::vector<std::pair<std::u16string, std::u16string>>;

// Every value stays text as the INI manager returns it; flags are compared as
// the text "1" or "0" by their readers.
struct _APPLICATION_FOLDER_PATH {
    std::u16string SystemFolderPath;
    std::u16string NativeSystemFolderPath;
    std::u16string ProgramFilesFolderPath;
    std::u16string SourceAppFileName;
    std::u16string AppFolderPath;
    std::u16string SourceFolderFullPath;
    std::u16string TargetFolderFullPath;
    std::u16string SetupLayoutFullPath;
    std::u16string SkinFolderFullPath;
    std::u16string LanguageEncrypt;
    std::u16string DefaultLanguage;
    std::u16string AppLanguage;
    std::u16string LanguageFolderName;
    std::u16string ExtraCopyFolder;
    SECTION_PAIR_LIST MultiLanguageFolderMap;
    std::u16string RegionCut;
    std::u16string SinkEncrypt;
    std::u16string DefaultSkin;
    std::u16string SkinFolderName;
    std::u16string AppSkin;
    std::u16string AppFormTransparentColor;
    std::u16string InstallAppTitle;
    std::u16string InstallIconFileName;
    std::u16string TargetFolderName;
    std::u16string ShortcutFolderName;
    std::u16string AppShortcutName;
    std::u16string AppShortcutIconFileName;
    std::u16string Install_CheckHardwareDevice;
    std::u16string CreateDesktopShortcut;
    std::u16string NoReboot_RunAPP;
    std::u16string Boot_StartAPP_OnOff;
    std::u16string UninstallAppTitle;
    std::u16string UninstallIconFileName;
    std::u16string UninstallShortcutName;
    std::u16string Publisher;
    std::u16string UninstallDisplayName;
    std::u16string UninstallFileName;
    std::u16string Uninstall_CheckHardwareDevice;
    std::u16string Uninstall_DeleteFolder;
    std::u16string AppFileName;
    std::u16string AppTitle;
    std::u16string SurroundDemoFileName;
    std::u16string TrayIconHint;
    std::u16string TrayIconRestoreType;
    std::u16string TrayIconPopupMenuType;
    std::u16string DeviceActiveIconFileName;
    std::u16string DeviceUnactiveIconFileName;
    std::u16string BootStartMinimize;
    std::u16string StartMenuMinimize;
    std::u16string ButtonCloseApp;
    std::u16string InitTimerTimes;
    std::u16string ComponentDialogHotKey;
    std::u16string FirstTimeInsertDevice;
    std::u16string MainForm_UI_Type;
};

// The one record of each program.
extern _APPLICATION_FOLDER_PATH g_ApplicationFolderPath;

// Reads iniFileName beside the program at programPath into the record. A file
// that cannot be loaded leaves everything but the four program-path fields as
// they were.
void LoadSetupLayout(std::u16string iniFileName, std::u16string programPath,
                     _APPLICATION_FOLDER_PATH* record);

// Appends (key, value) for every key of the section, in the section's order.
void ReadIniSectionPairs(REGINI_MGR::CIniMgr* iniMgr, std::u16string section,
                         SECTION_PAIR_LIST* pairs);

// Results of the two writers.
inline constexpr int SETUP_LAYOUT_WRITE_OK = 0;
inline constexpr int SETUP_LAYOUT_LOAD_FAILED = 1;
// The file could not be saved.
inline constexpr int SETUP_LAYOUT_WRITE_FAILED = 2;

// Sets "DefaultLanguage" and "AppLanguage" of the section, each only when its
// value is given (a key the file lacks is added), and saves the file.
int SaveAppLanuageToIniFile(std::u16string iniPath, std::u16string section,
                            std::u16string defaultLanguage, std::u16string appLanguage);

// Sets one key (when the value is not empty) and saves the file; 2 also when
// the file lacks the key, which is not added.
int WriteIniValue(std::u16string iniPath, std::u16string section, std::u16string key,
                  std::u16string value);

// Names from the file become folder and file names that the setup steps create
// and delete with full rights. A field meant as a single name must be one: not
// empty where the steps need it, not absolute, no separator, no "." or "..".
// Returns the names of the offending fields; empty when every name can be used.
std::vector<std::u16string> Check_LayoutNames(const _APPLICATION_FOLDER_PATH& record);
