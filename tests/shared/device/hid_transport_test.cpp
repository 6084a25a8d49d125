// The register reports of the three layouts, the chip-identity probe and the
// arrival check's collection search, on the simulated chip.
#include <gtest/gtest.h>

#include "platform/win/debug.h"
#include "tests/shared/device/device_fixture.h"

namespace {

using namespace velquin::test;
using USBHID_MGR::CUsbHidMgr;

// Leaves plugging to each test, because the layout, the chip ID and even the presence of a device
// are what the tests vary.
class HidTransport : public DeviceTest {
protected:
    CUsbHidMgr hid;
};

struct LayoutCase {
    int shape;
    std::vector<std::string> write;  // WriteRegister(0x0129, 0x5A)
    std::vector<std::string> read;   // ReadRegister(0x0129), the chip holding 0x5A
};

class Layouts : public HidTransport, public ::testing::WithParamInterface<LayoutCase> {};

// Compares raw bytes in both directions. The value is also checked inside the chip, so a report
// that looks right but isn't accepted would still fail.
TEST_P(Layouts, WriteAndReadSendExactlyTheLayoutsReports) {
    const LayoutCase& c = GetParam();
    PlugShape(c.shape);
    const WORD pid = ProductOf(c.shape);
    const _REPORT_FORMAT f = FormatOf(c.shape);
    const BYTE value = 0x5A;
    ASSERT_EQ(hid.WriteRegister(kVid, pid, 0x0129, &value, 1, &f), 0);
    EXPECT_EQ(RawLog(machine, kVid, pid), c.write);
    EXPECT_EQ(machine.ReadRegister(kVid, pid, 0x0129), 0x5A);

    ClearLog(pid);
    // Starting from 0 ensures that the 0x5A can only come from the read.
    BYTE got = 0;
    ASSERT_EQ(hid.ReadRegister(kVid, pid, 0x0129, &got, 1, &f), 0);
    EXPECT_EQ(got, 0x5A);
    EXPECT_EQ(RawLog(machine, kVid, pid), c.read);
}

// The address goes low byte first, so 0x0129 is sent as 29 01. The 8-byte layout puts address and
// value in one report whose last byte is 0x80 plus the write count, here 0x81. The shorter layouts
// send an address report and then a data report, told apart by the last byte: 0x90 and 0xA0 with 4
// bytes, 0x10 and 0x20 with 5. A read sends the same address report and then takes an input
// report.
INSTANTIATE_TEST_SUITE_P(
    AllShapes, Layouts,
    ::testing::Values(LayoutCase{8, {"> 01 29 01 5A 00 00 00 81"}, {"> 01 29 01 00 00 00 00 80", "< 01 29 01 5A 00 00 00 84"}},
                      LayoutCase{4, {"> 01 29 01 90", "> 01 5A 01 A0"}, {"> 01 29 01 90", "< 01 5A 00 00"}},
                      LayoutCase{5, {"> 00 60 29 01 10", "> 00 60 5A 01 20"}, {"> 00 60 29 01 10", "< 00 60 5A 00 00"}}),
    [](const auto& info) { return std::to_string(info.param.shape) + "Byte"; });

// Only four data bytes fit, yet the count is sent as asked: 0x80 + 6 = 0x86. The call still
// returns 0, so a caller with more than four bytes must split them itself. On reading, the last
// two bytes stay zero.
TEST_F(HidTransport, EightByteLayoutCarriesUpToFourBytesAndTheCount) {
    PlugShape(8);
    const _REPORT_FORMAT f = _8BYTE_REPORT;
    const BYTE data[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    ASSERT_EQ(hid.WriteRegister(kVid, sim::kProductId8, 0x0300, data, 6, &f), 0);
    EXPECT_EQ(RawLog(machine, kVid, sim::kProductId8), std::vector<std::string>{"> 01 00 03 11 22 33 44 86"});
    BYTE got[6] = {};
    ASSERT_EQ(hid.ReadRegister(kVid, sim::kProductId8, 0x0300, got, 6, &f), 0);
    EXPECT_EQ(std::vector<BYTE>(got, got + 6), (std::vector<BYTE>{0x11, 0x22, 0x33, 0x44, 0, 0}));
}

// Any length without a layout of its own falls back to the 5-byte form, padded with zero. The
// packet log is the way to see these bytes, since the device refuses the report.
TEST_F(HidTransport, AnUnknownLengthTakesTheFiveByteLayout) {
    PlugShape(5);
    _REPORT_FORMAT f = _5BYTE_REPORT;
    f.OutputLength = 6;  // the device refuses the length, but the bytes are built first
    ClearReportPacketList();
    // The log switch and the packet list are global, so the test turns the switch off again before
    // its assertions and clears the list on both sides.
    g_IsLogReportPacket = 1;
    const BYTE value = 0x5A;
    EXPECT_EQ(hid.WriteRegister(kVid, sim::kProductId5, 0x0129, &value, 1, &f), 1);
    g_IsLogReportPacket = 0;
    auto packets = ReportPacketListSnapshot();
    // One packet means that the failed address report ends the write before the data report.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].Length, 6);
    EXPECT_EQ(std::vector<BYTE>(packets[0].Data, packets[0].Data + 6), (std::vector<BYTE>{0, 0x60, 0x29, 0x01, 0x10, 0}));
    ClearReportPacketList();
}

TEST_F(HidTransport, ReportLongerThanTheBufferIsRefusedBeforeAnythingIsSent) {
    PlugShape(8);
    _REPORT_FORMAT f = _8BYTE_REPORT;
    // These overloads work on an open handle that the caller owns and must close, so one handle
    // can serve several calls.
    HANDLE h = hid.OpenHidDevice(kVid, sim::kProductId8, &f);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BYTE value = 1;
    f.OutputLength = 16;
    EXPECT_EQ(hid.WriteRegister(h, 0x10, &value, 1, &f), 1);
    EXPECT_EQ(hid.HID_Send_EmptyReport(h, &f), 1);
    f.OutputLength = 8;
    f.InputLength = 9;
    // The length is checked per report. The address report still goes out with its valid length 8,
    // and then the input length 9 is refused, which gives code 2, the second half of a read.
    EXPECT_EQ(hid.ReadRegister(h, 0x10, &value, 1, &f), 2);
    CloseHandle(h);
    // Only the read's address report went out.
    EXPECT_EQ(Count(sim::kProductId8).reportsOut, 1u);
    EXPECT_EQ(Count(sim::kProductId8).reportsIn, 0u);
}

// The ID is stored high byte first: 0x7FF2 holds 0x80 and 0x7FF3 holds 0x44, giving 0x8044. This
// is the reverse of the 16-bit speed registers.
TEST_F(HidTransport, ReadChipIdTakesOneReadOfTwoBytesInTheEightByteLayout) {
    PlugShape(8, 0x8033);
    PlugShape(4, 0x8044);
    WORD id = 0;
    _REPORT_FORMAT f8 = _8BYTE_REPORT, f4 = _4BYTE_REPORT;
    ASSERT_EQ(hid.ReadChipId(kVid, sim::kProductId8, &id, &f8), 0);
    EXPECT_EQ(id, 0x8033);
    EXPECT_EQ(Count(sim::kProductId8).reportsOut, 1u);
    EXPECT_EQ(Count(sim::kProductId8).reportsIn, 1u);
    ASSERT_EQ(hid.ReadChipId(kVid, sim::kProductId4, &id, &f4), 0);
    EXPECT_EQ(id, 0x8044);
    EXPECT_EQ(RegisterSteps(machine, kVid, sim::kProductId4, 4), (std::vector<std::string>{"R 7FF2=80", "R 7FF3=44"}));
}

TEST_F(HidTransport, ReadChipIdStepCodes) {
    PlugShape(5);
    _REPORT_FORMAT f = _5BYTE_REPORT;
    // Reports 1 and 2 read the first ID byte, 3 and 4 the second.
    const std::pair<std::uint32_t, int> cases[] = {{1, 1001}, {2, 1002}, {3, 2001}, {4, 2002}};
    for (auto [n, code] : cases) {
        FailAt(sim::kProductId5, n);
        WORD id = 0x1234;
        EXPECT_EQ(hid.ReadChipId(kVid, sim::kProductId5, &id, &f), code) << n;
        // The output must be cleared even when the first byte was already read, so that neither
        // the old 0x1234 nor half an ID is left for the caller.
        EXPECT_EQ(id, 0) << n;
    }
}

// The search needs both the IDs of the device and the report IDs of the format to match. The
// result -1 is distinct from the positive step codes, so a caller can tell an absent interface
// from a failed report.
TEST_F(HidTransport, NoMatchingInterfaceIsMinusOneAndSendsNothing) {
    PlugShape(5);
    _REPORT_FORMAT f4 = _4BYTE_REPORT, f5 = _5BYTE_REPORT;
    BYTE v = 0;
    EXPECT_EQ(hid.ReadRegister(kVid, sim::kProductId5, 0x100, &v, 1, &f4), -1);  // report IDs differ
    EXPECT_EQ(hid.ReadRegister(kVid, 0x9999, 0x100, &v, 1, &f5), -1);
    EXPECT_EQ(hid.HID_Send_EmptyReport(kVid, 0x9999, &f5), -1);
    EXPECT_EQ(Count(sim::kProductId5).reportsOut, 0u);
}

TEST_F(HidTransport, EmptyReportIsTheReportIdAlone) {
    for (int shape : {4, 5, 8}) {
        PlugShape(shape);
        const _REPORT_FORMAT f = FormatOf(shape);
        ASSERT_EQ(hid.HID_Send_EmptyReport(kVid, ProductOf(shape), &f), 0);
        std::vector<std::uint8_t> expected(std::size_t(shape), 0);
        // The 5-byte layout uses report ID 0, the others use 1. The remaining bytes stay zero,
        // including the one that is 0x60 in the 5-byte register reports.
        expected[0] = shape == 5 ? 0 : 1;
        EXPECT_EQ(RawLog(machine, kVid, ProductOf(shape)), std::vector<std::string>{"> " + Hex(expected)});
    }
}

// ---- The chip-identity probe ----

TEST_F(HidTransport, FiveByteChipIsTakenAtTheFirstProbe) {
    // The 5-byte probe comes first, so this chip costs one ID read of two steps and logs nothing.
    // The usage pair is the one recorded by the first pass.
    PlugShape(5, 0x8012);
    win::DebugCapture log;
    WORD id = 0;
    _REPORT_FORMAT f{};
    ASSERT_EQ(hid.GetChipInformation(kVid, sim::kProductId5, &id, &f), 0);
    EXPECT_EQ(id, 0x8012);
    EXPECT_EQ(f.UsagePage, 0x0001);
    EXPECT_EQ(f.Usage, 0x0080);
    EXPECT_EQ(f.OutputReportId, 0);
    EXPECT_EQ(f.OutputLength, 5);
    EXPECT_EQ(f.InputReportId, 0);
    EXPECT_EQ(f.InputLength, 5);
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_EQ(Count(sim::kProductId5).reportsOut, 2u);
    EXPECT_EQ(Count(sim::kProductId5).reportsIn, 2u);
}

// The 5-byte probe finds no interface because its report ID is 0. The 4-byte probe shares report
// ID 1 with this chip, so it opens the interface and fails only on the first report, hence 1001
// and not -1.
TEST_F(HidTransport, EightByteChipIsFoundAfterTheFiveAndFourByteProbes) {
    PlugShape(8, 0x8033);
    win::DebugCapture log;
    WORD id = 0;
    _REPORT_FORMAT f{};
    ASSERT_EQ(hid.GetChipInformation(kVid, sim::kProductId8, &id, &f), 0);
    EXPECT_EQ(id, 0x8033);
    EXPECT_EQ(f.OutputLength, 8);
    EXPECT_EQ(f.InputReportId, 1);
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{
                               u"***** __CHIP_Get_Information (_5BYTE_REPORT) ERROR! (ret = -1) *****\n",
                               u"***** __CHIP_Get_Information (_4BYTE_REPORT) ERROR! (ret = 1001) *****\n"}));
    // The 4-byte probe's report never reaches the chip: its length is wrong.
    EXPECT_EQ(Count(sim::kProductId8).reportsOut, 1u);
    EXPECT_EQ(Count(sim::kProductId8).reportsIn, 1u);
}

TEST_F(HidTransport, ChipOutsideTheFamilyFailsAllSixProbesInOrder) {
    // The two IDs lie directly above 0x80FF and directly below 0x8000. Their reads succeed, so the
    // log shows ret = 0 for a probe that is still refused.
    for (WORD chip : {WORD(0x8100), WORD(0x7FFF)}) {
        PlugShape(5, chip);
        win::DebugCapture log;
        WORD id = 0;
        // Marker values show that the format is written only when a probe succeeds. The ID gives
        // no such assurance.
        _REPORT_FORMAT f = {0xAAAA, 0xBBBB, 9, 9, 9, 9};
        EXPECT_EQ(hid.GetChipInformation(kVid, sim::kProductId5, &id, &f), 1);
        EXPECT_EQ(id, chip);  // what the last read gave: the later probes found no interface
        EXPECT_EQ(f.UsagePage, 0xAAAA);
        EXPECT_EQ(f.OutputLength, 9);
        const std::u16string five = u"***** __CHIP_Get_Information (_5BYTE_REPORT) ERROR! (ret = 0) *****\n";
        const std::u16string four = u"***** __CHIP_Get_Information (_4BYTE_REPORT) ERROR! (ret = -1) *****\n";
        const std::u16string eight = u"***** __CHIP_Get_Information (_8BYTE_REPORT) ERROR! (ret = -1) *****\n";
        EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{five, four, eight, five, four, eight}));
        EXPECT_EQ(Count(sim::kProductId5).reportsOut, 4u);  // two chip-ID reads of two steps
    }
}

// Two passes of three probes give six lines, and each one must report the absent interface, not a
// failed transfer.
TEST_F(HidTransport, NoDeviceLogsMinusOneForEachProbe) {
    win::DebugCapture log;
    WORD id = 0x1111;
    _REPORT_FORMAT f{};
    EXPECT_EQ(hid.GetChipInformation(kVid, sim::kProductId5, &id, &f), 1);
    ASSERT_EQ(log.Texts().size(), 6u);
    for (const auto& line : log.Texts()) EXPECT_NE(line.find(u"(ret = -1)"), std::u16string::npos) << win::ToUtf8(line);
}

// The same device gives 000C:0001 here and 0001:0080 when the first pass succeeds. The recorded
// pair therefore tells which pass found the chip, not which collection it has.
TEST_F(HidTransport, SecondPassIsARetryThatRecordsTheConsumerUsage) {
    PlugShape(5, 0x8012);
    FailAt(sim::kProductId5, 1);  // the first pass's five-byte probe fails once
    win::DebugCapture log;
    WORD id = 0;
    _REPORT_FORMAT f{};
    ASSERT_EQ(hid.GetChipInformation(kVid, sim::kProductId5, &id, &f), 0);
    EXPECT_EQ(f.UsagePage, 0x000C);
    EXPECT_EQ(f.Usage, 0x0001);
    EXPECT_EQ(f.OutputLength, 5);
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{
                               u"***** __CHIP_Get_Information (_5BYTE_REPORT) ERROR! (ret = 1001) *****\n",
                               u"***** __CHIP_Get_Information (_4BYTE_REPORT) ERROR! (ret = -1) *****\n",
                               u"***** __CHIP_Get_Information (_8BYTE_REPORT) ERROR! (ret = -1) *****\n"}));
}

// ---- The arrival check ----

TEST_F(HidTransport, VerifyChipTakesTheShapeFromTheCollection) {
    for (int shape : {4, 5, 8}) {
        sim::PlugOptions o;
        o.shape = shape;
        o.usagePage = 0x0001;
        o.usage = 0x0080;
        ASSERT_TRUE(machine.Plug(kVid, ProductOf(shape), o));
        _REPORT_FORMAT f{};
        EXPECT_EQ(hid.VerifyChip(kVid, ProductOf(shape), &f), 1) << shape;
        EXPECT_EQ(f.UsagePage, 0x0001);
        EXPECT_EQ(f.OutputLength, shape);
        EXPECT_EQ(f.InputLength, shape);
        EXPECT_EQ(f.OutputReportId, shape == 5 ? 0 : 1);
    }
}

TEST_F(HidTransport, VerifyChipTriesTheConsumerCollectionSecond) {
    PlugShape(8);  // 000C:0001
    _REPORT_FORMAT f{};
    WORD id = 0;
    // This call takes the usage pair to search for from the format passed in, so an empty format
    // finds nothing. GetChipInformationEx supplies the pairs itself.
    EXPECT_EQ(hid.__CHIP_Get_InformationEx(kVid, sim::kProductId8, &id, &f), -1);  // usage pair 0:0 matches nothing
    EXPECT_EQ(hid.GetChipInformationEx(kVid, sim::kProductId8, &id, &f), 0);
    EXPECT_EQ(f.UsagePage, 0x000C);
    EXPECT_EQ(f.Usage, 0x0001);
    EXPECT_EQ(f.OutputLength, 8);
}

TEST_F(HidTransport, VerifyChipRefusesAChipOutsideTheFamilyAndAFailedRead) {
    PlugShape(5, 0x7F10);
    _REPORT_FORMAT f{};
    WORD id = 0;
    // The direct call below needs a valid usage pair on entry.
    f.UsagePage = 0x000C;
    f.Usage = 0x0001;
    // 2 means that the ID was read but refused, and 1 further down means that the read itself
    // failed. VerifyChip folds both, and an absent device, into 0.
    EXPECT_EQ(hid.__CHIP_Get_InformationEx(kVid, sim::kProductId5, &id, &f), 2);
    EXPECT_EQ(hid.VerifyChip(kVid, sim::kProductId5, &f), 0);

    PlugShape(5, 0x8012);
    Fault(sim::kProductId5, sim::Fault::NoAnswer);
    win::DebugCapture log;
    EXPECT_EQ(hid.__CHIP_Get_InformationEx(kVid, sim::kProductId5, &id, &f), 1);
    // Compared before VerifyChip runs again, because its own failed reads could add lines to the
    // capture.
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** __CHIP_Get_InformationEx ERROR! (ret = 1001) *****\n"});
    EXPECT_EQ(hid.VerifyChip(kVid, sim::kProductId5, &f), 0);
    EXPECT_EQ(hid.VerifyChip(kVid, 0x4321, &f), 0);
}

}  // namespace
