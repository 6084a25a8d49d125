/*
 * Carries message-mode named pipes over Unix SOCK_SEQPACKET sockets, where one send is one record.
 * A server's CreateNamedPipeW finds or makes the Listener its instances share, and
 * ConnectNamedPipe accepts a client from it; a client's CreateFileW arrives through the registered
 * OpenPipe, which connects to the same hashed socket file. No thread works in the background: a
 * pending overlapped read or connect is queued in its PipeObject and moves on when
 * GetOverlappedResult is called. Blocking calls try, drop the object's lock, wait a slice and try
 * again, so a cancel or disconnect can get in between. Where both locks are needed, the object's
 * is taken before the listener's.
 */
#include "platform/win/pipes.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/file_objects.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"

namespace win {
namespace {

// How long a blocking call sleeps in poll before it looks at cancellation again.
constexpr int kSliceMs = 20;

// The name after "\\.\pipe\", folded to lower case as pipe names compare;
// nullopt when the path is not in the pipe namespace.
std::optional<std::u16string> PipeName(std::u16string_view path) {
    // The prefix is 9 characters: 4 for "\\.\", 4 for "pipe" in either case, and the backslash at
    // index 8. A path that ends there gives an empty name, not nullopt, so callers test for both.
    if (path.size() < 9 || path.substr(0, 4) != u"\\\\.\\" || !EqualsNoCase(path.substr(4, 4), u"pipe") ||
        path[8] != u'\\')
        return std::nullopt;
    return ToLowerAscii(path.substr(9));
}

// A short name whatever the pipe's: sun_path is only 108 bytes.
std::filesystem::path SocketFile(const std::u16string& name) {
    // 64-bit FNV-1a: xor the byte, then multiply, wrapping modulo 2^64. Server and client work out
    // this path separately, so a change here stops programs built before and after it from
    // meeting.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : ToUtf8(name)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return RuntimeFolder() / ("pipe-" + ToUtf8(ToWideHex(hash, 16, false)) + ".sock");
}

// The address of a socket file; a path too long for sun_path is reached
// through a descriptor of its folder.
struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
    // Owned by this object and used by the "/proc/self/fd" path, so the Address has to live until
    // bind or connect has returned. Copying is off because two copies would close it twice.
    int folder = -1;
    Address() = default;
    Address(const Address&) = delete;
    Address& operator=(const Address&) = delete;
    ~Address() {
        if (folder >= 0) ::close(folder);
    }
    bool Set(const std::filesystem::path& file) {
        std::string text = file.string();
        // ">=" keeps a byte for the terminating zero: with 108 bytes, a path of 107 goes in
        // directly and one of 108 takes the detour through the folder.
        if (text.size() >= sizeof(addr.sun_path)) {
            folder = ::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0) return false;
            text = "/proc/self/fd/" + std::to_string(folder) + "/" + file.filename().string();
            if (text.size() >= sizeof(addr.sun_path)) return false;
        }
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
        // Header, path and its zero: a 30-byte path gives 2 + 30 + 1 = 33.
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
        return true;
    }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

// The user (and process) at the other end of a connected socket; false when unknown.
bool PeerCred(int fd, ucred& cred) {
    // The kernel records these credentials when the connection is made (for the server, when it
    // began to listen), so the peer cannot alter them by what it sends.
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0;
}

// On the server's side: the client at the other end of fd; a refused client's
// user and process go to refused, for the log.
bool ClientAdmitted(int fd, bool anyone, RefusedPipeClient* refused = nullptr) {
    ucred cred{};
    // A client whose credentials cannot be read is refused even when anyone may connect, and
    // `refused` then keeps what it held.
    const bool known = PeerCred(fd, cred);
    if (known && (anyone || PipeServerAdmits(::geteuid(), cred.uid))) return true;
    if (refused && known) *refused = {static_cast<unsigned>(cred.uid), static_cast<int>(cred.pid)};
    return false;
}

// On the client's side: the server at the other end of fd.
bool ServerAdmitted(int fd) {
    ucred cred{};
    return PeerCred(fd, cred) && PipeClientAdmits(::geteuid(), cred.uid, SystemRootOwner());
}

// Asks without waiting. It can be true while unread records are still queued, so TryRead asks only
// after finding nothing but 0 bytes.
bool PeerGone(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Waits up to one slice for the descriptor (or sleeps one without one).
void WaitSlice(int fd, short events) {
    // The outcome of poll is not reported: callers loop and try the real operation again, whatever
    // ended the wait.
    pollfd p{fd, events, 0};
    if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        return;
    }
    ::poll(&p, 1, kSliceMs);
}

// A null handle, or one that is not an event, is passed over silently.
void SignalEvent(HANDLE event, bool set) {
    if (!event) return;
    if (auto e = HandleAs<EventObject>(event)) set ? e->Set() : e->Reset();
}

// The result is stored before the event is set, so a thread woken by the event finds it there.
// Internal holds a Win32 error code once done and STATUS_PENDING before that; Result relies on
// this to tell the two apart.
void Complete(OVERLAPPED* overlapped, DWORD error, DWORD count) {
    if (!overlapped) return;
    overlapped->InternalHigh = count;
    overlapped->Internal = error;
    SignalEvent(overlapped->hEvent, true);
}

// The listening socket of a pipe name in this process, shared by its instances.
struct Listener {
    std::mutex lock;
    std::u16string name;
    std::filesystem::path file;
    int fd = -1;
    // Inode of the socket file this process linked in; Close compares it so that a file put there
    // by another process stays.
    ino_t inode = 0;
    // `instances` counts the server ends that exist, `waiting` those in State::Waiting. Join
    // raises both, TryConnect lowers `waiting`, Disconnect raises it again and the destructor
    // undoes what is left.
    int instances = 0;
    int waiting = 0;
    // This and `anyone` come from the call that made the listener. Later instances of the name
    // share them, and their own values are not used while the listener lives.
    DWORD maxInstances = PIPE_UNLIMITED_INSTANCES;
    bool anyone = false;

    // Under `lock`.
    DWORD Open() {
        if (fd >= 0) return ERROR_SUCCESS;
        // Made ready under a name of its own and only then linked in: a client
        // that finds the pipe's socket finds it listening, with its mode.
        const std::filesystem::path fresh =
            file.parent_path() / (file.filename().string() + "." + std::to_string(::getpid()) + ".new");
        int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0) return ErrnoToWin32(errno);
        // The error is worked out by the caller before unlink and close run, so these cannot
        // overwrite the errno it came from.
        auto fail = [&](DWORD error) {
            ::unlink(fresh.c_str());
            ::close(s);
            return error;
        };
        Address address;
        if (!address.Set(fresh)) return fail(ERROR_INVALID_NAME);
        ::unlink(fresh.c_str());
        struct stat st {};
        // The mode is set and the inode read before the link. A hard link is the same inode, so
        // both hold for the final name too.
        if (::bind(s, address.Get(), address.length) != 0 || ::chmod(fresh.c_str(), anyone ? 0666 : 0600) != 0 ||
            ::stat(fresh.c_str(), &st) != 0 || ::listen(s, 64) != 0)
            return fail(ErrnoToWin32(errno));
        GiveToRootOwnerAt(AT_FDCWD, fresh.c_str());
        for (int attempt = 0;; ++attempt) {
            // link fails when the name exists, where rename would replace it, so of several
            // processes claiming a pipe only one gets it.
            if (::link(fresh.c_str(), file.c_str()) == 0) break;
            const int error = errno;
            // One retry, after a stale file was removed. If the name is taken again by then,
            // another process won it and this one gives up with ERROR_ACCESS_DENIED.
            if (error != EEXIST || attempt > 0) return fail(error == EEXIST ? ERROR_ACCESS_DENIED : ErrnoToWin32(error));
            // A socket file left by a process that died answers no connect.
            Address target;
            if (!target.Set(file)) return fail(ERROR_INVALID_NAME);
            int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            // Only a refused connect proves that nobody listens. Success, a full queue or any
            // other error counts as a live server, whose file must stay.
            bool stale = probe >= 0 && ::connect(probe, target.Get(), target.length) != 0 && errno == ECONNREFUSED;
            if (probe >= 0) ::close(probe);
            if (!stale) return fail(ERROR_ACCESS_DENIED);
            ::unlink(file.c_str());
        }
        ::unlink(fresh.c_str());
        // Set only now that the name is linked, so after a failure `fd` is still -1 and a later
        // Open starts afresh.
        fd = s;
        inode = st.st_ino;
        return ERROR_SUCCESS;
    }

    // Under `lock`: clients find no pipe any more; only our own file is removed.
    void Close() {
        if (fd < 0) return;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && st.st_ino == inode) ::unlink(file.c_str());
        ::close(fd);
        // Lets Disconnect open the listener again. Clients queued but not yet accepted are dropped
        // with the old socket.
        fd = -1;
    }
};

std::mutex g_listenersLock;
// Use under g_listenersLock. The entries are weak: the instances own the listener, and an expired
// entry stays until the next CreateNamedPipeW of that name refills it. The map is never freed, so
// it outlives static destruction.
std::map<std::u16string, std::weak_ptr<Listener>>& Listeners() {
    static auto* map = new std::map<std::u16string, std::weak_ptr<Listener>>;
    return *map;
}

// One end of a pipe, behind one handle. A server end has a listener and goes between Waiting and
// Connected; a client end has none and starts out connected. The two store different access bits:
// PIPE_ACCESS_* for a server, GENERIC_* for a client.
class PipeObject : public HandleObject {
public:
    // A server instance, waiting for its first client.
    PipeObject(std::shared_ptr<Listener> listener, bool overlapped, DWORD access)
        : m_Listener(std::move(listener)), m_Overlapped(overlapped), m_Access(access) {}
    // A client end, connected.
    PipeObject(int fd, bool overlapped, DWORD access)
        : m_Fd(fd), m_State(State::Connected), m_Overlapped(overlapped), m_Access(access) {}

    ~PipeObject() override {
        if (m_Fd >= 0) ::close(m_Fd);
        if (!m_Listener) return;
        std::lock_guard<std::mutex> g(m_Listener->lock);
        --m_Listener->instances;
        // With A connected and B waiting, closing B brings `waiting` to 0: the listener closes and
        // new clients find no pipe, while A talks on. Closing A then brings `instances` to 0, and
        // the second Close finds nothing to do.
        if (m_State == State::Waiting && --m_Listener->waiting == 0) m_Listener->Close();
        if (m_Listener->instances == 0) m_Listener->Close();
    }
    PipeObject(const PipeObject&) = delete;
    PipeObject& operator=(const PipeObject&) = delete;

    bool IsServer() const { return m_Listener != nullptr; }
    void SetRefusalHandler(std::function<void(const RefusedPipeClient&)> handler) {
        std::lock_guard<std::mutex> g(m_Lock);
        // TryConnect runs the handler while holding this object's lock and the listener's. It must
        // not call back into this pipe or create another instance of the same name, as either
        // would deadlock.
        m_OnRefused = std::move(handler);
    }

    // Counts the new instance in; under the listener's lock.
    static DWORD Join(Listener& listener) {
        // Connected instances count too: with a limit of 1, a second create gets ERROR_PIPE_BUSY
        // until the first handle is closed, even if its client has gone.
        if (listener.maxInstances != PIPE_UNLIMITED_INSTANCES &&
            listener.instances >= static_cast<int>(listener.maxInstances))
            return ERROR_PIPE_BUSY;
        // Opened before counting, so a failure leaves both counters as they were. After success
        // the caller must build the PipeObject, whose destructor takes the counts back.
        DWORD error = listener.Open();
        if (error) return error;
        ++listener.instances;
        ++listener.waiting;
        return ERROR_SUCCESS;
    }

    DWORD Read(void* buffer, DWORD toRead, DWORD& read, OVERLAPPED* overlapped) override {
        read = 0;
        if (m_Listener ? !(m_Access & PIPE_ACCESS_INBOUND) : !(m_Access & GENERIC_READ))
            return ERROR_ACCESS_DENIED;
        std::unique_lock<std::mutex> l(m_Lock);
        // Both are needed: on a handle opened without FILE_FLAG_OVERLAPPED the read blocks and the
        // OVERLAPPED is left untouched.
        if (overlapped && m_Overlapped) {
            Op op{Op::Kind::Read, overlapped, buffer, toRead, std::this_thread::get_id()};
            SignalEvent(overlapped->hEvent, false);
            DWORD error = ERROR_IO_PENDING;
            if (TryRead(op, error, read)) {
                Complete(overlapped, error, read);
                return error;
            }
            overlapped->Internal = STATUS_PENDING;
            overlapped->InternalHigh = 0;
            // From here the buffer and the OVERLAPPED are only borrowed, and the caller must keep
            // both alive until the operation completes or is cancelled.
            m_Ops.push_back(op);
            return ERROR_IO_PENDING;
        }
        Op op{Op::Kind::Read, nullptr, buffer, toRead, std::this_thread::get_id()};
        // Cancel raises m_Cancels, so a value that differs from this snapshot means a cancel came
        // after the call began. The read is tried first in each round, so a record already there
        // wins over the cancel.
        const unsigned generation = m_Cancels;
        for (;;) {
            DWORD error = ERROR_SUCCESS;
            if (TryRead(op, error, read)) return error;
            if (m_Cancels != generation) return ERROR_OPERATION_ABORTED;
            // Copied while locked, since Disconnect may change m_Fd during the wait.
            int fd = m_Fd;
            l.unlock();
            WaitSlice(fd, POLLIN);
            l.lock();
        }
    }

    DWORD Write(const void* buffer, DWORD toWrite, DWORD& written, OVERLAPPED* overlapped) override {
        written = 0;
        if (m_Listener ? !(m_Access & PIPE_ACCESS_OUTBOUND) : !(m_Access & GENERIC_WRITE))
            return ERROR_ACCESS_DENIED;
        // An overlapped write is not queued: it waits in this call like any other and is complete,
        // with its event set, on return.
        if (overlapped && m_Overlapped) SignalEvent(overlapped->hEvent, false);
        std::unique_lock<std::mutex> l(m_Lock);
        const unsigned generation = m_Cancels;
        DWORD error = ERROR_SUCCESS;
        ++m_Blocking;
        for (;;) {
            if (m_Fd < 0) {
                error = m_State == State::Waiting ? ERROR_PIPE_LISTENING : ERROR_NO_DATA;
                break;
            }
            // A record is sent whole or not at all, so there is no loop for the rest. MSG_NOSIGNAL
            // turns a closed peer into EPIPE instead of a SIGPIPE that could end the process.
            // EAGAIN means the queue is full and the send is tried again.
            ssize_t n = ::send(m_Fd, buffer, toWrite, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                written = static_cast<DWORD>(n);
                break;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN) {
                error = errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN ? ERROR_NO_DATA
                        : errno == EMSGSIZE                                          ? ERROR_INVALID_PARAMETER
                                                                                     : ErrnoToWin32(errno);
                break;
            }
            if (m_Cancels != generation) {
                error = ERROR_OPERATION_ABORTED;
                break;
            }
            int fd = m_Fd;
            l.unlock();
            WaitSlice(fd, POLLOUT);
            l.lock();
        }
        --m_Blocking;
        if (overlapped && m_Overlapped) Complete(overlapped, error, written);
        return error;
    }

    // Waits until the peer has read everything written to it.
    DWORD Flush() override {
        std::unique_lock<std::mutex> l(m_Lock);
        const unsigned generation = m_Cancels;
        DWORD error = ERROR_SUCCESS;
        ++m_Blocking;
        for (;;) {
            if (m_Fd < 0) {
                error = ERROR_PIPE_NOT_CONNECTED;
                break;
            }
            int queued = 0;
            // SIOCOUTQ falls to 0 once the peer has taken everything. It is asked before PeerGone,
            // so a peer that read all and then closed counts as a successful flush.
            if (::ioctl(m_Fd, SIOCOUTQ, &queued) != 0 || queued <= 0) break;
            if (PeerGone(m_Fd)) {
                error = ERROR_BROKEN_PIPE;
                break;
            }
            if (m_Cancels != generation) {
                error = ERROR_OPERATION_ABORTED;
                break;
            }
            l.unlock();
            // poll has no event for an emptied send queue, hence the short sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            l.lock();
        }
        --m_Blocking;
        return error;
    }

    DWORD Connect(OVERLAPPED* overlapped) {
        if (!m_Listener) return ERROR_INVALID_FUNCTION;
        std::unique_lock<std::mutex> l(m_Lock);
        // ERROR_PIPE_CONNECTED tells that the client came before this call, and ConnectNamedPipe
        // then returns FALSE although the pipe is ready. The same holds for a client taken by the
        // first try below; the OVERLAPPED and its event are not touched in either case.
        if (m_State == State::Connected) return PeerGone(m_Fd) ? ERROR_NO_DATA : ERROR_PIPE_CONNECTED;
        Op op{Op::Kind::Connect, overlapped, nullptr, 0, std::this_thread::get_id()};
        DWORD error = ERROR_SUCCESS;
        DWORD count = 0;
        if (TryConnect(error)) return ERROR_PIPE_CONNECTED;
        if (error) return error;
        if (overlapped && m_Overlapped) {
            SignalEvent(overlapped->hEvent, false);
            overlapped->Internal = STATUS_PENDING;
            overlapped->InternalHigh = 0;
            m_Ops.push_back(op);
            return ERROR_IO_PENDING;
        }
        const unsigned generation = m_Cancels;
        for (;;) {
            if (Progress(op, error, count)) return error;
            if (m_Cancels != generation) return ERROR_OPERATION_ABORTED;
            l.unlock();
            WaitSlice(ListenerFd(), POLLIN);
            l.lock();
        }
    }

    DWORD Disconnect() {
        if (!m_Listener) return ERROR_INVALID_FUNCTION;
        std::lock_guard<std::mutex> g(m_Lock);
        if (m_State == State::Waiting) return ERROR_PIPE_LISTENING;
        // Completed here, since a read left queued would otherwise go on to take the next client's
        // data.
        for (auto& op : m_Ops) Complete(op.overlapped, ERROR_PIPE_NOT_CONNECTED, 0);
        m_Ops.clear();
        if (m_Fd >= 0) ::close(m_Fd);
        m_Fd = -1;
        // The unread tail of a record belongs to the old client and must not reach the next one.
        m_Rest.clear();
        std::lock_guard<std::mutex> lg(m_Listener->lock);
        // The listener may have closed meanwhile, when the last waiting instance went. If it
        // cannot open, the state stays Connected without a descriptor and `waiting` is not raised,
        // so the counts still match.
        DWORD error = m_Listener->Open();
        if (error) return error;
        ++m_Listener->waiting;
        m_State = State::Waiting;
        return ERROR_SUCCESS;
    }

    DWORD Result(OVERLAPPED* overlapped, DWORD& count, bool wait) {
        std::unique_lock<std::mutex> l(m_Lock);
        for (;;) {
            // Looked up afresh in each round: while the lock was free, a cancel, a disconnect or
            // another call may have changed the vector.
            auto it = std::find_if(m_Ops.begin(), m_Ops.end(),
                                   [&](const Op& op) { return op.overlapped == overlapped; });
            // No longer queued: it ended at once, was cancelled or was cut off by Disconnect, and
            // the OVERLAPPED holds its result.
            if (it == m_Ops.end()) {
                count = static_cast<DWORD>(overlapped->InternalHigh);
                return overlapped->Internal == STATUS_PENDING ? ERROR_IO_INCOMPLETE
                                                              : static_cast<DWORD>(overlapped->Internal);
            }
            DWORD error = ERROR_SUCCESS;
            if (Progress(*it, error, count)) {
                m_Ops.erase(it);
                Complete(overlapped, error, count);
                return error;
            }
            if (!wait) return ERROR_IO_INCOMPLETE;
            int fd = it->kind == Op::Kind::Connect ? ListenerFd() : m_Fd;
            l.unlock();
            WaitSlice(fd, POLLIN);
            l.lock();
        }
    }

    // Signalled while no overlapped operation is pending, and once the
    // pending one can move on: a client to take, a record or the peer's end
    // to read. The operation itself still moves on in GetOverlappedResult.
    DWORD Wait(DWORD milliseconds) override {
        int fd = -1;
        {
            std::lock_guard<std::mutex> g(m_Lock);
            // With nothing to poll, the caller need not wait: either no operation is pending, or
            // the first one can end as soon as its result is asked for.
            if (!PendingDescriptor(fd) || fd < 0) return WAIT_OBJECT_0;
        }
        pollfd p{fd, POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, milliseconds == INFINITE ? -1 : int(std::min<DWORD>(milliseconds, 0x7FFFFFFF)));
        while (r < 0 && errno == EINTR);
        return r > 0 ? WAIT_OBJECT_0 : r == 0 ? WAIT_TIMEOUT : WAIT_FAILED;
    }

    int WakeDescriptor() override {
        std::lock_guard<std::mutex> g(m_Lock);
        int fd = -1;
        // -1 stands for the same cases in which Wait answers WAIT_OBJECT_0 at once.
        return PendingDescriptor(fd) ? fd : -1;
    }

    DWORD Cancel(OVERLAPPED* overlapped, bool callerOnly) {
        std::lock_guard<std::mutex> g(m_Lock);
        bool found = m_Blocking > 0;
        // Reaches the calls that block without an entry in m_Ops; they notice after their current
        // wait.
        ++m_Cancels;
        auto self = std::this_thread::get_id();
        for (auto it = m_Ops.begin(); it != m_Ops.end();) {
            // A null `overlapped` matches every operation. CancelIo passes null with callerOnly,
            // so it ends what the calling thread queued; CancelIoEx ignores the thread.
            if ((overlapped && it->overlapped != overlapped) || (callerOnly && it->thread != self)) {
                ++it;
                continue;
            }
            Complete(it->overlapped, ERROR_OPERATION_ABORTED, 0);
            it = m_Ops.erase(it);
            found = true;
        }
        return found ? ERROR_SUCCESS : ERROR_NOT_FOUND;
    }

private:
    enum class State { Waiting, Connected };
    struct Op {
        enum class Kind { Read, Connect } kind;
        OVERLAPPED* overlapped;
        void* buffer;
        DWORD size;
        std::thread::id thread;
    };

    // Under m_Lock: false when no overlapped operation is pending; else the
    // descriptor it waits for, or -1 when it can end at once (with its
    // result or its error).
    bool PendingDescriptor(int& fd) {
        fd = -1;
        if (m_Ops.empty()) return false;
        // Only the oldest operation decides what is waited for.
        const Op& op = m_Ops.front();
        if (op.kind == Op::Kind::Connect) fd = ListenerFd();
        else if (m_Rest.empty()) fd = m_Fd;
        return true;
    }

    // For server ends only, as it uses m_Listener unchecked; Connect operations exist only there.
    // The listener may be closed, giving -1, and WaitSlice then just sleeps.
    int ListenerFd() {
        std::lock_guard<std::mutex> g(m_Listener->lock);
        return m_Listener->fd;
    }

    bool Progress(Op& op, DWORD& error, DWORD& count) {
        count = 0;
        if (op.kind == Op::Kind::Read) return TryRead(op, error, count);
        // TryConnect returns false both for "no client yet" and for a failure. The error tells
        // them apart, so that a failure ends the operation instead of being waited on.
        return TryConnect(error) || error != ERROR_SUCCESS;
    }

    // Under m_Lock. True when the read is done, with its result.
    bool TryRead(Op& op, DWORD& error, DWORD& count) {
        count = 0;
        error = ERROR_SUCCESS;
        // What is left of a longer record comes before anything new. A 10-byte record read with a
        // 4-byte buffer gives 4 bytes and ERROR_MORE_DATA, 4 more with the same error, then 2 with
        // success.
        if (!m_Rest.empty()) {
            count = static_cast<DWORD>(std::min<std::size_t>(op.size, m_Rest.size()));
            std::memcpy(op.buffer, m_Rest.data(), count);
            m_Rest.erase(0, count);
            if (!m_Rest.empty()) error = ERROR_MORE_DATA;
            return true;
        }
        if (m_Fd < 0) {
            error = m_State == State::Waiting ? ERROR_PIPE_LISTENING : ERROR_BROKEN_PIPE;
            return true;
        }
        // MSG_PEEK with MSG_TRUNC returns the record's full length and leaves it queued, so the
        // code below can choose how to take it.
        ssize_t size = ::recv(m_Fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (size < 0) {
            if (errno == EAGAIN || errno == EINTR) return false;
            error = errno == ECONNRESET || errno == EPIPE ? ERROR_BROKEN_PIPE : ErrnoToWin32(errno);
            return true;
        }
        if (size == 0) {
            // The end of the stream and an empty record both read as 0 bytes;
            // an empty record right before the peer's close reads as the end.
            if (PeerGone(m_Fd)) {
                error = ERROR_BROKEN_PIPE;
                return true;
            }
            // An empty record still has to be taken off the queue, or each later read would see it
            // again. The read succeeds with a count of 0.
            char none;
            ::recv(m_Fd, &none, 0, MSG_DONTWAIT);
            return true;
        }
        if (static_cast<std::size_t>(size) <= op.size) {
            ssize_t n = ::recv(m_Fd, op.buffer, op.size, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN) return false;
                error = ErrnoToWin32(errno);
                return true;
            }
            count = static_cast<DWORD>(n);
            return true;
        }
        // A record socket throws away what does not fit the buffer, so a record longer than the
        // caller's is taken whole and its tail kept in m_Rest.
        std::string record(static_cast<std::size_t>(size), '\0');
        ssize_t n = ::recv(m_Fd, record.data(), record.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN) return false;
            error = ErrnoToWin32(errno);
            return true;
        }
        record.resize(static_cast<std::size_t>(n));
        count = static_cast<DWORD>(std::min<std::size_t>(op.size, record.size()));
        std::memcpy(op.buffer, record.data(), count);
        m_Rest = record.substr(count);
        if (!m_Rest.empty()) error = ERROR_MORE_DATA;
        return true;
    }

    // Under m_Lock. True when a client is connected now; false with error 0
    // while none has come.
    bool TryConnect(DWORD& error) {
        error = ERROR_SUCCESS;
        std::lock_guard<std::mutex> g(m_Listener->lock);
        for (;;) {
            if (m_Listener->fd < 0) {
                error = ERROR_PIPE_NOT_CONNECTED;
                return false;
            }
            // The instances of a name accept from one queue, so whichever asks first gets the next
            // client.
            int fd = ::accept4(m_Listener->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) return false;
                error = ErrnoToWin32(errno);
                return false;
            }
            RefusedPipeClient refused;
            if (!ClientAdmitted(fd, m_Listener->anyone, &refused)) {
                ::close(fd);
                if (m_OnRefused) m_OnRefused(refused);
                // A refused client does not end the wait: the next one in the queue is tried at
                // once.
                continue;
            }
            m_Fd = fd;
            m_State = State::Connected;
            // The listener stays open: the server creates the next instance now.
            --m_Listener->waiting;
            return true;
        }
    }

    // Guards the members that change after construction; m_Listener, m_Overlapped and m_Access are
    // fixed by the constructors.
    std::mutex m_Lock;
    std::function<void(const RefusedPipeClient&)> m_OnRefused;
    std::shared_ptr<Listener> m_Listener;
    int m_Fd = -1;
    State m_State = State::Waiting;
    bool m_Overlapped;
    DWORD m_Access;
    std::vector<Op> m_Ops;
    unsigned m_Cancels = 0;
    // Write and Flush calls now running, so that Cancel can report success although m_Ops holds
    // nothing for them.
    int m_Blocking = 0;
    std::string m_Rest;

};

std::shared_ptr<PipeObject> PipeOf(HANDLE handle) { return HandleAs<PipeObject>(handle); }

// Clients: CreateFileW on a pipe path.
bool OpenPipe(const OpenRequest& request, std::shared_ptr<HandleObject>& object, DWORD& error) {
    // False leaves the path to other handlers. Once it is a pipe path the answer is true, with
    // either `object` or `error` set.
    auto name = PipeName(request.path);
    if (!name) return false;
    if (name->empty()) {
        error = ERROR_FILE_NOT_FOUND;
        return true;
    }
    if (request.creation != OPEN_EXISTING && request.creation != OPEN_ALWAYS) {
        error = ERROR_INVALID_PARAMETER;
        return true;
    }
    Address address;
    if (!address.Set(SocketFile(*name))) {
        error = ERROR_FILE_NOT_FOUND;
        return true;
    }
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = ErrnoToWin32(errno);
        return true;
    }
    int r;
    // The socket does not block, so a server whose queue is full answers EAGAIN at once, which
    // becomes ERROR_PIPE_BUSY below.
    do r = ::connect(fd, address.Get(), address.length);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        int e = errno;
        ::close(fd);
        error = e == ENOENT || e == ECONNREFUSED || e == ENOTDIR ? ERROR_FILE_NOT_FOUND
                : e == EAGAIN                                    ? ERROR_PIPE_BUSY
                : e == EACCES || e == EPERM                      ? ERROR_ACCESS_DENIED
                                                                 : ErrnoToWin32(e);
        return true;
    }
    // Checked before the caller gets a handle, so nothing is written to a server run by the wrong
    // user.
    if (!ServerAdmitted(fd)) {
        ::close(fd);
        error = ERROR_ACCESS_DENIED;
        return true;
    }
    object = std::make_shared<PipeObject>(fd, (request.flags & FILE_FLAG_OVERLAPPED) != 0, request.access);
    return true;
}

}  // namespace

// A server of user 1000 admits users 1000 and 0 but not 1001, unless the pipe is open to anyone.
bool PipeServerAdmits(unsigned serverUid, unsigned clientUid) { return clientUid == serverUid || clientUid == 0; }

bool PipeClientAdmits(unsigned clientUid, unsigned serverUid, unsigned rootOwnerUid) {
    // The elevated installer and uninstaller close the program of the user
    // whose system it is; any other user's server is an impostor.
    return serverUid == clientUid || serverUid == 0 || (clientUid == 0 && serverUid == rootOwnerUid);
}

// Empty for a path outside the pipe namespace or without a name, which WaitNamedPipeW reports as
// ERROR_INVALID_NAME.
std::filesystem::path PipeSocketPath(std::u16string_view pipePath) {
    auto name = PipeName(pipePath);
    if (!name || name->empty()) return {};
    return SocketFile(*name);
}

// The handler belongs to this one instance and hears only of clients that this instance turned
// away.
BOOL SetPipeRefusalHandler(HANDLE pipe, std::function<void(const RefusedPipeClient&)> handler) {
    auto object = PipeOf(pipe);
    if (!object || !object->IsServer()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->SetRefusalHandler(std::move(handler));
    return TRUE;
}

}  // namespace win

namespace {
// Registered here, beside CreateNamedPipeW, so that every program that uses
// pipes has the handler.
const bool g_pipeHandlerRegistered = [] {
    win::RegisterOpenHandler(win::OpenPipe);
    return true;
}();
}  // namespace

HANDLE CreateNamedPipeW(const char16_t* name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD,
                        DWORD, DWORD, SECURITY_ATTRIBUTES* security) {
    (void)g_pipeHandlerRegistered;
    auto pipeName = name ? win::PipeName(name) : std::nullopt;
    if (!pipeName || pipeName->empty() || pipeName->find(u'\\') != std::u16string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    DWORD access = openMode & PIPE_ACCESS_DUPLEX;
    // Only message pipes with a direction are accepted; byte mode and any flag not named here fail
    // instead of being ignored. The unnamed buffer sizes and default timeout have no effect.
    if (access == 0 || (openMode & ~(PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED)) != 0 ||
        (pipeMode & ~(PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE)) != 0 || !(pipeMode & PIPE_TYPE_MESSAGE) ||
        maxInstances == 0 || maxInstances > PIPE_UNLIMITED_INSTANCES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    win::SecurityPolicy policy{true, false};
    if (security && security->lpSecurityDescriptor && !win::PolicyOf(security->lpSecurityDescriptor, policy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<win::Listener> listener;
    {
        std::lock_guard<std::mutex> g(win::g_listenersLock);
        // A new slot and an expired one both lock to null, and both get a fresh listener. The
        // map's lock is held throughout, so two threads creating one name end up with the same
        // listener.
        auto& slot = win::Listeners()[*pipeName];
        listener = slot.lock();
        if (!listener) {
            listener = std::make_shared<win::Listener>();
            listener->name = *pipeName;
            listener->file = win::SocketFile(*pipeName);
            listener->maxInstances = maxInstances;
            listener->anyone = policy.anyone;
            slot = listener;
        }
    }
    // Declared after `listener`, so on return the mutex is released before the last reference to
    // its owner can go. Join and the new object share this one hold, which keeps the counts in
    // step with the instances.
    std::lock_guard<std::mutex> g(listener->lock);
    if (DWORD error = win::PipeObject::Join(*listener)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<win::PipeObject>(listener, (openMode & FILE_FLAG_OVERLAPPED) != 0, access);
    SetLastError(ERROR_SUCCESS);
    return win::NewHandle(std::move(object));
}

BOOL ConnectNamedPipe(HANDLE pipe, OVERLAPPED* overlapped) {
    auto object = win::PipeOf(pipe);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // FALSE is not always a failure: callers must also accept ERROR_PIPE_CONNECTED (a client is
    // there) and ERROR_IO_PENDING (ask GetOverlappedResult).
    DWORD error = object->Connect(overlapped);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
    auto object = win::PipeOf(pipe);
    DWORD error = object ? object->Disconnect() : ERROR_INVALID_HANDLE;
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

BOOL WaitNamedPipeW(const char16_t* name, DWORD timeOut) {
    auto path = name ? win::PipeSocketPath(name) : std::filesystem::path();
    if (path.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // The socket file exists exactly while the server has an instance waiting.
    auto served = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    };
    // Replaced before `end` is worked out, as the constant is a marker and not a time. For
    // NMPWAIT_WAIT_FOREVER `end` is computed too but never consulted.
    if (timeOut == NMPWAIT_USE_DEFAULT_WAIT) timeOut = 50;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeOut);
    // Tested before the clock, so even a timeout of 0 finds a pipe that is there. TRUE reserves
    // nothing: the open that follows can still fail.
    while (!served()) {
        if (timeOut != NMPWAIT_WAIT_FOREVER && std::chrono::steady_clock::now() >= end) {
            SetLastError(ERROR_SEM_TIMEOUT);
            return FALSE;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return TRUE;
}

BOOL SetNamedPipeHandleState(HANDLE pipe, DWORD* mode, DWORD*, DWORD*) {
    if (!win::PipeOf(pipe)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Pipes here read by message only, so asking for that mode succeeds without storing anything,
    // as does a null `mode`.
    if (mode && *mode != PIPE_READMODE_MESSAGE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    if (transferred) *transferred = 0;
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD count = 0;
    DWORD error;
    if (auto object = win::PipeOf(file)) {
        error = object->Result(overlapped, count, wait != FALSE);
    } else if (win::FromHandle(file)) {
        // Other objects complete at once.
        count = static_cast<DWORD>(overlapped->InternalHigh);
        error = overlapped->Internal == STATUS_PENDING ? ERROR_IO_INCOMPLETE
                                                       : static_cast<DWORD>(overlapped->Internal);
    } else {
        error = ERROR_INVALID_HANDLE;
    }
    // Stored on failure too: with ERROR_MORE_DATA the call returns FALSE, yet the count tells how
    // much of the record is in the buffer.
    if (transferred) *transferred = count;
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

BOOL CancelIo(HANDLE file) {
    auto object = win::PipeOf(file);
    DWORD error = object ? object->Cancel(nullptr, true) : ERROR_INVALID_HANDLE;
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

BOOL CancelIoEx(HANDLE file, OVERLAPPED* overlapped) {
    auto object = win::PipeOf(file);
    DWORD error = object ? object->Cancel(overlapped, false) : ERROR_INVALID_HANDLE;
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
