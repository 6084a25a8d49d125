/*
 * Drives simulated devices by editing their state files directly. Machine holds no data of its
 * own: a call opens the device's DeviceFile, which locks and maps the shared DeviceState, then
 * reads or changes it and releases the lock on return, so other processes see the result at once.
 * Plug and Unplug go further: they change the state first, release it, and then append to the plug
 * journal and update the device tree. Queries on a device without a usable state file give an
 * empty result, zero or false.
 */
#include "platform/sim/machine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/sim/chip.h"
#include "platform/sim/endpoints.h"
#include "platform/sim/events.h"
#include "platform/win/setupapi.h"
#include "platform/win/text.h"

namespace sim {
namespace {

// Copies the state into plain values, so the result stays usable after the caller lets go of the
// DeviceFile. The fault's n is the absolute report number here, not the relative one InjectFault
// takes.
DeviceInfo Describe(const DeviceState& s) {
    DeviceInfo d;
    d.vendorId = s.vendorId;
    d.productId = s.productId;
    d.chipId = s.chipId;
    d.shape = s.shape;
    d.present = s.present;
    d.filterDriver = s.filterDriver;
    d.usagePage = s.usagePage;
    d.usage = s.usage;
    d.fault.kind = Fault(s.fault);
    d.fault.chipId = s.faultChipId;
    d.fault.n = s.failAt;
    d.counters.reportsOut = s.reportsOut;
    d.counters.reportsIn = s.reportsIn;
    d.counters.reportsFailed = s.reportsFailed;
    d.counters.blocks = s.blocksIn;
    d.counters.blocksFailed = s.blocksFailed;
    d.counters.opens = s.opens;
    d.counters.mcuWrites = s.mcuWrites;
    d.counters.mcuSaves = s.mcuSaves;
    d.counters.interleaves = s.interleaves;
    d.gpioMode = s.gpioMode;
    d.gpioValue = s.gpioValue;
    return d;
}

}  // namespace

Machine::Machine() { RegisterDeviceBackend(); }

namespace {

// A plugged device is a node of the machine's device tree, as Windows makes
// one for its audio interface: the setup programs disable, enable, filter
// and restart it there. A node that was there keeps its state (a device
// that a setup run disabled stays disabled when it is plugged in again).
void ShowInDeviceTree(std::uint16_t v, std::uint16_t p, bool present) {
    const std::u16string device = win::Format(u"USB\\VID_%.4X&PID_%.4X", unsigned(v), unsigned(p));
    const std::u16string instance = DeviceTreeNode(v, p);
    const std::vector<std::u16string> known = win::SetupDeviceInstances(false);
    // A known node only has its presence changed. An unknown one is added on arrival and ignored
    // on removal, so unplugging never creates a node.
    if (std::find(known.begin(), known.end(), instance) != known.end()) win::SetSetupDevicePresent(instance, present);
    else if (present) win::AddSetupDevice({instance, {device + u"&REV_0100&MI_00"}, {}, true, false});
}

}  // namespace

std::u16string DeviceTreeNode(std::uint16_t v, std::uint16_t p) {
    return win::Format(u"USB\\VID_%.4X&PID_%.4X&MI_00\\1", unsigned(v), unsigned(p));
}

bool DeviceTreeEnabled(std::uint16_t v, std::uint16_t p) { return win::SetupDeviceEnabled(DeviceTreeNode(v, p)); }

bool Machine::Plug(std::uint16_t v, std::uint16_t p, const PlugOptions& o) {
    // Checked before the file is touched: a refused shape neither creates a device nor wipes an
    // existing one.
    if (!ValidShape(o.shape)) return false;
    auto f = DeviceFile::Open(v, p, true);
    if (!f) {
        // A state file of another version, or a broken one: start it afresh.
        std::error_code ec;
        std::filesystem::remove(DeviceFilePath(v, p), ec);
        f = DeviceFile::Open(v, p, true);
    }
    if (!f) return false;
    DeviceState& s = f->State();
    // Read before the wipe below, which clears present; it decides whether a removal is recorded
    // ahead of the arrival.
    const bool wasPresent = s.present != 0 && !f->Fresh();
    // What outlives a plug: the controller's saved lighting. Everything else starts over.
    std::uint8_t saved[sizeof s.mcuSaved];
    std::memcpy(saved, s.mcuSaved, sizeof saved);
    char magic[8];
    std::memcpy(magic, s.magic, sizeof magic);
    std::uint32_t version = s.version;
    // Clears counters, log, blocks, registers and any injected fault in one go. The magic and
    // version are put back because DeviceFile::Open rejects a file without them, and the next Plug
    // would then delete it along with the saved lighting.
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.magic, magic, sizeof magic);
    s.version = version;
    std::memcpy(s.mcuSaved, saved, sizeof saved);
    s.vendorId = v;
    s.productId = p;
    s.chipId = o.chipId;
    s.shape = std::uint8_t(o.shape);
    s.usagePage = o.usagePage;
    s.usage = o.usage;
    s.filterDriver = o.filterDriver;
    s.present = 1;
    PowerUp(s);
    // Releases the lock before the calls below. A process woken by the journal can then open the
    // device straight away and finds it already present; the mapping's mutex is not recursive, so
    // this thread must not open the same device while f lives.
    f.reset();
    // The endpoints keep what they had; a first plug gives them the defaults.
    UpdateEndpoints(v, p, [](EndpointValues&) {}, true);
    // Plugging a present device again is a removal and an arrival.
    if (wasPresent) RecordPlugEvent(v, p, false);
    RecordPlugEvent(v, p, true);
    ShowInDeviceTree(v, p, true);
    return true;
}

// Leaves the usage page, usage and filter driver at the PlugOptions defaults.
bool Machine::Plug(std::uint16_t v, std::uint16_t p, std::uint16_t chipId, int shape) {
    PlugOptions o;
    o.chipId = chipId;
    o.shape = shape;
    return Plug(v, p, o);
}

// Clears nothing but the present flag, so registers, log and counters remain for inspection.
// Unplugging an absent device that has a state file still returns true but records no event.
bool Machine::Unplug(std::uint16_t v, std::uint16_t p) {
    auto f = DeviceFile::Open(v, p);
    if (!f) return false;
    const bool wasPresent = f->State().present != 0;
    f->State().present = 0;
    f.reset();
    if (wasPresent) RecordPlugEvent(v, p, false);
    ShowInDeviceTree(v, p, false);
    return true;
}

void Machine::Reset() {
    // The list is a finished copy, so deleting files inside the loop does not disturb it.
    for (auto [v, p] : ListDeviceFiles()) {
        bool wasPresent = false;
        // The lock ends with this statement, before the file is removed. A process that still has
        // the old file mapped notices on its next Open that no link is left, and opens the name
        // again.
        if (auto f = DeviceFile::Open(v, p)) wasPresent = f->State().present != 0;
        std::error_code ec;
        std::filesystem::remove(DeviceFilePath(v, p), ec);
        std::filesystem::path ep = DeviceFilePath(v, p);
        // The endpoint file sits beside the state file: E1E5-5105.dev becomes E1E5-5105.ep. The
        // error_code form of remove does not throw when there is none.
        ep.replace_extension(".ep");
        std::filesystem::remove(ep, ec);
        if (wasPresent) RecordPlugEvent(v, p, false);
    }
}

std::optional<EndpointValues> Machine::Endpoints(std::uint16_t v, std::uint16_t p) const {
    return ReadEndpoints(v, p);
}

bool Machine::SetEndpoints(std::uint16_t v, std::uint16_t p, const EndpointValues& values) {
    return UpdateEndpoints(v, p, [&](EndpointValues& e) { e = values; });
}

std::vector<DeviceInfo> Machine::List() const {
    std::vector<DeviceInfo> out;
    // Devices are locked one after another, so the list is not a snapshot of a single moment.
    // Unplugged devices are included with present false; files that fail to open are left out.
    for (auto [v, p] : ListDeviceFiles())
        if (auto f = DeviceFile::Open(v, p)) out.push_back(Describe(f->State()));
    return out;
}

std::optional<DeviceInfo> Machine::Device(std::uint16_t v, std::uint16_t p) const {
    auto f = DeviceFile::Open(v, p);
    if (!f) return std::nullopt;
    return Describe(f->State());
}

std::optional<std::uint8_t> Machine::ReadRegister(std::uint16_t v, std::uint16_t p, std::uint16_t a) const {
    auto f = DeviceFile::Open(v, p);
    if (!f) return std::nullopt;
    return PeekRegister(f->State(), a);
}

std::vector<std::uint8_t> Machine::ReadRegisters(std::uint16_t v, std::uint16_t p, std::uint16_t a,
                                                 std::size_t count) const {
    std::vector<std::uint8_t> out;
    auto f = DeviceFile::Open(v, p);
    if (!f) return out;
    // The sum is computed in size_t and does not wrap: address 0xFFFE with count 4 yields two
    // bytes, so the result can be shorter than asked. One lock covers the whole range, so no
    // report changes it halfway.
    for (std::size_t i = 0; i < count && a + i <= 0xFFFF; ++i)
        out.push_back(PeekRegister(f->State(), std::uint16_t(a + i)));
    return out;
}

bool Machine::WriteRegister(std::uint16_t v, std::uint16_t p, std::uint16_t a, std::uint8_t value) {
    auto f = DeviceFile::Open(v, p);
    if (!f) return false;
    f->State().registers[a] = value;
    return true;
}

std::optional<std::array<std::uint8_t, kBlockSize>> Machine::LastBlock(std::uint16_t v, std::uint16_t p,
                                                                       std::uint8_t code) const {
    auto f = DeviceFile::Open(v, p);
    // The valid flag tells a code that never received a block from one whose block was all zeros.
    // An 8-bit code cannot run past the 256 entries.
    if (!f || !f->State().blockValid[code]) return std::nullopt;
    std::array<std::uint8_t, kBlockSize> b;
    std::memcpy(b.data(), f->State().blocks[code], kBlockSize);
    return b;
}

std::optional<std::array<std::uint8_t, kBlockSize>> Machine::LastDataBlock(std::uint16_t v, std::uint16_t p,
                                                                           std::uint8_t code) const {
    auto f = DeviceFile::Open(v, p);
    if (!f || !f->State().dataBlockValid[code]) return std::nullopt;
    std::array<std::uint8_t, kBlockSize> b;
    std::memcpy(b.data(), f->State().dataBlocks[code], kBlockSize);
    return b;
}

std::uint32_t Machine::BlockCount(std::uint16_t v, std::uint16_t p, std::uint8_t code) const {
    auto f = DeviceFile::Open(v, p);
    return f ? f->State().blockCount[code] : 0;
}

Counters Machine::ReportCount(std::uint16_t v, std::uint16_t p) const {
    auto d = Device(v, p);
    return d ? d->counters : Counters{};
}

std::vector<LoggedReport> Machine::ReportLog(std::uint16_t v, std::uint16_t p) const {
    std::vector<LoggedReport> out;
    auto f = DeviceFile::Open(v, p);
    if (!f) return out;
    const DeviceState& s = f->State();
    // Index of the oldest entry in the ring. With logNext 10 and logCount 10 it is (10 + 512 - 10)
    // % 512 = 0; once the ring is full, logCount is 512 and it is 10, the slot to be overwritten
    // next. Adding kLogEntries first keeps the subtraction from going below zero.
    const std::size_t first = (s.logNext + kLogEntries - s.logCount) % kLogEntries;
    for (std::size_t i = 0; i < s.logCount; ++i) {
        const LogRecord& r = s.log[(first + i) % kLogEntries];
        LoggedReport l;
        l.direction = r.direction;
        // The length is the report's own, up to 255, while 30 bytes at most are stored: a 64-byte
        // report comes back as its first 30.
        l.bytes.assign(r.data, r.data + std::min<std::size_t>(r.length, kLogBytes));
        out.push_back(std::move(l));
    }
    return out;
}

void Machine::ClearReportLog(std::uint16_t v, std::uint16_t p) {
    if (auto f = DeviceFile::Open(v, p)) {
        // Resetting the two indices is enough: the old records stay in the array, but ReportLog
        // reads no more than logCount of them.
        f->State().logNext = 0;
        f->State().logCount = 0;
    }
}

bool Machine::InjectFault(std::uint16_t v, std::uint16_t p, const FaultSpec& fault) {
    auto f = DeviceFile::Open(v, p);
    if (!f) return false;
    DeviceState& s = f->State();
    // Report numbers start at 1, so 0 would not name a coming report. Returning before the first
    // store leaves an earlier fault in force.
    if (fault.kind == Fault::FailAt && fault.n == 0) return false;
    s.fault = std::uint8_t(fault.kind);
    s.faultChipId = fault.kind == Fault::ChipId ? fault.chipId : 0;
    // Turns "n-th from now" into an absolute number over both directions: 7 reports out, 5 in and
    // n = 1 give 13. The other kinds clear it, so no stale number remains.
    s.failAt = fault.kind == Fault::FailAt ? std::uint32_t(s.reportsOut + s.reportsIn + fault.n) : 0;
    return true;
}

std::vector<std::uint8_t> Machine::McuRegisters(std::uint16_t v, std::uint16_t p, bool saved) const {
    auto f = DeviceFile::Open(v, p);
    if (!f) return {};
    // Points into the mapped file, so the vector must be filled while f still holds the lock.
    const std::uint8_t* m = saved ? f->State().mcuSaved : f->State().mcu;
    return std::vector<std::uint8_t>(m, m + 256);
}

std::optional<std::uint8_t> Machine::McuLastSlave(std::uint16_t v, std::uint16_t p) const {
    auto f = DeviceFile::Open(v, p);
    if (!f) return std::nullopt;
    return f->State().mcuLastSlave;
}

std::optional<std::uint8_t> Machine::McuLastTarget(std::uint16_t v, std::uint16_t p) const {
    auto f = DeviceFile::Open(v, p);
    if (!f) return std::nullopt;
    return f->State().mcuLastTarget;
}

bool Machine::SetFilterDriver(std::uint16_t v, std::uint16_t p, bool attached) {
    auto f = DeviceFile::Open(v, p);
    if (!f) return false;
    f->State().filterDriver = attached ? 1 : 0;
    return true;
}

bool Machine::SetI2cBusyReads(std::uint16_t v, std::uint16_t p, std::uint8_t reads) {
    auto f = DeviceFile::Open(v, p);
    if (!f) return false;
    f->State().i2cBusyReads = reads;
    return true;
}

const char* FaultName(Fault f) {
    switch (f) {
        case Fault::None: return "none";
        case Fault::NoAnswer: return "no-answer";
        case Fault::Short: return "short";
        case Fault::Long: return "long";
        case Fault::ChipId: return "chip-id";
        case Fault::FailAt: return "fail-at";
        case Fault::I2cStuck: return "i2c-stuck";
        case Fault::NoOpen: return "no-open";
    }
    // Reached by a value outside the enumeration, which the cast from the stored byte in Describe
    // can produce.
    return "none";
}

std::optional<Fault> FaultFromName(const std::string& name) {
    // Compares against FaultName, so the spellings exist in one place. A new fault must be added
    // to this list as well as to the switch, or its name will not parse. The match is exact,
    // including case.
    for (Fault f : {Fault::None, Fault::NoAnswer, Fault::Short, Fault::Long, Fault::ChipId, Fault::FailAt,
                    Fault::I2cStuck, Fault::NoOpen})
        if (name == FaultName(f)) return f;
    return std::nullopt;
}

}  // namespace sim
