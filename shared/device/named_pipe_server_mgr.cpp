#include "shared/device/named_pipe_server_mgr.h"

#include <list>

#include "platform/win/process.h"
#include "platform/win/security.h"

namespace NAMEDPIPE_MGR {
namespace {

// What WaitConnectToNewClient returns when the client was gone before it could
// be served: the server drops that instance and creates the next one.
constexpr int kClientGone = 6;

}  // namespace

CNamedPipeServerMgr::CNamedPipeServerMgr()
    : m_PipeName(u"\\\\.\\Pipe\\JQX_DeviceService_NamedPipe"), m_ProductText(u"JQX Audio Software") {
    m_LogPrefix = u"NamePipeServerMgr: ";
    m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CNamedPipeServerMgr::~CNamedPipeServerMgr() {
    m_StopRequested = 1;
    if (m_hStopEvent) SetEvent(m_hStopEvent);
    // The thread uses the lists and locks of the base: it ends before they go.
    if (m_ServerThread) {
        if (GetCurrentThreadId() != m_ServerThreadId) WaitForSingleObject(m_ServerThread, INFINITE);
        CloseHandle(m_ServerThread);
        m_ServerThread = nullptr;
    }
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

void CNamedPipeServerMgr::__Pause() {
    if (m_hStopEvent) WaitForSingleObject(m_hStopEvent, 100);
    else Sleep(100);
}

// The kernel wakes this wait when a client comes, the stop is set or the
// connect ends otherwise (its event), so an idle server costs nothing and
// each is seen at once.
void CNamedPipeServerMgr::__AwaitClient(HANDLE pipe, HANDLE connectEvent) {
    if (m_hStopEvent) {
        const HANDLE objects[3] = {m_hStopEvent, connectEvent, pipe};
        if (WaitForMultipleObjects(3, objects, FALSE, INFINITE) != WAIT_FAILED) return;
    }
    __Pause();
}

// Each one served holds a descriptor and a thread: past the bound the server
// would run out and serve no one. At the bound no client is taken, so none is
// dropped after it wrote (a close with it): those that come wait in the
// pipe's queue until one served goes, and past the queue are told the pipe
// is busy. False when the stop came meanwhile.
bool CNamedPipeServerMgr::__AwaitRoom(HANDLE pipe) {
    bool full = false;
    for (;;) {
        std::list<HANDLE> served;
        Get_ConnectedPipes(served);
        if (served.size() < kMaxConnections) return true;
        if (!full) __Log(u"***** Too many connections, new clients wait! (hPipe = 0x%p) *****\n", pipe);
        full = true;
        if (m_StopRequested == 1) return false;
        __Pause();
    }
}

void CNamedPipeServerMgr::Set_PipeName(const std::u16string& name) { m_PipeName = name; }

std::u16string CNamedPipeServerMgr::Get_PipeName() const { return m_PipeName; }

void CNamedPipeServerMgr::Start_Server() {
    if (m_IsRunning == 1) return;
    m_IsRunning = 1;
    m_StopRequested = 0;
    if (m_hStopEvent) ResetEvent(m_hStopEvent);
    m_ServedName = m_PipeName;
    m_ServerThread = CreateThread(nullptr, 0, &CNamedPipeServerMgr::__ServerThread, this, 0, &m_ServerThreadId);
}

void CNamedPipeServerMgr::Stop_Server() {
    m_StopRequested = 1;
    m_IsRunning = 0;
    if (m_hStopEvent) SetEvent(m_hStopEvent);
    // Within one poll the thread sees the request, stops its readers and ends.
    if (m_ServerThread) {
        if (GetCurrentThreadId() != m_ServerThreadId) WaitForSingleObject(m_ServerThread, INFINITE);
        CloseHandle(m_ServerThread);
        m_ServerThread = nullptr;
    }
    // Readers of a thread that had ended by itself were never asked.
    std::list<HANDLE> pipes;
    Get_ConnectedPipes(pipes);
    for (HANDLE pipe : pipes) Stop_Receive(pipe);
    // A reader inside the message callback is not waited for: the callback may
    // be sending to this very thread. It ends by itself when the callback returns.
    __WaitForReaders(false);
}

int CNamedPipeServerMgr::Stop_Receive(HANDLE pipe) { return _StopReceive(pipe); }

int CNamedPipeServerMgr::__Create_SecurityAttributes(SECURITY_ATTRIBUTES& attributes) {
    attributes = SECURITY_ATTRIBUTES{};
    attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes.bInheritHandle = FALSE;
    // The owner creates the further instances; the installer and uninstaller
    // run as administrators; the system account serves the device.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;GA;;;OW)(A;;GRGW;;;BA)(A;;GRGW;;;SY)",
                                                              SDDL_REVISION_1, &descriptor, nullptr))
        return 1;
    attributes.lpSecurityDescriptor = descriptor;
    return 0;
}

int CNamedPipeServerMgr::WaitConnectToNewClient(HANDLE pipe) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return 1;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    if (ConnectNamedPipe(pipe, &overlapped)) {
        CloseHandle(event);
        return 2;
    }
    DWORD error = GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
        // The client came between the instance's creation and this wait: it is
        // connected, as much as one that comes later.
        CloseHandle(event);
        return 0;
    }
    if (error != ERROR_IO_PENDING) {
        CloseHandle(event);
        return 4;
    }
    for (;;) {
        DWORD bytes = 0;
        if (GetOverlappedResult(pipe, &overlapped, &bytes, FALSE)) {
            CloseHandle(event);
            return 0;
        }
        error = GetLastError();
        if (m_StopRequested == 1) {
            CancelIoEx(pipe, &overlapped);
            GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
            CloseHandle(pipe);
            CloseHandle(event);
            return -1;
        }
        if (error == ERROR_IO_INCOMPLETE) {
            __AwaitClient(pipe, event);
            continue;
        }
        CloseHandle(event);
        return error == ERROR_OPERATION_ABORTED ? 5 : kClientGone;
    }
}

HANDLE CNamedPipeServerMgr::__Create_Instance(const std::u16string& name) {
    SECURITY_ATTRIBUTES attributes;
    // No instance without its descriptor.
    if (__Create_SecurityAttributes(attributes) != 0) return INVALID_HANDLE_VALUE;
    HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                   PIPE_MSG_MAX_SIZE, PIPE_MSG_MAX_SIZE, 0, &attributes);
    LocalFree(attributes.lpSecurityDescriptor);
    return pipe;
}

DWORD CNamedPipeServerMgr::__ServerThread(LPVOID parameter) {
    auto* self = static_cast<CNamedPipeServerMgr*>(parameter);
    const std::u16string name = self->m_ServedName;
    auto stop = [self] {
        self->__Log(u"***** User stop for waiting connection! *****\n");
        std::list<HANDLE> pipes;
        self->Get_ConnectedPipes(pipes);
        for (HANDLE pipe : pipes) self->Stop_Receive(pipe);
        return 0;
    };
    // A pipe that cannot be made (its name taken by another program, no
    // descriptor left) leaves the program without its control pipe: say so.
    auto cannotMake = [self, &name] {
        self->__Log(u"***** CreateNamedPipe ERROR! (%s, error = %u) *****\n", name.c_str(),
                    static_cast<unsigned>(GetLastError()));
        return 1;
    };
    HANDLE pipe = self->__Create_Instance(name);
    if (pipe == INVALID_HANDLE_VALUE) return cannotMake();
    bool failing = false;
    for (;;) {
        // Clients that keep coming must not hold the stop off.
        if (self->m_StopRequested == 1 || !self->__AwaitRoom(pipe)) {
            CloseHandle(pipe);
            return stop();
        }
        const int ret = self->WaitConnectToNewClient(pipe);
        if (ret == -1) return stop();
        // The next instance comes before this one is handed on or closed:
        // with none at all the pipe would be gone for the clients that come
        // meanwhile.
        HANDLE next = self->__Create_Instance(name);
        if (ret == 0) {
            failing = false;
            if (self->_StartReceive(pipe) != 0) self->__Log(u"***** _StartReceive ERROR! (hPipe = 0x%p) *****\n", pipe);
        } else {
            // A waiting instance left open would take clients that no one serves.
            CloseHandle(pipe);
            if (ret != kClientGone) {
                // For example no descriptor left for the client: the server
                // keeps listening, and tries again a little later.
                if (!failing) self->__Log(u"***** WaitConnectToNewClient ERROR! *****\n");
                failing = true;
                self->__Pause();
            }
        }
        if (next == INVALID_HANDLE_VALUE) return cannotMake();
        pipe = next;
    }
}

}  // namespace NAMEDPIPE_MGR
