/*
 * Drives a simulated chip from both ends: reports go through a HID handle, as a program would send
 * them, and the outcome is read back through `machine`, which looks at registers, pins, counters,
 * log and lighting controller without the handle. The shape (4, 5 or 8 bytes a report) decides the
 * byte layout, so the plug and the report helpers must be given the same one. Faults are injected
 * into a device that is already plugged and change how its later reports or opens end.
 */
#include <gtest/gtest.h>

#include "platform/sim/chip.h"
#include "tests/support/sim_device.h"
#include "tests/support/sim_reports.h"

namespace {

using namespace velquin::test;

class Chip : public SimDeviceTest {
protected:
    // Loops call this again for the same product and count on the plug to start registers, pins,
    // log and counters over. The checks are EXPECT because gtest's ASSERT does not compile in a
    // function that returns a value; a failed open therefore reaches the caller as null.
    HANDLE PlugAndOpen(int shape, std::uint16_t chipId = sim::kDefaultChipId) {
        EXPECT_TRUE(machine.Plug(sim::kVendorId, kPid, {.chipId = chipId, .shape = shape}));
        HANDLE h = OpenHid(sim::kVendorId, kPid);
        EXPECT_NE(h, nullptr);
        return h;
    }
    std::vector<sim::LoggedReport> Log() { return machine.ReportLog(sim::kVendorId, kPid); }
    // One product id serves every shape used here, so the layout comes from the plug's option and
    // not from the id.
    static constexpr WORD kPid = 0x5100;
};

// The order of the reports matters: the 4- and 5-byte layouts need two for one write, the address
// first and then the data.
struct WriteCase {
    int shape;
    std::vector<Report> reports;
};

// A write of 0x5A to 0x0129 in each layout, byte for byte.
TEST_F(Chip, WritesInEachLayoutReachTheRegister) {
    // The address travels low byte first, 0x29 then 0x01. The 8-byte report holds address, data
    // and a count of one (0x81) together. In the short layouts the second report has 0x5A where
    // the low address byte was, and its last byte goes from 0x90 to 0xA0 or from 0x10 to 0x20.
    const WriteCase cases[] = {
        {8, {{0x01, 0x29, 0x01, 0x5A, 0, 0, 0, 0x81}}},
        {4, {{0x01, 0x29, 0x01, 0x90}, {0x01, 0x5A, 0x01, 0xA0}}},
        {5, {{0x00, 0x60, 0x29, 0x01, 0x10}, {0x00, 0x60, 0x5A, 0x01, 0x20}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.shape);
        HANDLE h = PlugAndOpen(c.shape);
        for (const Report& r : c.reports) ASSERT_TRUE(Send(h, r));
        EXPECT_EQ(machine.ReadRegister(sim::kVendorId, kPid, 0x0129), 0x5A);
        // The neighbour must stay zero: a write of one byte may not spill into the next register.
        EXPECT_EQ(machine.ReadRegister(sim::kVendorId, kPid, 0x012A), 0x00);
        auto log = Log();
        // Fatal on a mismatch, because the loop below indexes the case's reports by the length of
        // the log.
        ASSERT_EQ(log.size(), c.reports.size());
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].direction, 0);
            EXPECT_EQ(log[i].bytes, c.reports[i]);
        }
        EXPECT_EQ(machine.ReportCount(sim::kVendorId, kPid).reportsOut, c.reports.size());
        CloseHandle(h);
    }
}

TEST_F(Chip, EightByteWritesCarryUpToFourBytes) {
    HANDLE h = PlugAndOpen(8);
    // The low bits of the last byte count the data: 0x82 puts 0x11 in 0x041C and 0x22 in 0x041D.
    ASSERT_TRUE(Send(h, {1, 0x1C, 0x04, 0x11, 0x22, 0, 0, 0x82}));
    ASSERT_TRUE(Send(h, {1, 0x3A, 0x04, 1, 2, 3, 4, 0x86}));  // a count of 6 still carries 4
    EXPECT_EQ(machine.ReadRegisters(sim::kVendorId, kPid, 0x41C, 2), (std::vector<std::uint8_t>{0x11, 0x22}));
    // The fifth register shows the limit: report bytes 3 to 6 fill 0x043A to 0x043D, and 0x043E
    // stays zero.
    EXPECT_EQ(machine.ReadRegisters(sim::kVendorId, kPid, 0x43A, 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 0}));
    CloseHandle(h);
}

// Chip identity reads: the 8-byte layout answers four registers from byte 3,
// so one read of 0x7FF2 yields both ID bytes; the others answer one byte.
TEST_F(Chip, ReadsAnswerInTheirLayout) {
    {
        HANDLE h = PlugAndOpen(8, 0x8033);
        ASSERT_TRUE(Send(h, ReadRequest(8, 0x7FF2)));
        auto r = Receive(h, 8);
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)[0], 1);
        EXPECT_EQ((*r)[3], 0x80);
        EXPECT_EQ((*r)[4], 0x33);
        auto log = Log();
        // Request and answer are logged as two entries, oldest first; direction 1 marks the
        // answer.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].bytes, (Report{1, 0xF2, 0x7F, 0, 0, 0, 0, 0x80}));
        EXPECT_EQ(log[1].direction, 1);
        EXPECT_EQ(log[1].bytes, *r);
        CloseHandle(h);
    }
    for (int shape : {4, 5}) {
        SCOPED_TRACE(shape);
        HANDLE h = PlugAndOpen(shape, 0x8012);
        EXPECT_EQ(ReadRegister(h, shape, 0x7FF2), 0x80);
        EXPECT_EQ(ReadRegister(h, shape, 0x7FF3), 0x12);
        auto r = Receive(h, shape);  // the pointer stays on the last address
        ASSERT_TRUE(r);
        // The data byte comes after one leading byte in the 4-byte layout and after two in the
        // 5-byte one.
        EXPECT_EQ((*r)[shape == 4 ? 1 : 2], 0x12);
        // Two register reads and the bare Receive make three; the last one had no request of its
        // own.
        EXPECT_EQ(machine.ReportCount(sim::kVendorId, kPid).reportsIn, 3u);
        CloseHandle(h);
    }
}

TEST_F(Chip, WrongChipIdFaultAndBack) {
    HANDLE h = PlugAndOpen(5);
    ASSERT_TRUE(machine.InjectFault(sim::kVendorId, kPid, {.kind = sim::Fault::ChipId, .chipId = 0x7F10}));
    EXPECT_EQ(ReadRegister(h, 5, 0x7FF2), 0x7F);
    EXPECT_EQ(ReadRegister(h, 5, 0x7FF3), 0x10);
    // The direct look at the register shows the false ID too, not just the HID answers.
    EXPECT_EQ(machine.ReadRegister(sim::kVendorId, kPid, 0x7FF2), 0x7F);
    // An empty fault clears the one in force. The plugged ID, 0x8012, comes back, so the fault
    // only covered it.
    ASSERT_TRUE(machine.InjectFault(sim::kVendorId, kPid, {}));
    EXPECT_EQ(ReadRegister(h, 5, 0x7FF2), 0x80);
    EXPECT_EQ(ReadRegister(h, 5, 0x7FF3), 0x12);
    CloseHandle(h);
}

TEST_F(Chip, FailAtFailsExactlyThatReportOnce) {
    HANDLE h = PlugAndOpen(4);
    ASSERT_TRUE(Send(h, {1, 0, 0, 0}));  // reports already sent do not count
    ASSERT_TRUE(machine.InjectFault(sim::kVendorId, kPid, {.kind = sim::Fault::FailAt, .n = 2}));
    auto w = WriteReports(4, 0x129, 0x5A);
    // The countdown of 2 starts at the injection: this report is the first, the next one fails.
    EXPECT_TRUE(Send(h, w[0]));
    EXPECT_FALSE(Send(h, w[1]));
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(machine.ReadRegister(sim::kVendorId, kPid, 0x129), 0x00);
    // Sending only the data report again is enough, since the address set by the first one
    // survives the failure.
    EXPECT_TRUE(Send(h, w[1]));
    EXPECT_EQ(machine.ReadRegister(sim::kVendorId, kPid, 0x129), 0x5A);
    auto d = machine.Device(sim::kVendorId, kPid);
    // The fault disarms itself once it has fired.
    EXPECT_EQ(d->fault.kind, sim::Fault::None);
    EXPECT_EQ(d->counters.reportsFailed, 1u);
    // Failed reports count as sent: one before the fault, the address, the failed data and its
    // repeat make 4.
    EXPECT_EQ(d->counters.reportsOut, 4u);
    EXPECT_EQ(Log().size(), 3u);  // the failed report never reached the chip
    // The countdown starts at 1, so zero is refused.
    EXPECT_FALSE(machine.InjectFault(sim::kVendorId, kPid, {.kind = sim::Fault::FailAt, .n = 0}));
    CloseHandle(h);
}

TEST_F(Chip, NoAnswerFailsEveryReportButTheOpen) {
    machine.Plug(sim::kVendorId, kPid, {.shape = 8});
    ASSERT_TRUE(machine.InjectFault(sim::kVendorId, kPid, {.kind = sim::Fault::NoAnswer}));
    HANDLE h = OpenHid(sim::kVendorId, kPid);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(Send(h, ReadRequest(8, 0x7FF2)));
    EXPECT_FALSE(Receive(h, 8));
    // A failed send and a failed receive go into the same counter.
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, kPid).reportsFailed, 2u);
    EXPECT_TRUE(Log().empty());
    CloseHandle(h);
}

TEST_F(Chip, NoOpenListsTheDeviceButRefusesItsOpens) {
    machine.Plug(sim::kVendorId, kPid, {.shape = 5});
    ASSERT_TRUE(machine.InjectFault(sim::kVendorId, kPid, {.kind = sim::Fault::NoOpen}));
    auto paths = EnumerateHidPaths();
    ASSERT_EQ(paths.size(), 1u);
    DWORD error = 0;
    EXPECT_EQ(win::OpenDevicePath(paths[0], GENERIC_READ | GENERIC_WRITE, error), nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    // The second name of the device is refused as well, even when no access rights are asked for.
    EXPECT_EQ(win::OpenDevicePath(win::Format(u"\\\\.\\Class#Kavex&%.4X&%.4X", sim::kVendorId, kPid), 0, error),
              nullptr);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, kPid).opens, 0u);
}

TEST_F(Chip, DescriptorsPerShapeAreTheGoldenOnes) {
    // The last two arguments are the HID usage page and usage: 0x000C/0x0001 is consumer control,
    // 0x0001/0x0080 system control.
    EXPECT_EQ(sim::ChipReportDescriptor(5, 0x000C, 0x0001), ReadFixture("chip_5byte_consumer.bin"));
    EXPECT_EQ(sim::ChipReportDescriptor(4, 0x000C, 0x0001), ReadFixture("chip_4byte_consumer.bin"));
    EXPECT_EQ(sim::ChipReportDescriptor(8, 0x000C, 0x0001), ReadFixture("chip_8byte_consumer.bin"));
    EXPECT_EQ(sim::ChipReportDescriptor(5, 0x0001, 0x0080), ReadFixture("chip_5byte_system.bin"));
    EXPECT_FALSE(machine.Plug(sim::kVendorId, kPid, {.shape = 6}));
}

// In `mode` and `value` bit n stands for pin n, so 0x204 is pins 2 and 9.
struct GpioCase {
    int shape;
    std::vector<Report> reports;
    std::uint16_t mode, value;
};

TEST_F(Chip, PinReportsSetModesAndLevels) {
    // The level byte comes before the mode byte, and the low half of the 0x30 byte extends both to
    // pins 8 and 9. With 0x3F, 0x05 becomes 0x305 in both. In the last case 0x03 plus the 0x04 of
    // 0x34 gives mode 0x103, while the level byte of 0x00 does not clear pin 0.
    const GpioCase cases[] = {
        // Pin 2 under control, then pin 9 set high: value extension 0x30 + 0x02 + 0x08.
        {4, {{1, 0x00, 0x04, 0xB0}, {1, 0x00, 0x04, 0xBA}}, 0x204, 0x200},
        {8, {{1, 0x00, 0x04, 0x30, 0, 0, 0, 0x80}}, 0x004, 0x000},
        {8, {{1, 0x05, 0x05, 0x3F, 0, 0, 0, 0xB0}}, 0x305, 0x305},
        {5, {{0, 0x60, 0x01, 0x01, 0x30}}, 0x001, 0x001},
        // A mode report leaves the levels set before it.
        {5, {{0, 0x60, 0x01, 0x01, 0x30}, {0, 0x60, 0x00, 0x03, 0x34}}, 0x103, 0x001},
    };
    for (const GpioCase& c : cases) {
        SCOPED_TRACE(c.shape);
        HANDLE h = PlugAndOpen(c.shape);
        for (const Report& r : c.reports) ASSERT_TRUE(Send(h, r));
        auto d = machine.Device(sim::kVendorId, kPid);
        EXPECT_EQ(d->gpioMode, c.mode);
        EXPECT_EQ(d->gpioValue, c.value);
        CloseHandle(h);
    }
}

// The I2C master: slave select, control, data and start registers move a
// byte (or a word) into the lighting controller; its save command keeps the
// state across a new plug, while the chip's registers start over.
TEST_F(Chip, I2cTransfersReachTheLightingControllerAndItsSave) {
    for (int shape : {8, 4}) {
        SCOPED_TRACE(shape);
        HANDLE h = PlugAndOpen(shape);
        // A failed ASSERT leaves only this lambda; the test is marked as failed but runs on.
        auto write = [&](std::uint16_t a, std::uint8_t v) { ASSERT_TRUE(WriteRegister(h, shape, a, v)); };
        // Command 0xA1 with data 0x03 to slave 0x50.
        EXPECT_EQ(ReadRegister(h, shape, 0x0B), 0x00);
        write(0x100, 0x01);
        write(0x110, 0x50);
        // The write to 0x0B starts the transfer, so control and data must be in place before it.
        // The command is split over two registers: the low two bits of control 0x06 are 2, start
        // 0xE1 is 0xC0 | 0x21, and 2 * 64 + 0x21 = 0xA1.
        write(0x08, 0x06);
        write(0x09, 0x03);
        write(0x0B, 0xE1);
        write(0x100, 0x00);
        EXPECT_EQ(machine.McuRegisters(sim::kVendorId, kPid, false)[0xA1], 0x03);
        EXPECT_EQ(machine.McuLastSlave(sim::kVendorId, kPid), 0x50);
        // Word mode to target 0x40: control 0x00, start 0xC0 | 0x20.
        write(0x08, 0x00);
        write(0x09, 0x12);
        write(0x0A, 0x34);
        write(0x0B, 0xE0);
        auto mcu = machine.McuRegisters(sim::kVendorId, kPid, false);
        EXPECT_EQ(mcu[0x40], 0x12);
        EXPECT_EQ(mcu[0x41], 0x34);
        EXPECT_EQ(machine.McuRegisters(sim::kVendorId, kPid, true)[0xA1], 0x00);  // not saved yet
        // Save: control 0x07, data 1, start 0xF7.
        write(0x08, 0x07);
        write(0x09, 0x01);
        write(0x0B, 0xF7);
        auto d = machine.Device(sim::kVendorId, kPid);
        // The byte, the word and the save command are one write each, so the save is in both
        // counters.
        EXPECT_EQ(d->counters.mcuWrites, 3u);
        EXPECT_EQ(d->counters.mcuSaves, 1u);
        EXPECT_EQ(machine.McuRegisters(sim::kVendorId, kPid, true)[0xA1], 0x03);
        CloseHandle(h);
        h = PlugAndOpen(shape);
        EXPECT_EQ(machine.McuRegisters(sim::kVendorId, kPid, false)[0xA1], 0x03);
        EXPECT_EQ(machine.McuRegisters(sim::kVendorId, kPid, false)[0x40], 0x12);
        EXPECT_EQ(machine.ReadRegister(sim::kVendorId, kPid, 0x110), 0x00);
        CloseHandle(h);
        // Without the reset the saved 0x03 would outlast the next plug, and the second shape would
        // fail the check that nothing is saved yet.
        machine.Reset();
    }
}

TEST_F(Chip, I2cStatusShowsBusyAfterAStart) {
    HANDLE h = PlugAndOpen(5);
    ASSERT_TRUE(machine.SetI2cBusyReads(sim::kVendorId, kPid, 2));
    // No transfer has started, so the status is idle although two busy reads are set up.
    EXPECT_EQ(ReadRegister(h, 5, 0x0B), 0x00);
    ASSERT_TRUE(WriteRegister(h, 5, 0x08, 0x04));
    ASSERT_TRUE(WriteRegister(h, 5, 0x0B, 0xC1));
    EXPECT_EQ(machine.ReadRegister(sim::kVendorId, kPid, 0x0B), 0x80);  // looking does not use up a poll
    EXPECT_EQ(ReadRegister(h, 5, 0x0B), 0x80);
    EXPECT_EQ(ReadRegister(h, 5, 0x0B), 0x80);
    EXPECT_EQ(ReadRegister(h, 5, 0x0B), 0x00);
    ASSERT_TRUE(machine.InjectFault(sim::kVendorId, kPid, {.kind = sim::Fault::I2cStuck}));
    // Stuck needs no new start and does not count down, unlike the two busy reads above.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadRegister(h, 5, 0x0B), 0x80);
    CloseHandle(h);
}

TEST_F(Chip, ReportLogKeepsTheLatestReports) {
    HANDLE h = PlugAndOpen(8);
    for (int i = 0; i < int(sim::kLogEntries) + 10; ++i)
        ASSERT_TRUE(Send(h, {1, std::uint8_t(i), 0x03, std::uint8_t(i), 0, 0, 0, 0x81}));
    auto log = Log();
    ASSERT_EQ(log.size(), sim::kLogEntries);
    // Ten reports more than the log holds were sent, so numbers 0 to 9 dropped out and 10 is the
    // oldest. Byte 1 carries the number modulo 256, hence the cast for the newest.
    EXPECT_EQ(log.front().bytes[1], 10);
    EXPECT_EQ(log.back().bytes[1], std::uint8_t(sim::kLogEntries + 9));
    machine.ClearReportLog(sim::kVendorId, kPid);
    EXPECT_TRUE(Log().empty());
    CloseHandle(h);
}

}  // namespace
