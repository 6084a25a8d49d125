// The client of a named pipe served by another process: open, write one
// message, close.
#pragma once

#include <string>

#include "shared/device/named_pipe_protocol_mgr.h"

namespace NAMEDPIPE_MGR {

class CNamedPipeClientMgr : public CNamedPipeProtocolMgr {
public:
    CNamedPipeClientMgr();

    // 0 sent; 1 no open attempt succeeded; 2 the server offered no instance;
    // 3 the write failed; 4 the pipe stayed busy (every connection held and
    // its queue full) through each attempt and its wait.
    int SendPipeCommand(const std::u16string& pipePath, const void* data, DWORD length, int attempts);
    // The 20-byte close record (IPC_CMD_CLOSE_APP, then zeros) to the control
    // application's pipe, as the installer and the uninstaller send it.
    int SendCloseApp(int attempts);

    // How long the wait for an instance lasts before it counts as failed.
    static constexpr DWORD kWaitPipeTimeout = 1000;
    // How often a busy pipe is tried again within that wait.
    static constexpr DWORD kBusyPause = 20;
};

}  // namespace NAMEDPIPE_MGR
