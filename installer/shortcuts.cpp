/*
 * Creates the Start menu link and, if the layout asks for it, a desktop link. The name is checked
 * first, so a bad one returns before anything is written. It must run after CopyInstallFiles,
 * which puts the link's target and icon into the install folder.
 */
#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/sysinfo.h"

namespace INSTALLER {

int CreateAppShortcuts(CInstallWindow* window) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    std::u16string extension;
    const int check = CheckLinkExtension(layout.AppShortcutName, extension);
    if (check == 1) {
        OutputDebugStringW(u"***** AppShortcutName NO file extension name ERROR! *****\n");
        return int(0xE0000602);
    }
    if (check == 2) {
        OutputDebugStringW(u"***** AppShortcutName file extension name ERROR! *****\n");
        return int(0xE0000603);
    }
    // The link is written with full rights: one plain file name only.
    if (!IsSafeFileName(layout.AppShortcutName)) {
        OutputDebugStringW(u"***** AppShortcutName is not a plain file name! *****\n");
        return int(0xE0000603);
    }
    win::Log_Line(u"@@@@@ AppShortcutName = %s @@@@@\n", layout.AppShortcutName.c_str());
    win::Log_Line(u"@@@@@ ExtensionFileNameT = %s @@@@@\n", extension.c_str());

    _SHORTCUT_INFO link;
    link.SubFolderName = layout.ShortcutFolderName;
    // The link starts LinkRelay.exe and passes the application's file name as its argument.
    link.TargetPath = layout.TargetFolderFullPath + u"LinkRelay.exe";
    link.LinkFileName = layout.AppShortcutName;
    link.Arguments = layout.AppFileName;
    link.WorkingDirectory = layout.TargetFolderFullPath;
    link.SpecialFolderId = CSIDL_COMMON_PROGRAMS;
    link.IconLocation = layout.TargetFolderFullPath + layout.AppShortcutIconFileName;
    // An empty folder name is allowed and leaves the subfolder empty; any other must pass the
    // folder test.
    const bool folderOk = layout.ShortcutFolderName.empty() || IsSafeFolderName(layout.ShortcutFolderName);
    if (!folderOk || window->m_InstallMgr.CreateShortcutV2(link) != 0) {
        OutputDebugStringW(u"***** CreateShortcutV2 ERROR! *****\n");
        return int(0xE0000604);
    }
    // Only the exact text "1" asks for the desktop link. It reuses the filled record with another
    // folder, and its failure does not fail the step.
    if (layout.CreateDesktopShortcut == u"1") {
        link.SubFolderName.clear();
        link.SpecialFolderId = CSIDL_COMMON_DESKTOPDIRECTORY;
        window->m_InstallMgr.CreateShortcutV2(link);
    }
    return 0;
}

}  // namespace INSTALLER
