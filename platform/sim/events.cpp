/*
 * Passes plug and unplug news between processes through a file of fixed 8-byte records.
 * RecordPlugEvent appends one record under an exclusive lock; a PlugEventReader starts at the
 * file's end, offers an inotify descriptor to wait on, and hands out through ReadNew what was
 * appended since the previous call. The read offset lives in the reader, so several readers follow
 * the file independently.
 */
#include "platform/sim/events.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sim/state.h"
#include "platform/win/files.h"

namespace sim {
namespace {

struct Record {
    std::uint16_t vendorId, productId;
    std::uint8_t arrival, reserved[3];
};
static_assert(sizeof(Record) == 8);

}  // namespace

std::string PlugEventsPath() { return (DevicesFolder() / "plug-events").string(); }

void RecordPlugEvent(std::uint16_t v, std::uint16_t p, bool arrival) {
    int fd = win::OpenInRoot(PlugEventsPath(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    Record r{v, p, std::uint8_t(arrival ? 1 : 0), {}};
    [[maybe_unused]] ssize_t n = ::write(fd, &r, sizeof r);
    ::close(fd);
}

PlugEventReader::PlugEventReader() : m_Path(PlugEventsPath()) {
    // The watch below needs a path that exists, so the file is created first.
    int fd = win::OpenInRoot(m_Path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    ::close(fd);
    m_Notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_Notify < 0) return;
    if (::inotify_add_watch(m_Notify, m_Path.c_str(), IN_MODIFY) < 0) {
        ::close(m_Notify);
        m_Notify = -1;
        return;
    }
    struct stat st {};
    // Rounds down to a record boundary: 20 bytes give 20 / 8 * 8 = 16.
    if (::stat(m_Path.c_str(), &st) == 0) m_Offset = std::uint64_t(st.st_size) / sizeof(Record) * sizeof(Record);
}

PlugEventReader::~PlugEventReader() {
    if (m_Notify >= 0) ::close(m_Notify);
}

std::vector<PlugEvent> PlugEventReader::ReadNew() {
    std::vector<PlugEvent> out;
    if (m_Notify < 0) return out;
    char drain[4096];
    // Emptied before the records are read, so that an append coming later makes the descriptor
    // readable again instead of going unnoticed.
    while (::read(m_Notify, drain, sizeof drain) > 0) {
    }
    int fd = ::open(m_Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return out;
    // The writer's lock: a record is read whole or not yet.
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    Record r;
    while (::pread(fd, &r, sizeof r, off_t(m_Offset)) == ssize_t(sizeof r)) {
        m_Offset += sizeof r;
        out.push_back(PlugEvent{r.vendorId, r.productId, r.arrival != 0});
    }
    ::close(fd);
    return out;
}

}  // namespace sim
