// The protocol reader's handling of one received message, on bytes.
#include <gtest/gtest.h>

#include <optional>

#include "pipe_fixture.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/device/named_pipe_client_mgr.h"

namespace pipes_test {
namespace {

using ProtocolProbe = Probe<CNamedPipeProtocolMgr>;

// One received message and what must be seen after it. goesOn is the expected return value, true
// in every row here: even a malformed protocol message leaves the connection open.
struct Case {
    const char* name;
    std::string bytes;
    bool goesOn;
    bool delivered;             // the protocol handler runs
    std::string payload;        // what it gets
    std::list<DWORD> queued;    // ACK ids queued afterwards
    const char16_t* logged;     // a line that must be written, or null
};

// The rows sit on the edges of the layout: 12 bytes of marker, type and id, then a 4-byte length
// and the payload. Eleven bytes are too few for any message, while an ACK is complete at 12 and
// its tail is ignored. A notification needs 16, so 12 + 2 = 14 bytes are dropped. The handler gets
// the smaller of the stated and received lengths: 2 of 4 gives "WX", 100 of 4 gives all 4.
TEST(PipeProtocol, EachKindOfMessageIsHandledByItsRule) {
    const std::string four = "WXYZ";
    const Case cases[] = {
        {"empty", "", true, false, "", {}, nullptr},
        {"eleven bytes", std::string("\xFF\xFF\xFF\xFF\x02\0\0\0\x07\0\0", 11), true, false, "", {}, nullptr},
        {"ack of twelve bytes", Header(PIPE_MSG_ACK, 7), true, false, "", {7}, nullptr},
        {"ack with a tail", Header(PIPE_MSG_ACK, 8) + "junk", true, false, "", {8}, nullptr},
        {"unknown type", Message(3, 1, 4, four), true, false, "", {}, nullptr},
        {"notification", Message(PIPE_MSG_NOTIFY, 9, 4, four), true, true, four, {}, nullptr},
        {"length shorter than sent", Message(PIPE_MSG_NOTIFY, 9, 2, four), true, true, "WX", {}, nullptr},
        {"lying length", Message(PIPE_MSG_NOTIFY, 9, 100, four), true, true, four, {},
         u"***** Message length 100 exceeds the 4 bytes received, cut!"},
        {"huge length", Message(PIPE_MSG_NOTIFY, 9, 0xFFFFFFFFu, ""), true, true, "", {},
         u"exceeds the 0 bytes received"},
        {"no length field", Header(PIPE_MSG_NOTIFY, 9) + "ab", true, false, "", {},
         u"***** Message of 14 bytes has no length field, dropped!"},
        {"full payload", Message(PIPE_MSG_NOTIFY, 9, 4096, std::string(4096, 'p')), true, true,
         std::string(4096, 'p'), {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::DebugCapture log;
        // A fresh probe for each row, so ACK ids queued by one cannot show up in the next.
        ProtocolProbe probe;
        std::optional<Delivered> got;
        probe.SetProtocolHandler([&](HANDLE pipe, DWORD id, const BYTE* payload, DWORD length) {
            got = Delivered{pipe, id, std::string(reinterpret_cast<const char*>(payload), length)};
        });
        int raw = 0;
        probe.Set_MessageCallback([&](void*) { return ++raw; });
        // A heap copy of exactly the message's size, so that a memory checker can catch a read
        // past its end.
        std::vector<BYTE> exact(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(probe.__HandleMessage(INVALID_HANDLE_VALUE, exact.data(), static_cast<DWORD>(exact.size())),
                  c.goesOn);
        EXPECT_EQ(raw, 0);
        EXPECT_EQ(got.has_value(), c.delivered);
        if (got) {
            // Every row that is delivered uses id 9.
            EXPECT_EQ(got->id, 9u);
            EXPECT_EQ(got->payload, c.payload);
        }
        EXPECT_EQ(probe.QueuedAcks(), c.queued);
        // A null here leaves the log unchecked; it does not demand silence.
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << win::ToUtf8(log.All());
        }
    }
}

// The callback's result decides whether the raw handler runs too: nonzero lets it, zero stops it,
// and with no callback set it runs anyway. The return is false in all three cases.
TEST(PipeProtocol, ARawMessageGoesToTheCallbackAndEndsTheConnection) {
    const std::string close = CloseRecord();
    struct RawCase {
        bool callbackSet;
        int callbackResult;
        bool handlerRuns;
    } cases[] = {{true, 1, true}, {true, 0, false}, {false, 0, true}};
    for (const RawCase& c : cases) {
        ProtocolProbe probe;
        DWORD seen = 0;
        if (c.callbackSet)
            probe.Set_MessageCallback([&](void* data) {
                std::memcpy(&seen, data, 4);
                return c.callbackResult;
            });
        bool handled = false;
        // Compares all 20 bytes, so handled also proves that the handler got the whole record.
        probe.SetRawHandler([&](void* data) { handled = std::memcmp(data, close.data(), close.size()) == 0; });
        EXPECT_FALSE(probe.__HandleMessage(INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(close.data()),
                                           static_cast<DWORD>(close.size())));
        if (c.callbackSet) {
            EXPECT_EQ(seen, IPC_CMD_CLOSE_APP);
        }
        EXPECT_EQ(handled, c.handlerRuns);
    }
}

// The invalid handle makes the ACK write fail. The failure is logged, yet the request still
// reaches its handler and the connection goes on.
TEST(PipeProtocol, ARequestIsAcknowledgedAndHandledEvenWhenTheAckFails) {
    win::DebugCapture log;
    ProtocolProbe probe;
    bool handled = false;
    probe.SetProtocolHandler([&](HANDLE, DWORD id, const BYTE*, DWORD length) { handled = id == 3 && length == 1; });
    std::string request = Message(PIPE_MSG_REQUEST, 3, 1, "r");
    EXPECT_TRUE(probe.__HandleMessage(INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(request.data()),
                                      static_cast<DWORD>(request.size())));
    EXPECT_TRUE(handled);
    EXPECT_TRUE(log.Contains(u"***** __SendACK ERROR! ret = 1 *****\n"));
}

TEST(PipeProtocol, AnAckMatchesAPendingRequestOrIsQueued) {
    ProtocolProbe probe;
    DWORD answered = 0;
    // A matching ACK runs this callback and removes the entry, so the id is not queued as well.
    probe.AddPending(5, [&](HANDLE, DWORD id) { answered = id; });
    std::string ack5 = Header(PIPE_MSG_ACK, 5);
    std::string ack6 = Header(PIPE_MSG_ACK, 6);
    auto handle = [&](const std::string& m) {
        probe.__HandleMessage(INVALID_HANDLE_VALUE, reinterpret_cast<const BYTE*>(m.data()),
                              static_cast<DWORD>(m.size()));
    };
    handle(ack5);
    EXPECT_EQ(answered, 5u);
    EXPECT_EQ(probe.PendingCount(), 0u);
    EXPECT_TRUE(probe.QueuedAcks().empty());
    handle(ack6);
    handle(ack6);
    handle(ack5);  // answered once only; now it is unknown
    // Unmatched ids are kept in order of arrival, duplicates included.
    EXPECT_EQ(probe.QueuedAcks(), (std::list<DWORD>{6, 6, 5}));

    // Nothing reads the queue: it keeps the newest ids only.
    for (DWORD i = 0; i < 2000; ++i) {
        std::string ack = Header(PIPE_MSG_ACK, 100 + i);
        handle(ack);
    }
    auto queued = probe.QueuedAcks();
    // The loop adds ids 100 to 2099 to the 3 already queued, 2003 in all; the newest 1024 are 1076
    // to 2099.
    EXPECT_EQ(queued.size(), 1024u);
    EXPECT_EQ(queued.back(), 2099u);
}

TEST(PipeProtocol, ConnectionListOperationsOnUnknownHandles) {
    ProtocolProbe probe;
    EXPECT_EQ(probe._StartReceive(INVALID_HANDLE_VALUE), 1);
    EXPECT_EQ(probe._StopReceive(INVALID_HANDLE_VALUE), 1);
    // Only its address is used, as a handle value that the probe has never seen.
    int dummy;
    EXPECT_EQ(probe._StopReceive(&dummy), 2);
    // Starts with an entry, so an empty list afterwards shows that the call clears what the caller
    // passed in.
    std::list<HANDLE> pipes{&dummy};
    probe.Get_ConnectedPipes(pipes);
    EXPECT_TRUE(pipes.empty());
}

// The base class logs without a prefix, while server and client each set their own. The pipe name
// read here is the default, as Set_PipeName has not been called.
TEST(PipeProtocol, PrefixesAndDefaults) {
    EXPECT_EQ(Probe<CNamedPipeProtocolMgr>().Prefix(), u"");
    Probe<CNamedPipeServerMgr> server;
    EXPECT_EQ(server.Prefix(), u"NamePipeServerMgr: ");
    EXPECT_EQ(server.Get_PipeName(), u"\\\\.\\Pipe\\JQX_DeviceService_NamedPipe");
    EXPECT_EQ(server.ProductText(), u"JQX Audio Software");
    EXPECT_EQ(Probe<CNamedPipeClientMgr>().Prefix(), u"NamePipeClientMgr: ");
}

}  // namespace
}  // namespace pipes_test
