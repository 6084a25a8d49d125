#include "platform/win/named_objects.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "platform/win/files.h"
#include "platform/win/text.h"

namespace win::named {
namespace {

struct Parsed {
    std::string space;  // "global" or "local"
    std::u16string name;
};

bool StartsWithPrefix(std::u16string_view name, std::u16string_view prefix) {
    return StartsWithNoCase(name, prefix);
}

Parsed Parse(std::u16string_view name) {
    if (StartsWithPrefix(name, u"Global\\")) return {"global", std::u16string(name.substr(7))};
    if (StartsWithPrefix(name, u"Local\\")) return {"local", std::u16string(name.substr(6))};
    return {"local", std::u16string(name)};
}

bool Safe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '{' || c == '}';
}

std::string Escape(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (Safe(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Each process has its own table; a forked child starts an empty one, as its
// inherited descriptors share locks with the parent and cannot stand for it.
struct Table {
    std::mutex lock;
    pid_t pid = 0;
    std::unordered_map<std::string, std::weak_ptr<KernelObject>> objects;
};

Table& TheTable() {
    static Table* t = new Table;  // used by handles closed during static destruction
    return *t;
}

// A link in the runtime folder is never followed: the open fails instead.
int OpenCloexec(const std::filesystem::path& file, int flags) {
    int fd;
    do fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && (flags & O_CREAT)) GiveToRootOwner(fd);
    return fd;
}

int Flock(int fd, int op) {
    int r;
    do r = ::flock(fd, op);
    while (r < 0 && errno == EINTR);
    return r;
}

DWORD ErrnoToWin32(int e) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOSPC: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        default: return ERROR_GEN_FAILURE;
    }
}

// The machine-wide lock file, kept open between names (only used under the
// table's lock). Opened again for another root, in a forked child (whose
// inherited descriptor shares its lock with the parent) and once the file was
// removed, so that the process locks the file the others open.
struct LockFile {
    pid_t pid = 0;
    std::filesystem::path path;
    int fd = -1;
};

int HeldLockFile() {
    static LockFile* held = new LockFile;  // used by names opened during static destruction
    std::filesystem::path path = RuntimeFolder() / "names.lock";
    struct stat st {};
    if (held->fd >= 0 && held->pid == ::getpid() && held->path == path && ::fstat(held->fd, &st) == 0 &&
        st.st_nlink > 0)
        return held->fd;
    // A forked child's copy is only closed: the lock it shares stays the parent's.
    if (held->fd >= 0) ::close(held->fd);
    held->fd = OpenCloexec(path, O_RDWR | O_CREAT);
    held->pid = ::getpid();
    held->path = std::move(path);
    return held->fd;
}

// Serialises the check for other holders with taking our own hold, machine-wide.
class TableGuard {
public:
    TableGuard() : m_Fd(HeldLockFile()) {
        if (m_Fd >= 0) Flock(m_Fd, LOCK_EX);
    }
    ~TableGuard() {
        if (m_Fd >= 0) Flock(m_Fd, LOCK_UN);
    }
    bool ok() const { return m_Fd >= 0; }

private:
    int m_Fd;
};

}  // namespace

NameHold::~NameHold() {
    if (m_Fd >= 0) ::close(m_Fd);
}

std::filesystem::path ObjectFile(std::string_view kind, std::u16string_view name,
                                 std::string_view extension) {
    Parsed p = Parse(name);
    std::string utf8 = ToUtf8(p.name);
    std::string stem = std::string(kind) + "-" + p.space + "-" + Escape(utf8);
    // File names stop at 255 bytes; keep a readable head and make the rest unique.
    if (stem.size() > 180) {
        stem.resize(160);
        stem += "~" + win::ToUtf8(ToWideHex(Fnv1a(p.space + '\\' + utf8), 16));
    }
    return RuntimeFolder() / (stem + std::string(extension));
}

HANDLE OpenOrCreate(std::string_view kind, std::u16string_view name, bool create,
                    const IsKind& isKind, const Maker& make) {
    Parsed p = Parse(name);
    if (p.name.find(u'\\') != std::u16string::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);  // only the two name spaces exist
        return nullptr;
    }
    const std::string key = p.space + '\\' + ToUtf8(p.name);

    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.pid != ::getpid()) {
        t.objects.clear();
        t.pid = ::getpid();
    }
    if (auto it = t.objects.find(key); it != t.objects.end()) {
        if (auto object = it->second.lock()) {
            if (!isKind(*object)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            HANDLE h = NewHandle(object);
            SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
            return h;
        }
        t.objects.erase(it);
    }

    TableGuard guard;
    if (!guard.ok()) {
        SetLastError(ErrnoToWin32(errno));
        return nullptr;
    }
    const std::filesystem::path ref = ObjectFile(kind, name, ".ref");
    int fd = OpenCloexec(ref, create ? O_RDWR | O_CREAT : O_RDWR);
    if (fd < 0) {
        SetLastError(ErrnoToWin32(errno));
        return nullptr;
    }
    // An exclusive lock succeeds only when no other process holds the name.
    Found found;
    found.existedElsewhere = Flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!create && !found.existedElsewhere) {
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Every holder takes the table guard first, so the shared lock never waits.
    Flock(fd, LOCK_SH);
    found.hold = std::make_shared<NameHold>(fd);
    found.file = ObjectFile(kind, name, ".lock");

    std::shared_ptr<KernelObject> object = make(found);
    if (!object) return nullptr;  // make set the error
    t.objects[key] = object;
    HANDLE h = NewHandle(object);
    SetLastError(create && found.existedElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

}  // namespace win::named
