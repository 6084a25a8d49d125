/*
 * Reads the system's bitness, a file's version and the version of the running Windows. Each
 * function reports its status as the return value and hands its results out through pointers that
 * may be null.
 */
#include "shared/install/version_info_mgr.h"

#include <vector>

#include "platform/win/resources.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"

namespace VERSIONINFO_MGR {

int CVersionInfoMgr::GetSystemBitness(int* is64BitSystem, int* isWow64) {
    SYSTEM_INFO info{};
    // The native call reports the real processor even to a 32-bit process, which GetSystemInfo
    // would tell it is on x86. Both outputs then receive the same flag.
    GetNativeSystemInfo(&info);
    int flag;
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL) flag = 0;
    else if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) flag = 1;
    else return 1;
    if (is64BitSystem) *is64BitSystem = flag;
    if (isWow64) *isWow64 = flag;
    return 0;
}

int CVersionInfoMgr::GetFileVersion(std::u16string filePath, std::u16string* version) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(filePath.c_str(), &handle);
    if (size == 0) return 1;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(filePath.c_str(), 0, size, block.data())) return 2;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), u"\\", &value, &length)) return 3;
    if (length == 0 || !value) return 4;
    // This points into block, so block must live until the text has been formatted.
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Each DWORD packs two numbers, high word first: 0x00060001 and 0x1DB10000 give "6.1.7601.0".
    // With another signature the result is still 0 and the text stays as the caller set it.
    if (fixed->dwSignature == 0xFEEF04BD && version) {
        *version = win::Format(u"%d.%d.%d.%d", int(fixed->dwFileVersionMS >> 16),
                               int(fixed->dwFileVersionMS & 0xFFFF), int(fixed->dwFileVersionLS >> 16),
                               int(fixed->dwFileVersionLS & 0xFFFF));
    }
    return 0;
}

}  // namespace VERSIONINFO_MGR

int GetWindowsVersion(int* osCode, int* osVersion, int* servicePack) {
    RTL_OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // RtlGetVersion reports the true version whatever the program's manifest declares. The size
    // set above tells it that the longer structure, with the service pack fields, is to be filled.
    if (RtlGetVersion(reinterpret_cast<RTL_OSVERSIONINFOW*>(&info)) != 0) return 2;
    DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
    // A version not listed below leaves -1 in both outputs while the function still returns 0, so
    // callers must check the values as well.
    int code = -1, word = -1;
    switch (major) {
        case 4: code = 0; word = minor == 0 ? 0x400 : -1; break;
        // Nothing reads codes 1 and 2; 5.0 takes 1, 5.1 and 5.2 take 2.
        case 5:
            if (minor <= 2) { code = minor == 0 ? 1 : 2; word = int(0x500 | minor); }
            break;
        case 6:
            if (minor == 0) { code = 3; word = 0x600; }
            else if (minor == 1) { code = 4; word = 0x601; }
            else if (minor == 2 || minor == 3) { code = 5; word = int(0x600 | minor); }
            break;
        // Windows 11 also reports 10.0 and therefore gets code 6 and word 0xA00 too.
        case 10: code = 6; word = minor == 0 ? 0xA00 : -1; break;
        default: break;
    }
    if (osCode) *osCode = code;
    if (osVersion) *osVersion = word;
    if (servicePack) *servicePack = info.wServicePackMajor;
    return 0;
}
