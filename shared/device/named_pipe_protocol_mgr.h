// The pipe message protocol shared by the pipe server and the pipe client: the
// connections of a server, one reader thread per connection, the ACK, and the
// hand-over of raw application messages to the message callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "platform/win/pipes.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"

namespace NAMEDPIPE_MGR {

inline constexpr DWORD PIPE_MSG_MARKER = 0xFFFFFFFFu;
inline constexpr DWORD PIPE_MSG_REQUEST = 0;
inline constexpr DWORD PIPE_MSG_NOTIFY = 1;
inline constexpr DWORD PIPE_MSG_ACK = 2;
inline constexpr DWORD PIPE_MSG_HEADER_SIZE = 16;
inline constexpr DWORD PIPE_MSG_MAX_PAYLOAD = 4096;
inline constexpr DWORD PIPE_MSG_MAX_SIZE = PIPE_MSG_HEADER_SIZE + PIPE_MSG_MAX_PAYLOAD;
// Marker, type and id: an ACK, and the least a message must hold.
inline constexpr DWORD PIPE_ACK_SIZE = 12;

// First u32 of the raw record that closes the control application.
inline constexpr DWORD IPC_CMD_CLOSE_APP = 0x80001000u;
// The control application's start request to the audio service: one record
// of exactly this size whose first u32 is the command.
inline constexpr DWORD IPC_CMD_START_APP = 133;
inline constexpr DWORD START_REQUEST_SIZE = 2048;

inline constexpr const char16_t* IPC_PIPE_NAME = u"\\\\.\\Pipe\\JQX_IPC_NamedPipeExt";
inline constexpr const char16_t* AUDIO_SERVICE_PIPE_NAME = u"\\\\.\\Pipe\\JQX_AudioService_NamedPipe";
// The event a running control application holds: its single instance, and
// how the setup programs see that one runs.
inline constexpr const char16_t* APP_INSTANCE_EVENT_NAME = u"JQX_{C6348577-B66D-4015-BEBF-14B782110290}";

// A protocol message as it travels; all fields little-endian.
struct _PIPE_MESSAGE {
    DWORD marker;
    DWORD type;
    DWORD id;
    DWORD length;
    BYTE payload[PIPE_MSG_MAX_PAYLOAD];
};

class CNamedPipeProtocolMgr;

struct _PROTOCOL_INFO {
    HANDLE hPipe = nullptr;
    HANDLE hThread = nullptr;
    HANDLE hEvent = nullptr;
    OVERLAPPED overlapped{};
    std::atomic<int> isStop{0};
    BYTE* spareBuffer = nullptr;
    BYTE* receiveBuffer = nullptr;
    CNamedPipeProtocolMgr* owner = nullptr;
};

using PIPE_MESSAGE_CALLBACK = std::function<int(void* data)>;
using PIPE_RAW_MESSAGE_HANDLER = std::function<void(void* data)>;
using PIPE_PROTOCOL_MESSAGE_HANDLER =
    std::function<void(HANDLE pipe, DWORD id, const BYTE* payload, DWORD length)>;
using PIPE_ACK_CALLBACK = std::function<void(HANDLE pipe, DWORD id)>;

// Callbacks and handlers run on the reader thread of their connection. A
// reader that runs one is never waited for by a stop (the callback may be
// blocked in a synchronous send to the stopping thread); it ends by itself
// once the callback returns. The destructor waits for every reader, so a
// callback must return before the manager is destroyed.
class CNamedPipeProtocolMgr {
public:
    CNamedPipeProtocolMgr();
    ~CNamedPipeProtocolMgr();
    CNamedPipeProtocolMgr(const CNamedPipeProtocolMgr&) = delete;
    CNamedPipeProtocolMgr& operator=(const CNamedPipeProtocolMgr&) = delete;

    void Set_MessageCallback(PIPE_MESSAGE_CALLBACK callback);

    int _StartReceive(HANDLE pipe);
    int _StopReceive(HANDLE pipe);
    void Get_ConnectedPipes(std::list<HANDLE>& pipes);
    void __StopAllReceive();

    static DWORD __ReceiveThread(LPVOID parameter);
    void __ReleaseConnection(_PROTOCOL_INFO*& info);
    int __SendACK(HANDLE pipe, DWORD id);
    int __MatchACK(HANDLE pipe, DWORD id);
    int __QueueACK(DWORD id);

    // One received message of `bytes` bytes at `data`, handled as the reader
    // handles it (steps after the read); false when the connection ends with it
    // (a raw message).
    bool __HandleMessage(HANDLE pipe, const BYTE* data, DWORD bytes);

protected:
    // Writes m_LogPrefix + the formatted text as one debugger line.
    void __Log(const char16_t* format, ...);
    // Waits until every reader has ended, or (withCallbacks false) until
    // every reader still running is inside a callback.
    void __WaitForReaders(bool withCallbacks);

    std::u16string m_LogPrefix;
    std::list<_PROTOCOL_INFO*> m_Connections;
    std::map<DWORD, PIPE_ACK_CALLBACK> m_PendingRequests;
    std::list<DWORD> m_QueuedAckIds;
    CRITICAL_SECTION m_ConnectionLock;
    CRITICAL_SECTION m_PendingLock;
    CRITICAL_SECTION m_AckQueueLock;
    PIPE_RAW_MESSAGE_HANDLER m_RawMessageHandler;
    PIPE_PROTOCOL_MESSAGE_HANDLER m_ProtocolMessageHandler;
    DWORD m_AckRecord[3];
    PIPE_MESSAGE_CALLBACK m_MessageCallback;

    // The oldest queued ACK id is dropped beyond this many: nothing reads them.
    static constexpr std::size_t kMaxQueuedAcks = 1024;

private:
    DWORD __ReceiveLoop(_PROTOCOL_INFO* info);
    void __ReaderEnded();
    void __EnterCallback();
    void __LeaveCallback();

    std::mutex m_ReaderLock;
    std::condition_variable m_ReaderChanged;
    int m_ReadersAlive = 0;
    int m_ReadersInCallback = 0;
};

}  // namespace NAMEDPIPE_MGR
