/*
 * Fills the install folder: CopyInstallFiles checks the target, creates it, then runs the copying
 * and unpacking parts in turn, stopping at the first that fails. Each part reports small numbers
 * of its own, which become one error code per part. Files already written stay in place after a
 * failure.
 */
#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "shared/install/safe_names.h"

namespace INSTALLER {

int CopyInstallFiles(CInstallWindow* window) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    if (layout.TargetFolderFullPath.empty()) return int(0xE0000400);
    // The install folder is made and written with full rights: the layout's
    // folder name must not lead out of Program Files.
    if (!IsSafeFolderName(layout.TargetFolderName)) return int(0xE0000400);
    // The uninstaller follows no link, so it could not remove what went
    // through one: the product goes only into a folder of its own.
    if (!INSTALL_MGR::IsLinkFreeBelow(layout.ProgramFilesFolderPath, layout.TargetFolderName)) {
        OutputDebugStringW(u"***** The install folder is a link to another folder, nothing installed *****\n");
        return int(0xE0000400);
    }
    // Both checks on the folder name must come before this call, the first that touches the disk.
    // The parts below write into the folder made here.
    window->m_InstallMgr.CreateFolderPath(layout.TargetFolderFullPath);
    if (CopyConfigFiles(window) != 0) return int(0xE0000401);
    if (UnpackAppFiles(window) != 0) return int(0xE0000402);
    if (CopySkinFolder(window) != 0) return int(0xE0000403);
    if (CopyLanguageFolders(window) != 0) return int(0xE0000404);
    if (UnpackWindowsPatch(window) != 0) return int(0xE0000405);
    return 0;
}

int CopyConfigFiles(CInstallWindow* window) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    // A name that repeats its partner's is not wanted twice: with one icon for install and
    // uninstall, only the first row copies it.
    const struct {
        std::u16string name;
        bool wanted;
    } rows[] = {
        {u"SetupLayout.ini", true},
        {u"AppConfig-V1.ini", true},
        {u"AppConfig-V2.ini", true},
        {layout.InstallIconFileName, !layout.InstallIconFileName.empty()},
        {layout.UninstallIconFileName,
         !layout.UninstallIconFileName.empty() && layout.UninstallIconFileName != layout.InstallIconFileName},
        {layout.DeviceActiveIconFileName, !layout.DeviceActiveIconFileName.empty()},
        {layout.DeviceUnactiveIconFileName, !layout.DeviceUnactiveIconFileName.empty() &&
                                                layout.DeviceUnactiveIconFileName != layout.DeviceActiveIconFileName},
        {layout.SurroundDemoFileName, !layout.SurroundDemoFileName.empty()},
        // The application's desktop entries name it.
        {layout.AppShortcutIconFileName, !layout.AppShortcutIconFileName.empty()},
    };
    for (const auto& row : rows) {
        // An unsafe name or a missing source skips that row alone, and the result stays 0, so an
        // incomplete set of these files does not stop the install.
        if (!row.wanted || !IsSafeFileName(row.name)) continue;
        const std::u16string source = layout.SourceFolderFullPath + row.name;
        const std::u16string target = layout.TargetFolderFullPath + row.name;
        if (!FileExists(source)) continue;
        window->m_InstallMgr.CopyOneFile(source, target);
        // Clears a read-only attribute on the copy, which would keep FinishInstall from writing
        // the chosen language into SetupLayout.ini.
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    return 0;
}

// Odd results mean a resource was not found, even ones that its file could not be written: 1 and 2
// for LinkRelay.exe, 3 and 4 for the application. A name that is not plain also gives 4, before
// any path is made of it.
int UnpackAppFiles(CInstallWindow* window) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    INSTALL_MGR::CInstallMgr& mgr = window->m_InstallMgr;
    DWORD size = 0;
    const BYTE* relay = mgr.UnpackResource(112, u"APP", &size);
    if (!relay) return 1;
    if (mgr.WriteResourceToFile(layout.TargetFolderFullPath + u"LinkRelay.exe", relay, size) != 0) return 2;
    const BYTE* app = mgr.UnpackResource(106, u"APP", &size);
    if (!app) return 3;
    if (!IsSafeFileName(layout.AppFileName) ||
        mgr.WriteResourceToFile(layout.TargetFolderFullPath + layout.AppFileName, app, size) != 0)
        return 4;
    return 0;
}

}  // namespace INSTALLER
