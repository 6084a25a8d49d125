// Named pipes and overlapped I/O.
//
// A pipe "\\.\pipe\<name>" (prefix and name compared case-insensitively) is a
// Unix SOCK_SEQPACKET socket in win::RuntimeFolder(), so every record keeps its
// boundaries as in message mode. The server's instances of one name share one
// listening socket, open while an instance waits for a client (and while the
// server hands a connected instance on and creates the next one); closing the
// last waiting instance removes the socket file, so clients then find no pipe.
// The socket file appears only once it listens with its mode, so a client
// that finds it (WaitNamedPipeW) can connect.
//
// Who may connect: the socket file has mode 0600, and both ends check the
// other's credentials (SO_PEERCRED, see PipeServerAdmits and
// PipeClientAdmits): the same user or root, and a client run by root reaches
// the server of the user who owns the system root. A descriptor that grants everyone (WD, AU, BU) gives
// mode 0666 and admits any client.
//
// Overlapped I/O completes when its result is asked for: GetOverlappedResult
// moves a started read or connect forward (and with bWait blocks until it is
// done), then writes the result into the record and signals its event. Writes
// and flushes complete at once; they only block while the peer's queue is full
// or, for a flush, until the peer has read everything, and CancelIoEx ends that
// wait too. A read with a buffer shorter than the record gives ERROR_MORE_DATA
// with the first part; the next reads give the rest.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/win/files.h"
#include "platform/win/security.h"
#include "platform/win/types.h"

// Internal holds STATUS_PENDING while the operation runs, then the Win32 error
// code of its result (0 for success); InternalHigh the bytes transferred.
inline constexpr ULONG_PTR STATUS_PENDING = 0x103;

struct OVERLAPPED {
    ULONG_PTR Internal = 0;
    ULONG_PTR InternalHigh = 0;
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
    HANDLE hEvent = nullptr;
};
using LPOVERLAPPED = OVERLAPPED*;

inline bool HasOverlappedIoCompleted(const OVERLAPPED* overlapped) {
    return overlapped->Internal != STATUS_PENDING;
}

inline constexpr DWORD PIPE_ACCESS_INBOUND = 0x1;
inline constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x2;
inline constexpr DWORD PIPE_ACCESS_DUPLEX = 0x3;
inline constexpr DWORD PIPE_TYPE_BYTE = 0x0;
inline constexpr DWORD PIPE_TYPE_MESSAGE = 0x4;
inline constexpr DWORD PIPE_READMODE_BYTE = 0x0;
inline constexpr DWORD PIPE_READMODE_MESSAGE = 0x2;
inline constexpr DWORD PIPE_WAIT = 0x0;
inline constexpr DWORD PIPE_NOWAIT = 0x1;
inline constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;
inline constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0;
inline constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFFu;

// Records are always kept whole (message type); PIPE_NOWAIT and the byte
// type are refused with ERROR_INVALID_PARAMETER, as nothing here uses them.
// With a maximum below PIPE_UNLIMITED_INSTANCES, one instance more fails with
// ERROR_PIPE_BUSY. The buffer sizes and the time-out are taken and unused: the
// socket's own queue applies. A name served by another process fails with
// ERROR_ACCESS_DENIED. An unreadable descriptor fails with ERROR_INVALID_PARAMETER.
HANDLE CreateNamedPipeW(const char16_t* name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                        DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeOut,
                        SECURITY_ATTRIBUTES* security);
// With a record: FALSE with ERROR_IO_PENDING while no client has come, or
// ERROR_PIPE_CONNECTED when one was already there; without one it blocks.
// ERROR_NO_DATA when the last client left and the instance was not
// disconnected. A client whose credentials are refused is dropped; only the
// instance's refusal handler hears of it.
BOOL ConnectNamedPipe(HANDLE pipe, OVERLAPPED* overlapped);
// Drops the client (what it wrote and was not read is lost) and makes the
// instance wait for the next one.
BOOL DisconnectNamedPipe(HANDLE pipe);
// TRUE once a server has an instance of the pipe waiting, FALSE with
// ERROR_SEM_TIMEOUT at the time-out (NMPWAIT_USE_DEFAULT_WAIT: 50 ms).
BOOL WaitNamedPipeW(const char16_t* name, DWORD timeOut);
// Message read mode is the only mode; any other is refused.
BOOL SetNamedPipeHandleState(HANDLE pipe, DWORD* mode, DWORD* maxCollectionCount,
                             DWORD* collectDataTimeout);

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);
// CancelIo: the calling thread's operations on the handle; CancelIoEx: the one
// of the record, or all with null. FALSE with ERROR_NOT_FOUND when nothing was
// running. Cancelled operations complete with ERROR_OPERATION_ABORTED.
BOOL CancelIo(HANDLE file);
BOOL CancelIoEx(HANDLE file, OVERLAPPED* overlapped);

namespace win {

// Whether a server run by serverUid serves a client run by clientUid: its own
// user and root.
bool PipeServerAdmits(unsigned serverUid, unsigned clientUid);
// Whether a client run by clientUid talks to a server run by serverUid: its
// own user's and root's, and root also to that of rootOwnerUid, the user who
// owns the system root (the administrator's installer and uninstaller close
// that user's program).
bool PipeClientAdmits(unsigned clientUid, unsigned serverUid, unsigned rootOwnerUid);

// The socket that serves a pipe path, for tools outside the system (socat);
// empty when the path is not a pipe path.
std::filesystem::path PipeSocketPath(std::u16string_view pipePath);

// A client that the credential check dropped.
struct RefusedPipeClient {
    unsigned uid = unsigned(-1);
    int pid = -1;
};
// `handler` hears of each client of this server instance that the check
// drops, on the thread that moves its connect forward and under the
// instance's lock: it must not call the pipe. FALSE (ERROR_INVALID_HANDLE)
// for a handle that is no server instance.
BOOL SetPipeRefusalHandler(HANDLE pipe, std::function<void(const RefusedPipeClient&)> handler);

}  // namespace win
