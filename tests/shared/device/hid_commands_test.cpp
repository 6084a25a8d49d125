// The register commands: their register steps, their step codes, the gain-code
// table and the pin reports.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/shared/device/device_fixture.h"

namespace {

using namespace velquin::test;
using USBHID_MGR::CUsbHidMgr;
using USBHID_MGR::GainCode_FromDB;
using USBHID_MGR::GainCode_TableEntry;

// The table entries fit 20*log10(code/1024) dB, so 1024 is unity gain, 512 is about -6.02 dB and
// 4095 is the top at about 12.04 dB. Requests above the top clamp to 4095, and requests below the
// bottom clamp to 1.
TEST(GainCode, EdgesOfTheTable) {
    EXPECT_EQ(GainCode_FromDB(0.0f), 1024);
    EXPECT_EQ(GainCode_FromDB(12.039079f), 4095);
    EXPECT_EQ(GainCode_FromDB(20.0f), 4095);
    EXPECT_EQ(GainCode_FromDB(-6.0206f), 512);
    EXPECT_EQ(GainCode_FromDB(-100.0f), 1);
    // 6 dB needs a factor of about 1.9953, which is code 2043.15. The search takes the first code
    // that reaches the request, so the result rounds up to 2044.
    EXPECT_EQ(GainCode_FromDB(6.0f), 2044);
    // NaN compares false with every level, so the result for it has to be pinned down: it ends at
    // code 1, the quietest entry, and not at the loud end.
    EXPECT_EQ(GainCode_FromDB(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(GainCode_FromDB(12.5f), 4095);
    EXPECT_NEAR(GainCode_TableEntry(1), -60.206f, 0.0005f);
    EXPECT_EQ(GainCode_TableEntry(1024), 0.0f);
    EXPECT_NEAR(GainCode_TableEntry(4095), 12.039079f, 0.000002f);
    // Every code is the first whose level reaches the request.
    for (int i = 2; i <= 4095; i += 7) {
        // Feeding an entry's own level back must return that same code. The request has to count
        // as reached on equality, or each result would come out one code too high.
        EXPECT_EQ(GainCode_FromDB(GainCode_TableEntry(i)), i == 1024 ? 1024 : i) << i;
        // Levels must rise strictly. If two neighbouring codes shared a level, the search would
        // stop at the lower one and the round trip above would break.
        EXPECT_LT(GainCode_TableEntry(i - 1), GainCode_TableEntry(i));
    }
}

// Runs the commands against a simulated chip with the 5-byte layout. The tests compare the decoded
// register steps with expected text, so both the order and the values of the register accesses are
// part of the contract.
class HidCommands : public DeviceTest {
protected:
    void SetUp() override { PlugShape(5); }
    std::vector<std::string> Steps() const { return RegisterSteps(machine, kVid, sim::kProductId5, 5); }
    std::optional<BYTE> Reg(WORD a) const { return machine.ReadRegister(kVid, sim::kProductId5, a); }
    // Presets a register directly in the simulated chip. This leaves no entry in the step log,
    // which is why the expected lists hold only what the command itself did. A failed assertion
    // here ends only this helper, not the calling test.
    void Set(WORD a, BYTE v) { ASSERT_TRUE(machine.WriteRegister(kVid, sim::kProductId5, a, v)); }

    CUsbHidMgr hid;
    const WORD pid = sim::kProductId5;
    const _REPORT_FORMAT f = _5BYTE_REPORT;
};

// Band 5 has its 12-bit code in 0x128 (low byte) and the low nibble of 0x129. The upper nibble of
// 0x129 is shared with the equaliser switch (bit 7) and the 3D switch (bit 4), so it must be read
// first and merged: 0 dB is code 0x400, and 0x90 becomes 0x94. A blind write would flip those
// switches.
TEST_F(HidCommands, EqualiserBandFiveKeepsTheUpperNibbleOf0x129) {
    Set(0x129, 0x90);
    ASSERT_EQ(hid.EQ_Set_DB(kVid, pid, 5, 0.0f, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"R 0129=90", "W 0128=00", "W 0129=94"}));
}

// Band 0 shares its high register with nothing the command preserves, so there is no read and the
// preset 0xF0 is lost. 12.5 dB clamps to 4095 = 0xFFF, which is split into 0xFF and 0x0F.
TEST_F(HidCommands, EqualiserBandZeroWritesTheCodeWithAClearUpperNibble) {
    Set(0x11F, 0xF0);
    ASSERT_EQ(hid.EQ_Set_DB(kVid, pid, 0, 12.5f, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"W 011E=FF", "W 011F=0F"}));
}

TEST_F(HidCommands, EqualiserBandAboveFiveSendsNothing) {
    EXPECT_EQ(hid.EQ_Set_DB(kVid, pid, 6, 0.0f, &f), 1);
    // As an unsigned value, -1 becomes the largest number, so the same upper bound check refuses
    // it.
    EXPECT_EQ(hid.EQ_Set_DB(kVid, pid, unsigned(-1), 0.0f, &f), 1);
    EXPECT_EQ(Count(pid).reportsOut, 0u);
}

// One command that reads a register, changes some bits and writes it back. The test puts the
// before value in the chip and expects the after value to be written.
struct RmwCase {
    const char* name;
    std::function<int(CUsbHidMgr&, const _REPORT_FORMAT*)> run;
    WORD address;
    BYTE before, after;
};

class ReadModifyWrite : public HidCommands, public ::testing::WithParamInterface<RmwCase> {};

// Expects exactly one read and one write of the same address. The many all-ones and all-zeros
// start values make a bit that is wrongly cleared or set show up in the written byte.
TEST_P(ReadModifyWrite, ChangesOnlyItsBits) {
    const RmwCase& c = GetParam();
    Set(c.address, c.before);
    ASSERT_EQ(c.run(hid, &f), 0);
    char r[16], w[16];
    // The text must match the form of the decoded steps exactly: four upper-case hex digits for
    // the address and two for the value, such as "R 0129=90".
    std::snprintf(r, sizeof r, "R %04X=%02X", c.address, c.before);
    std::snprintf(w, sizeof w, "W %04X=%02X", c.address, c.after);
    EXPECT_EQ(Steps(), (std::vector<std::string>{r, w}));
}

// The lambdas below run without a fixture object and capture nothing, so they need the product ID
// as a namespace constant and can't use the fixture's pid member.
constexpr WORD P = sim::kProductId5;
// Gains sit in bits 1 to 5: gain 5 into 0xFF keeps the bits under 0xC1 and adds 5 << 1 = 0x0A,
// giving 0xCB. Zone select replaces the low three bits, so 5 turns 0xFA into 0xFD. Polarity
// differs between switches: the equaliser is on with bit 7 of 0x129 clear, while the LED is on
// with bit 4 of 0x200 set. For the LED and play gain switches, 2 means off.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReadModifyWrite,
    ::testing::Values(
        RmwCase{"Config3D", [](CUsbHidMgr& h, auto f) { return h.Config3D(kVid, P, f); }, 0x18A, 0x81, 0xC1},
        RmwCase{"EqConfig", [](CUsbHidMgr& h, auto f) { return h.EQ_Config(kVid, P, f); }, 0x100, 0x01, 0x05},
        RmwCase{"EqConfigEnd", [](CUsbHidMgr& h, auto f) { return h.EQ_Config_End(kVid, P, f); }, 0x100, 0xFF, 0xFB},
        RmwCase{"EqOn", [](CUsbHidMgr& h, auto f) { return h.EQ_Set_OnOff(kVid, P, 1, f); }, 0x129, 0xFF, 0x7F},
        RmwCase{"EqOff", [](CUsbHidMgr& h, auto f) { return h.EQ_Set_OnOff(kVid, P, 0, f); }, 0x129, 0x10, 0x90},
        RmwCase{"PlayGainOn", [](CUsbHidMgr& h, auto f) { return h.PlayGain_Set_Config(kVid, P, 1, f); }, 0x200, 0x00, 0x02},
        RmwCase{"PlayGainTwo", [](CUsbHidMgr& h, auto f) { return h.PlayGain_Set_Config(kVid, P, 2, f); }, 0x200, 0xFF, 0xFD},
        RmwCase{"PlayGainLeft", [](CUsbHidMgr& h, auto f) { return h.PlayGain_Set(kVid, P, 31, 1, f); }, 0x226, 0x00, 0x3E},
        RmwCase{"PlayGainRight", [](CUsbHidMgr& h, auto f) { return h.PlayGain_Set(kVid, P, 5, 2, f); }, 0x227, 0xFF, 0xCB},
        RmwCase{"LedOn", [](CUsbHidMgr& h, auto f) { return h.LED_Set_OnOff(kVid, P, 1, f); }, 0x200, 0x00, 0x10},
        RmwCase{"LedOffByTwo", [](CUsbHidMgr& h, auto f) { return h.LED_Set_OnOff(kVid, P, 2, f); }, 0x200, 0xFF, 0xEF},
        RmwCase{"Reg410Bit3", [](CUsbHidMgr& h, auto f) { return h.LED_Set_Reg410Bit3(kVid, P, 1, f); }, 0x410, 0x00, 0x08},
        RmwCase{"Reg433Bit5", [](CUsbHidMgr& h, auto f) { return h.LED_Set_Reg433Bit5(kVid, P, 0, f); }, 0x433, 0xFF, 0xDF},
        RmwCase{"Reg433ModeOne", [](CUsbHidMgr& h, auto f) { return h.LED_Set_Reg433Mode(kVid, P, 1, f); }, 0x433, 0x02, 0xC3},
        RmwCase{"Reg433ModeTwo", [](CUsbHidMgr& h, auto f) { return h.LED_Set_Reg433Mode(kVid, P, 2, f); }, 0x433, 0xFF, 0x40},
        RmwCase{"ZoneSelect", [](CUsbHidMgr& h, auto f) { return h.LED_Set_ZoneSelect(kVid, P, 5, f); }, 0x434, 0xFA, 0xFD}),
    [](const auto& info) { return std::string(info.param.name); });

// Channel 0 means both, left (0x226) before right (0x227), each with its own read so that its
// outer bits survive. Gain 31 fills bits 1 to 5, which leaves 0xFF as it is and turns 0x00 into
// 0x3E.
TEST_F(HidCommands, PlayGainBothChannels) {
    Set(0x226, 0xFF);
    Set(0x227, 0x00);
    ASSERT_EQ(hid.PlayGain_Set(kVid, pid, 31, 0, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"R 0226=FF", "W 0226=FF", "R 0227=00", "W 0227=3E"}));
    ClearLog(pid);
    // An unknown channel selector counts as success with nothing sent, unlike an equaliser band
    // out of range, which returns 1. A caller can't detect the mistake from the result.
    EXPECT_EQ(hid.PlayGain_Set(kVid, pid, 31, 3, &f), 0);
    EXPECT_TRUE(Steps().empty());
}

// Mode bits and mode option are written to both 0x434 and 0x435. Mode 2 goes into bits 6 and 7, so
// 0x3F and 0xFF both become 0xBF; option 1 then clears bit 5 and leaves 0x9F. The 16-bit speeds go
// out low byte first: 0x1234 is 0x34 to 0x41C and 0x12 to 0x41D.
TEST_F(HidCommands, TwoRegisterFieldsAndPlainWrites) {
    Set(0x434, 0x3F);
    Set(0x435, 0xFF);
    ASSERT_EQ(hid.LED_Set_ModeBits(kVid, pid, 2, &f), 0);
    ASSERT_EQ(hid.LED_Set_ModeOption(kVid, pid, 1, &f), 0);
    ASSERT_EQ(hid.LED_Set_Reg419(kVid, pid, 0x19, &f), 0);
    ASSERT_EQ(hid.LED_Set_Speed432(kVid, pid, 0x32, &f), 0);
    ASSERT_EQ(hid.LED_Set_Speed431(kVid, pid, 0x31, &f), 0);
    ASSERT_EQ(hid.LED_Set_Speed41C(kVid, pid, 0x1234, &f), 0);
    ASSERT_EQ(hid.LED_Set_Speed41A(kVid, pid, 0xABCD, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"R 0434=3F", "W 0434=BF", "R 0435=FF", "W 0435=BF",
                                                 "R 0434=BF", "W 0434=9F", "R 0435=BF", "W 0435=9F",
                                                 "W 0419=19", "W 0432=32", "W 0431=31",
                                                 "W 041C=34", "W 041D=12", "W 041A=CD", "W 041B=AB"}));
}

// Each zone has three consecutive registers from 0x43A + 3 * (zone - 1), in the order of the
// colour arguments. Zone 7 starts at 0x43A + 18 = 0x44C.
TEST_F(HidCommands, ZoneColours) {
    ASSERT_EQ(hid.LED_Set_ZoneColor(kVid, pid, 1, 1, 2, 3, &f), 0);
    ASSERT_EQ(hid.LED_Set_ZoneColor(kVid, pid, 7, 4, 5, 6, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"W 043A=01", "W 043B=02", "W 043C=03", "W 044C=04", "W 044D=05", "W 044E=06"}));
    const std::uint64_t opens = Count(pid).opens;
    // Zones run from 1 to 7. The result -1 is also what a command gives when no interface matches,
    // so the two cases look alike to the caller.
    EXPECT_EQ(hid.LED_Set_ZoneColor(kVid, pid, 0, 1, 2, 3, &f), -1);
    EXPECT_EQ(hid.LED_Set_ZoneColor(kVid, pid, 8, 1, 2, 3, &f), -1);
    // Six register writes at two reports each in the 5-byte layout make 12. The refused zones must
    // not add to that.
    EXPECT_EQ(Count(pid).reportsOut, 12u);
    EXPECT_EQ(Count(pid).opens, opens + 2);  // opened and closed, nothing sent
}

// The switch is bit 4 of 0x129 plus bit 7 of 0x18A, changed in that order. A non-zero argument
// such as 5 means on. Bit 6 of 0x18A, which Config3D sets, must survive both directions: 0x40 to
// 0xC0 and back.
TEST_F(HidCommands, ThreeDSwitchSetsBothBits) {
    Set(0x129, 0x00);
    Set(0x18A, 0x40);
    ASSERT_EQ(hid.Set3D_OnOff(kVid, pid, 5, &f), 0);
    ASSERT_EQ(hid.Set3D_OnOff(kVid, pid, 0, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"R 0129=00", "W 0129=10", "R 018A=40", "W 018A=C0",
                                                 "R 0129=10", "W 0129=00", "R 018A=C0", "W 018A=40"}));
}

// The n-th report of a command fails: each register step has its code.
struct StepCase {
    const char* name;
    std::function<int(CUsbHidMgr&, const _REPORT_FORMAT*)> run;
    // The thousands give the step and the last digit the report within it: 1 for the first, 2 for
    // the second. So 2002 is the second report of step 2. The loop stops at the end of this list,
    // so a command that gains a report needs another code here.
    std::vector<int> codes;  // for the failure of report 1, 2, ...
};

class StepCodes : public HidCommands, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepCodes, FailingReportGivesItsStepsCode) {
    const StepCase& c = GetParam();
    for (std::size_t n = 1; n <= c.codes.size(); ++n) {
        // The count starts again at each call and the failure happens once, so every pass tests a
        // single report.
        FailAt(pid, std::uint32_t(n));
        EXPECT_EQ(c.run(hid, &f), c.codes[n - 1]) << "report " << n;
    }
    // With the single failure used up, the same manager must succeed again. This shows that a
    // failed command leaves nothing behind that blocks the next one.
    EXPECT_EQ(c.run(hid, &f), 0);
}

// Step numbers belong to the step, not to its position in the run: band 1 skips the read that band
// 5 needs and therefore starts at 2001. Single-step commands aren't uniform either, as Reg419
// gives 1 and 2 while Speed431 gives 2001 and 2002.
INSTANTIATE_TEST_SUITE_P(
    Commands, StepCodes,
    ::testing::Values(
        StepCase{"Set3D", [](CUsbHidMgr& h, auto f) { return h.Set3D_OnOff(kVid, P, 1, f); },
                 {1001, 1002, 2001, 2002, 3001, 3002, 4001, 4002}},
        StepCase{"EqBand5", [](CUsbHidMgr& h, auto f) { return h.EQ_Set_DB(kVid, P, 5, 3.0f, f); },
                 {1001, 1002, 2001, 2002, 3001, 3002}},
        StepCase{"EqBand1", [](CUsbHidMgr& h, auto f) { return h.EQ_Set_DB(kVid, P, 1, 3.0f, f); },
                 {2001, 2002, 3001, 3002}},
        StepCase{"PlayGain", [](CUsbHidMgr& h, auto f) { return h.PlayGain_Set(kVid, P, 3, 0, f); },
                 {1001, 1002, 2001, 2002, 3001, 3002, 4001, 4002}},
        StepCase{"ModeBits", [](CUsbHidMgr& h, auto f) { return h.LED_Set_ModeBits(kVid, P, 1, f); },
                 {1001, 1002, 2001, 2002, 3001, 3002, 4001, 4002}},
        StepCase{"Reg419", [](CUsbHidMgr& h, auto f) { return h.LED_Set_Reg419(kVid, P, 1, f); }, {1, 2}},
        StepCase{"Speed431", [](CUsbHidMgr& h, auto f) { return h.LED_Set_Speed431(kVid, P, 1, f); }, {2001, 2002}},
        StepCase{"Speed41C", [](CUsbHidMgr& h, auto f) { return h.LED_Set_Speed41C(kVid, P, 1, f); },
                 {1001, 1002, 2001, 2002}},
        StepCase{"ZoneColor", [](CUsbHidMgr& h, auto f) { return h.LED_Set_ZoneColor(kVid, P, 2, 1, 2, 3, f); },
                 {1001, 1002, 2001, 2002, 3001, 3002}},
        StepCase{"Gpio", [](CUsbHidMgr& h, auto f) { return h.GPIO_Set(kVid, P, 1, 1, f); }, {1}},
        StepCase{"Empty", [](CUsbHidMgr& h, auto f) { return h.HID_Send_EmptyReport(kVid, P, f); }, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each command sends exactly the reports of its steps: two per register write
// and an output and an input per read in the 4- and 5-byte layouts, one output
// per write in the 8-byte layout; one interface open.
struct CountCase {
    const char* name;
    std::function<int(CUsbHidMgr&, WORD, const _REPORT_FORMAT*)> run;
    // Expected output and input reports, first for the 4- and 5-byte layouts, then for the 8-byte
    // one. Band 5 is one read and two writes: 1 + 2 * 2 = 5 out and 1 in, or 1 + 2 = 3 out and 1
    // in with 8 bytes.
    std::uint64_t out45, in45, out8, in8;
};

class ReportCounts : public DeviceTest, public ::testing::WithParamInterface<std::tuple<CountCase, int>> {};

TEST_P(ReportCounts, NoExtraReports) {
    const auto& [c, shape] = GetParam();
    PlugShape(shape);
    CUsbHidMgr hid;
    const _REPORT_FORMAT f = FormatOf(shape);
    ASSERT_EQ(c.run(hid, ProductOf(shape), &f), 0);
    const auto n = Count(ProductOf(shape));
    EXPECT_EQ(n.reportsOut, shape == 8 ? c.out8 : c.out45);
    EXPECT_EQ(n.reportsIn, shape == 8 ? c.in8 : c.in45);
    // The interface is opened once for the whole command and shared by all its register steps.
    EXPECT_EQ(n.opens, 1u);
}

// Ten commands times three layouts give 30 tests. ChipId drops from two reads to one in the 8-byte
// layout because a single report there carries both bytes.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReportCounts,
    ::testing::Combine(
        ::testing::Values(
            CountCase{"Config3D", [](CUsbHidMgr& h, WORD p, auto f) { return h.Config3D(kVid, p, f); }, 3, 1, 2, 1},
            CountCase{"Set3D", [](CUsbHidMgr& h, WORD p, auto f) { return h.Set3D_OnOff(kVid, p, 1, f); }, 6, 2, 4, 2},
            CountCase{"EqBand0", [](CUsbHidMgr& h, WORD p, auto f) { return h.EQ_Set_DB(kVid, p, 0, 1.0f, f); }, 4, 0, 2, 0},
            CountCase{"EqBand5", [](CUsbHidMgr& h, WORD p, auto f) { return h.EQ_Set_DB(kVid, p, 5, 1.0f, f); }, 5, 1, 3, 1},
            CountCase{"PlayGainBoth", [](CUsbHidMgr& h, WORD p, auto f) { return h.PlayGain_Set(kVid, p, 1, 0, f); }, 6, 2, 4, 2},
            CountCase{"Zone", [](CUsbHidMgr& h, WORD p, auto f) { return h.LED_Set_ZoneColor(kVid, p, 3, 1, 2, 3, f); }, 6, 0, 3, 0},
            CountCase{"Speed41A", [](CUsbHidMgr& h, WORD p, auto f) { return h.LED_Set_Speed41A(kVid, p, 9, f); }, 4, 0, 2, 0},
            CountCase{"GpioMode", [](CUsbHidMgr& h, WORD p, auto f) { return h.GPIO_Set_Mode(kVid, p, 3, 1, f); }, 1, 0, 1, 0},
            CountCase{"Empty", [](CUsbHidMgr& h, WORD p, auto f) { return h.HID_Send_EmptyReport(kVid, p, f); }, 1, 0, 1, 0},
            CountCase{"ChipId", [](CUsbHidMgr& h, WORD p, auto f) { WORD id; return h.ReadChipId(kVid, p, &id, f); }, 2, 2, 1, 1}),
        ::testing::Values(4, 5, 8)),
    [](const auto& info) {
        // GoogleTest needs unique names, so the shape is appended, as in "EqBand5_8".
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });

// ---- Pins ----

class Gpio : public DeviceTest {};

// Pins 0 to 7 have a value byte and a mode byte; pins 8 and 9 share the low nibble of the byte
// after them, one bit pair for values and one for modes. Pin 9 high sets a bit in each pair, which
// is 0x0A: 0xB0 becomes 0xBA and 0x30 becomes 0x3A.
TEST_F(Gpio, ReportBytesPerLayout) {
    struct Case {
        int shape;
        std::string modeAlone, valueAfter;  // GPIO_Set_Mode(2, 1); then GPIO_Set(9, 1)
    };
    const Case cases[] = {
        {4, "> 01 00 04 B0", "> 01 00 04 BA"},
        {5, "> 00 60 00 04 30", "> 00 60 00 04 3A"},
        {8, "> 01 00 04 30 00 00 00 80", "> 01 00 04 3A 00 00 00 B0"},
    };
    for (const Case& c : cases) {
        PlugShape(c.shape);
        // The manager remembers the pin state, so each shape needs a new one. Otherwise pin 9 from
        // the previous round would appear in the first report.
        CUsbHidMgr hid;
        const _REPORT_FORMAT f = FormatOf(c.shape);
        ASSERT_EQ(hid.GPIO_Set_Mode(kVid, ProductOf(c.shape), 2, 1, &f), 0);
        ASSERT_EQ(hid.GPIO_Set(kVid, ProductOf(c.shape), 9, 1, &f), 0);
        EXPECT_EQ(RawLog(machine, kVid, ProductOf(c.shape)), (std::vector<std::string>{c.modeAlone, c.valueAfter}));
        auto d = machine.Device(kVid, ProductOf(c.shape));
        ASSERT_TRUE(d);
        // Pins 2 and 9 are controlled (0x004 + 0x200), because GPIO_Set also turns on the mode of
        // its pin. Only pin 9 is high.
        EXPECT_EQ(d->gpioMode, 0x204) << c.shape;
        EXPECT_EQ(d->gpioValue, 0x200) << c.shape;
    }
}

// A report always describes the whole pin state, so setting pin 8 must repeat pin 0. In the last
// step pin 0 goes low but keeps its mode bit, and pin 8 stays high (0x35).
TEST_F(Gpio, ValueReportCarriesEveryControlledPin) {
    PlugShape(5);
    CUsbHidMgr hid;
    const _REPORT_FORMAT f = _5BYTE_REPORT;
    ASSERT_EQ(hid.GPIO_Set(kVid, sim::kProductId5, 0, 1, &f), 0);
    ASSERT_EQ(hid.GPIO_Set(kVid, sim::kProductId5, 8, 1, &f), 0);
    ASSERT_EQ(hid.GPIO_Set(kVid, sim::kProductId5, 0, 2, &f), 0);  // only exactly 1 counts as high
    EXPECT_EQ(RawLog(machine, kVid, sim::kProductId5),
              (std::vector<std::string>{"> 00 60 01 01 30", "> 00 60 01 01 35", "> 00 60 00 01 35"}));
}

TEST_F(Gpio, PinAboveNineIsRefusedAndLeavesTheStateAlone) {
    PlugShape(4);
    CUsbHidMgr hid;
    const _REPORT_FORMAT f = _4BYTE_REPORT;
    EXPECT_EQ(hid.GPIO_Set(kVid, sim::kProductId4, 10, 1, &f), USBHID_MGR::GPIO_ERROR_BAD_PIN);
    EXPECT_EQ(hid.GPIO_Set_Mode(kVid, sim::kProductId4, 255, 1, &f), USBHID_MGR::GPIO_ERROR_BAD_PIN);
    EXPECT_EQ(Count(sim::kProductId4).reportsOut, 0u);
    // A refused pin must be rejected before the arrays are touched, since a stray entry would go
    // out with the next valid report.
    for (int i = 0; i < USBHID_MGR::GPIO_PIN_COUNT; ++i) EXPECT_EQ(hid.m_GpioMode[i] | hid.m_GpioValue[i], 0);
    // The state stays updated when a send fails.
    Fault(sim::kProductId4, sim::Fault::NoAnswer);
    EXPECT_EQ(hid.GPIO_Set(kVid, sim::kProductId4, 3, 1, &f), 1);
    EXPECT_EQ(hid.m_GpioMode[3], 1);
    EXPECT_EQ(hid.m_GpioValue[3], 1);
}

}  // namespace
