/*
 * Gives the install steps what they share: the life of the window's lock, the default pause, the
 * uninstall entry and the tests on names from the layout. The layout and m_FileVersion must be
 * filled before Set_UninstallInfo, which copies them as they stand.
 */
#include "installer/install_window.h"

#include "platform/win/text.h"

namespace INSTALLER {

CInstallWindow::CInstallWindow() { InitializeCriticalSection(&m_StateLock); }

CInstallWindow::~CInstallWindow() { DeleteCriticalSection(&m_StateLock); }

void CInstallWindow::Pause(DWORD milliseconds) { Sleep(milliseconds); }

void CInstallWindow::Set_UninstallInfo() {
    const _APPLICATION_FOLDER_PATH& layout = m_ApplicationFolderPath;
    const std::u16string uninstaller = layout.TargetFolderFullPath + layout.UninstallFileName;
    m_RegUninstallInfo.KeyPath = kUninstallKeyPath;
    m_RegUninstallInfo.DisplayName = layout.UninstallDisplayName;
    // The path holds blanks ("Program Files"): unquoted, Windows would try to
    // start "C:\Program" first.
    m_RegUninstallInfo.UninstallString = u"\"" + uninstaller + u"\"";
    m_RegUninstallInfo.DisplayIcon = uninstaller;
    m_RegUninstallInfo.DisplayVersion = m_FileVersion;
    m_RegUninstallInfo.Publisher = layout.Publisher;
    m_RegUninstallInfo.EstimatedSize = 0;
}

bool IsSafeFileName(const std::u16string& name) { return IsSingleName(name); }

bool IsSafeFolderName(const std::u16string& name) { return INSTALL_MGR::IsFolderPathName(name); }

// Only the text after the last dot counts, in any case: "App.lnk" gives LNK and 0, "App.lnk.txt"
// gives TXT and 2, "App." an empty extension and 2. Without a dot, extension is left untouched.
int CheckLinkExtension(const std::u16string& name, std::u16string& extension) {
    const std::size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string::npos) return 1;
    extension = win::ToUpperAscii(name.substr(dot + 1));
    return extension == u"LNK" ? 0 : 2;
}

}  // namespace INSTALLER
