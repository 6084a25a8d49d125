// The registry's SQLite store as the registry calls of this folder use it:
// the connection of the current system root, the process lock, the cached
// statements and the key rows; not for the system's code.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace win::registry_store {

using Id = std::int64_t;

// The predefined roots are rows with fixed ids; their handles are the fixed
// HKEY values of the header.
struct Root {
    std::uintptr_t handle;
    Id id;
    const char16_t* name;
};
inline constexpr Root kRoots[] = {
    {0x80000000u, 1, u"HKEY_CLASSES_ROOT"},  {0x80000001u, 2, u"HKEY_CURRENT_USER"},
    {0x80000002u, 3, u"HKEY_LOCAL_MACHINE"}, {0x80000003u, 4, u"HKEY_USERS"},
    {0x80000005u, 5, u"HKEY_CURRENT_CONFIG"}};
inline constexpr Id kMachineId = 3;
inline constexpr Id kUserId = 2;

inline constexpr REGSAM kAllRights = KEY_ALL_ACCESS;
inline constexpr REGSAM kMaximumAllowed = 0x02000000u;  // what RegOpenKeyW and RegCreateKeyW ask for
inline constexpr int kBusyTimeoutMs = 5000;

// What the calling thread's next call may wait.
int WaitMsNow();

// A failed SQLite call; caught at the edge of every registry call.
struct SqlError {
    std::string message;
};

struct Connection {
    sqlite3* db = nullptr;
    std::string root;
    std::unordered_map<const char*, sqlite3_stmt*> statements;
};

struct OpenKey {
    Id id;
    REGSAM access;
    unsigned generation;
};

// A lock that a thread waits for a bounded time. Built on a condition
// variable: ThreadSanitizer does not see the timed lock of std::timed_mutex.
class WaitLock {
public:
    void lock() {
        std::unique_lock<std::mutex> l(m_Lock);
        m_Free.wait(l, [this] { return !m_Held; });
        m_Held = true;
    }
    bool try_lock_for(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> l(m_Lock);
        if (!m_Free.wait_for(l, wait, [this] { return !m_Held; })) return false;
        m_Held = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> l(m_Lock);
            m_Held = false;
        }
        m_Free.notify_one();
    }
    // Around a fork the inner lock stays taken, so that no other thread is
    // inside it when the process is copied.
    void HoldForFork() {
        lock();
        m_Lock.lock();
    }
    void ReleaseInParent() {
        m_Held = false;
        m_Lock.unlock();
        m_Free.notify_one();
    }
    // The child has none of the parent's other threads, and its copy of the
    // condition variable may still count their waits: it starts afresh.
    void ReleaseInChild() {
        new (&m_Free) std::condition_variable;
        m_Held = false;
        m_Lock.unlock();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Free;
    bool m_Held = false;
};

struct State {
    // Held through a call, the wait for another process included: a thread
    // with a brief registry wait waits for it no longer than that.
    WaitLock lock;
    Connection conn;
    // The handles have a lock of their own, taken after `lock` where both
    // are, so that closing a key never waits behind another thread's call.
    std::mutex handlesLock;
    unsigned generation = 0;  // changes with the system root
    std::unordered_map<std::uintptr_t, OpenKey> handles;
    std::uintptr_t next = 0x100;
    // how long the current call waits for another process, and since when
    int waitMs = kBusyTimeoutMs;
    std::chrono::steady_clock::time_point busySince;
};

State& TheState();

[[noreturn]] void Fail(sqlite3* db, const char* what);
void Exec(sqlite3* db, const char* sql);

// A cached prepared statement, reset when the Query ends. The same SQL text
// must not be active twice at once.
class Query {
public:
    Query(Connection& c, const char* sql) : m_Db(c.db) {
        sqlite3_stmt*& s = c.statements[sql];
        if (!s && sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
                      SQLITE_OK)
            Fail(c.db, "prepare");
        m_Stmt = s;
    }
    ~Query() {
        sqlite3_reset(m_Stmt);
        sqlite3_clear_bindings(m_Stmt);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& Bind(int i, Id v) {
        Check(sqlite3_bind_int64(m_Stmt, i, v));
        return *this;
    }
    Query& Text(int i, const std::string& v) {
        Check(sqlite3_bind_text(m_Stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& Blob(int i, const std::string& v) {
        // a null pointer would bind NULL, not an empty blob
        Check(sqlite3_bind_blob(m_Stmt, i, v.empty() ? "" : v.data(), int(v.size()),
                                SQLITE_TRANSIENT));
        return *this;
    }
    bool Step() {
        int rc = sqlite3_step(m_Stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(m_Db, "step");
    }
    void Run() {
        while (Step()) {
        }
    }
    Id Int(int col) { return sqlite3_column_int64(m_Stmt, col); }
    std::string Bytes(int col) {
        const void* p = sqlite3_column_blob(m_Stmt, col);
        int n = sqlite3_column_bytes(m_Stmt, col);
        return p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
    }
    std::u16string Wide(int col) { return win::FromUtf8(Bytes(col)); }
    bool IsNull(int col) { return sqlite3_column_type(m_Stmt, col) == SQLITE_NULL; }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(m_Db, "bind");
    }
    sqlite3* m_Db;
    sqlite3_stmt* m_Stmt;
};
// Case-insensitive identity of a name: upper-cased UTF-16 code units, big-endian
// so that a byte comparison orders as the units do.
std::string Folded(std::u16string_view name);
std::optional<Id> FindChild(Connection& c, Id parent, std::u16string_view name);
Id InsertKey(Connection& c, Id parent, std::u16string_view name, std::u16string_view keyClass);
bool KeyExists(Connection& c, Id id);
// The key's time of last writing becomes now.
void Touch(Connection& c, Id id);

// "A\B\C" into its names. A trailing "\" is allowed; a leading one or an empty
// name inside is not.
LSTATUS SplitPath(const char16_t* path, std::vector<std::u16string>& parts);

struct Walked {
    LSTATUS status = ERROR_SUCCESS;
    Id id = 0;
    bool created = false;
};

// Follows (and with create, makes) the names below start. In the 32-bit view
// the step from HKEY_LOCAL_MACHINE into SOFTWARE continues into WOW6432Node.
Walked Walk(Connection& c, Id start, const std::vector<std::u16string>& parts, REGSAM view,
            bool create, std::u16string_view keyClass = {});

// UTF-16 text as the little-endian bytes of string data.
std::string WideBytes(std::u16string_view text, bool terminate);
void SetValue(Connection& c, Id key, std::u16string_view name, DWORD type,
              const std::string& data);

// The connection for the current system root, opened on first use.
Connection& Open(State& s);

enum class Mode { Read, Write, Plain };

// Runs body(connection) under the process lock and, unless Plain, in one
// transaction; a write commits only when body succeeds.
template <class Body>
LSTATUS Run(Mode mode, Body&& body) {
    State& s = TheState();
    // Another thread's call may itself be waiting out another process. A
    // thread with a brief wait (a window's) gives up on it as it would on that
    // process; the others queue, so that the program's own traffic loses none
    // of their writes.
    const int waitMs = WaitMsNow();
    const bool brief = waitMs < kBusyTimeoutMs;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<WaitLock> guard(s.lock, std::defer_lock);
    if (!brief) {
        guard.lock();
    } else if (!guard.try_lock_for(std::chrono::milliseconds(waitMs))) {
        std::fprintf(stderr, "velquin registry: another call of this process held the database past the wait\n");
        return ERROR_REGISTRY_IO_FAILED;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const int left = !brief ? waitMs : waitMs > waited.count() ? waitMs - int(waited.count()) : 0;
    Connection* c = nullptr;
    try {
        s.waitMs = left;
        c = &Open(s);
        if (mode == Mode::Plain) return body(*c);
        Exec(c->db, mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
        LSTATUS r;
        try {
            r = body(*c);
        } catch (...) {
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (r == ERROR_SUCCESS || mode == Mode::Read)
            Exec(c->db, "COMMIT");
        else
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        return r;
    } catch (const SqlError& e) {
        std::fprintf(stderr, "velquin registry: %s\n", e.message.c_str());
        return ERROR_REGISTRY_IO_FAILED;
    }
}

}  // namespace win::registry_store
