// Transfers through the chip's I2C master to the lighting controller: the
// register sequence, the waits for the ready bit, and the release of the
// master on every way out.
#include <gtest/gtest.h>

#include "tests/shared/device/device_fixture.h"

namespace {

using namespace velquin::test;
using USBHID_MGR::CUsbHidMgr;

// Each test starts with a newly plugged 5-byte chip and checks two ends: the register steps on the
// chip and the bytes that arrived in the lighting controller behind it.
class I2c : public DeviceTest {
protected:
    void SetUp() override { PlugShape(5); }
    std::vector<std::string> Steps() const { return RegisterSteps(machine, kVid, pid, 5); }
    // The flag picks the working registers; passing true reads the saved copy instead.
    std::vector<BYTE> Mcu() const { return machine.McuRegisters(kVid, pid, false); }

    CUsbHidMgr hid;
    const WORD pid = sim::kProductId5;
    const _REPORT_FORMAT f = _5BYTE_REPORT;
    // As a time-out, this value makes the wait count ten polls instead of measuring milliseconds,
    // which keeps the report counts exact.
    static constexpr DWORD kTenPolls = 0xFFFFFFFFu;
};

// Bit 0 of 0x100 claims the master and is cleared at the end, while bit 2, the equaliser
// configuration bit, survives (04, 05, 04). The target address is split: its top two bits go into
// the control register 0x008 and its low six, with 0xC0 added, into the start register 0x00B. For
// 0xA1 that is 0x04 + 2 = 0x06 and 0xC0 + 0x21 = 0xE1.
TEST_F(I2c, CommandSelectsTheSlaveWritesOneStepAndReleasesTheMaster) {
    ASSERT_TRUE(machine.WriteRegister(kVid, pid, 0x100, 0x04));
    ASSERT_EQ(hid.LED_Send_MCU_Command(kVid, pid, 0x50, 0xA1, 0x03, 100, 0, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"R 000B=00", "R 0100=04", "W 0100=05", "W 0110=50", "W 0008=06",
                                                 "W 0009=03", "W 000B=E1", "W 0100=04"}));
    EXPECT_EQ(Mcu().at(0xA1), 0x03);
    EXPECT_EQ(machine.McuLastSlave(kVid, pid), 0x50);
}

// A colour is written first so that the saved copy has something to show. The save is an ordinary
// one-byte write, and 0xF7 splits into control 0x07 and start 0xF7.
TEST_F(I2c, SaveCommandTargets0xF7WithDataOne) {
    ASSERT_EQ(hid.LED_Send_MCU_Color(kVid, pid, 0x50, 0xA2, 0, 0x11, 0x22, 0x33, 100, 0, &f), 0);
    ClearLog(pid);
    ASSERT_EQ(hid.LED_Send_MCU_SaveCommand(kVid, pid, 0x50, 100, 0, &f), 0);
    const auto steps = Steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "W 0008=07"), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "W 0009=01"), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "W 000B=F7"), steps.end());
    const auto saved = machine.McuRegisters(kVid, pid, true);
    EXPECT_EQ(saved.at(0x27), 0x11);
    EXPECT_EQ(saved.at(0x29), 0x33);
    EXPECT_EQ(machine.ReportCount(kVid, pid).mcuSaves, 1u);
}

// Where the index counts, the address is 3 * index plus a base that grows at certain indexes. With
// 0xA5, index 5 starts at 0x3D and index 6 at 0x41, which skips 0x40. Index 80 gives 240 + 47 =
// 287, which wraps to 0x1F.
TEST_F(I2c, ColourTargetsFollowTheCodeAndTheLedIndex) {
    struct Case {
        BYTE code, index, red;
    };
    const Case cases[] = {{0xA2, 0, 0x27}, {0xA3, 9, 0x2A}, {0xA4, 0, 0x2D}, {0xA5, 5, 0x3D}, {0xA5, 6, 0x41},
                          {0xA6, 5, 0x1D}, {0xA6, 6, 0x21}, {0xAB, 5, 0x5D}, {0xAB, 10, 0x6D}, {0xAB, 11, 0x74},
                          {0xA5, 80, BYTE(3 * 80 + 0x2F)}};  // the sums wrap as bytes
    for (const Case& c : cases) {
        // Plugging again resets the registers and the write count, so the three writes expected
        // below belong to this case alone.
        ASSERT_TRUE(machine.Plug(kVid, pid, {}));  // controller registers as saved: all zero
        ASSERT_EQ(hid.LED_Send_MCU_Color(kVid, pid, 0x50, c.code, c.index, 0xA1, 0xB2, 0xC3, 100, 0, &f), 0);
        const auto mcu = Mcu();
        EXPECT_EQ(mcu.at(c.red), 0xA1) << int(c.code) << "/" << int(c.index);
        EXPECT_EQ(mcu.at(BYTE(c.red + 1)), 0xB2);
        EXPECT_EQ(mcu.at(BYTE(c.red + 2)), 0xC3);
        EXPECT_EQ(machine.ReportCount(kVid, pid).mcuWrites, 3u);
    }
}

// The two functions number their refusals differently: 0xA7 gives 1 for a colour but 2 for a
// command. 0xF7 is refused as a command, so saving has to go through the save function.
TEST_F(I2c, CodesWithoutTargetsSendNothing) {
    EXPECT_EQ(hid.LED_Send_MCU_Color(kVid, pid, 0x50, 0xA7, 0, 1, 2, 3, 100, 0, &f), 1);
    EXPECT_EQ(hid.LED_Send_MCU_Color(kVid, pid, 0x50, 0xA8, 0, 1, 2, 3, 100, 0, &f), 2);
    EXPECT_EQ(hid.LED_Send_MCU_Color(kVid, pid, 0x50, 0xAA, 0, 1, 2, 3, 100, 0, &f), 4);
    EXPECT_EQ(hid.LED_Send_MCU_Color(kVid, pid, 0x50, 0xA1, 0, 1, 2, 3, 100, 0, &f), 6);
    EXPECT_EQ(hid.LED_Send_MCU_Color(kVid, pid, 0x50, 0x00, 0, 1, 2, 3, 100, 0, &f), 6);
    EXPECT_EQ(hid.LED_Send_MCU_Command(kVid, pid, 0x50, 0xA7, 1, 100, 0, &f), 2);
    EXPECT_EQ(hid.LED_Send_MCU_Command(kVid, pid, 0x50, 0xA8, 1, 100, 0, &f), 3);
    EXPECT_EQ(hid.LED_Send_MCU_Command(kVid, pid, 0x50, 0xAA, 1, 100, 0, &f), 5);
    EXPECT_EQ(hid.LED_Send_MCU_Command(kVid, pid, 0x50, 0xF7, 1, 100, 0, &f), 6);
    EXPECT_EQ(Count(pid).reportsOut, 0u);
}

// In word mode the address and the length must both be even, and a step is one or two bytes.
// Checking first means the master is never claimed for a transfer that can't run.
TEST_F(I2c, WordModeArgumentsAreCheckedBeforeAnyReport) {
    const BYTE data[4] = {1, 2, 3, 4};
    EXPECT_EQ(hid.I2C_Transfer(kVid, pid, 0x50, 0x81, 0, 2, data, 2, 100, 0, &f), 2);
    EXPECT_EQ(hid.I2C_Transfer(kVid, pid, 0x50, 0x80, 0, 2, data, 3, 100, 0, &f), 3);
    EXPECT_EQ(hid.I2C_Transfer(kVid, pid, 0x50, 0x80, 0, 3, data, 2, 100, 0, &f), 1);
    EXPECT_EQ(Count(pid).reportsOut, 0u);
}

// Crossing from 0x3F to 0x40 changes the top address bits, so the control register goes from 0x04
// to 0x05 while the start value drops from 0xFF to 0xC0. Without the rewrite, the second byte
// would go to the wrong block of 64 addresses.
TEST_F(I2c, ByteModeAutoIncrementRewritesTheControlAfterEveryStep) {
    const BYTE data[3] = {0xD1, 0xD2, 0xD3};
    ASSERT_EQ(hid.I2C_Transfer(kVid, pid, 0, 0x3F, 1, 1, data, 3, kTenPolls, 0, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{
                           "R 000B=00", "W 0008=04",
                           "W 0009=D1", "W 000B=FF", "R 000B=00", "W 0008=05",
                           "W 0009=D2", "W 000B=C0", "R 000B=00", "W 0008=05",
                           "W 0009=D3", "W 000B=C1", "R 000B=00", "W 0008=05"}));
    EXPECT_EQ(Mcu().at(0x3F), 0xD1);
    EXPECT_EQ(Mcu().at(0x40), 0xD2);
    EXPECT_EQ(Mcu().at(0x41), 0xD3);
}

// Word mode addresses pairs: 0x80 is halved to 0x40, which gives control 0x01 and start 0xC0, and
// the next pair gives 0xC1. Control bit 2, set in byte mode, stays clear.
TEST_F(I2c, WordModeWritesTwoBytesAStep) {
    const BYTE data[4] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(hid.I2C_Transfer(kVid, pid, 0, 0x80, 1, 2, data, 4, kTenPolls, 0, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{
                           "R 000B=00", "W 0008=01",
                           "W 0009=01", "W 000A=02", "W 000B=C0", "R 000B=00", "W 0008=01",
                           "W 0009=03", "W 000A=04", "W 000B=C1", "R 000B=00", "W 0008=01"}));
    EXPECT_EQ(Mcu().at(0x80), 0x01);
    EXPECT_EQ(Mcu().at(0x83), 0x04);
}

TEST_F(I2c, TenPollsOfABusyMasterEndTheWait) {
    Fault(pid, sim::Fault::I2cStuck);
    EXPECT_EQ(hid.I2C_WaitReady(kVid, pid, kTenPolls, &f), 2);
    EXPECT_EQ(Count(pid).reportsIn, 10u);
    ClearLog(pid);
    // The wait's result 2 is added to the caller's step base: 1000 for the save and 2000 for the
    // command below.
    EXPECT_EQ(hid.LED_Send_MCU_SaveCommand(kVid, pid, 0x50, kTenPolls, 0, &f), 1002);
    EXPECT_EQ(Steps().size(), 10u);  // ten status reads, nothing written
    EXPECT_EQ(hid.LED_Send_MCU_Command(kVid, pid, 0x50, 0xA1, 1, kTenPolls, 0, &f), 2002);
}

TEST_F(I2c, TheTenthPollEndsTheWaitEvenWhenItFindsTheMasterReady) {
    ASSERT_TRUE(machine.SetI2cBusyReads(kVid, pid, 9));
    const BYTE data[2] = {1, 2};
    // The first step's start leaves the master busy for nine reads; the tenth
    // read sees it ready, but the count is checked first.
    EXPECT_EQ(hid.I2C_Transfer(kVid, pid, 0x50, 0x10, 1, 1, data, 2, kTenPolls, 0, &f), 9002);
    const auto steps = Steps();
    EXPECT_EQ(steps.back(), "W 0100=00");  // released
    // With eight busy reads the ninth poll finds the master ready, one before the limit, so this
    // is the longest wait that still succeeds.
    ASSERT_TRUE(machine.SetI2cBusyReads(kVid, pid, 8));
    EXPECT_EQ(hid.I2C_Transfer(kVid, pid, 0x50, 0x10, 1, 1, data, 2, kTenPolls, 0, &f), 0);
}

TEST_F(I2c, ATimeOutInMillisecondsEndsABusyWait) {
    Fault(pid, sim::Fault::I2cStuck);
    EXPECT_EQ(hid.I2C_WaitReady(kVid, pid, 0, &f), -1);
    // The wait's -1 is added to the base 1000 like any other result, so a time-out shows up as
    // 999.
    EXPECT_EQ(hid.LED_Send_MCU_SaveCommand(kVid, pid, 0x50, 0, 0, &f), 999);
}

TEST_F(I2c, EveryFailureAfterTheSlaveSelectionReleasesTheMaster) {
    // Byte mode, 2 bytes, auto-increment: the reports in order are
    // 1-2 ready read, 3-4 read 0x100, 5-6 write 0x100, 7-8 write 0x110,
    // 9-10 control, 11-12 data, 13-14 start, 15-16 ready, 17-18 control again.
    const BYTE data[2] = {0xAA, 0xBB};
    // Both halves of the ready read give 9001, because the wait reports any failed read as 1.
    // Reports 17 and 18 belong to the control rewrite after the first byte.
    const std::pair<std::uint32_t, int> cases[] = {
        {1, 1001}, {3, 2001}, {4, 2002}, {5, 3001}, {6, 3002}, {7, 4001}, {8, 4002},
        {9, 5001}, {11, 6001}, {13, 8001}, {15, 9001}, {16, 9001}, {17, 11001}, {18, 11002}};
    for (auto [n, code] : cases) {
        ASSERT_TRUE(machine.WriteRegister(kVid, pid, 0x100, 0x04));
        ClearLog(pid);
        FailAt(pid, n);
        EXPECT_EQ(hid.I2C_Transfer(kVid, pid, 0x50, 0x20, 1, 1, data, 2, kTenPolls, 0, &f), code) << n;
        const auto steps = Steps();
        // From 4000 on, the claim in 0x100 has been written, so the last step must be the release.
        // Earlier failures leave the register at 0x04 without one.
        if (code >= 4000) {
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(steps.back(), "W 0100=04") << n;
        }
        EXPECT_EQ(machine.ReadRegister(kVid, pid, 0x100), 0x04) << n;
    }
}

// Slave 0 means that the current selection is used: 0x100 and 0x110 are neither read nor written,
// and there is no release. With a single step and no auto-increment, the transfer also ends at the
// start write.
TEST_F(I2c, SlaveZeroLeavesTheSelectionRegistersAlone) {
    const BYTE one = 0x42;
    ASSERT_EQ(hid.I2C_Transfer(kVid, pid, 0, 0x05, 0, 1, &one, 1, kTenPolls, 0, &f), 0);
    EXPECT_EQ(Steps(), (std::vector<std::string>{"R 000B=00", "W 0008=04", "W 0009=42", "W 000B=C5"}));
}

}  // namespace
