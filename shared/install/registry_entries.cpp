/*
 * Writes and removes the HKEY_LOCAL_MACHINE entries that go with an installed program: its
 * uninstall entry, its autostart value and the service key of a driver. Two of the methods also
 * unpack a resource to disk, and they use opposite orders. The uninstall program is written before
 * its registry entry, while the driver's service key is created before its file. The int methods
 * return 0 for success and a separate number for each step that can fail.
 */
#include "platform/win/registry.h"
#include "platform/win/files.h"
#include "shared/install/install_mgr.h"

namespace INSTALL_MGR {

namespace {

constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\";
// The same six names that WriteUninstallKey sets. A value added there must be added here too, or
// the delete loop passes over it.
constexpr const char16_t* kUninstallValues[] = {u"DisplayName", u"UninstallString", u"DisplayIcon",
                                                u"DisplayVersion", u"Publisher", u"EstimatedSize"};

// The registry wants the size in bytes with the terminating null included, so "abc" is stored as
// (3 + 1) * 2 = 8 bytes.
LSTATUS SetText(HKEY key, const char16_t* name, DWORD type, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(char16_t)));
}

LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

}  // namespace

// Opens the key if it exists and creates it otherwise, so a repeated install overwrites the values
// in place. The result tells whether the key could be opened or created; a null info gives false.
bool CInstallMgr::WriteUninstallKey(const _REG_UNINSTALL_INFO* info) {
    if (!info) return false;
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, info->KeyPath.c_str(), &key) != ERROR_SUCCESS &&
        RegCreateKeyW(HKEY_LOCAL_MACHINE, info->KeyPath.c_str(), &key) != ERROR_SUCCESS)
        return false;
    SetText(key, u"DisplayName", REG_SZ, info->DisplayName);
    SetText(key, u"UninstallString", REG_SZ, info->UninstallString);
    SetText(key, u"DisplayIcon", REG_SZ, info->DisplayIcon);
    SetText(key, u"DisplayVersion", REG_SZ, info->DisplayVersion);
    SetText(key, u"Publisher", REG_SZ, info->Publisher);
    SetDword(key, u"EstimatedSize", info->EstimatedSize);
    RegCloseKey(key);
    return true;
}

void CInstallMgr::DeleteUninstallKey(std::u16string keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) !=
        ERROR_SUCCESS)
        return;
    for (const char16_t* name : kUninstallValues) RegDeleteValueW(key, name);
    RegCloseKey(key);
    // RegDeleteKeyW refuses a key that still has subkeys, so an entry with subkeys keeps its key
    // and loses only the listed values.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
}

int CInstallMgr::InstallUninstallProgram(WORD resourceId, std::u16string typeName, std::u16string filePath,
                                         const _REG_UNINSTALL_INFO* info) {
    DWORD size = 0;
    const BYTE* data = UnpackResource(resourceId, typeName, &size);
    if (!data) return 1;
    if (WriteResourceToFile(filePath, data, size) != 0) return 2;
    // Reached only once the file is on disk, so no entry is written for a program that could not
    // be unpacked. A null info installs the file alone.
    if (info) WriteUninstallKey(info);
    return 0;
}

int CInstallMgr::WriteRunValue(std::u16string valueName, std::u16string valueData) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    const LSTATUS written = SetText(key, valueName.c_str(), REG_SZ, valueData);
    RegCloseKey(key);
    return written == ERROR_SUCCESS ? 0 : 2;
}

int CInstallMgr::DeleteRunValue(std::u16string valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return 1;
    const LSTATUS deleted = RegDeleteValueW(key, valueName.c_str());
    RegCloseKey(key);
    // A value that is already gone counts as removed, so the call can be repeated.
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND ? 0 : 2;
}

std::u16string Boot_Run_Data(const std::u16string& targetFolder, const std::u16string& appFileName) {
    // The quotes keep a path with spaces together as one argument. No separator is added, so
    // targetFolder must end in a backslash: "C:\My App\" and "a.exe" give "C:\My App\a.exe" in
    // quotes, followed by -boot.
    return u"\"" + targetFolder + appFileName + u"\" -boot";
}

int CInstallMgr::CreateDriverServiceKey(std::u16string serviceName) {
    const std::u16string path = kServicesKey + serviceName;
    // For a service named abc this is System32\DRIVERS\abc.sys, relative to the Windows folder.
    // InstallFilterDriverFile builds the same file name, and the two must stay in step.
    const std::u16string imagePath = u"System32\\DRIVERS\\" + serviceName + u".sys";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    SetDword(key, u"ErrorControl", 1);
    // Start 3 is a demand start, so the driver is not loaded at boot by this key; Type 1 marks a
    // kernel driver.
    SetDword(key, u"Start", 3);
    SetDword(key, u"Type", 1);
    SetText(key, u"ImagePath", REG_EXPAND_SZ, imagePath);
    RegFlushKey(key);
    RegCloseKey(key);
    return 0;
}

int CInstallMgr::InstallFilterDriverFile(std::u16string filterName, WORD resourceId, std::u16string typeName) {
    if (CreateDriverServiceKey(filterName) != 0) return 1;
    void* redirection = nullptr;
    const bool switched = m_IsWow64 == 1;
    // In a 32-bit process on 64-bit Windows, a write to System32 would otherwise land in SysWOW64,
    // where a 64-bit driver is not looked for.
    if (switched) DisableWow64FsRedirection(&redirection);
    // Failures are collected here instead of returned at once, because the redirection must be
    // restored on every path after it was switched off.
    int result = 0;
    DWORD size = 0;
    const BYTE* data = UnpackResource(resourceId, typeName, &size);
    if (!data) result = 2;
    else if (WriteResourceToFile(m_NativeSystemFolder + u"drivers\\" + filterName + u".sys", data, size) != 0)
        result = 3;
    if (switched) RevertWow64FsRedirection(redirection);
    return result;
}

}  // namespace INSTALL_MGR
