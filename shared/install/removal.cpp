#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/handles.h"
#include "platform/win/process.h"
#include "platform/win/shell_link.h"
#include "platform/win/sysinfo.h"
#include "shared/install/install_mgr.h"
#include "shared/install/safe_names.h"

namespace INSTALL_MGR {

namespace {

constexpr char16_t kTidewipeName[] = u"Tidewipe.exe";

std::u16string WithoutTrailingBackslashes(std::u16string path) {
    while (path.size() > 1 && path.back() == u'\\') path.pop_back();
    return path;
}

// A link (to a folder or a file) goes as a link; what it points to stays.
void RemoveLink(const std::u16string& path, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryW(path.c_str());
    else DeleteFileW(path.c_str());
}

}  // namespace

int CInstallMgr::DeleteShortcutFile(std::u16string subFolder, std::u16string linkFile, int specialFolderId) {
    char16_t folder[MAX_PATH] = {};
    // Nothing is deleted relative to a folder that is not known.
    if (!SHGetSpecialFolderPathW(nullptr, folder, specialFolderId, FALSE) || !folder[0]) return 0;
    const std::u16string base(folder);
    if (!IsSingleName(linkFile) || (!subFolder.empty() && !IsFolderPathName(subFolder))) {
        OutputDebugStringW(u"***** DeleteShortcutFile: the link name leaves its folder, nothing deleted *****\n");
        return 0;
    }
    const std::u16string relative = subFolder.empty() ? linkFile : subFolder + u"\\" + linkFile;
    if (!IsLinkFreeBelow(base, relative)) return 0;
    DeleteFileW(win::ShortcutFilePath(JoinPath(base, relative)).c_str());
    // The folders the installer made go only when nothing else is left in
    // them: another product may share the first level.
    if (!subFolder.empty()) RemoveEmptyFolders(base, subFolder);
    return 0;
}

bool CInstallMgr::DeleteFolderTree(std::u16string path) {
    if (path.empty()) return false;
    const std::u16string bare = WithoutTrailingBackslashes(path);
    const DWORD attributes = GetFileAttributesW(bare.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            RemoveLink(bare, attributes);
            return true;
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteFileW(bare.c_str());
            return true;
        }
    }
    const std::u16string folder = bare + u"\\";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + u"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        const std::u16string name(data.cFileName);
        if (name == u"." || name == u"..") continue;
        const std::u16string entry = folder + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) RemoveLink(entry, data.dwFileAttributes);
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) DeleteFolderTree(entry + u"\\");
        else DeleteFileW(entry.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
    RemoveDirectoryW(folder.c_str());
    return true;
}

void CInstallMgr::DeleteOneFile(std::u16string path) {
    void* redirection = nullptr;
    if (m_Is64BitSystem) DisableWow64FsRedirection(&redirection);
    DeleteFileW(path.c_str());
    if (m_Is64BitSystem) RevertWow64FsRedirection(redirection);
}

int CInstallMgr::ExecuteTidewipe(WORD resourceId, std::u16string typeName, std::u16string folder) {
    DWORD size = 0;
    const BYTE* data = UnpackResource(resourceId, typeName, &size);
    if (!data) {
        OutputDebugStringW(u"***** ExecuteTidewipe: UnpackResource ERROR! *****\n");
        return 1;
    }
    // Elevated: the relay is written where only this run can write, never
    // under a fixed name in the shared temporary folder.
    const std::u16string runFolder = GetPrivateRunFolder();
    const std::u16string path = runFolder + kTidewipeName;
    if (runFolder.empty() || WriteResourceToFile(path, data, size) != 0) {
        OutputDebugStringW(u"***** ExecuteTidewipe: WriteResourceToFile ERROR! *****\n");
        return 2;
    }
    const std::u16string parameters = u"\"" + folder + u"\"";
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = path.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    ShellExecuteExW(&info);
    // The relay outlives this program; its handle is not needed.
    if (info.hProcess) CloseHandle(info.hProcess);
    return 0;
}

}  // namespace INSTALL_MGR
