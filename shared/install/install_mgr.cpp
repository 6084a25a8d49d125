#include "shared/install/install_mgr.h"

#include <system_error>

#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/private_folder.h"
#include "platform/win/sysinfo.h"

namespace INSTALL_MGR {

namespace {

std::u16string WithBackslash(const char16_t* path) {
    std::u16string s(path);
    if (s.empty() || s.back() != u'\\') s.push_back(u'\\');
    return s;
}

std::u16string ShellFolder(int csidl) {
    char16_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return WithBackslash(path);
}

}  // namespace

CInstallMgr::CInstallMgr() {
    ReadFolders();
    ReadWindowsVersion();
}

CInstallMgr::CInstallMgr(OverlappedStart) {
    // The version stays here, so that its failure is logged where it was.
    try {
        m_FolderReader = std::thread([this] { ReadFolders(); });
    } catch (const std::system_error&) {
        ReadFolders();  // no thread to be had
    }
    ReadWindowsVersion();
}

void CInstallMgr::Finish_Init() {
    if (m_FolderReader.joinable()) m_FolderReader.join();
}

void CInstallMgr::ReadFolders() {
    m_ProgramFilesFolder = ShellFolder(CSIDL_PROGRAM_FILES);
    m_CommonDocumentsFolder = ShellFolder(CSIDL_COMMON_DOCUMENTS);
    m_AppDataFolder = ShellFolder(CSIDL_APPDATA);
    m_CommonAppDataFolder = ShellFolder(CSIDL_COMMON_APPDATA);

    m_VersionInfoMgr.GetSystemBitness(&m_Is64BitSystem, &m_IsWow64);

    char16_t path[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, path, m_Is64BitSystem ? CSIDL_SYSTEMX86 : CSIDL_SYSTEM, TRUE);
    m_SystemFolder = std::u16string(path) + u"\\";

    char16_t native[MAX_PATH] = {};
    GetSystemDirectoryW(native, MAX_PATH);
    m_NativeSystemFolder = std::u16string(native) + u"\\";

    char16_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    m_TempFolder = WithBackslash(temp);
}

void CInstallMgr::ReadWindowsVersion() {
    if (GetWindowsVersion(&m_OsCode, &m_OsVersion, &m_ServicePack) != 0)
        OutputDebugStringW(u"CInstallMgr::CInstallMgr ***** GetWindowsVersion FAIL! *****\n");
}

CInstallMgr::~CInstallMgr() {
    Finish_Init();
    // What this run unpacked for its own use (the restart utility, the update
    // package, the filter files, the relay) has been used by now: programs
    // started from it are running or done, and a running one keeps its file.
    if (m_PrivateRunFolder.empty()) return;
    DeleteFolderTree(m_PrivateRunFolder);
    win::ReleasePrivateFolder(m_PrivateRunFolder);
}

std::u16string CInstallMgr::GetSystemFolder() { return m_SystemFolder; }
std::u16string CInstallMgr::GetNativeSystemFolder() { return m_NativeSystemFolder; }
std::u16string CInstallMgr::GetProgramFilesFolder() { return m_ProgramFilesFolder; }

int CInstallMgr::DisableWow64FsRedirection(void** oldValue) {
    return Wow64DisableWow64FsRedirection(oldValue);
}

int CInstallMgr::RevertWow64FsRedirection(void* oldValue) {
    return Wow64RevertWow64FsRedirection(oldValue);
}

}  // namespace INSTALL_MGR
