/*
 * Runs one reader thread per pipe connection and sorts what arrives into raw messages, requests,
 * notifications and ACKs. _StartReceive builds the connection record and its thread, __ReceiveLoop
 * reads whole messages, and __HandleMessage answers and dispatches them. A stop only flags the
 * record and cancels its I/O; the reader itself then frees the record through __ReleaseConnection.
 * Two counters under m_ReaderLock tell how many readers live and how many are inside a callback,
 * which is what the destructor waits on. Callbacks run with none of the locks held.
 */
#include "shared/device/named_pipe_protocol_mgr.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "platform/win/debug.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace NAMEDPIPE_MGR {
namespace {

// Puts the value together byte by byte, so the data needs no alignment: 85 00 00 00 in hex gives
// 133. The caller must have checked that four bytes are there.
DWORD ReadU32(const BYTE* data) {
    return static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
           static_cast<DWORD>(data[3]) << 24;
}

}  // namespace

// Marker and type stay fixed for the manager's life; __SendACK fills in only the id.
CNamedPipeProtocolMgr::CNamedPipeProtocolMgr() : m_AckRecord{PIPE_MSG_MARKER, PIPE_MSG_ACK, 0} {
    InitializeCriticalSection(&m_ConnectionLock);
    InitializeCriticalSection(&m_PendingLock);
    InitializeCriticalSection(&m_AckQueueLock);
}

CNamedPipeProtocolMgr::~CNamedPipeProtocolMgr() {
    __StopAllReceive();
    // The locks and lists must outlive every reader: each sees its stop within
    // one poll, and one inside a callback once the callback returns.
    __WaitForReaders(true);
    DeleteCriticalSection(&m_ConnectionLock);
    DeleteCriticalSection(&m_PendingLock);
    DeleteCriticalSection(&m_AckQueueLock);
}

// Readers use the callback without a lock, so set it before the first _StartReceive.
void CNamedPipeProtocolMgr::Set_MessageCallback(PIPE_MESSAGE_CALLBACK callback) {
    m_MessageCallback = std::move(callback);
}

void CNamedPipeProtocolMgr::__Log(const char16_t* format, ...) {
    // The prefixes hold no conversion.
    const std::u16string line = m_LogPrefix + format;
    va_list args;
    va_start(args, format);
    win::Log_LineV(line.c_str(), args);
    va_end(args);
}

// Takes over the pipe: from result 2 on, a failure has already closed it, so the caller must not
// close it again.
int CNamedPipeProtocolMgr::_StartReceive(HANDLE pipe) {
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    auto* info = new (std::nothrow) _PROTOCOL_INFO;
    if (!info) {
        CloseHandle(pipe);
        return 2;
    }
    info->hPipe = pipe;
    info->owner = this;
    // Manual reset, as overlapped I/O expects; the receive loop clears it by hand.
    info->hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!info->hEvent) {
        __ReleaseConnection(info);
        return 3;
    }
    info->overlapped.hEvent = info->hEvent;
    info->spareBuffer = new (std::nothrow) BYTE[PIPE_MSG_MAX_SIZE];
    info->receiveBuffer = new (std::nothrow) BYTE[PIPE_MSG_MAX_SIZE];
    if (!info->spareBuffer || !info->receiveBuffer) {
        __ReleaseConnection(info);
        return 4;
    }
    // Held until the record is listed. A reader that ends at once has to take this lock before it
    // frees the record, so it cannot free it before the thread handle is stored and the entry
    // added.
    EnterCriticalSection(&m_ConnectionLock);
    {
        std::lock_guard<std::mutex> g(m_ReaderLock);
        // Counted before the thread exists, so the reader's own decrement cannot come first and a
        // waiter cannot miss a reader about to start.
        ++m_ReadersAlive;
    }
    info->hThread = CreateThread(nullptr, 0, &CNamedPipeProtocolMgr::__ReceiveThread, info, 0, nullptr);
    if (!info->hThread) {
        LeaveCriticalSection(&m_ConnectionLock);
        // No thread will run to take the count back, so it is done here.
        __ReaderEnded();
        __ReleaseConnection(info);
        return 5;
    }
    m_Connections.push_back(info);
    LeaveCriticalSection(&m_ConnectionLock);
    return 0;
}

// Returns without waiting for the reader, which closes the pipe and frees the record later. Result
// 2 means that no listed connection has this pipe.
int CNamedPipeProtocolMgr::_StopReceive(HANDLE pipe) {
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    int result = 2;
    // A listed record stays alive while this lock is held, because its reader needs the lock
    // before freeing it. The flag is set before the cancel, so the reader that wakes finds it.
    EnterCriticalSection(&m_ConnectionLock);
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it) {
        if ((*it)->hPipe != pipe) continue;
        (*it)->isStop = 1;
        // Also ends a flush that waits for a peer who never reads.
        CancelIoEx(pipe, nullptr);
        m_Connections.erase(it);
        result = 0;
        break;
    }
    LeaveCriticalSection(&m_ConnectionLock);
    return result;
}

// A snapshot: a reader may close any of these handles once the lock is released.
void CNamedPipeProtocolMgr::Get_ConnectedPipes(std::list<HANDLE>& pipes) {
    pipes.clear();
    EnterCriticalSection(&m_ConnectionLock);
    for (auto* info : m_Connections) pipes.push_back(info->hPipe);
    LeaveCriticalSection(&m_ConnectionLock);
}

void CNamedPipeProtocolMgr::__StopAllReceive() {
    EnterCriticalSection(&m_ConnectionLock);
    for (auto* info : m_Connections) {
        info->isStop = 1;
        CancelIoEx(info->hPipe, nullptr);
    }
    m_Connections.clear();
    LeaveCriticalSection(&m_ConnectionLock);
    // The callbacks of requests still waiting for an ACK are discarded without being called. The
    // three locks are taken one after another, not nested.
    EnterCriticalSection(&m_PendingLock);
    m_PendingRequests.clear();
    LeaveCriticalSection(&m_PendingLock);
    EnterCriticalSection(&m_AckQueueLock);
    m_QueuedAckIds.clear();
    LeaveCriticalSection(&m_AckQueueLock);
}

DWORD CNamedPipeProtocolMgr::__ReceiveThread(LPVOID parameter) {
    auto* info = static_cast<_PROTOCOL_INFO*>(parameter);
    // Copied first, because the loop frees the record before it returns.
    CNamedPipeProtocolMgr* owner = info->owner;
    DWORD result = owner->__ReceiveLoop(info);
    // The last touch of the manager: after it the manager may be destroyed.
    owner->__ReaderEnded();
    return result;
}

DWORD CNamedPipeProtocolMgr::__ReceiveLoop(_PROTOCOL_INFO* info) {
    const HANDLE pipe = info->hPipe;
    // After a message too long for the buffer, the reads that follow give its rest.
    bool dropping = false;
    for (;;) {
        // A peer that keeps writing never lets a poll fail: look before each read too.
        if (info->isStop == 1) {
            __ReleaseConnection(info);
            return static_cast<DWORD>(-1);
        }
        DWORD bytes = 0;
        DWORD error = ERROR_SUCCESS;
        info->overlapped = OVERLAPPED{};
        info->overlapped.hEvent = info->hEvent;
        // True when the overlapped structure holds the outcome: the read finished at once or is
        // pending. After an immediate failure the error from ReadFile must stand, ERROR_MORE_DATA
        // included.
        bool polled = true;
        if (!ReadFile(pipe, info->receiveBuffer, PIPE_MSG_MAX_SIZE, &bytes, &info->overlapped)) {
            error = GetLastError();
            polled = error == ERROR_IO_PENDING;
        }
        for (;;) {
            if (polled) {
                bytes = 0;
                error = GetOverlappedResult(pipe, &info->overlapped, &bytes, FALSE) ? ERROR_SUCCESS : GetLastError();
            }
            if (error == ERROR_SUCCESS) break;
            // Looked at again once the read is issued. A stop that fell between the check above
            // and ReadFile found nothing to cancel, and without this test the reader would go into
            // the endless wait.
            if (info->isStop == 1) {
                __ReleaseConnection(info);
                return static_cast<DWORD>(-1);
            }
            if (error == ERROR_IO_INCOMPLETE) {
                // Until a record or the peer's end comes, or a stop: a stop
                // cancels the read, which sets its event. The kernel wakes
                // the wait, so an idle connection costs nothing. The result
                // is the record's, not the event's, so a wake clears the event.
                const HANDLE objects[2] = {info->hEvent, pipe};
                const DWORD woken = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
                // If the double wait fails, up to 100 ms on the event alone keep the polling from
                // spinning.
                if (woken == WAIT_FAILED) {
                    if (WaitForSingleObject(info->hEvent, 100) == WAIT_OBJECT_0) ResetEvent(info->hEvent);
                } else if (woken == WAIT_OBJECT_0) {
                    ResetEvent(info->hEvent);
                }
                polled = true;
                continue;
            }
            break;
        }
        // A stop has already returned above, so this read was cancelled by something else.
        if (error == ERROR_OPERATION_ABORTED) {
            __Log(u"***** ReadFile ERROR, aborted thread! (hPipe = 0x%p) *****\n", pipe);
            __ReleaseConnection(info);
            return 2;
        }
        // The buffer holds 16 + 4096 = 4112 bytes. A message of 10000 bytes gives two reads of
        // 4112 that end here, then one of 1776 that succeeds and is thrown away below; only the
        // first is logged.
        if (error == ERROR_MORE_DATA) {
            if (!dropping)
                __Log(u"***** ReadFile ERROR, message longer than %u bytes dropped! (hPipe = 0x%p) *****\n",
                      PIPE_MSG_MAX_SIZE, pipe);
            dropping = true;
            continue;
        }
        if (error != ERROR_SUCCESS) {
            // The peer went away, or the pipe failed in a way no read recovers from.
            __Log(u"***** ReadFile ERROR, broken pipe! (hPipe = 0x%p) *****\n", pipe);
            __ReleaseConnection(info);
            return 3;
        }
        ResetEvent(info->hEvent);
        // Blocks until the peer has read what was written to it, such as an earlier ACK; a stop
        // cancels this wait.
        FlushFileBuffers(pipe);
        // This successful read was only the tail of the oversized message; the next one starts
        // clean.
        if (dropping) {
            dropping = false;
            continue;
        }
        if (!__HandleMessage(pipe, info->receiveBuffer, bytes)) {
            __Log(u"$$$$$ Kill thread! (hPipe = 0x%p) *****\n", pipe);
            __ReleaseConnection(info);
            return 0;
        }
    }
}

bool CNamedPipeProtocolMgr::__HandleMessage(HANDLE pipe, const BYTE* data, DWORD bytes) {
    // Too short to hold marker, type and id: ignored, and the connection goes on.
    if (bytes < PIPE_ACK_SIZE) return true;
    if (ReadU32(data) != PIPE_MSG_MARKER) {
        // Starts at 1 so that without a message callback the raw handler gets the message; a
        // callback that returns 0 keeps it to itself. The 20-byte close record comes this way, as
        // its first value is not the marker.
        int result = 1;
        void* message = const_cast<BYTE*>(data);
        __EnterCallback();
        if (m_MessageCallback) result = m_MessageCallback(message);
        if (result != 0 && m_RawMessageHandler) m_RawMessageHandler(message);
        __LeaveCallback();
        return false;
    }
    const DWORD type = ReadU32(data + 4);
    const DWORD id = ReadU32(data + 8);
    if (type == PIPE_MSG_ACK) {
        // An ACK that ran no callback, because its id is unknown or its callback empty, is queued
        // instead.
        if (__MatchACK(pipe, id) == 0) __QueueACK(id);
        return true;
    }
    if (type != PIPE_MSG_REQUEST && type != PIPE_MSG_NOTIFY) return true;
    if (type == PIPE_MSG_REQUEST) {
        // Sent before the handler runs, and even when there is none, so it confirms arrival and
        // not processing.
        int ret = __SendACK(pipe, id);
        if (ret != 0) __Log(u"***** __SendACK ERROR! ret = %d *****\n", ret);
    }
    if (!m_ProtocolMessageHandler) return true;
    // 12 to 15 bytes are enough for the id, and so for the ACK above, but not for the length.
    if (bytes < PIPE_MSG_HEADER_SIZE) {
        __Log(u"***** Message of %u bytes has no length field, dropped! (hPipe = 0x%p) *****\n", bytes, pipe);
        return true;
    }
    // The handler never gets more than arrived, whatever the length field says.
    DWORD length = ReadU32(data + 12);
    DWORD received = bytes - PIPE_MSG_HEADER_SIZE;
    if (received > PIPE_MSG_MAX_PAYLOAD) received = PIPE_MSG_MAX_PAYLOAD;
    // With 116 bytes read, 100 are payload: a length field of 500 is cut to 100, while one of 10
    // passes only 10.
    if (length > received) {
        __Log(u"***** Message length %u exceeds the %u bytes received, cut! (hPipe = 0x%p) *****\n", length,
              received, pipe);
        length = received;
    }
    __EnterCallback();
    m_ProtocolMessageHandler(pipe, id, data + PIPE_MSG_HEADER_SIZE, length);
    __LeaveCallback();
    return true;
}

void CNamedPipeProtocolMgr::__ReleaseConnection(_PROTOCOL_INFO*& info) {
    if (!info) return;
    // The entry goes before the handle is closed, since Windows may reuse the handle's value for a
    // new connection. After a stop the list no longer holds it and the search finds nothing.
    EnterCriticalSection(&m_ConnectionLock);
    for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it) {
        if ((*it)->hPipe == info->hPipe) {
            m_Connections.erase(it);
            break;
        }
    }
    LeaveCriticalSection(&m_ConnectionLock);
    if (info->hPipe && info->hPipe != INVALID_HANDLE_VALUE) {
        // An outstanding read writes into the record and the buffer: end it first.
        CancelIoEx(info->hPipe, &info->overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(info->hPipe, &info->overlapped, &ignored, TRUE);
        CloseHandle(info->hPipe);
    }
    if (info->hEvent) CloseHandle(info->hEvent);
    // Usually the reader closes its own handle here, which does not end the thread.
    if (info->hThread) CloseHandle(info->hThread);
    delete[] info->spareBuffer;
    delete[] info->receiveBuffer;
    delete info;
    info = nullptr;
}

int CNamedPipeProtocolMgr::__SendACK(HANDLE pipe, DWORD id) {
    int result = 0;
    // The connections share one ACK record, so the lock is kept until the write has finished with
    // it.
    EnterCriticalSection(&m_ConnectionLock);
    m_AckRecord[2] = id;
    OVERLAPPED overlapped{};
    DWORD written = 0;
    BOOL ok = WriteFile(pipe, m_AckRecord, PIPE_ACK_SIZE, &written, &overlapped);
    // The wait is needed because the overlapped structure lives on this stack and must not go away
    // under a pending write.
    if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(pipe, &overlapped, &written, TRUE);
    if (!ok) result = 1;
    else if (written < PIPE_ACK_SIZE) result = 2;
    LeaveCriticalSection(&m_ConnectionLock);
    return result;
}

int CNamedPipeProtocolMgr::__MatchACK(HANDLE pipe, DWORD id) {
    PIPE_ACK_CALLBACK callback;
    bool found = false;
    EnterCriticalSection(&m_PendingLock);
    auto it = m_PendingRequests.find(id);
    if (it != m_PendingRequests.end()) {
        // Moved out and erased under the lock, so a callback runs at most once; a repeated ACK
        // finds nothing and returns 0. The call itself comes after unlocking, so it may block
        // without holding up the pending list.
        callback = std::move(it->second);
        m_PendingRequests.erase(it);
        found = true;
    }
    LeaveCriticalSection(&m_PendingLock);
    if (!found || !callback) return 0;
    __EnterCallback();
    callback(pipe, id);
    __LeaveCallback();
    return 1;
}

int CNamedPipeProtocolMgr::__QueueACK(DWORD id) {
    EnterCriticalSection(&m_AckQueueLock);
    m_QueuedAckIds.push_back(id);
    if (m_QueuedAckIds.size() > kMaxQueuedAcks) m_QueuedAckIds.pop_front();
    LeaveCriticalSection(&m_AckQueueLock);
    return 0;
}

// With false, 3 readers of which 1 is in a callback keep this waiting until the other 2 have ended
// or entered callbacks too. With true it must not be called from a reader thread, which would wait
// for its own end.
void CNamedPipeProtocolMgr::__WaitForReaders(bool withCallbacks) {
    std::unique_lock<std::mutex> l(m_ReaderLock);
    m_ReaderChanged.wait(l, [&] {
        return withCallbacks ? m_ReadersAlive == 0 : m_ReadersAlive == m_ReadersInCallback;
    });
}

void CNamedPipeProtocolMgr::__ReaderEnded() {
    std::lock_guard<std::mutex> g(m_ReaderLock);
    --m_ReadersAlive;
    // Notified with the lock still held: the destructor cannot leave its wait and destroy the
    // condition variable until this call is done with it.
    m_ReaderChanged.notify_all();
}

void CNamedPipeProtocolMgr::__EnterCallback() {
    std::lock_guard<std::mutex> g(m_ReaderLock);
    ++m_ReadersInCallback;
    // Entering a callback can be what a wait without callbacks is waiting for.
    m_ReaderChanged.notify_all();
}

void CNamedPipeProtocolMgr::__LeaveCallback() {
    std::lock_guard<std::mutex> g(m_ReaderLock);
    --m_ReadersInCallback;
    m_ReaderChanged.notify_all();
}

}  // namespace NAMEDPIPE_MGR
