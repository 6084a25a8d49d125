// Restarting the simulated machine: the request is recorded in
// <root>/sim/shutdown.log ("exit-windows 0x<flags> 0x<reason>") and never
// carried out.
#pragma once

#include "platform/win/types.h"

inline constexpr UINT EWX_LOGOFF = 0x0;
inline constexpr UINT EWX_SHUTDOWN = 0x1;
inline constexpr UINT EWX_REBOOT = 0x2;
inline constexpr UINT EWX_FORCE = 0x4;
inline constexpr UINT EWX_POWEROFF = 0x8;
inline constexpr UINT EWX_FORCEIFHUNG = 0x10;

BOOL ExitWindowsEx(UINT flags, DWORD reason);
