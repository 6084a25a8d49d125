// Process tokens, as far as the setup programs use them: the administrator
// check (elevation) and the shutdown privilege before a restart.
//
// Elevated means: effective user 0, or on the simulated machine
// (VELQUIN_DEVICE=sim) unless its root holds the file sim/unelevated.
// Privileges are recorded on the token only; Linux has none to enable.
#pragma once

#include "platform/win/types.h"

struct LUID {
    DWORD LowPart = 0;
    LONG HighPart = 0;
};

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes = 0;
};

struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount = 0;
    LUID_AND_ATTRIBUTES Privileges[1];
};

struct TOKEN_ELEVATION {
    DWORD TokenIsElevated = 0;
};

enum TOKEN_INFORMATION_CLASS { TokenElevation = 20 };

inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr char16_t SE_SHUTDOWN_NAME[] = u"SeShutdownPrivilege";

HANDLE GetCurrentProcess();
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
// Known: SeShutdownPrivilege only; any other name fails with
// ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueW(const char16_t* systemName, const char16_t* name, LUID* luid);
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, const TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                           TOKEN_PRIVILEGES* previousState, DWORD* returnLength);
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength);

inline constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
