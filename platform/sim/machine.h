// The simulated machine as tests and the velquin-sim tool drive it: plug and
// unplug devices, read and set chip registers, inspect pins, the lighting
// controller, the filter driver's blocks and the report log, inject faults.
// Everything lives in the system root of the moment (win::SystemRoot()), so a
// test that has its own root has its own machine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/endpoints.h"
#include "platform/sim/state.h"

namespace win::hid {
class Backend;
}

namespace sim {

// Made-up identities: vendor 0xE1E5 lies far above the vendor IDs handed out
// so far and belongs to no maker.
inline constexpr std::uint16_t kVendorId = 0xE1E5;
inline constexpr std::uint16_t kProductId5 = 0x5105;  // 5-byte reports
inline constexpr std::uint16_t kProductId4 = 0x5104;  // 4-byte reports
inline constexpr std::uint16_t kProductId8 = 0x5108;  // 8-byte reports
inline constexpr std::uint16_t kDefaultChipId = 0x8012;

// Registers the simulator as the device and audio backend that VELQUIN_DEVICE=sim picks.
// Linking velquin_sim_backend does it before main; calling it again is harmless.
void RegisterDeviceBackend();
// A simulator backend of its own, for a test that wraps it (to see every
// filter-driver block in order, say).
std::unique_ptr<win::hid::Backend> MakeDeviceBackend();

struct PlugOptions {
    std::uint16_t chipId = kDefaultChipId;
    int shape = 5;  // 4, 5 or 8
    std::uint16_t usagePage = 0x000C;  // Consumer / Consumer Control; or 0x0001 / 0x0080
    std::uint16_t usage = 0x0001;
    bool filterDriver = true;
};

struct FaultSpec {
    Fault kind = Fault::None;
    std::uint16_t chipId = 0;  // Fault::ChipId
    std::uint32_t n = 0;       // Fault::FailAt: the n-th report from now (1 = the next)
};

struct Counters {
    std::uint64_t reportsOut = 0, reportsIn = 0, reportsFailed = 0;
    std::uint64_t blocks = 0, blocksFailed = 0, opens = 0;
    std::uint32_t mcuWrites = 0, mcuSaves = 0;
    // Output reports of one thread that came inside another thread's
    // register sequence (before its closing empty report).
    std::uint32_t interleaves = 0;
};

struct DeviceInfo {
    std::uint16_t vendorId = 0, productId = 0, chipId = 0;
    int shape = 0;
    bool present = false, filterDriver = false;
    std::uint16_t usagePage = 0, usage = 0;
    FaultSpec fault;  // n: the absolute report number for FailAt
    Counters counters;
    std::uint16_t gpioMode = 0, gpioValue = 0;
};

struct LoggedReport {
    int direction = 0;  // 0 output, 1 input
    std::vector<std::uint8_t> bytes;
};

class Machine {
public:
    Machine();

    // Plugs (or plugs again) a device: the chip powers up with its registers
    // clear, the lighting controller keeps what it saved, counters and log
    // start over. false for a shape other than 4, 5, 8 or an unusable root.
    bool Plug(std::uint16_t vendorId, std::uint16_t productId, const PlugOptions& options = {});
    bool Plug(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t chipId, int shape);
    // The device goes away; its state stays readable. false when never plugged.
    bool Unplug(std::uint16_t vendorId, std::uint16_t productId);
    // Removes every device.
    void Reset();

    std::vector<DeviceInfo> List() const;
    std::optional<DeviceInfo> Device(std::uint16_t vendorId, std::uint16_t productId) const;

    // Registers as the host would read them (chip-ID fault included).
    std::optional<std::uint8_t> ReadRegister(std::uint16_t vendorId, std::uint16_t productId,
                                             std::uint16_t address) const;
    std::vector<std::uint8_t> ReadRegisters(std::uint16_t vendorId, std::uint16_t productId,
                                            std::uint16_t address, std::size_t count) const;
    // Sets a register directly, as a scenario's starting point.
    bool WriteRegister(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t address,
                       std::uint8_t value);

    std::optional<std::array<std::uint8_t, kBlockSize>> LastBlock(std::uint16_t vendorId, std::uint16_t productId,
                                                                  std::uint8_t featureCode) const;
    // The last block of the code that was not a switch (operation byte not 0).
    std::optional<std::array<std::uint8_t, kBlockSize>> LastDataBlock(std::uint16_t vendorId, std::uint16_t productId,
                                                                      std::uint8_t featureCode) const;
    std::uint32_t BlockCount(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t featureCode) const;

    Counters ReportCount(std::uint16_t vendorId, std::uint16_t productId) const;
    // Oldest first; the last kLogEntries reports.
    std::vector<LoggedReport> ReportLog(std::uint16_t vendorId, std::uint16_t productId) const;
    void ClearReportLog(std::uint16_t vendorId, std::uint16_t productId);

    bool InjectFault(std::uint16_t vendorId, std::uint16_t productId, const FaultSpec& fault);
    // The audio filter driver attaches to a plugged device or leaves it, as
    // a driver installed or removed while the device stays plugged.
    bool SetFilterDriver(std::uint16_t vendorId, std::uint16_t productId, bool attached);

    // Lighting controller behind the chip's I2C master.
    std::vector<std::uint8_t> McuRegisters(std::uint16_t vendorId, std::uint16_t productId, bool saved) const;
    std::optional<std::uint8_t> McuLastSlave(std::uint16_t vendorId, std::uint16_t productId) const;
    // The controller register written last: a mode's command ends its step.
    std::optional<std::uint8_t> McuLastTarget(std::uint16_t vendorId, std::uint16_t productId) const;
    // Status reads that show the master busy after each transfer step.
    bool SetI2cBusyReads(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t reads);

    // The device's audio endpoints (endpoints.h); nullopt / false when the
    // device was never plugged.
    std::optional<EndpointValues> Endpoints(std::uint16_t vendorId, std::uint16_t productId) const;
    bool SetEndpoints(std::uint16_t vendorId, std::uint16_t productId, const EndpointValues& values);
};

// Text forms shared by the tool and the tests: "none", "no-answer", "short",
// "long", "chip-id", "fail-at", "i2c-stuck", "no-open".
// A plugged device's node in the machine's device tree, and whether the tree
// has it enabled: a disabled device has no HID or filter interface, as on
// Windows, until it is enabled again.
std::u16string DeviceTreeNode(std::uint16_t v, std::uint16_t p);
bool DeviceTreeEnabled(std::uint16_t v, std::uint16_t p);

const char* FaultName(Fault f);
std::optional<Fault> FaultFromName(const std::string& name);

}  // namespace sim
