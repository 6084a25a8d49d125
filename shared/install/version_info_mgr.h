// The bitness of the system and the version text of a file.
#pragma once

#include <string>

namespace VERSIONINFO_MGR {

class CVersionInfoMgr {
public:
    // 0 and both flags set (0 x86, 1 x64); 1 for any other architecture, flags
    // untouched.
    int GetSystemBitness(int* is64BitSystem, int* isWow64);
    // 0 and "%d.%d.%d.%d"; 1 no version information; 2 reading it failed; 3 the
    // root value cannot be queried; 4 the root value is empty.
    int GetFileVersion(std::u16string filePath, std::u16string* version);
};

}  // namespace VERSIONINFO_MGR

// OS code, version word (major << 8 | minor) and service pack of the running
// Windows; each output may be null. 0 read; 1 no version entry point; 2 the
// version call failed.
int GetWindowsVersion(int* osCode, int* osVersion, int* servicePack);
