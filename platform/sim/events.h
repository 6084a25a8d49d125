// Plugging and unplugging as a journal beside the devices
// ($ROOT/sim/devices/plug-events): fixed records appended under flock, so that
// a running program hears of every plug and unplug, in order, whichever
// process made it (the tests, velquin-sim).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct PlugEvent {
    std::uint16_t vendorId = 0, productId = 0;
    bool arrival = false;
};

std::string PlugEventsPath();
void RecordPlugEvent(std::uint16_t vendorId, std::uint16_t productId, bool arrival);

// Reads the journal from where it ended when the reader was made; Fd() turns
// readable (inotify) when records were added.
class PlugEventReader {
public:
    PlugEventReader();
    ~PlugEventReader();
    PlugEventReader(const PlugEventReader&) = delete;
    PlugEventReader& operator=(const PlugEventReader&) = delete;
    bool Ok() const { return m_Notify >= 0; }
    int Fd() const { return m_Notify; }
    std::vector<PlugEvent> ReadNew();

private:
    std::string m_Path;
    int m_Notify = -1;
    std::uint64_t m_Offset = 0;
};

}  // namespace sim
