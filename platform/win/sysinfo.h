// Facts of the simulated Windows: version, processor architecture, the
// simulated user, the special folders and WOW64 file-system redirection.
//
// The facts live in the system root as key=value lines in "system.ini"
// (tests and the simulator tool write it; a missing file or key keeps the
// default, a current 64-bit Windows 10):
//   version=10.0          major.minor
//   build=19045
//   servicepack=0         major service-pack number
//   architecture=x64      x86, x64, arm64, or the processor-architecture number
//   user=User             the simulated user, for C:\Users\<user>
// Our programs are the 32-bit deliverables: on a 64-bit machine they run under
// WOW64 (IsWow64Process TRUE, GetSystemInfo x86, C:\Windows\System32 redirected
// to SysWOW64 until a thread switches redirection off).
//
// The special folders are real folders under the root's drive_c. The first
// query for a root lays out the standard ones, as an installed Windows has
// them; afterwards a folder that was removed stays missing unless a call asks
// to create it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/types.h"

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;

namespace win {

struct SystemFacts {
    DWORD major = 10;
    DWORD minor = 0;
    DWORD build = 19045;
    WORD servicePack = 0;
    WORD architecture = PROCESSOR_ARCHITECTURE_AMD64;
    std::u16string user = u"User";
};

// The facts of the current root, defaults for what system.ini does not say.
SystemFacts ReadSystemFacts();
// Writes every fact to the root's system.ini (atomically).
DWORD WriteSystemFacts(const SystemFacts& facts);

// This program's own bitness; the default 32 is that of the deliverables. A
// 64-bit stand-in calls SetProgramBitness(64) first thing.
void SetProgramBitness(int bits);
int ProgramBitness();

// True when the calling thread's paths into C:\Windows\System32 go to SysWOW64:
// a 32-bit program on a 64-bit machine with redirection on for this thread.
bool System32IsRedirected();

}  // namespace win

// Processor and version records, as the platform lays them out.
struct SYSTEM_INFO {
    WORD wProcessorArchitecture = 0;
    WORD wReserved = 0;
    DWORD dwPageSize = 0;
    void* lpMinimumApplicationAddress = nullptr;
    void* lpMaximumApplicationAddress = nullptr;
    DWORD_PTR dwActiveProcessorMask = 0;
    DWORD dwNumberOfProcessors = 0;
    DWORD dwProcessorType = 0;
    DWORD dwAllocationGranularity = 0;
    WORD wProcessorLevel = 0;
    WORD wProcessorRevision = 0;
};

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284);

using RTL_OSVERSIONINFOW = OSVERSIONINFOW;
using RTL_OSVERSIONINFOEXW = OSVERSIONINFOEXW;
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;

// The true version of the simulated Windows. The record's size field must be
// that of OSVERSIONINFOW (276) or OSVERSIONINFOEXW (284); the extended record
// also gets the service-pack numbers and the product type.
NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info);

// The machine's processor, and the one that this program sees (x86 for a
// 32-bit program on a 64-bit machine).
void GetNativeSystemInfo(SYSTEM_INFO* info);
void GetSystemInfo(SYSTEM_INFO* info);
// Any process handle is answered for this program: TRUE in `wow64` when it is a
// 32-bit program on a 64-bit machine.
BOOL IsWow64Process(HANDLE process, BOOL* wow64);

// Redirection of the calling thread. Off a 64-bit machine, or in a 64-bit
// program, both fail with ERROR_INVALID_FUNCTION, as without WOW64.
BOOL Wow64DisableWow64FsRedirection(PVOID* oldValue);
BOOL Wow64RevertWow64FsRedirection(PVOID oldValue);

// "C:\Windows\System32" and "C:\Windows", without a trailing backslash; results
// as the path calls of files.h give them.
UINT GetSystemDirectoryW(char16_t* buffer, UINT size);
UINT GetWindowsDirectoryW(char16_t* buffer, UINT size);

// Shell folder ids.
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_STARTMENU = 0x000B;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_SYSTEMX86 = 0x0029;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 0x002A;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// The folder of a shell folder id, without a trailing backslash, into a buffer
// of MAX_PATH characters, as a 32-bit program sees it: CSIDL_PROGRAM_FILES is
// "C:\Program Files (x86)" on a 64-bit machine, CSIDL_SYSTEMX86 "SysWOW64".
// A folder that does not exist is created when CSIDL_FLAG_CREATE (or `create`)
// is given, else the call fails (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), or
// FALSE) with an empty text. An id not listed above gives E_INVALIDARG / FALSE.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, char16_t* path);
BOOL SHGetSpecialFolderPathW(HWND owner, char16_t* path, int csidl, BOOL create);
