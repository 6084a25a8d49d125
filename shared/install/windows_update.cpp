/*
 * Puts one Windows update package on disk and runs it when the registry shows no trace of it.
 * InstallKB3033929 does not unpack the package itself, so WriteWindowsPatchFile has to come first.
 * Both build the path with WindowsPatchPath and must be given the same folder.
 */
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"

namespace INSTALL_MGR {

namespace {

constexpr char16_t kPackageFile[] = u"Windows6.1-KB3033929.msu";
constexpr char16_t kPackagesKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\Packages";
constexpr char16_t kCacheKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\ApplicabilityEvaluationCache\\";
// Asks for the 64-bit registry view, since a 32-bit process would otherwise be redirected to its
// own copy of SOFTWARE and miss the servicing keys.
constexpr REGSAM kServicingRead = KEY_READ | KEY_WOW64_64KEY;

}  // namespace

std::u16string CInstallMgr::WindowsPatchPath(const std::u16string& folder) {
    // The package is opened elevated: without a folder of the caller's it
    // lies in this run's own folder, not under a fixed name in the shared one.
    const std::u16string base = folder.empty() ? GetPrivateRunFolder() : folder;
    // An empty path means that no folder is available. Both callers test for it before they write
    // or start anything.
    if (base.empty()) return {};
    // The file name is appended as it is, so the folder must end in a backslash.
    return base + kPackageFile;
}

int CInstallMgr::WriteWindowsPatchFile(WORD resourceId, std::u16string typeName, std::u16string folder) {
    DWORD size = 0;
    const BYTE* data = UnpackResource(resourceId, typeName, &size);
    if (!data) return 1;
    const std::u16string path = WindowsPatchPath(folder);
    if (path.empty() || WriteResourceToFile(path, data, size) != 0) return 2;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return 0;
}

bool CInstallMgr::FindServicingPackage(std::u16string shortName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPackagesKey, 0, kServicingRead, &key) != ERROR_SUCCESS) return false;
    DWORD count = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        count == 0) {
        RegCloseKey(key);
        return false;
    }
    std::u16string prefix = u"Package_for_" + shortName;
    // A registry key name has at most 255 characters, and the 261-character buffer below holds
    // that with its terminating null.
    if (prefix.size() > 255) prefix.resize(255);
    for (DWORD i = 0; i < count; ++i) {
        char16_t name[261] = {};
        // Must be set again in each round: the call takes the buffer's capacity here and replaces
        // it with the length of the name found.
        DWORD length = 261;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
        const std::u16string_view found(name, length);
        if (found.size() >= prefix.size() && found.substr(0, prefix.size()) == prefix) {
            RegCloseKey(key);
            return true;
        }
    }
    RegCloseKey(key);
    return false;
}

// The existence of the key is the whole answer; none of its values are read.
bool CInstallMgr::HasApplicabilityCacheEntry(std::u16string packageName) {
    HKEY key = nullptr;
    const std::u16string path = kCacheKey + packageName;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, kServicingRead, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Returns 0 both when there is nothing to do and when the package ran successfully, and 1 when it
// has no path or running it failed. A caller cannot tell from 0 that an installation took place.
int CInstallMgr::InstallKB3033929(std::u16string folder) {
    if (m_OsCode != 4) {
        OutputDebugStringW(u"##### The OS is not Win7 #####\n");
        return 0;
    }
    if (m_ServicePack == 0) {
        OutputDebugStringW(u"##### The OS is Win7, but not install the service pack! #####\n");
        return 0;
    }
    const std::u16string package = m_Is64BitSystem ? u"Package_for_KB3033929~31bf3856ad364e35~amd64~~6.1.1.1"
                                                   : u"Package_for_KB3033929~31bf3856ad364e35~x86~~6.1.1.1";
    // The exact lookup opens a single key, so it comes before the search through all the servicing
    // packages.
    if (HasApplicabilityCacheEntry(package)) return 0;
    if (FindServicingPackage(u"KB3033929")) return 0;
    OutputDebugStringW(u"***** Service pack KB3033929 not EXIST! *****\n");
    const std::u16string path = WindowsPatchPath(folder);
    win::Log_Line(u"@@@@@ KB File Name = %s\n", path.c_str());
    if (path.empty() || ShellExecuteAndWait(path, 1, -1) != 0) {
        OutputDebugStringW(u"***** InstallKB3033929 *****\n");
        return 1;
    }
    return 0;
}

}  // namespace INSTALL_MGR
