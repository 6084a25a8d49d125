// A device whose vendor collection has reports longer than the transport's
// 8-byte buffers: the arrival check takes the lengths from the device, so it
// must refuse such a collection rather than read 17 bytes into 8.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sim/chip.h"
#include "platform/sim/machine.h"
#include "platform/win/hid_backend.h"
#include "shared/device/usb_hid_mgr.h"
#include "tests/support/sim_device.h"

namespace {

// Puts a fake HID device behind the backend hook and has the USB manager open and verify it at two
// report lengths. Use registers a factory whose backend lists one interface path and opens
// connections with a descriptor of the chosen length. Those connections count reports in a struct
// the fixture owns, which tells a refusal based on the descriptor from one made after talking to
// the device. Each test calls Use before it touches the manager.
constexpr WORD kVid = 0xE1E5, kPid = 0x5111;

struct Traffic {
    int outputs = 0, inputs = 0;
};

class LongConnection : public win::hid::Connection {
public:
    LongConnection(Traffic* t, int length) : m_Traffic(t), m_Length(length) {}
    WORD VendorId() const override { return kVid; }
    WORD ProductId() const override { return kPid; }
    WORD Version() const override { return 1; }
    std::vector<std::uint8_t> ReportDescriptor() const override {
        // Report ID 1 and length - 1 data bytes each way, as the chip's own
        // descriptor but longer.
        return sim::ChipReportDescriptor(m_Length, 0x000C, 0x0001);
    }
    DWORD SetOutputReport(std::span<const std::uint8_t>) override {
        ++m_Traffic->outputs;
        return ERROR_SUCCESS;
    }
    DWORD GetInputReport(std::uint8_t id, std::size_t length, std::vector<std::uint8_t>& report) override {
        ++m_Traffic->inputs;
        report.assign(length, 0x80);  // a chip ID 0x8080, were it read
        report[0] = id;
        return ERROR_SUCCESS;
    }

private:
    Traffic* m_Traffic;
    int m_Length;
};

class LongBackend : public win::hid::Backend {
public:
    LongBackend(Traffic* t, int length) : m_Traffic(t), m_Length(length) {}
    const char* Name() const override { return "long"; }
    std::vector<std::u16string> HidInterfaces() override {
        // The vid and pid digits repeat kVid and kPid and must change with them.
        std::u16string p = u"\\\\?\\hid#vid_e1e5&pid_5111#long&0#";
        p.append(win::hid::kHidInterfaceGuidText);
        return {p};
    }
    std::unique_ptr<win::hid::Connection> OpenHid(std::u16string_view, DWORD&) override {
        return std::make_unique<LongConnection>(m_Traffic, m_Length);
    }
    std::unique_ptr<win::hid::FilterConnection> OpenFilter(WORD, WORD, DWORD& error) override {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    std::vector<std::u16string> UsbDeviceNames() override { return {}; }

private:
    Traffic* m_Traffic;
    int m_Length;
};

class LongReports : public velquin::test::SystemRootTest {
protected:
    void Use(int length) {
        win::hid::RegisterSimulatedBackend([this, length] { return std::make_unique<LongBackend>(&traffic, length); });
        win::hid::ResetBackendSelection();
    }
    // The registered factory captures this, so it is replaced before the members are destroyed;
    // the simulated device backend is then registered again.
    ~LongReports() override {
        win::hid::RegisterSimulatedBackend({});
        sim::RegisterDeviceBackend();
    }

    velquin::test::ScopedDeviceSelection m_Selection{"sim"};
    Traffic traffic;
    // Declared after traffic, so it is destroyed first, while the counters still exist.
    USBHID_MGR::CUsbHidMgr hid;
};

TEST_F(LongReports, ArrivalCheckRefusesACollectionLongerThanEightBytes) {
    Use(17);
    _REPORT_FORMAT f{};
    // The same usage pair as in the descriptor, so a usage mismatch cannot explain the refusal.
    f.UsagePage = 0x000C;
    f.Usage = 0x0001;
    WORD id = 0;
    EXPECT_EQ(hid.OpenHidDeviceEx(kVid, kPid, &f), INVALID_HANDLE_VALUE);
    EXPECT_EQ(f.OutputLength, 0);
    EXPECT_EQ(hid.__CHIP_Get_InformationEx(kVid, kPid, &id, &f), -1);
    _REPORT_FORMAT out{};
    EXPECT_EQ(hid.VerifyChip(kVid, kPid, &out), 0);
    // The counters only go up, so a zero sum means both are zero: all three calls refused before
    // any report.
    EXPECT_EQ(traffic.outputs + traffic.inputs, 0);
}

// The longest accepted report, one ID byte plus 7 data bytes; verifying it takes one report each
// way.
TEST_F(LongReports, EightBytesStillFit) {
    Use(8);
    _REPORT_FORMAT f{};
    EXPECT_EQ(hid.VerifyChip(kVid, kPid, &f), 1);
    EXPECT_EQ(f.OutputLength, 8);
    EXPECT_EQ(traffic.outputs, 1);
    EXPECT_EQ(traffic.inputs, 1);
}

}  // namespace
