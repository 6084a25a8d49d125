// The setup operations' view of the running system, read once at construction.
#pragma once

#include <string>
#include <vector>

#include "shared/install/version_info_mgr.h"

namespace INSTALL_MGR {

class CInstallMgr {
public:
    CInstallMgr();
    ~CInstallMgr();
    CInstallMgr(const CInstallMgr&) = delete;
    CInstallMgr& operator=(const CInstallMgr&) = delete;

    std::u16string GetSystemFolder();
    std::u16string GetNativeSystemFolder();
    std::u16string GetProgramFilesFolder();

    // WOW64 file-system redirection of the calling thread; always in pairs.
    int DisableWow64FsRedirection(void** oldValue);
    int RevertWow64FsRedirection(void* oldValue);

    // Appends the name of every sub-folder of folder (not "." or "..") in the
    // order of the search; 0 done, 1 the folder can't be searched. Needs no
    // system facts, so callers may use it without an object.
    static int GetSubFolderNames(std::u16string folder, std::vector<std::u16string>& names);

    int m_IsWow64 = 0;
    int m_Is64BitSystem = 0;
    int m_OsCode = 0;
    int m_OsVersion = 0;
    int m_ServicePack = 0;
    std::u16string m_SystemFolder;
    std::u16string m_NativeSystemFolder;
    std::u16string m_ProgramFilesFolder;
    std::u16string m_CommonDocumentsFolder;
    std::u16string m_AppDataFolder;
    std::u16string m_CommonAppDataFolder;
    std::u16string m_TempFolder;
    VERSIONINFO_MGR::CVersionInfoMgr m_VersionInfoMgr;
};

}  // namespace INSTALL_MGR
