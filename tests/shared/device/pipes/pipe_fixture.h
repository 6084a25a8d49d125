// What the pipe tests share: probes that reach the managers' handlers and
// lists, and record builders.
#pragma once

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "shared/device/named_pipe_protocol_mgr.h"
#include "shared/device/named_pipe_server_mgr.h"

namespace pipes_test {

using namespace NAMEDPIPE_MGR;

inline std::string U32(DWORD v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Marker, type, id and, when given, the length field and payload.
inline std::string Header(DWORD type, DWORD id) { return U32(PIPE_MSG_MARKER) + U32(type) + U32(id); }
inline std::string Message(DWORD type, DWORD id, DWORD length, const std::string& payload) {
    return Header(type, id) + U32(length) + payload;
}
// The installer's and uninstaller's 20-byte close record.
inline std::string CloseRecord() { return U32(IPC_CMD_CLOSE_APP) + std::string(16, '\x5A'); }

struct Delivered {
    HANDLE pipe;
    DWORD id;
    std::string payload;
};

template <class Base>
class Probe : public Base {
public:
    std::list<DWORD> QueuedAcks() {
        EnterCriticalSection(&this->m_AckQueueLock);
        auto copy = this->m_QueuedAckIds;
        LeaveCriticalSection(&this->m_AckQueueLock);
        return copy;
    }
    std::size_t PendingCount() { return this->m_PendingRequests.size(); }
    void AddPending(DWORD id, PIPE_ACK_CALLBACK callback) { this->m_PendingRequests[id] = std::move(callback); }
    void SetRawHandler(PIPE_RAW_MESSAGE_HANDLER handler) { this->m_RawMessageHandler = std::move(handler); }
    void SetProtocolHandler(PIPE_PROTOCOL_MESSAGE_HANDLER handler) {
        this->m_ProtocolMessageHandler = std::move(handler);
    }
    std::u16string Prefix() const { return this->m_LogPrefix; }
    std::u16string ProductText() const { return this->m_ProductText; }
};

}  // namespace pipes_test
