#include "platform/sim/state.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/files.h"

namespace sim {
namespace {

constexpr char kMagic[8] = {'V', 'Q', 'S', 'I', 'M', 'D', 'E', 'V'};

}  // namespace

std::filesystem::path DevicesFolderPath() { return win::SystemRootPath() / "sim" / "devices"; }

namespace {

std::string DeviceFileName(std::uint16_t vendorId, std::uint16_t productId) {
    char name[32];
    std::snprintf(name, sizeof name, "%04X-%04X.dev", vendorId, productId);
    return name;
}

}  // namespace

std::filesystem::path DevicesFolder() {
    std::filesystem::path p = DevicesFolderPath();
    win::MakeFoldersInRoot(p);
    return p;
}

std::filesystem::path DeviceFilePath(std::uint16_t vendorId, std::uint16_t productId) {
    return DevicesFolder() / DeviceFileName(vendorId, productId);
}

int OpenStateFile(const std::string& path, bool create) {
    const int flags = O_RDWR | (create ? O_CREAT : 0);
    int fd = win::OpenInRoot(path, flags, 0644);
    if (fd < 0 && errno == ENOENT && create) {
        win::MakeFoldersInRoot(std::filesystem::path(path).parent_path());
        fd = win::OpenInRoot(path, flags, 0644);
    }
    return fd;
}

bool LockStateFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

namespace {

// A process keeps each state file open and mapped between operations: a map
// and unmap per report costs more than the report (the unmap stops every
// processor the process ran on). A file that was removed or replaced since
// (no link left to the open one) is opened and mapped again.
struct Mapping {
    std::mutex lock;  // flock does not exclude threads sharing one descriptor
    int fd = -1;
    DeviceState* state = nullptr;

    void Drop() {
        if (state) ::munmap(state, sizeof(DeviceState));
        if (fd >= 0) ::close(fd);
        fd = -1;
        state = nullptr;
    }
    ~Mapping() { Drop(); }
};

Mapping& MappingOf(const std::string& path) {
    static std::mutex lock;
    static auto* mappings = new std::map<std::string, std::unique_ptr<Mapping>>;
    std::lock_guard<std::mutex> g(lock);
    std::unique_ptr<Mapping>& m = (*mappings)[path];
    if (!m) m = std::make_unique<Mapping>();
    return *m;
}

}  // namespace

std::unique_ptr<DeviceFile> DeviceFile::Open(std::uint16_t vendorId, std::uint16_t productId, bool create) {
    // Built as text: the path class's parsing is a good part of a report's cost.
    const std::string path = win::SystemRootPath().native() + "/sim/devices/" + DeviceFileName(vendorId, productId);
    Mapping& m = MappingOf(path);
    std::unique_lock<std::mutex> hold(m.lock);
    struct stat st {};
    // Every reader and writer holds the lock for the whole of its operation,
    // so a report is one step of the machine for all processes. The file is
    // checked under the lock: one removed or replaced before it was taken is
    // the old one, and the name is opened again.
    for (int attempt = 0;; ++attempt) {
        if (m.fd < 0) {
            m.fd = OpenStateFile(path, create);
            if (m.fd < 0) return nullptr;
        }
        if (!LockStateFile(m.fd) || ::fstat(m.fd, &st) != 0) {
            m.Drop();
            return nullptr;
        }
        if (st.st_nlink > 0) break;
        ::flock(m.fd, LOCK_UN);
        m.Drop();
        if (attempt > 0) return nullptr;
    }
    auto fail = [&m]() -> std::unique_ptr<DeviceFile> {
        ::flock(m.fd, LOCK_UN);
        m.Drop();
        return nullptr;
    };
    bool fresh = false;
    if (st.st_size == 0 && create) {
        // The blocks are taken before the mapping, which a full disk would
        // otherwise leave unbacked (SIGBUS at the first store).
        const int error = ::posix_fallocate(m.fd, 0, sizeof(DeviceState));
        if ((error != 0 && error != EOPNOTSUPP && error != EINVAL) || ::ftruncate(m.fd, sizeof(DeviceState)) != 0)
            return fail();
        fresh = true;
    } else if (std::size_t(st.st_size) != sizeof(DeviceState)) {
        return fail();
    }
    if (!m.state) {
        void* map = ::mmap(nullptr, sizeof(DeviceState), PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
        if (map == MAP_FAILED) return fail();
        m.state = static_cast<DeviceState*>(map);
    }
    DeviceState* state = m.state;
    if (fresh) {
        std::memcpy(state->magic, kMagic, sizeof kMagic);
        state->version = kStateVersion;
        state->vendorId = vendorId;
        state->productId = productId;
    } else if (std::memcmp(state->magic, kMagic, sizeof kMagic) != 0 || state->version != kStateVersion) {
        return fail();
    }
    return std::unique_ptr<DeviceFile>(new DeviceFile(m.fd, state, fresh, std::move(hold)));
}

DeviceFile::~DeviceFile() { ::flock(m_Fd, LOCK_UN); }

std::vector<std::pair<std::uint16_t, std::uint16_t>> ListDeviceFiles() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> ids;
    // Read with the C calls: the volume polls list the folder several times a
    // tick, and the path class's parsing would be most of the cost.
    const std::string folder = win::SystemRootPath().native() + "/sim/devices";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return ids;  // a folder not made yet holds no device
    while (const dirent* e = ::readdir(dir)) {
        unsigned v = 0, p = 0;
        char tail = 0;
        if (std::strlen(e->d_name) == 13 && std::sscanf(e->d_name, "%4X-%4X.de%c", &v, &p, &tail) == 3 && tail == 'v')
            ids.emplace_back(std::uint16_t(v), std::uint16_t(p));
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void AppendLog(DeviceState& s, std::uint8_t direction, const std::uint8_t* bytes, std::size_t length) {
    LogRecord& r = s.log[s.logNext % kLogEntries];
    std::memset(&r, 0, sizeof r);
    r.direction = direction;
    r.length = std::uint8_t(std::min<std::size_t>(length, 255));
    std::memcpy(r.data, bytes, std::min(length, kLogBytes));
    s.logNext = (s.logNext + 1) % kLogEntries;
    if (s.logCount < kLogEntries) ++s.logCount;
}

}  // namespace sim
