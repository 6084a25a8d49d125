// The simulated machine's devices, one file each under the system root
// ($ROOT/sim/devices/VVVV-PPPP.dev), so that every process (the app, the
// installer, the tool, the tests) sees one machine. A file is the DeviceState
// record below, mapped into memory and held under an exclusive flock for the
// whole of each report, block or inspection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace sim {

inline constexpr std::uint32_t kStateVersion = 2;
inline constexpr std::size_t kBlockSize = 286;
inline constexpr std::size_t kLogEntries = 512;
inline constexpr std::size_t kLogBytes = 30;

enum class Fault : std::uint8_t {
    None = 0,
    NoAnswer = 1,   // every report and control block fails
    Short = 2,      // input reports come back one byte short
    Long = 3,       // input reports come back 16 bytes long
    ChipId = 4,     // the chip ID registers read as faultChipId
    FailAt = 5,     // report number failAt fails once
    I2cStuck = 6,   // the I2C master's status stays busy
    NoOpen = 7,     // the device is listed but will not open (held by another program)
};

struct LogRecord {
    std::uint8_t direction;  // 0 output (host to chip), 1 input
    std::uint8_t length;     // bytes of the report; the first kLogBytes are kept
    std::uint8_t data[kLogBytes];
};

// Native layout of this build; `version` changes when it does.
struct DeviceState {
    char magic[8];  // "VQSIMDEV"
    std::uint32_t version;
    std::uint16_t vendorId, productId;
    std::uint16_t chipId;
    std::uint8_t shape;  // 4, 5 or 8
    std::uint8_t present;
    std::uint16_t usagePage, usage;
    std::uint8_t filterDriver;  // the filter driver's interface is there
    std::uint8_t fault;         // Fault
    std::uint16_t faultChipId;
    std::uint32_t failAt;  // 1-based number of the report that fails (FailAt)
    std::uint64_t reportsOut, reportsIn, reportsFailed, blocksIn, blocksFailed, opens;

    // Chip.
    std::uint16_t address;              // the register pointer
    std::uint16_t gpioMode, gpioValue;  // pins 0-9
    // I2C master and the lighting controller behind it.
    std::uint8_t i2cBusyReads;  // status reads that show busy after each start
    std::uint8_t i2cBusyLeft;
    std::uint8_t mcuLastSlave;
    std::uint8_t mcuLastTarget;  // the controller register written last
    std::uint32_t mcuWrites, mcuSaves;
    // Register sequences end with the empty report; a report of another
    // thread before it means two sequences ran into each other.
    std::uint32_t sequenceThread;
    std::uint32_t interleaves;
    std::uint8_t mcu[256];       // the controller's registers as last written
    std::uint8_t mcuSaved[256];  // what its save command put in its own memory

    // Filter driver: the last block per feature code and how many came.
    std::uint8_t blockValid[256];
    std::uint32_t blockCount[256];
    std::uint8_t blocks[256][kBlockSize];
    // The last block per feature code that was not a switch (operation byte
    // not 0): a feature's data stays readable after the switch that follows it.
    std::uint8_t dataBlockValid[256];
    std::uint8_t dataBlocks[256][kBlockSize];

    std::uint32_t logNext, logCount;
    LogRecord log[kLogEntries];

    std::uint8_t registers[65536];
};
static_assert(std::is_trivially_copyable_v<DeviceState>);

std::filesystem::path DevicesFolder();
// The same folder without making it: the per-report paths make it only when
// a create finds it missing (OpenStateFile).
std::filesystem::path DevicesFolderPath();
std::filesystem::path DeviceFilePath(std::uint16_t vendorId, std::uint16_t productId);
// The open and the lock of the machine's files: open read-write (making the
// folder when a create finds it missing), flock exclusive through EINTR.
int OpenStateFile(const std::string& path, bool create);
bool LockStateFile(int fd);

// One device's state, locked and mapped for as long as the object lives.
class DeviceFile {
public:
    // nullptr when the device was never plugged (and create is false) or the
    // file is not a state file of this version.
    static std::unique_ptr<DeviceFile> Open(std::uint16_t vendorId, std::uint16_t productId,
                                            bool create = false);
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    DeviceState& State() { return *m_State; }
    DeviceState* operator->() { return m_State; }
    // True when Open created the file just now.
    bool Fresh() const { return m_Fresh; }

private:
    DeviceFile(int fd, DeviceState* state, bool fresh, std::unique_lock<std::mutex> hold)
        : m_Fd(fd), m_State(state), m_Fresh(fresh), m_Hold(std::move(hold)) {}
    int m_Fd;
    DeviceState* m_State;
    bool m_Fresh;
    // The process's own hold on the file, for as long as the operation lasts.
    std::unique_lock<std::mutex> m_Hold;
};

// (vendor, product) of every device file, ascending.
std::vector<std::pair<std::uint16_t, std::uint16_t>> ListDeviceFiles();

void AppendLog(DeviceState& s, std::uint8_t direction, const std::uint8_t* bytes, std::size_t length);

}  // namespace sim
