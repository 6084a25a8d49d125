// Feeds one received pipe message to the protocol reader, as a read hands it
// over: in a buffer of exactly the bytes that arrived, so that a handler given
// more than arrived reads past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "shared/device/named_pipe_protocol_mgr.h"

namespace {

using namespace NAMEDPIPE_MGR;

class FuzzedProtocol : public CNamedPipeProtocolMgr {
public:
    FuzzedProtocol() {
        // Every byte a handler is given is read.
        m_ProtocolMessageHandler = [this](HANDLE, DWORD id, const BYTE* payload, DWORD length) {
            for (DWORD i = 0; i < length; ++i) m_Sum += payload[i];
            m_Sum += id;
        };
        m_RawMessageHandler = [this](void* data) { m_Sum += *static_cast<const BYTE*>(data); };
        // The application reads the first word of a raw message.
        Set_MessageCallback([](void* data) {
            DWORD command;
            std::memcpy(&command, data, sizeof command);
            return command == IPC_CMD_CLOSE_APP ? 1 : 0;
        });
    }
    unsigned m_Sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzedProtocol* protocol = new FuzzedProtocol;
    // A read never gives more than its buffer holds.
    if (size > PIPE_MSG_MAX_SIZE) size = PIPE_MSG_MAX_SIZE;
    std::vector<BYTE> received(data, data + size);
    protocol->__HandleMessage(INVALID_HANDLE_VALUE, received.data(), static_cast<DWORD>(size));
    // Keeps the sums from being optimised away.
    if (protocol->m_Sum == 0xDEADBEEFu) std::memset(received.data(), 0, received.size());
    return 0;
}
