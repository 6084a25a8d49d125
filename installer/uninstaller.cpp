/*
 * Checks the layout's names for the uninstaller, creates its shortcut in the common Programs
 * folder and then registers the uninstall program, giving back 0 or a code for the step that
 * stopped it.
 */
#include "installer/install_window.h"
#include "platform/win/debug.h"
#include "platform/win/sysinfo.h"

namespace INSTALLER {

int InstallUninstaller(CInstallWindow* window) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    std::u16string extension;
    switch (CheckLinkExtension(layout.UninstallShortcutName, extension)) {
        case 1:
            OutputDebugStringW(u"***** UninstallShortcutName NO file extension name ERROR! *****\n");
            // As a signed int this code is negative (0xE0000501 becomes -536869631), so a caller
            // has to test for "not 0", not for "greater than 0".
            return int(0xE0000501);
        case 2:
            OutputDebugStringW(u"***** UninstallShortcutName file extension name ERROR! *****\n");
            return int(0xE0000502);
        default: break;
    }
    // The link is written into the common Programs folder with full rights.
    if (!IsSafeFileName(layout.UninstallShortcutName)) {
        OutputDebugStringW(u"***** UninstallShortcutName is not a plain file name! *****\n");
        return int(0xE0000502);
    }
    win::Log_Line(u"@@@@@ UninstallShortcutName = %s @@@@@\n", layout.UninstallShortcutName.c_str());
    win::Log_Line(u"@@@@@ ExtensionFileNameT = %s @@@@@\n", extension.c_str());

    // Joined without a separator, so TargetFolderFullPath has to end in a backslash.
    const std::u16string uninstaller = layout.TargetFolderFullPath + layout.UninstallFileName;
    // An empty ShortcutFolderName is allowed and skips the folder check; the uninstaller's file
    // name is checked in every case.
    const bool names = IsSafeFileName(layout.UninstallFileName) &&
                       (layout.ShortcutFolderName.empty() || IsSafeFolderName(layout.ShortcutFolderName));
    _SHORTCUT_INFO link;
    link.SubFolderName = layout.ShortcutFolderName;
    link.TargetPath = uninstaller;
    link.LinkFileName = layout.UninstallShortcutName;
    link.WorkingDirectory = layout.TargetFolderFullPath;
    link.SpecialFolderId = CSIDL_COMMON_PROGRAMS;
    link.IconLocation = layout.TargetFolderFullPath + layout.UninstallIconFileName;
    // The names are tested first, so a bad one ends here before CreateShortcutV2 is called; both
    // cases share one code.
    if (!names || window->m_InstallMgr.CreateShortcutV2(link) != 0) return int(0xE0000503);
    if (window->m_InstallMgr.InstallUninstallProgram(107, u"UNINSTALL", uninstaller, &window->m_RegUninstallInfo) != 0)
        return int(0xE0000504);
    return 0;
}

}  // namespace INSTALLER
