// Steps 4 to 7: shortcuts, the copied folders, the installed files and the
// registry entries. Only what the installer put there goes, and only through
// names that stay inside their folder.
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"
#include "shared/install/safe_names.h"
#include "uninstaller/uninstall_window.h"

namespace UNINSTALLER {

int CUninstallWindow::DeleteShortcuts() {
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    win::Log_Line(u"ShortcutFolderName = %s\n", layout.ShortcutFolderName.c_str());
    m_InstallMgr.DeleteShortcutFile(u"", layout.AppShortcutName, CSIDL_COMMON_DESKTOPDIRECTORY);
    m_InstallMgr.DeleteShortcutFile(layout.ShortcutFolderName, layout.AppShortcutName, CSIDL_COMMON_PROGRAMS);
    m_InstallMgr.DeleteShortcutFile(layout.ShortcutFolderName, layout.UninstallShortcutName, CSIDL_COMMON_PROGRAMS);
    return 0;
}

// The installer copies a folder named in the layout to the install folder
// under its last level.
void CUninstallWindow::RemoveCopiedFolder(const std::u16string& name, const char16_t* key,
                                          const std::u16string& kept) {
    if (!TargetFolderUsable() || !INSTALL_MGR::IsFolderPathName(name)) {
        win::Log_Line(u"***** %s is not a folder name, nothing removed *****\n", key);
        return;
    }
    const std::u16string folder =
        m_ApplicationFolderPath.TargetFolderFullPath + INSTALL_MGR::LastFolderLevel(name) + u"\\";
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || !IsSingleName(kept)) {
        m_InstallMgr.DeleteFolderTree(folder);
        if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) NoteNotRemoved(folder);
        return;
    }
    std::vector<std::u16string> entries;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + u"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::u16string entry(data.cFileName);
            if (entry != u"." && entry != u".." && !win::EqualsNoCase(entry, kept)) entries.push_back(entry);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    for (const std::u16string& entry : entries) {
        m_InstallMgr.DeleteFolderTree(folder + entry);
        if (GetFileAttributesW((folder + entry).c_str()) != INVALID_FILE_ATTRIBUTES) NoteNotRemoved(folder + entry);
    }
}

void CUninstallWindow::RemoveCopiedFolderOnClose(const std::u16string& name) {
    if (TargetFolderUsable() && INSTALL_MGR::IsFolderPathName(name))
        m_InstallMgr.DeleteFolderTree(m_ApplicationFolderPath.TargetFolderFullPath + INSTALL_MGR::LastFolderLevel(name) +
                                      u"\\");
}

void CUninstallWindow::NoteNotRemoved(const std::u16string& path) {
    win::Log_Line(u"***** Could not remove %s *****\n", path.c_str());
    m_NotRemoved.push_back(path);
}

int CUninstallWindow::NotRemovedResult() const { return m_NotRemoved.empty() ? 0 : 1; }

int CUninstallWindow::DeleteInstallFolders() {
    // Removals never follow a link, so what the link leads to would stay while
    // the run said it was gone: the run stops here, and a later one finishes
    // once the folder is the product's own again.
    if (TargetFolderBehindLink()) {
        m_IsTargetBehindLink = true;
        NoteNotRemoved(m_ApplicationFolderPath.TargetFolderFullPath);
        return NotRemovedResult();
    }
    RemoveCopiedFolder(m_ApplicationFolderPath.SkinFolderName, u"SkinFolderName", m_ApplicationFolderPath.DefaultSkin);
    RemoveCopiedFolder(m_ApplicationFolderPath.LanguageFolderName, u"LanguageFolderName",
                       m_ApplicationFolderPath.AppLanguage);
    return NotRemovedResult();
}

void CUninstallWindow::RemoveIfPresent(const std::u16string& name) {
    if (!IsSingleName(name) || !TargetFolderUsable()) return;
    const std::u16string path = m_ApplicationFolderPath.TargetFolderFullPath + name;
    if (!FileExists(path)) return;
    DeleteFileW(path.c_str());
    win::Log_Line(u"Delete FileName = %s\n", path.c_str());
    if (FileExists(path)) NoteNotRemoved(path);
}

int CUninstallWindow::DeleteConfigFiles() {
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    CloseStartedApp();
    // SetupLayout.ini stays until the close: a second run after an
    // interrupted one reads its names from it.
    // Both settings files: the installer copies both whatever the layout, and
    // one that stays must be named while the window can still say so.
    RemoveIfPresent(layout.MainForm_UI_Type == u"1" ? u"AppConfig-V1.ini" : u"AppConfig-V2.ini");
    RemoveIfPresent(layout.MainForm_UI_Type == u"1" ? u"AppConfig-V2.ini" : u"AppConfig-V1.ini");
    RemoveIfPresent(layout.SurroundDemoFileName);
    if (!layout.InstallIconFileName.empty()) RemoveIfPresent(layout.InstallIconFileName);
    if (!layout.UninstallIconFileName.empty() && layout.UninstallIconFileName != layout.InstallIconFileName)
        RemoveIfPresent(layout.UninstallIconFileName);
    if (!layout.AppShortcutIconFileName.empty()) RemoveIfPresent(layout.AppShortcutIconFileName);
    if (!layout.DeviceActiveIconFileName.empty()) RemoveIfPresent(layout.DeviceActiveIconFileName);
    if (!layout.DeviceUnactiveIconFileName.empty()) RemoveIfPresent(layout.DeviceUnactiveIconFileName);
    RemoveIfPresent(layout.AppFileName);
    char16_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::u16string package = std::u16string(temp) + u"Windows6.1-KB3033929.msu";
    DeleteFileW(package.c_str());
    win::Log_Line(u"Delete File KB3033929 File Path = %s\n", package.c_str());
    return NotRemovedResult();
}

int CUninstallWindow::RemoveRegistryEntries() {
    // The uninstall entry and the device-ID group stay until the close's
    // final removal: a run that ends before it (killed on the done page or in
    // a later step, or failed) leaves the files the entry starts, the entry to
    // run it again, and the devices that run's start check and device steps
    // look for.
    // An empty name would be the Run key's default value, which is not ours.
    if (!m_ApplicationFolderPath.AppFileName.empty()) m_InstallMgr.DeleteRunValue(m_ApplicationFolderPath.AppFileName);
    return 0;
}

}  // namespace UNINSTALLER
