#include "platform/win/files.h"
#include "shared/install/install_mgr.h"

namespace INSTALL_MGR {

int CInstallMgr::GetSubFolderNames(std::u16string folder, std::vector<std::u16string>& names) {
    std::u16string pattern(folder);
    if (pattern.empty() || pattern.back() != u'\\') pattern.push_back(u'\\');
    pattern.push_back(u'*');
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 1;
    // "." and ".." go by name: the first entry is not always "." (a drive's
    // root has neither, and other file systems order entries their own way).
    do {
        std::u16string name(data.cFileName);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != u"." && name != u"..") names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return 0;
}

}  // namespace INSTALL_MGR
