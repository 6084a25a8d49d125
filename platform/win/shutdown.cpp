/*
 * Turns an exit request into one log line and returns TRUE whether or not it was written.
 */
#include "platform/win/shutdown.h"

#include <cstdio>

#include "platform/win/sim_log.h"

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
    char line[64];
    std::snprintf(line, sizeof(line), "exit-windows 0x%X 0x%X", unsigned(flags), unsigned(reason));
    win::AppendSimLog("shutdown.log", line);
    return TRUE;
}
