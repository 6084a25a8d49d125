#include "shared/device/named_pipe_client_mgr.h"

#include "platform/win/files.h"
#include "platform/win/pipes.h"
#include "platform/win/sync.h"

namespace NAMEDPIPE_MGR {

CNamedPipeClientMgr::CNamedPipeClientMgr() { m_LogPrefix = u"NamePipeClientMgr: "; }

int CNamedPipeClientMgr::SendPipeCommand(const std::u16string& pipePath, const void* data, DWORD length,
                                         int attempts) {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    bool busy = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        pipe = CreateFileW(pipePath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // A busy pipe is there and serving: its clients go soon, so the
        // attempt waits for room (bounded) instead of giving up at once.
        busy = pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY;
        for (DWORD waited = 0; busy && waited < kWaitPipeTimeout; waited += kBusyPause) {
            Sleep(kBusyPause);
            pipe = CreateFileW(pipePath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            busy = pipe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PIPE_BUSY;
        }
        if (pipe != INVALID_HANDLE_VALUE) break;
        Sleep(1000);
    }
    if (pipe == INVALID_HANDLE_VALUE) return busy ? 4 : 1;
    // Bounded: a server that stopped listening must not hold the caller.
    if (!WaitNamedPipeW(pipePath.c_str(), kWaitPipeTimeout)) {
        CloseHandle(pipe);
        return 2;
    }
    DWORD written = 0;
    if (!WriteFile(pipe, data, length, &written, nullptr)) {
        CloseHandle(pipe);
        return 3;
    }
    CloseHandle(pipe);
    return 0;
}

int CNamedPipeClientMgr::SendCloseApp(int attempts) {
    BYTE record[20] = {};
    const DWORD command = IPC_CMD_CLOSE_APP;
    for (int i = 0; i < 4; ++i) record[i] = BYTE(command >> (8 * i));
    return SendPipeCommand(IPC_PIPE_NAME, record, sizeof(record), attempts);
}

}  // namespace NAMEDPIPE_MGR
