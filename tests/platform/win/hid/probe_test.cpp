#include <gtest/gtest.h>

#include <optional>

#include "tests/support/sim_device.h"
#include "tests/support/sim_reports.h"

namespace {

using namespace velquin::test;

// The chip-identity probe of the system's transport, in outline: for each
// candidate shape, the pair's interface when its first output and input value
// caps carry the shape's report ID, then the chip ID read in the shape's
// layout. Only the device's own shape may succeed, whatever the order.
std::optional<std::uint16_t> Probe(WORD vid, WORD pid, int shape) {
    const UCHAR id = shape == 5 ? 0 : 1;
    HANDLE h = OpenHid(vid, pid);
    if (!h) return std::nullopt;
    PHIDP_PREPARSED_DATA pp = nullptr;
    bool match = HidD_GetPreparsedData(h, &pp);
    if (match) {
        HIDP_CAPS caps;
        HIDP_VALUE_CAPS out, in;
        USHORT n1 = 1, n2 = 1;
        match = HidP_GetCaps(pp, &caps) == HIDP_STATUS_SUCCESS &&
                HidP_GetSpecificValueCaps(HidP_Output, 0, 0, 0, &out, &n1, pp) == HIDP_STATUS_SUCCESS &&
                HidP_GetSpecificValueCaps(HidP_Input, 0, 0, 0, &in, &n2, pp) == HIDP_STATUS_SUCCESS &&
                out.ReportID == id && in.ReportID == id;
        HidD_FreePreparsedData(pp);
    }
    std::optional<std::uint16_t> chip;
    if (match) {
        if (shape == 8) {
            if (Send(h, ReadRequest(8, 0x7FF2)))
                if (auto r = Receive(h, 8)) chip = std::uint16_t((*r)[3] << 8 | (*r)[4]);
        } else {
            auto hi = ReadRegister(h, shape, 0x7FF2);
            auto lo = hi ? ReadRegister(h, shape, 0x7FF3) : std::nullopt;
            if (hi && lo) chip = std::uint16_t(*hi << 8 | *lo);
        }
    }
    CloseHandle(h);
    return chip;
}

class Probing : public SimDeviceTest {};

TEST_F(Probing, OnlyTheDevicesOwnShapeAnswers) {
    for (int actual : {5, 4, 8}) {
        SCOPED_TRACE(actual);
        ASSERT_TRUE(machine.Plug(sim::kVendorId, 0x5100, {.chipId = 0x8012, .shape = actual}));
        for (int candidate : {5, 4, 8}) {
            auto chip = Probe(sim::kVendorId, 0x5100, candidate);
            if (candidate == actual) {
                EXPECT_EQ(chip, 0x8012) << candidate;
            } else {
                EXPECT_FALSE(chip) << candidate;
            }
        }
    }
    EXPECT_FALSE(Probe(sim::kVendorId, 0x5199, 5));
}

}  // namespace
