#include "platform/win/registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace win::registry_store {

namespace {

thread_local int t_WaitMs = kBusyTimeoutMs;
// Set by SetRegistryWaitBudget: the calls share one wait that ends then.
thread_local bool t_HasWaitEnd = false;
thread_local std::chrono::steady_clock::time_point t_WaitEnd;

}  // namespace

// What the calling thread's next call may wait. Once a shared wait is used
// up, a call still waits as briefly as a window's would, for another thread
// of this process that holds the database for a moment.
int WaitMsNow() {
    if (!t_HasWaitEnd) return t_WaitMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t_WaitEnd - std::chrono::steady_clock::now());
    return left.count() > win::kWindowRegistryWaitMs ? int(left.count()) : win::kWindowRegistryWaitMs;
}

namespace {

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

}  // namespace

State& TheState() {
    static State* s = new State;  // outlives statics that still close keys
    return *s;
}

namespace {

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

}  // namespace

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

namespace {

std::int64_t NowFileTime() {
    using namespace std::chrono;
    auto ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return ticks + 116444736000000000LL;  // 1601 to 1970 in 100 ns steps
}

}  // namespace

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

// Follows (and with create, makes) the names below start. In the 32-bit view
// the step from HKEY_LOCAL_MACHINE into SOFTWARE continues into WOW6432Node.
Walked Walk(Connection& c, Id start, const std::vector<std::u16string>& parts, REGSAM view,
            bool create, std::u16string_view keyClass) {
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

namespace {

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

}  // namespace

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

}  // namespace win::registry_store

namespace win {

std::filesystem::path RegistryPath() { return SystemRoot() / "registry.db"; }

void SetRegistryWait(int milliseconds) {
    registry_store::t_HasWaitEnd = false;
    registry_store::t_WaitMs = milliseconds < 0 ? 0 : milliseconds;
}

void SetRegistryWaitBudget(int milliseconds) {
    SetRegistryWait(milliseconds);
    registry_store::t_HasWaitEnd = true;
    registry_store::t_WaitEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(registry_store::t_WaitMs);
}

}  // namespace win
