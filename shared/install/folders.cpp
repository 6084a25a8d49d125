#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"

namespace INSTALL_MGR {

namespace {

void EndWithBackslash(std::u16string& path) {
    if (path.empty() || path.back() != u'\\') path.push_back(u'\\');
}

// The last folder name of a "\"-ended path, or empty when no "\" stands
// before it.
bool LastFolderName(const std::u16string& path, std::u16string& name) {
    if (path.size() < 2) return false;
    const std::size_t before = path.find_last_of(u'\\', path.size() - 2);
    if (before == std::u16string::npos) return false;
    name = path.substr(before + 1, path.size() - before - 2);
    return !name.empty();
}

// The path with runs of "\" folded to one, for comparing where two paths lie.
std::u16string Folded(const std::u16string& path) {
    std::u16string out;
    for (char16_t c : path) {
        if (c == u'/') c = u'\\';
        if (c == u'\\' && !out.empty() && out.back() == u'\\') continue;
        out.push_back(c);
    }
    return win::ToUpperAscii(out);
}

bool IsDots(const char16_t* name) {
    return (name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

}  // namespace

bool CInstallMgr::CopyFolderTree(std::u16string source, std::u16string target) {
    EndWithBackslash(source);
    EndWithBackslash(target);
    std::u16string sourceName, targetName;
    if (!LastFolderName(source, sourceName) || !LastFolderName(target, targetName)) return false;
    const std::u16string destination = sourceName == targetName ? target : target + sourceName + u"\\";
    // A destination inside the source would copy its own copies without end.
    const std::u16string foldedSource = Folded(source);
    if (Folded(destination).compare(0, foldedSource.size(), foldedSource) == 0) return false;
    CreateDirectoryW(destination.c_str(), nullptr);
    SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    WIN32_FIND_DATAW data;
    const std::u16string pattern = source + u"*";
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    // A failed copy does not stop the walk, but the copy is not whole: what
    // the installed program reads may be missing, so the caller hears of it.
    bool whole = DirectoryExists(destination);
    do {
        if (IsDots(data.cFileName)) continue;
        const std::u16string name(data.cFileName);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!CopyFolderTree(source + name, destination + name)) whole = false;
        } else {
            const std::u16string to = destination + name;
            if (!CopyFileW((source + name).c_str(), to.c_str(), FALSE)) whole = false;
            SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return whole;
}

int CInstallMgr::CopyOneFile(std::u16string existingFile, std::u16string newFile) {
    return CopyFileW(existingFile.c_str(), newFile.c_str(), FALSE);
}

void CInstallMgr::CreateFolderPath(std::u16string path) {
    EndWithBackslash(path);
    for (std::size_t at = path.find(u'\\'); at != std::u16string::npos; at = path.find(u'\\', at + 1)) {
        const std::u16string prefix = path.substr(0, at + 1);
        // Only what this call makes gets plain attributes: folders that were
        // there, system folders among them, keep theirs.
        if (DirectoryExists(prefix)) continue;
        if (CreateDirectoryW(prefix.c_str(), nullptr)) SetFileAttributesW(prefix.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

}  // namespace INSTALL_MGR
