#include "platform/win/registry.h"
#include "platform/win/registry_detail.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/text.h"

extern char** environ;

namespace {

using Id = std::int64_t;

// The predefined roots are rows with fixed ids; their handles are the fixed
// HKEY values of the header.
struct Root {
    std::uintptr_t handle;
    Id id;
    const char16_t* name;
};
constexpr Root kRoots[] = {
    {0x80000000u, 1, u"HKEY_CLASSES_ROOT"},  {0x80000001u, 2, u"HKEY_CURRENT_USER"},
    {0x80000002u, 3, u"HKEY_LOCAL_MACHINE"}, {0x80000003u, 4, u"HKEY_USERS"},
    {0x80000005u, 5, u"HKEY_CURRENT_CONFIG"}};
constexpr Id kMachineId = 3;
constexpr Id kUserId = 2;

constexpr REGSAM kAllRights = KEY_ALL_ACCESS;
constexpr REGSAM kMaximumAllowed = 0x02000000u;  // what RegOpenKeyW and RegCreateKeyW ask for
constexpr int kBusyTimeoutMs = 5000;
thread_local int t_WaitMs = kBusyTimeoutMs;
// Set by SetRegistryWaitBudget: the calls share one wait that ends then.
thread_local bool t_HasWaitEnd = false;
thread_local std::chrono::steady_clock::time_point t_WaitEnd;

// What the calling thread's next call may wait. Once a shared wait is used
// up, a call still waits as briefly as a window's would, for another thread
// of this process that holds the database for a moment.
int WaitMsNow() {
    if (!t_HasWaitEnd) return t_WaitMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t_WaitEnd - std::chrono::steady_clock::now());
    return left.count() > win::kWindowRegistryWaitMs ? int(left.count()) : win::kWindowRegistryWaitMs;
}

// Keys a fresh Windows installation already has and the system relies on.
struct SeedValue {
    Id root;
    const char16_t* path;
    const char16_t* name;  // null: the key alone
    DWORD type;
    const char16_t* text;
};
constexpr SeedValue kSeed[] = {
    {kMachineId, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, 0, nullptr},
    {kMachineId, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", nullptr, 0, nullptr},
    {kMachineId, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, 0,
     nullptr},
    {kMachineId, u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
     nullptr, 0, nullptr},
    // Windows shares ProfileList between the views; a copy in each reads the same
    {kMachineId, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18",
     u"ProfileImagePath", REG_EXPAND_SZ, u"%systemroot%\\system32\\config\\systemprofile"},
    {kMachineId,
     u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18",
     u"ProfileImagePath", REG_EXPAND_SZ, u"%systemroot%\\system32\\config\\systemprofile"},
    {kMachineId, u"SYSTEM\\CurrentControlSet\\Services", nullptr, 0, nullptr},
    {kUserId, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, 0, nullptr},
};

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL,
  folded BLOB NOT NULL,
  class TEXT NOT NULL DEFAULT '',
  written INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, folded);
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, folded);
CREATE TABLE IF NOT EXISTS denied(
  key INTEGER PRIMARY KEY,
  rights INTEGER NOT NULL);
)sql";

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

State& TheState() {
    static State* s = new State;  // outlives statics that still close keys
    return *s;
}

// SQLite's own wait sleeps up to 100 ms between tries and counts its sleeps,
// not the time: a process writing without a pause keeps the database to itself
// while the others sleep through its short gaps and give up. This one waits
// the same time by the clock and tries again within a millisecond.
int WaitForOtherProcess(void* state, int tries) {
    State& s = *static_cast<State*>(state);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) s.busySince = now;  // each lock SQLite waits for starts afresh
    if (now - s.busySince >= std::chrono::milliseconds(s.waitMs)) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(tries < 8 ? 100 : 1000));
    return 1;
}

void CloseConnection(Connection& c) {
    for (auto& [sql, stmt] : c.statements) sqlite3_finalize(stmt);
    c.statements.clear();
    if (c.db) sqlite3_close_v2(c.db);
    c.db = nullptr;
}

// SQLite forbids carrying a connection across fork, so it is closed around
// one and both sides open their own again on the next call.
void InstallForkHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        pthread_atfork(
            [] {
                TheState().lock.HoldForFork();
                TheState().handlesLock.lock();
                CloseConnection(TheState().conn);
            },
            [] {
                TheState().handlesLock.unlock();
                TheState().lock.ReleaseInParent();
            },
            [] {
                TheState().handlesLock.unlock();
                TheState().lock.ReleaseInChild();
            });
    });
}

[[noreturn]] void Fail(sqlite3* db, const char* what) {
    throw SqlError{std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database")};
}

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw SqlError{std::string(sql).substr(0, 40) + ": " + text};
    }
}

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
std::string Folded(std::u16string_view name) {
    std::string out;
    out.reserve(name.size() * 2);
    for (char16_t c : name) {
        c = win::ToUpperAscii(c);
        out.push_back(char(c >> 8));
        out.push_back(char(c & 0xFF));
    }
    return out;
}

std::int64_t NowFileTime() {
    using namespace std::chrono;
    auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return ticks + 116444736000000000LL;  // 1601 to 1970 in 100 ns steps
}

void StoreFileTime(FILETIME* out, std::int64_t t) {
    if (!out) return;
    out->dwLowDateTime = DWORD(std::uint64_t(t) & 0xFFFFFFFFu);
    out->dwHighDateTime = DWORD(std::uint64_t(t) >> 32);
}

std::optional<Id> FindChild(Connection& c, Id parent, std::u16string_view name) {
    Query q(c, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    q.Bind(1, parent).Blob(2, Folded(name));
    if (!q.Step()) return std::nullopt;
    return q.Int(0);
}

Id InsertKey(Connection& c, Id parent, std::u16string_view name, std::u16string_view keyClass) {
    Query q(c, "INSERT INTO keys(parent, name, folded, class, written) VALUES(?1, ?2, ?3, ?4, ?5)");
    q.Bind(1, parent)
        .Text(2, win::ToUtf8(name))
        .Blob(3, Folded(name))
        .Text(4, win::ToUtf8(keyClass))
        .Bind(5, NowFileTime())
        .Run();
    return sqlite3_last_insert_rowid(c.db);
}

bool KeyExists(Connection& c, Id id) {
    Query q(c, "SELECT 1 FROM keys WHERE id = ?1");
    q.Bind(1, id);
    return q.Step();
}

void Touch(Connection& c, Id id) {
    Query q(c, "UPDATE keys SET written = ?2 WHERE id = ?1");
    q.Bind(1, id).Bind(2, NowFileTime()).Run();
}

// "A\B\C" into its names. A trailing "\" is allowed; a leading one or an empty
// name inside is not.
LSTATUS SplitPath(const char16_t* path, std::vector<std::u16string>& parts) {
    parts.clear();
    if (!path || !*path) return ERROR_SUCCESS;
    std::u16string_view p(path);
    if (p.front() == u'\\') return ERROR_BAD_PATHNAME;
    if (p.back() == u'\\') p.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
        std::size_t end = p.find(u'\\', start);
        std::u16string_view part = p.substr(start, end == p.npos ? p.npos : end - start);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        parts.emplace_back(part);
        if (end == p.npos) break;
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// KEY_WOW64_32KEY or KEY_WOW64_64KEY for a call's access mask.
LSTATUS ViewOf(REGSAM desired, REGSAM& view) {
    switch (desired & KEY_WOW64_RES) {
        case 0: view = win::kDefaultRegistryView; return ERROR_SUCCESS;
        case KEY_WOW64_32KEY: view = KEY_WOW64_32KEY; return ERROR_SUCCESS;
        case KEY_WOW64_64KEY: view = KEY_WOW64_64KEY; return ERROR_SUCCESS;
        default: return ERROR_INVALID_PARAMETER;
    }
}

// Generic and maximum rights as the key rights they stand for.
REGSAM Rights(REGSAM desired) {
    REGSAM r = desired & kAllRights;
    if (desired & 0x80000000u) r |= KEY_READ;   // GENERIC_READ
    if (desired & 0x40000000u) r |= KEY_WRITE;  // GENERIC_WRITE
    if (desired & 0x20000000u) r |= KEY_READ;   // GENERIC_EXECUTE
    if (desired & 0x12000000u) r |= kAllRights; // GENERIC_ALL, MAXIMUM_ALLOWED
    return r;
}

struct Walked {
    LSTATUS status = ERROR_SUCCESS;
    Id id = 0;
    bool created = false;
};

// Follows (and with create, makes) the names below start. In the 32-bit view
// the step from HKEY_LOCAL_MACHINE into SOFTWARE continues into WOW6432Node.
Walked Walk(Connection& c, Id start, const std::vector<std::u16string>& parts, REGSAM view,
            bool create, std::u16string_view keyClass = {}) {
    Walked w;
    w.id = start;
    auto step = [&](std::u16string_view name, bool final) {
        if (auto child = FindChild(c, w.id, name)) {
            w.id = *child;
            w.created = false;
        } else if (create) {
            w.id = InsertKey(c, w.id, name, final ? keyClass : u"");
            w.created = true;
        } else {
            w.status = ERROR_FILE_NOT_FOUND;
        }
        return w.status == ERROR_SUCCESS;
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        bool redirect = w.id == kMachineId && view == KEY_WOW64_32KEY &&
                        win::EqualsNoCase(parts[i], u"SOFTWARE") &&
                        (last || !win::EqualsNoCase(parts[i + 1], u"WOW6432Node"));
        if (!step(parts[i], last && !redirect)) break;
        if (redirect && !step(u"WOW6432Node", last)) break;
    }
    return w;
}

std::string WideBytes(std::u16string_view text, bool terminate) {
    std::string out;
    for (char16_t ch : text) {
        out.push_back(char(ch & 0xFF));
        out.push_back(char(ch >> 8));
    }
    if (terminate) out.append(2, '\0');
    return out;
}

void SetValue(Connection& c, Id key, std::u16string_view name, DWORD type,
              const std::string& data) {
    Query q(c,
            "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    q.Bind(1, key).Text(2, win::ToUtf8(name)).Blob(3, Folded(name)).Bind(4, type).Blob(5, data);
    q.Run();
    Touch(c, key);
}

// A database that has its tables and roots is used as it is: no write lock
// is asked for, so that a start goes on while another process holds it, or
// in a database that may only be read.
bool HasSchema(Connection& c) {
    Query q(c, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals', 'denied')");
    if (!q.Step() || q.Int(0) != 3) return false;
    Query roots(c, "SELECT count(*) FROM keys WHERE parent IS NULL");
    return roots.Step() && roots.Int(0) > 0;
}

void CreateSchema(Connection& c) {
    if (HasSchema(c)) return;
    Exec(c.db, "BEGIN IMMEDIATE");
    try {
        Exec(c.db, kSchema);
        bool fresh;
        {
            Query q(c, "SELECT count(*) FROM keys");
            fresh = q.Step() && q.Int(0) == 0;
        }
        if (fresh) {
            for (const Root& r : kRoots) {
                Query q(c, "INSERT INTO keys(id, parent, name, folded) VALUES(?1, NULL, ?2, ?3)");
                q.Bind(1, r.id).Text(2, win::ToUtf8(r.name)).Blob(3, Folded(r.name)).Run();
            }
            std::vector<std::u16string> parts;
            for (const SeedValue& s : kSeed) {
                SplitPath(s.path, parts);
                Walked w = Walk(c, s.root, parts, KEY_WOW64_64KEY, true);
                if (s.name) SetValue(c, w.id, s.name, s.type, WideBytes(s.text, true));
            }
        }
        Exec(c.db, "COMMIT");
    } catch (...) {
        sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Switching to WAL takes a lock that SQLite does not wait for, so a first open
// that races another process's first open tries again.
void EnableWal(sqlite3* db) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMsNow());
    while (true) {
        int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
            Fail(db, "journal mode");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The journal mode is kept in the file's header: a database already in WAL
// opens in it, and only another one is switched.
bool HeaderNamesWal(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    unsigned char header[20] = {};
    const bool wal = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                     std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 && header[19] == 2;
    ::close(fd);
    return wal;
}

// A new database is made whole under a name of this process's own and then
// linked into place. Programs that start together on a fresh machine each
// make their own instead of waiting for one of them to switch the first file
// to WAL and write its tables, which holds the file through its syncs (on a
// busy disk, longer than the others wait). The first link wins; where links
// cannot be made, the file is made in place.
void CreateAside(const std::string& file) {
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0 || errno != ENOENT) return;
    const std::string aside = file + ".new-" + std::to_string(::getpid());
    auto remove = [&aside] {
        for (const char* part : {"", "-journal", "-wal", "-shm"}) ::unlink((aside + part).c_str());
    };
    remove();
    Connection c;
    bool made = false;
    if (sqlite3_open_v2(aside.c_str(), &c.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) == SQLITE_OK) {
        try {
            // Nobody else sees the file before the link: one sync at the end
            // does for the many of a file made in place.
            Exec(c.db, "PRAGMA synchronous=OFF");
            Exec(c.db, "PRAGMA journal_mode=WAL");
            CreateSchema(c);
            made = true;
        } catch (const SqlError&) {
        }
    }
    // The only connection: its close moves the log into the file and removes it.
    CloseConnection(c);
    made = made && ::access((aside + "-wal").c_str(), F_OK) != 0;
    if (made) {
        const int fd = ::open(aside.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        made = fd >= 0 && ::fdatasync(fd) == 0;
        if (fd >= 0) ::close(fd);
    }
    // The owner's from the moment it is in place.
    if (made) win::GiveToRootOwnerAt(AT_FDCWD, aside.c_str());
    if (made && ::link(aside.c_str(), file.c_str()) != 0) {
        // another process linked its own first, or links cannot be made
        // here: the open takes what is there, or makes the file in place
    }
    remove();
}

// What a process killed while it made its database aside left: the files
// "<name>.new-<pid>" and their log and index, where that process is gone.
// The files of a process that still runs stay.
void RemoveEndedAsides(const std::string& folder, const std::string& name) {
    const std::string prefix = name + ".new-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view found(entry->d_name);
        if (!found.starts_with(prefix)) continue;
        const std::string_view digits = found.substr(prefix.size(), found.find('-', prefix.size()) - prefix.size());
        long pid = digits.empty() ? -1 : 0;
        for (char ch : digits) {
            if (ch < '0' || ch > '9' || pid > 100000000) {
                pid = -1;
                break;
            }
            pid = pid * 10 + (ch - '0');
        }
        if (pid <= 0) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// The connection for the current system root, opened on first use.
Connection& Open(State& s) {
    std::string root = win::SystemRoot().string();
    Connection& c = s.conn;
    if (c.db && c.root == root) return c;
    if (!c.root.empty() && c.root != root) {
        // another machine: handles of the old one mean nothing here
        std::lock_guard<std::mutex> handles(s.handlesLock);
        s.handles.clear();
        ++s.generation;
    }
    CloseConnection(c);
    InstallForkHandlers();
    // SQLite refuses a link anywhere in the name it opens: it is given the
    // root's real path, the links above the root (the machine's own, a home
    // on another disk) resolved, so that only a link at the file is refused.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(root, ec);
    const std::filesystem::path folder = ec ? std::filesystem::path(root) : real;
    std::string file = (folder / "registry.db").string();
    RemoveEndedAsides(folder.string(), "registry.db");
    CreateAside(file);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    c.db = db;
    c.root = root;
    // What this open made is the root owner's also when the open fails
    // halfway (a full disk, a link at the log): the owner's own programs
    // open it next.
    auto giveAway = [&file] {
        for (const char* part : {"", "-wal", "-shm"}) win::GiveToRootOwnerAt(AT_FDCWD, (file + part).c_str());
    };
    try {
        if (rc != SQLITE_OK) Fail(db, "open");
        sqlite3_busy_handler(db, WaitForOtherProcess, &s);
        if (!HeaderNamesWal(file)) EnableWal(db);
        Exec(db, "PRAGMA synchronous=NORMAL");
        CreateSchema(c);
        giveAway();
    } catch (...) {
        CloseConnection(c);
        giveAway();
        throw;
    }
    return c;
}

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

const Root* RootOf(HKEY h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    for (const Root& r : kRoots)
        if (r.handle == v) return &r;
    return nullptr;
}

// The open key a handle names, alive; the lock is held.
LSTATUS Resolve(Connection& c, HKEY h, REGSAM needed, OpenKey& out) {
    if (const Root* r = RootOf(h)) {
        out = OpenKey{r->id, kAllRights, 0};
        return ERROR_SUCCESS;
    }
    State& s = TheState();
    {
        std::lock_guard<std::mutex> handles(s.handlesLock);
        auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(h));
        if (!h || it == s.handles.end() || it->second.generation != s.generation)
            return ERROR_INVALID_HANDLE;
        out = it->second;
    }
    if (!KeyExists(c, out.id)) return ERROR_KEY_DELETED;
    if ((out.access & needed) != needed) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

HKEY NewHandle(Id id, REGSAM access) {
    State& s = TheState();
    std::lock_guard<std::mutex> handles(s.handlesLock);
    std::uintptr_t v = s.next;
    s.next += 4;
    s.handles[v] = OpenKey{id, access, s.generation};
    return reinterpret_cast<HKEY>(v);
}

// The rights a handle to the key gets: what was asked, less what the key's
// access list refuses; asking for a refused right fails as a whole, while
// MAXIMUM_ALLOWED takes what is left.
LSTATUS Grant(Connection& c, Id id, REGSAM desired, REGSAM& granted) {
    granted = Rights(desired);
    Query q(c, "SELECT rights FROM denied WHERE key = ?1");
    q.Bind(1, id);
    if (!q.Step()) return ERROR_SUCCESS;
    const REGSAM refused = REGSAM(q.Int(0));
    if (desired & kMaximumAllowed) {
        granted &= ~refused;
        return ERROR_SUCCESS;
    }
    return (granted & refused) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// A handle made inside a call whose transaction then failed is dropped again.
LSTATUS KeepHandleOnSuccess(LSTATUS r, PHKEY result) {
    if (r != ERROR_SUCCESS && *result) {
        RegCloseKey(*result);
        *result = nullptr;
    }
    return r;
}

struct Value {
    std::u16string name;
    DWORD type;
    std::string data;
};

std::optional<Value> FindValue(Connection& c, Id key, std::u16string_view name) {
    Query q(c, "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    q.Bind(1, key).Blob(2, Folded(name));
    if (!q.Step()) return std::nullopt;
    return Value{q.Wide(0), DWORD(q.Int(1)), q.Bytes(2)};
}

std::u16string_view NameOf(const char16_t* name) {
    return name ? std::u16string_view(name) : std::u16string_view();
}

// Bytes to a caller's buffer: null data asks for the size only.
LSTATUS CopyData(const std::string& bytes, void* data, DWORD* size) {
    auto need = DWORD(bytes.size());
    if (!size) return ERROR_SUCCESS;
    if (data) {
        if (*size < need) {
            *size = need;
            return ERROR_MORE_DATA;
        }
        if (need) std::memcpy(data, bytes.data(), need);
    }
    *size = need;
    return ERROR_SUCCESS;
}

// A name to a buffer of *length characters that must also hold the terminator.
LSTATUS CopyName(const std::u16string& name, char16_t* buffer, DWORD* length) {
    if (!buffer || !length) return ERROR_INVALID_PARAMETER;
    if (*length <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = 0;
    *length = DWORD(name.size());
    return ERROR_SUCCESS;
}

const char* VariableValue(const std::string& name) {
    if (const char* v = std::getenv(name.c_str())) return v;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq && win::EqualsNoCase(win::FromUtf8(std::string_view(*e, std::size_t(eq - *e))),
                                    win::FromUtf8(name)))
            return eq + 1;
    }
    return nullptr;
}

// %NAME% replaced from the environment, names compared without case as
// Windows does; an unknown name stays as written.
std::u16string Expand(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find(u'%', i);
        if (open == text.npos) break;
        std::size_t close = text.find(u'%', open + 1);
        if (close == text.npos) break;
        out.append(text.substr(i, open - i));
        std::u16string_view name = text.substr(open + 1, close - open - 1);
        const char* v = name.empty() ? nullptr : VariableValue(win::ToUtf8(name));
        if (v) {
            out += win::FromUtf8(v);
            i = close + 1;
        } else {
            out += u'%';
            out.append(name);
            i = close;  // the closing % may open the next name
        }
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

// Makes sure string data ends in its terminator (two for a multi-string).
void Terminate(std::string& data, DWORD type) {
    if (data.size() % 2) data.push_back('\0');
    auto endsWithNul = [&](std::size_t fromEnd) {
        return data.size() >= fromEnd * 2 && data[data.size() - fromEnd * 2] == 0 &&
               data[data.size() - fromEnd * 2 + 1] == 0;
    };
    if (!endsWithNul(1)) data.append(2, '\0');
    if (type == REG_MULTI_SZ && data.size() > 2 && !endsWithNul(2)) data.append(2, '\0');
}

DWORD RestrictionFlag(DWORD type) {
    switch (type) {
        case REG_NONE: return RRF_RT_REG_NONE;
        case REG_SZ: return RRF_RT_REG_SZ;
        case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
        case REG_BINARY: return RRF_RT_REG_BINARY;
        case REG_DWORD: return RRF_RT_REG_DWORD;
        case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
        case REG_QWORD: return RRF_RT_REG_QWORD;
        default: return 0;
    }
}

void CollectTree(Connection& c, Id top, std::vector<Id>& ids) {
    Query q(c,
            "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
            "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM tree");
    q.Bind(1, top);
    while (q.Step()) ids.push_back(q.Int(0));
}

// Deletes top's values and sub-keys, and top itself unless keepTop.
void DeleteTree(Connection& c, Id top, bool keepTop) {
    std::vector<Id> ids;
    CollectTree(c, top, ids);
    for (Id id : ids) {
        {
            Query q(c, "DELETE FROM vals WHERE key = ?1");
            q.Bind(1, id).Run();
        }
        if (keepTop && id == top) continue;
        Query q(c, "DELETE FROM keys WHERE id = ?1");
        q.Bind(1, id).Run();
    }
    if (keepTop) Touch(c, top);
}

bool HasSubKeys(Connection& c, Id id) {
    Query q(c, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    q.Bind(1, id);
    return q.Step();
}

bool IsRootId(Id id) {
    for (const Root& r : kRoots)
        if (r.id == id) return true;
    return false;
}

// The key at subKey below hKey in the given view, for calls that name a sub-key
// but need no handle to it.
LSTATUS ResolveSubKey(Connection& c, HKEY hKey, const char16_t* subKey, REGSAM view,
                      REGSAM needed, Id& out) {
    OpenKey k;
    if (LSTATUS r = Resolve(c, hKey, needed, k)) return r;
    std::vector<std::u16string> parts;
    if (LSTATUS r = SplitPath(subKey, parts)) return r;
    Walked w = Walk(c, k.id, parts, view, false);
    if (w.status) return w.status;
    out = w.id;
    return ERROR_SUCCESS;
}

LSTATUS DeleteKey(HKEY hKey, const char16_t* subKey, REGSAM view) {
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        if (LSTATUS r = ResolveSubKey(c, hKey, subKey, view, 0, id)) return r;
        if (IsRootId(id) || HasSubKeys(c, id)) return ERROR_ACCESS_DENIED;
        DeleteTree(c, id, false);
        return ERROR_SUCCESS;
    });
}

std::u16string FullPath(Connection& c, Id id) {
    std::u16string path;
    while (true) {
        Query q(c, "SELECT parent, name FROM keys WHERE id = ?1");
        q.Bind(1, id);
        if (!q.Step()) break;
        std::u16string name = q.Wide(1);
        path = path.empty() ? name : name + u"\\" + path;
        if (q.IsNull(0)) break;  // a root
        id = q.Int(0);
    }
    return path;
}

// The key and the keys below it, each before its sub-keys, as the dump
// lists them.
void CollectKey(Connection& c, Id id, const std::u16string& path, std::vector<win::StoredKey>& out) {
    out.push_back({path, {}});
    {
        Query q(c, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
        q.Bind(1, id);
        while (q.Step()) out.back().values.push_back({q.Wide(0), DWORD(q.Int(1)), q.Bytes(2)});
    }
    std::vector<std::pair<Id, std::u16string>> children;
    {
        Query q(c, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY folded");
        q.Bind(1, id);
        while (q.Step()) children.emplace_back(q.Int(0), q.Wide(1));
    }
    for (auto& [child, name] : children) CollectKey(c, child, path + u"\\" + name, out);
}

// The stored key root\path, without view redirection; the lock is held.
LSTATUS FindStoredKey(Connection& c, HKEY root, const std::u16string& path, Id& id) {
    OpenKey k;
    if (LSTATUS r = Resolve(c, root, 0, k)) return r;
    std::vector<std::u16string> parts;
    if (LSTATUS r = SplitPath(path.c_str(), parts)) return r;
    Walked w = Walk(c, k.id, parts, KEY_WOW64_64KEY, false);
    if (w.status) return w.status;
    id = w.id;
    return ERROR_SUCCESS;
}

}  // namespace

namespace win {

std::filesystem::path RegistryPath() { return SystemRoot() / "registry.db"; }

void SetRegistryWait(int milliseconds) {
    t_HasWaitEnd = false;
    t_WaitMs = milliseconds < 0 ? 0 : milliseconds;
}

void SetRegistryWaitBudget(int milliseconds) {
    SetRegistryWait(milliseconds);
    t_HasWaitEnd = true;
    t_WaitEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(t_WaitMs);
}

std::u16string BytesToWide(const std::string& bytes) {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    return out;
}

std::vector<StoredKey> StoredTree(HKEY root, std::u16string_view path) {
    std::vector<StoredKey> out;
    std::u16string p(path);
    Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        Id id = 0;
        if (LSTATUS r = FindStoredKey(c, root, p, id)) return r;
        CollectKey(c, id, FullPath(c, id), out);
        return ERROR_SUCCESS;
    });
    return out;
}

LSTATUS SetRegistryKeyRefused(HKEY root, std::u16string_view path, REGSAM refused) {
    std::u16string p(path);
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id = 0;
        if (LSTATUS r = FindStoredKey(c, root, p, id)) return r;
        Query q(c, "INSERT OR REPLACE INTO denied(key, rights) VALUES(?1, ?2)");
        q.Bind(1, id).Bind(2, Id(refused & kAllRights)).Run();
        return ERROR_SUCCESS;
    });
}

}  // namespace win

LSTATUS RegOpenKeyExW(HKEY hKey, const char16_t* subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    REGSAM view;
    if (LSTATUS r = ViewOf(desired, view)) return r;
    LSTATUS status = Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, 0, k)) return r;
        std::vector<std::u16string> parts;
        if (LSTATUS r = SplitPath(subKey, parts)) return r;
        Walked w = Walk(c, k.id, parts, view, false);
        if (w.status) return w.status;
        REGSAM granted = 0;
        if (LSTATUS r = Grant(c, w.id, desired, granted)) return r;
        *result = NewHandle(w.id, granted);
        return ERROR_SUCCESS;
    });
    return KeepHandleOnSuccess(status, result);
}

LSTATUS RegOpenKeyW(HKEY hKey, const char16_t* subKey, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!subKey || !*subKey) {
        LSTATUS r = Run(Mode::Read, [&](Connection& c) {
            OpenKey k;
            return Resolve(c, hKey, 0, k);
        });
        *result = r == ERROR_SUCCESS ? hKey : nullptr;
        return r;
    }
    return RegOpenKeyExW(hKey, subKey, 0, kMaximumAllowed, result);
}

LSTATUS RegCreateKeyExW(HKEY hKey, const char16_t* subKey, DWORD, const char16_t* keyClass,
                        DWORD, REGSAM desired, const SECURITY_ATTRIBUTES*, PHKEY result,
                        DWORD* disposition) {
    if (!result || !subKey) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    REGSAM view;
    if (LSTATUS r = ViewOf(desired, view)) return r;
    LSTATUS status = Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, 0, k)) return r;
        std::vector<std::u16string> parts;
        if (LSTATUS r = SplitPath(subKey, parts)) return r;
        Walked w = Walk(c, k.id, parts, view, true, NameOf(keyClass));
        if (w.status) return w.status;
        REGSAM granted = 0;
        if (LSTATUS r = Grant(c, w.id, desired, granted)) return r;
        *result = NewHandle(w.id, granted);
        if (disposition) *disposition = w.created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
    return KeepHandleOnSuccess(status, result);
}

LSTATUS RegCreateKeyW(HKEY hKey, const char16_t* subKey, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!subKey || !*subKey) return RegOpenKeyW(hKey, subKey, result);
    return RegCreateKeyExW(hKey, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kMaximumAllowed,
                           nullptr, result, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey) {
    if (RootOf(hKey)) return ERROR_SUCCESS;
    State& s = TheState();
    std::lock_guard<std::mutex> handles(s.handlesLock);
    auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(hKey));
    if (!hKey || it == s.handles.end()) return ERROR_INVALID_HANDLE;
    s.handles.erase(it);
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey) {
    return Run(Mode::Plain, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, 0, k)) return r;
        // another process may be reading: a passive checkpoint never waits for it
        Exec(c.db, "PRAGMA wal_checkpoint(PASSIVE)");
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY hKey, const char16_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize) {
    if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
        auto v = FindValue(c, k.id, NameOf(valueName));
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (type) *type = v->type;
        return CopyData(v->data, data, dataSize);
    });
}

LSTATUS RegGetValueW(HKEY hKey, const char16_t* subKey, const char16_t* valueName, DWORD flags,
                     DWORD* type, void* data, DWORD* dataSize) {
    DWORD allowed = flags & RRF_RT_ANY;
    if (!allowed || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    // an unexpanded REG_EXPAND_SZ can only be asked for with RRF_NOEXPAND
    if ((allowed & RRF_RT_REG_EXPAND_SZ) && !(flags & RRF_NOEXPAND) && allowed != RRF_RT_ANY)
        return ERROR_INVALID_PARAMETER;
    REGSAM view = win::kDefaultRegistryView;
    if (flags & RRF_SUBKEY_WOW6464KEY) view = KEY_WOW64_64KEY;
    if (flags & RRF_SUBKEY_WOW6432KEY) view = KEY_WOW64_32KEY;
    DWORD given = dataSize ? *dataSize : 0;
    LSTATUS result = Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        Id id;
        if (subKey && *subKey) {
            if (LSTATUS r = ResolveSubKey(c, hKey, subKey, view, 0, id)) return r;
        } else {
            OpenKey k;
            if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
            id = k.id;
        }
        auto v = FindValue(c, id, NameOf(valueName));
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (v->type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
            std::u16string text = win::BytesToWide(v->data);
            text.resize(std::min(text.find(u'\0'), text.size()));
            v->data = WideBytes(Expand(text), true);
            v->type = REG_SZ;
        }
        if (v->type == REG_SZ || v->type == REG_EXPAND_SZ || v->type == REG_MULTI_SZ)
            Terminate(v->data, v->type);
        if (type) *type = v->type;
        if (!(allowed & RestrictionFlag(v->type))) return ERROR_UNSUPPORTED_TYPE;
        if (v->type == REG_BINARY && ((allowed == RRF_RT_DWORD && v->data.size() != 4) ||
                                      (allowed == RRF_RT_QWORD && v->data.size() != 8)))
            return ERROR_DATATYPE_MISMATCH;
        return CopyData(v->data, data, dataSize);
    });
    if (result != ERROR_SUCCESS && data && (flags & RRF_ZEROONFAILURE)) std::memset(data, 0, given);
    return result;
}

LSTATUS RegSetValueExW(HKEY hKey, const char16_t* valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
    if (!data && dataSize) return ERROR_NOACCESS;
    std::string bytes = dataSize ? std::string(reinterpret_cast<const char*>(data), dataSize)
                                 : std::string();
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_SET_VALUE, k)) return r;
        SetValue(c, k.id, NameOf(valueName), type, bytes);
        return ERROR_SUCCESS;
    });
}

namespace {

LSTATUS DeleteValueAt(Connection& c, Id key, const char16_t* valueName) {
    Query q(c, "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    q.Bind(1, key).Blob(2, Folded(NameOf(valueName))).Run();
    if (sqlite3_changes(c.db) == 0) return ERROR_FILE_NOT_FOUND;
    Touch(c, key);
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegDeleteValueW(HKEY hKey, const char16_t* valueName) {
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_SET_VALUE, k)) return r;
        return DeleteValueAt(c, k.id, valueName);
    });
}

LSTATUS RegDeleteKeyValueW(HKEY hKey, const char16_t* subKey, const char16_t* valueName) {
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        if (subKey && *subKey) {
            if (LSTATUS r = ResolveSubKey(c, hKey, subKey, win::kDefaultRegistryView, 0, id))
                return r;
        } else {
            OpenKey k;
            if (LSTATUS r = Resolve(c, hKey, KEY_SET_VALUE, k)) return r;
            id = k.id;
        }
        return DeleteValueAt(c, id, valueName);
    });
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, char16_t* name, DWORD* nameLength, DWORD* reserved,
                      char16_t* keyClass, DWORD* classLength, FILETIME* lastWriteTime) {
    if (reserved || !name || !nameLength || (keyClass && !classLength))
        return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_ENUMERATE_SUB_KEYS, k)) return r;
        Query q(c,
                "SELECT name, class, written FROM keys WHERE parent = ?1 ORDER BY folded "
                "LIMIT 1 OFFSET ?2");
        q.Bind(1, k.id).Bind(2, index);
        if (!q.Step()) return ERROR_NO_MORE_ITEMS;
        if (LSTATUS r = CopyName(q.Wide(0), name, nameLength)) return r;
        if (keyClass)
            if (LSTATUS r = CopyName(q.Wide(1), keyClass, classLength)) return r;
        StoreFileTime(lastWriteTime, q.Int(2));
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyW(HKEY hKey, DWORD index, char16_t* name, DWORD nameLength) {
    return RegEnumKeyExW(hKey, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD index, char16_t* valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (reserved || !valueName || !valueNameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
        Query q(c,
                "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid "
                "LIMIT 1 OFFSET ?2");
        q.Bind(1, k.id).Bind(2, index);
        if (!q.Step()) return ERROR_NO_MORE_ITEMS;
        if (LSTATUS r = CopyName(q.Wide(0), valueName, valueNameLength)) return r;
        if (type) *type = DWORD(q.Int(1));
        return CopyData(q.Bytes(2), data, dataSize);
    });
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, char16_t* keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptorSize, FILETIME* lastWriteTime) {
    if (reserved || (keyClass && !classLength)) return ERROR_INVALID_PARAMETER;
    return Run(Mode::Read, [&](Connection& c) -> LSTATUS {
        OpenKey k;
        if (LSTATUS r = Resolve(c, hKey, KEY_QUERY_VALUE, k)) return r;
        std::u16string ownClass;
        std::int64_t written = 0;
        {
            Query q(c, "SELECT class, written FROM keys WHERE id = ?1");
            q.Bind(1, k.id);
            if (q.Step()) {
                ownClass = q.Wide(0);
                written = q.Int(1);
            }
        }
        DWORD keyCount = 0, keyMax = 0, classMax = 0;
        {
            Query q(c, "SELECT name, class FROM keys WHERE parent = ?1");
            q.Bind(1, k.id);
            while (q.Step()) {
                ++keyCount;
                keyMax = std::max(keyMax, DWORD(q.Wide(0).size()));
                classMax = std::max(classMax, DWORD(q.Wide(1).size()));
            }
        }
        DWORD valueCount = 0, nameMax = 0, dataMax = 0;
        {
            Query q(c, "SELECT name, length(data) FROM vals WHERE key = ?1");
            q.Bind(1, k.id);
            while (q.Step()) {
                ++valueCount;
                nameMax = std::max(nameMax, DWORD(q.Wide(0).size()));
                dataMax = std::max(dataMax, DWORD(q.Int(1)));
            }
        }
        if (keyClass) {
            if (LSTATUS r = CopyName(ownClass, keyClass, classLength)) {
                *classLength = DWORD(ownClass.size());
                return r;
            }
        } else if (classLength) {
            *classLength = DWORD(ownClass.size());
        }
        if (subKeys) *subKeys = keyCount;
        if (maxSubKeyLength) *maxSubKeyLength = keyMax;
        if (maxClassLength) *maxClassLength = classMax;
        if (values) *values = valueCount;
        if (maxValueNameLength) *maxValueNameLength = nameMax;
        if (maxValueLength) *maxValueLength = dataMax;
        if (securityDescriptorSize) *securityDescriptorSize = 0;
        StoreFileTime(lastWriteTime, written);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyW(HKEY hKey, const char16_t* subKey) {
    return DeleteKey(hKey, subKey, win::kDefaultRegistryView);
}

LSTATUS RegDeleteKeyExW(HKEY hKey, const char16_t* subKey, REGSAM desired, DWORD) {
    REGSAM view;
    if (LSTATUS r = ViewOf(desired, view)) return r;
    return DeleteKey(hKey, subKey, view);
}

LSTATUS RegDeleteTreeW(HKEY hKey, const char16_t* subKey) {
    bool own = !subKey || !*subKey;
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        REGSAM needed = own ? KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS : 0;
        if (LSTATUS r = ResolveSubKey(c, hKey, subKey, win::kDefaultRegistryView, needed, id))
            return r;
        DeleteTree(c, id, own || IsRootId(id));
        return ERROR_SUCCESS;
    });
}

LSTATUS SHDeleteKeyW(HKEY hKey, const char16_t* subKey) {
    return Run(Mode::Write, [&](Connection& c) -> LSTATUS {
        Id id;
        if (LSTATUS r = ResolveSubKey(c, hKey, subKey, win::kDefaultRegistryView, 0, id))
            return r;
        if (IsRootId(id)) return ERROR_ACCESS_DENIED;
        DeleteTree(c, id, false);
        return ERROR_SUCCESS;
    });
}
