// The simulated machine as a device backend: its plugged devices are HID
// interfaces, filter-driver interfaces and USB device names, and every report
// and block is one locked step of the device's state file.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/sim/chip.h"
#include "platform/sim/endpoints.h"
#include "platform/sim/events.h"
#include "platform/sim/machine.h"
#include "platform/sim/state.h"
#include "platform/win/hid_backend.h"
#include "platform/win/text.h"

namespace sim {
namespace {

constexpr DWORD kFilterIoctl = 0x08232800;
constexpr char16_t kUsbDeviceGuidText[] = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// For 0xE1E5 and 0x5105 this gives "\\?\hid#vid_e1e5&pid_5105#sim&0&0000#" and the interface GUID.
// ParseHidPath reads the two numbers back, so the two must change together.
std::u16string HidPath(std::uint16_t v, std::uint16_t p) {
    std::u16string path = win::Format(u"\\\\?\\hid#vid_%.4x&pid_%.4x#sim&0&0000#", v, p);
    path.append(win::hid::kHidInterfaceGuidText);
    return path;
}

// Lower-cases the path first, so either case will do, and needs "#sim&" so that another HID path
// is refused. On false, v and p keep what they held.
bool ParseHidPath(std::u16string_view path, std::uint16_t& v, std::uint16_t& p) {
    std::u16string lower = win::ToLowerAscii(path);
    auto a = lower.find(u"vid_"), b = lower.find(u"pid_");
    if (a == std::u16string::npos || b == std::u16string::npos || lower.find(u"#sim&") == std::u16string::npos)
        return false;
    // find matched four characters at a, so a + 4 is at most the length and substr cannot throw.
    // Four hex digits reach 0xFFFF at most, so the casts below lose nothing.
    auto vv = win::ParseInteger(std::u16string_view(lower).substr(a + 4, 4), 16);
    auto pp = win::ParseInteger(std::u16string_view(lower).substr(b + 4, 4), 16);
    if (!vv || !pp || *vv < 0 || *pp < 0) return false;
    v = std::uint16_t(*vv);
    p = std::uint16_t(*pp);
    return true;
}

// Counts the report and decides whether a fault swallows it. 0 lets it through.
DWORD Admit(DeviceState& s, bool output) {
    // Counts before the fault checks, so a swallowed report has a number too. Both directions
    // share one numbering: after three out and two in, the next report is number 6.
    if (output) ++s.reportsOut;
    else ++s.reportsIn;
    const std::uint64_t number = s.reportsOut + s.reportsIn;
    if (s.fault == std::uint8_t(Fault::NoAnswer)) {
        ++s.reportsFailed;
        return ERROR_SEM_TIMEOUT;
    }
    if (s.fault == std::uint8_t(Fault::FailAt) && number == s.failAt) {
        ++s.reportsFailed;
        // FailAt strikes once: with failAt 6 the sixth report fails and the fault clears itself,
        // so a retry gets through.
        s.fault = std::uint8_t(Fault::None);
        s.failAt = 0;
        return ERROR_GEN_FAILURE;
    }
    return ERROR_SUCCESS;
}

// Which thread's register sequence is open; the empty report closes it.
void Track_Sequence(DeviceState& s, std::span<const std::uint8_t> report) {
    // Leaves out byte 0, the report ID, so {1, 0, 0, 0} counts as empty. There must be a byte to
    // skip; SetOutputReport checks the length before it calls this.
    const bool empty = std::all_of(report.begin() + 1, report.end(), [](std::uint8_t b) { return b == 0; });
    // The kernel's thread number differs between processes too, so two programs using one device
    // are told apart in the shared state.
    const std::uint32_t thread = std::uint32_t(::gettid());
    if (empty) {
        s.sequenceThread = 0;
        return;
    }
    // A report from a second thread while a sequence is open counts once, and that thread then
    // holds the sequence: A, B, A without an empty report makes two interleaves.
    if (s.sequenceThread != 0 && s.sequenceThread != thread) ++s.interleaves;
    s.sequenceThread = thread;
}

// Holds only the numbers and the descriptor made at open time, no file or lock. Each report opens
// the state file anew and frees it on return, so an unplug after the open shows as
// ERROR_DEVICE_NOT_CONNECTED on the next report.
class SimConnection : public win::hid::Connection {
public:
    SimConnection(std::uint16_t v, std::uint16_t p, std::vector<std::uint8_t> descriptor)
        : m_Vendor(v), m_Product(p), m_Descriptor(std::move(descriptor)) {}
    WORD VendorId() const override { return m_Vendor; }
    WORD ProductId() const override { return m_Product; }
    WORD Version() const override { return 0x0100; }
    std::vector<std::uint8_t> ReportDescriptor() const override { return m_Descriptor; }

    DWORD SetOutputReport(std::span<const std::uint8_t> report) override {
        auto f = DeviceFile::Open(m_Vendor, m_Product);
        if (!f || !f->State().present) return ERROR_DEVICE_NOT_CONNECTED;
        DeviceState& s = f->State();
        if (DWORD e = Admit(s, true)) return e;
        if (report.size() != ShapeLength(s.shape)) {  // plugged again with another shape since the open
            ++s.reportsFailed;
            return ERROR_GEN_FAILURE;
        }
        AppendLog(s, 0, report.data(), report.size());
        Track_Sequence(s, report);
        ChipOutput(s, report);
        return ERROR_SUCCESS;
    }

    DWORD GetInputReport(std::uint8_t reportId, std::size_t length, std::vector<std::uint8_t>& report) override {
        auto f = DeviceFile::Open(m_Vendor, m_Product);
        if (!f || !f->State().present) return ERROR_DEVICE_NOT_CONNECTED;
        DeviceState& s = f->State();
        if (DWORD e = Admit(s, false)) return e;
        if (length != ShapeLength(s.shape)) {
            ++s.reportsFailed;
            return ERROR_GEN_FAILURE;
        }
        std::vector<std::uint8_t> answer = ChipInput(s, reportId);
        // The fault bends the answer after the length check and after the chip's read took effect,
        // so the call succeeds with a wrong size: for shape 5, Short gives 4 bytes and Long 16.
        // The log keeps the bent answer, as the caller sees it.
        if (s.fault == std::uint8_t(Fault::Short)) answer.pop_back();
        if (s.fault == std::uint8_t(Fault::Long)) answer.resize(16, 0);
        AppendLog(s, 1, answer.data(), answer.size());
        report = std::move(answer);
        return ERROR_SUCCESS;
    }

private:
    std::uint16_t m_Vendor, m_Product;
    std::vector<std::uint8_t> m_Descriptor;
};

// The audio filter driver of one device: it takes one 286-byte block per
// request, keeps the last block of each feature code (byte 0) and hands the
// block back unchanged.
class SimFilter : public win::hid::FilterConnection {
public:
    SimFilter(std::uint16_t v, std::uint16_t p) : m_Vendor(v), m_Product(p) {}
    DWORD Control(DWORD code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                  DWORD& returned) override {
        returned = 0;
        auto f = DeviceFile::Open(m_Vendor, m_Product);
        if (!f || !f->State().present || !f->State().filterDriver) return ERROR_DEVICE_NOT_CONNECTED;
        DeviceState& s = f->State();
        if (code != kFilterIoctl) return ERROR_INVALID_FUNCTION;
        // The request must be exactly one block, while the answer buffer may be larger. A refused
        // size does not count in blocksFailed, as the fault is looked at afterwards.
        if (in.size() != kBlockSize || out.size() < kBlockSize) return ERROR_INVALID_PARAMETER;
        if (s.fault == std::uint8_t(Fault::NoAnswer)) {
            ++s.blocksFailed;
            return ERROR_GEN_FAILURE;
        }
        const std::uint8_t feature = in[0];
        std::memcpy(s.blocks[feature], in.data(), kBlockSize);
        s.blockValid[feature] = 1;
        ++s.blockCount[feature];
        // Blocks with a nonzero byte 1 are kept a second time: after {5, 1, ...} and then {5, 0,
        // ...}, blocks[5] holds the second and dataBlocks[5] still the first.
        if (in[1] != 0) {
            std::memcpy(s.dataBlocks[feature], in.data(), kBlockSize);
            s.dataBlockValid[feature] = 1;
        }
        ++s.blocksIn;
        std::memcpy(out.data(), in.data(), kBlockSize);
        returned = DWORD(kBlockSize);
        return ERROR_SUCCESS;
    }

private:
    std::uint16_t m_Vendor, m_Product;
};

// Plugs and unplugs from the journal, as the HID interface paths they give.
class SimMonitor : public win::hid::Monitor {
public:
    int Fd() const override { return m_Reader.Fd(); }
    std::vector<win::hid::InterfaceEvent> Read() override {
        std::vector<win::hid::InterfaceEvent> out;
        // Builds the path with HidPath, as HidInterfaces does, so a listener can match an event to
        // a listed interface by its text.
        for (const PlugEvent& e : m_Reader.ReadNew()) out.push_back({e.arrival, HidPath(e.vendorId, e.productId)});
        return out;
    }
    bool Ok() const { return m_Reader.Ok(); }

private:
    PlugEventReader m_Reader;
};

class SimBackend : public win::hid::Backend {
public:
    const char* Name() const override { return "sim"; }

    std::vector<std::u16string> HidInterfaces() override {
        std::vector<std::u16string> paths;
        for (auto [v, p] : ListDeviceFiles()) {
            auto f = DeviceFile::Open(v, p);
            const bool present = f && f->State().present;
            f.reset();  // the tree is read without the device's lock
            if (present && DeviceTreeEnabled(v, p)) paths.push_back(HidPath(v, p));
        }
        return paths;
    }

    std::unique_ptr<win::hid::Connection> OpenHid(std::u16string_view path, DWORD& error) override {
        std::uint16_t v = 0, p = 0;
        if (!ParseHidPath(path, v, p)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        // Asked before the state file is opened, so the device's lock is not held while the tree
        // is read; OpenFilter keeps the same order.
        if (!DeviceTreeEnabled(v, p)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        auto f = DeviceFile::Open(v, p);
        if (!f || !f->State().present) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        DeviceState& s = f->State();
        if (s.fault == std::uint8_t(Fault::NoOpen)) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        ++s.opens;
        error = ERROR_SUCCESS;
        // The descriptor is built while f still holds the lock, so shape, usage page and usage
        // belong to one moment.
        return std::make_unique<SimConnection>(v, p, ChipReportDescriptor(s.shape, s.usagePage, s.usage));
    }

    std::unique_ptr<win::hid::FilterConnection> OpenFilter(WORD v, WORD p, DWORD& error) override {
        if (!DeviceTreeEnabled(v, p)) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        auto f = DeviceFile::Open(v, p);
        if (!f || !f->State().present || !f->State().filterDriver) {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        if (f->State().fault == std::uint8_t(Fault::NoOpen)) {
            error = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        error = ERROR_SUCCESS;
        return std::make_unique<SimFilter>(v, p);
    }

    std::vector<std::u16string> UsbDeviceNames() override {
        std::vector<std::u16string> names;
        for (auto [v, p] : ListDeviceFiles()) {
            auto f = DeviceFile::Open(v, p);
            // DeviceTreeEnabled is not asked here, so a disabled device that is still plugged in
            // keeps its USB name while its HID path is gone.
            if (!f || !f->State().present) continue;
            names.push_back(win::Format(u"USB#VID_%.4X&PID_%.4X#SIM%.4X%.4X#", v, p, v, p).append(kUsbDeviceGuidText));
        }
        return names;
    }

    // A plugged device that a setup program disables loses its interfaces,
    // and gets them back when enabled: the programs hear it as a plug.
    void DeviceNodeChanged(std::u16string_view instance, bool enabled) override {
        for (auto [v, p] : ListDeviceFiles()) {
            if (DeviceTreeNode(v, p) != instance) continue;
            auto f = DeviceFile::Open(v, p);
            const bool present = f && f->State().present;
            f.reset();
            // An unplugged device has no interfaces to lose or regain, so it gets no event. The
            // device's lock is given up before the event is recorded.
            if (present) RecordPlugEvent(v, p, enabled);
        }
    }

    std::unique_ptr<win::hid::Monitor> WatchInterfaces() override {
        auto m = std::make_unique<SimMonitor>();
        if (!m->Ok()) return nullptr;
        return m;
    }
};

// Linked whole into the programs (velquin_sim_backend), this registers the
// simulator before main runs.
[[maybe_unused]] const bool g_Registered = (RegisterDeviceBackend(), true);

}  // namespace

std::unique_ptr<win::hid::Backend> MakeDeviceBackend() { return std::make_unique<SimBackend>(); }

void RegisterDeviceBackend() {
    // Lets this be called again after g_Registered has run it: the simulator is registered once,
    // while RegisterAudioBackend is called each time.
    if (!win::hid::SimulatedBackendRegistered())
        win::hid::RegisterSimulatedBackend([] { return std::make_unique<SimBackend>(); });
    RegisterAudioBackend();
}

}  // namespace sim
