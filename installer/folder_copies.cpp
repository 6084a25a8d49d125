#include "installer/install_window.h"
#include "platform/win/debug.h"

namespace INSTALLER {

namespace {

// A folder beside the installer copied into the install folder. An empty or
// unusable name would copy the installer's own folder, or reach out of it.
// False when the copy is not whole: the installed program would come up
// without its pictures or texts.
bool CopyBesideFolder(CInstallWindow* window, const std::u16string& name, const char16_t* key) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    if (!IsSafeFolderName(name)) {
        win::Log_Line(u"***** %s is not a folder name, nothing copied *****\n", key);
        return true;
    }
    if (window->m_InstallMgr.CopyFolderTree(layout.SourceFolderFullPath + name + u"\\", layout.TargetFolderFullPath))
        return true;
    win::Log_Line(u"***** CopyFolderTree ERROR! (%s = %s) *****\n", key, name.c_str());
    return false;
}

}  // namespace

int CopySkinFolder(CInstallWindow* window) {
    return CopyBesideFolder(window, window->m_ApplicationFolderPath.SkinFolderName, u"SkinFolderName") ? 0 : 1;
}

int CopyLanguageFolders(CInstallWindow* window) {
    const _APPLICATION_FOLDER_PATH& layout = window->m_ApplicationFolderPath;
    if (!CopyBesideFolder(window, layout.LanguageFolderName, u"LanguageFolderName")) return 1;
    if (!layout.ExtraCopyFolder.empty() && !CopyBesideFolder(window, layout.ExtraCopyFolder, u"ExtraCopyFolder"))
        return 2;
    return 0;
}

int UnpackWindowsPatch(CInstallWindow* window) {
    const WORD id = window->m_Is64BitSystem ? 108 : 117;
    return window->m_InstallMgr.WriteWindowsPatchFile(id, u"WindowPatch", u"") != 0 ? 1 : 0;
}

}  // namespace INSTALLER
