// The server of one named pipe: a server thread creates instances one after
// another, waits for a client on each and hands it to a reader of the base.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "shared/device/named_pipe_protocol_mgr.h"

namespace NAMEDPIPE_MGR {

// Stop_Server and the destructor wait for the server thread and for the
// readers they stopped; neither waits for a reader inside the message
// callback, so a callback may send synchronously to the thread that stops the
// server (see CNamedPipeProtocolMgr).
class CNamedPipeServerMgr : public CNamedPipeProtocolMgr {
public:
    CNamedPipeServerMgr();
    ~CNamedPipeServerMgr();

    void Set_PipeName(const std::u16string& name);
    std::u16string Get_PipeName() const;
    void Start_Server();
    void Stop_Server();
    int Stop_Receive(HANDLE pipe);
    int WaitConnectToNewClient(HANDLE pipe);

    // Ends only when stopped (0) or when no instance can be made (1): a wait
    // that fails is logged and the server goes on listening. With
    // kMaxConnections served at once no client is taken until one of them
    // goes: the next ones wait in the pipe's queue, or find the pipe busy.
    static DWORD __ServerThread(LPVOID parameter);
    // One instance of the pipe, with its security descriptor;
    // INVALID_HANDLE_VALUE when it cannot be made.
    HANDLE __Create_Instance(const std::u16string& name);

    static constexpr std::size_t kMaxConnections = 64;
    // 0 when the record is filled; non-zero when no descriptor could be built
    // (free lpSecurityDescriptor with LocalFree after use).
    int __Create_SecurityAttributes(SECURITY_ATTRIBUTES& attributes);

protected:
    std::atomic<int> m_IsRunning{0};
    std::atomic<int> m_StopRequested{0};
    std::u16string m_PipeName;
    std::u16string m_ProductText;

private:
    // The name the thread serves, taken at its start: a name set while it
    // runs waits for the next start instead of racing the thread's read.
    std::u16string m_ServedName;
    // Kept so that a stop can wait for the thread.
    HANDLE m_ServerThread = nullptr;
    DWORD m_ServerThreadId = 0;
    // Set with m_StopRequested: the thread's waits wait on it, so a stop
    // ends a wait at once.
    HANDLE m_hStopEvent = nullptr;
    // The poll's pause: 100 ms, or less when a stop comes.
    void __Pause();
    // Until the connect on `pipe` can complete or a stop is asked.
    void __AwaitClient(HANDLE pipe, HANDLE connectEvent);
    // Until fewer than kMaxConnections are served (true) or a stop is asked
    // (false); `pipe`, the instance that waits, names it in the log.
    bool __AwaitRoom(HANDLE pipe);
};

}  // namespace NAMEDPIPE_MGR
