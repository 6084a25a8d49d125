// The access token of the running process, as far as the elevation check
// needs it. A process counts as elevated when it runs as root (effective user
// 0), or on the simulated machine (VELQUIN_DEVICE=sim), where the setup
// programs run as the test's user, unless the system root holds the file
// sim/unelevated (a machine whose user refused the elevation).
#pragma once

#include "platform/win/types.h"

inline constexpr DWORD TOKEN_QUERY = 0x0008;

enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenElevation = 20 };

struct TOKEN_ELEVATION {
    DWORD TokenIsElevated = 0;
};

// A pseudo handle that names the calling process.
HANDLE GetCurrentProcess();
// Only the calling process's own token can be opened.
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
// TokenElevation only; a buffer shorter than TOKEN_ELEVATION fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed in returnLength.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength);
