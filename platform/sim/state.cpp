#include "platform/sim/state.h"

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

std::filesystem::path DevicesFolder() {
    std::filesystem::path p = win::SystemRoot() / "sim" / "devices";
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return p;
}

std::filesystem::path DeviceFilePath(std::uint16_t vendorId, std::uint16_t productId) {
    char name[32];
    std::snprintf(name, sizeof name, "%04X-%04X.dev", vendorId, productId);
    return DevicesFolder() / name;
}

namespace {

// A process keeps each state file open and mapped between operations: a map
// and unmap per report costs more than the report (the unmap stops every
// processor the process ran on). A file that was replaced, a new inode, is
// opened and mapped again.
struct Mapping {
    std::mutex lock;  // flock does not exclude threads sharing one descriptor
    int fd = -1;
    DeviceState* state = nullptr;
    dev_t device = 0;
    ino_t inode = 0;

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

bool LockFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

std::unique_ptr<DeviceFile> DeviceFile::Open(std::uint16_t vendorId, std::uint16_t productId, bool create) {
    const std::filesystem::path path = DeviceFilePath(vendorId, productId);
    Mapping& m = MappingOf(path.string());
    std::unique_lock<std::mutex> hold(m.lock);
    struct stat named {};
    const bool exists = ::stat(path.c_str(), &named) == 0;
    if (!exists || m.fd < 0 || named.st_dev != m.device || named.st_ino != m.inode) {
        m.Drop();
        if (!exists && !create) return nullptr;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (fd < 0) return nullptr;
        m.fd = fd;
    }
    // Every reader and writer holds the lock for the whole of its operation,
    // so a report is one step of the machine for all processes.
    if (!LockFile(m.fd)) {
        m.Drop();
        return nullptr;
    }
    auto fail = [&m]() -> std::unique_ptr<DeviceFile> {
        ::flock(m.fd, LOCK_UN);
        m.Drop();
        return nullptr;
    };
    struct stat st {};
    if (::fstat(m.fd, &st) != 0) return fail();
    bool fresh = false;
    if (st.st_size == 0 && create) {
        if (::ftruncate(m.fd, sizeof(DeviceState)) != 0) return fail();
        fresh = true;
    } else if (std::size_t(st.st_size) != sizeof(DeviceState)) {
        return fail();
    }
    if (!m.state) {
        void* map = ::mmap(nullptr, sizeof(DeviceState), PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
        if (map == MAP_FAILED) return fail();
        m.state = static_cast<DeviceState*>(map);
        m.device = st.st_dev;
        m.inode = st.st_ino;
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
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(DevicesFolder(), ec)) {
        unsigned v = 0, p = 0;
        char tail = 0;
        const std::string name = e.path().filename().string();
        if (name.size() == 13 && std::sscanf(name.c_str(), "%4X-%4X.de%c", &v, &p, &tail) == 3 && tail == 'v')
            ids.emplace_back(std::uint16_t(v), std::uint16_t(p));
    }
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
