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

std::unique_ptr<DeviceFile> DeviceFile::Open(std::uint16_t vendorId, std::uint16_t productId, bool create) {
    const std::filesystem::path path = DeviceFilePath(vendorId, productId);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) return nullptr;
    // Every reader and writer holds the lock for the whole of its operation,
    // so a report is one step of the machine for all processes.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return nullptr;
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    bool fresh = false;
    if (st.st_size == 0 && create) {
        if (::ftruncate(fd, sizeof(DeviceState)) != 0) {
            ::close(fd);
            return nullptr;
        }
        fresh = true;
    } else if (std::size_t(st.st_size) != sizeof(DeviceState)) {
        ::close(fd);
        return nullptr;
    }
    void* map = ::mmap(nullptr, sizeof(DeviceState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto* state = static_cast<DeviceState*>(map);
    if (fresh) {
        std::memcpy(state->magic, kMagic, sizeof kMagic);
        state->version = kStateVersion;
        state->vendorId = vendorId;
        state->productId = productId;
    } else if (std::memcmp(state->magic, kMagic, sizeof kMagic) != 0 || state->version != kStateVersion) {
        ::munmap(map, sizeof(DeviceState));
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<DeviceFile>(new DeviceFile(fd, state, fresh));
}

DeviceFile::~DeviceFile() {
    ::munmap(m_State, sizeof(DeviceState));
    ::close(m_Fd);  // releases the lock
}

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
