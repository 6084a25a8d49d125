// The close after a started uninstall: the extra folder, what the installer
// put in the install folder that the steps leave (the program running now
// among it, the skin and language its window draws with), and the relay that removes the emptied folders once this
// program has ended.
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "shared/install/safe_names.h"
#include "uninstaller/uninstall_window.h"

namespace UNINSTALLER {

int CUninstallWindow::FinalCleanupOnClose() {
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    // The group first: a close that ends between the two leaves the entry,
    // and a run from it that knows no device still finishes.
    DEVICEID_MGR::DeleteRegistryTree(kAudioDeviceIdGroup);
    m_InstallMgr.DeleteUninstallKey(kUninstallKeyPath);
    if (!layout.Uninstall_DeleteFolder.empty()) {
        if (ExtraDeleteFolderUsable())
            m_InstallMgr.DeleteFolderTree(layout.ProgramFilesFolderPath + layout.Uninstall_DeleteFolder);
        else
            OutputDebugStringW(u"***** Uninstall_DeleteFolder is not a folder inside the product's own, "
                               u"nothing removed *****\n");
    }
    if (!TargetFolderUsable()) {
        OutputDebugStringW(u"***** TargetFolderName is not a folder name, nothing removed *****\n");
        return 0;
    }
    const std::u16string& target = layout.TargetFolderFullPath;
    for (const std::u16string& name : {std::u16string(u"SetupLayout.ini"), std::u16string(u"AppConfig-V1.ini"),
                                       std::u16string(u"AppConfig-V2.ini"),
                                       std::u16string(u"LinkRelay.exe"), layout.UninstallFileName})
        if (IsSingleName(name) && !DeleteFileW((target + name).c_str()) && FileExists(target + name))
            win::Log_Line(u"***** Could not remove %s *****\n", (target + name).c_str());
    RemoveCopiedFolderOnClose(layout.SkinFolderName);
    RemoveCopiedFolderOnClose(layout.LanguageFolderName);
    if (!layout.ExtraCopyFolder.empty()) {
        if (INSTALL_MGR::IsFolderPathName(layout.ExtraCopyFolder))
            m_InstallMgr.DeleteFolderTree(target + INSTALL_MGR::LastFolderLevel(layout.ExtraCopyFolder) + u"\\");
        else
            OutputDebugStringW(u"***** ExtraCopyFolder is not a folder name, nothing removed *****\n");
    }
    m_InstallMgr.ExecuteTidewipe(101, u"APP", layout.ProgramFilesFolderPath + TopFolderName());
    return 0;
}

}  // namespace UNINSTALLER
