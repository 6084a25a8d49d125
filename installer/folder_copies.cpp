#include "installer/install_window.h"
#include "platform/win/debug.h"

namespace INSTALLER {

namespace {

// A folder beside the installer copied into the install folder. An empty or
// unusable name would copy the installer's own folder, or reach out of it.
void CopyBesideFolder(CInstallWindow* window, const std::u16string& name, const char16_t* key) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    if (!IsSafeFolderName(name)) {
        win::Log_Line(u"***** %s is not a folder name, nothing copied *****\n", key);
        return;
    }
    window->m_InstallMgr.CopyFolderTree(layout.SourceFolderFullPath + name + u"\\", layout.TargetFolderFullPath);
}

}  // namespace

int CopySkinFolder(CInstallWindow* window) {
    CopyBesideFolder(window, window->m_ApplicationFolderPath.SkinFolderName, u"SkinFolderName");
    return 0;
}

int CopyLanguageFolders(CInstallWindow* window) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    CopyBesideFolder(window, layout.LanguageFolderName, u"LanguageFolderName");
    if (!layout.ExtraCopyFolder.empty()) CopyBesideFolder(window, layout.ExtraCopyFolder, u"ExtraCopyFolder");
    return 0;
}

int UnpackWindowsPatch(CInstallWindow* window) {
    const WORD id = window->m_Is64BitSystem ? 108 : 117;
    return window->m_InstallMgr.WriteWindowsPatchFile(id, u"WindowPatch", u"") != 0 ? 1 : 0;
}

}  // namespace INSTALLER
