// What the lighting puts on the wire: the chip's LED registers on the HID
// path and the lighting controller's registers behind the I2C master, per
// mode; the speed registers; the colour map; failures and a missing device.
#include <cstring>
#include <string>

#include "tests/app/features/lighting/led_fixture.h"

using namespace led_test;

namespace {

// Drives the lighting manager's senders against a simulated device and reads the registers back,
// so a wrong address, mask, order or step code shows as a mismatch. A test typically brings the
// manager up with a configuration text, fills the model's colour and speed arrays, calls a sender
// and compares the result. LED_UseMCU in that text decides which path carries the data: Reg and
// Zone look at the chip, Mcu and McuColour at the controller. Failure tests inject a fault or
// unplug the device only after bring-up has succeeded. Each test closes the manager before it
// ends.
class ProtocolTest : public LedTest {
protected:
    void Colours(int mode, unsigned base) {
        // LEDs count from 1, and each gets its own value, so a colour landing in the wrong zone is
        // caught: base 0x300000 gives LED 3 the colour 0x300003.
        for (int l = 1; l <= 16; ++l) mgr.m_ModeColor[mode][l] = base + unsigned(l);
    }
};

TEST_F(ProtocolTest, BringUpOnTheHidPathSetsTheEngineUp) {
    MakeForm();
    LoadConfig("LED_VisibleType=1\r\n");
    StartUp();
    // The preset values make cleared bits visible: 0xFF must become 0xF7, losing only bit 3, and
    // 0x20 must become 0xC1, losing bit 5 and gaining bits 7, 6 and 0.
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x410, 0xFF));
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x433, 0x20));
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(Reg(0x200) & 0x10, 0x10);
    EXPECT_EQ(Reg(0x419), 50);
    EXPECT_EQ(Reg(0x410), 0xF7);
    EXPECT_EQ(Reg(0x433), 0xC1);
    EXPECT_EQ(Reg(0x434), 0);  // no mode until one is chosen
    Close();
}

// Mode bits in bits 6-7 and the option in bits 4-5 of 0x434 and 0x435; the
// zones' colours at 0x43A + 3 (z - 1).
TEST_F(ProtocolTest, HidModeStepPerMode) {
    struct Case {
        int mode;
        std::uint8_t reg434;
        int zones;
    };
    // Mode 5, for example, expects 0x90: mode bits 10 and option bits 01. Mode 0 expects no mode
    // bits and no zone colour.
    const Case cases[] = {{1, 0x40, 1}, {2, 0xC0, 1}, {3, 0x80, 1}, {4, 0x50, 7}, {5, 0x90, 7}, {0, 0x00, 0}};
    Ready("");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        // Clears both mode registers and the seven zones of three bytes, 0x434 to 0x44E. Without
        // it, colours left by the previous case would fail the check that zones beyond k.zones
        // read 0.
        for (std::uint16_t a = 0x434; a < 0x43A + 21; ++a) ASSERT_TRUE(machine.WriteRegister(kV, kP, a, 0));
        ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x434, 0x07));  // the zone select stays
        Colours(k.mode, 0x102000u * unsigned(k.mode + 1));
        EXPECT_EQ(mgr.LED_Send_Mode(k.mode), 0);
        // Only 0x434 keeps its low three bits, so mode 4 leaves 0x57 there but a plain 0x50 in
        // 0x435.
        EXPECT_EQ(Reg(0x434), k.reg434 | 0x07);
        EXPECT_EQ(Reg(0x435), k.reg434);
        for (int z = 1; z <= 7; ++z) EXPECT_EQ(Zone(z), z <= k.zones ? mgr.m_ModeColor[k.mode][z] : 0u) << z;
    }
    Close();
}

TEST_F(ProtocolTest, HidRingSendsNoModeAndOnlyTheSevenZones) {
    Ready("[LED_MCU_Config]\r\nLED_Number=9\r\n");
    Colours(6, 0x300000);
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x434, 0x47));
    EXPECT_EQ(mgr.LED_Send_HID_Mode(6), 2);
    // With nine LEDs configured the call for all of them returns 1999, yet zones 1 to 7 have
    // received their colours. A nonzero result here does not mean that nothing was sent.
    EXPECT_EQ(mgr.LED_Send_HID_Color(6, LED_MGR::LED_ALL, mgr.m_ModeColor), -1 + 2000);
    EXPECT_EQ(Reg(0x434), 0x47);
    for (int z = 1; z <= 7; ++z) EXPECT_EQ(Zone(z), 0x300000u + unsigned(z)) << z;
    Close();
}

// One swatch's colour goes to its zone alone; swatches 9-16 have no zone.
TEST_F(ProtocolTest, OneHidLedSelectsItsZoneAndRefusesLedsAboveSeven) {
    Ready("");
    Colours(5, 0x400000);
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x434, 0x90));
    EXPECT_EQ(mgr.LED_Send_HID_Color(5, 3, mgr.m_ModeColor), 0);
    // The low bits select the zone counted from 0, so LED 3 turns 0x90 into 0x92 and the mode bits
    // stay.
    EXPECT_EQ(Reg(0x434), 0x92);
    EXPECT_EQ(Zone(3), 0x400003u);
    EXPECT_EQ(Zone(2), 0u);
    for (int led : {8, 9, 16}) {
        SCOPED_TRACE(led);
        // The report count is taken before the call because unchanged registers alone would not
        // prove that the refusal comes before any traffic.
        const auto before = ReportsOut();
        EXPECT_EQ(mgr.LED_Send_HID_Color(5, led, mgr.m_ModeColor), 2);
        EXPECT_EQ(ReportsOut(), before);  // nothing written
        EXPECT_EQ(Reg(0x434), 0x92);
    }
    Close();
}

TEST_F(ProtocolTest, HidSpeedRegistersFollowTheMode) {
    struct Case {
        int mode, value;
        std::uint16_t first, second;
        std::uint8_t firstLow, firstHigh, secondLow, secondHigh;
    };
    // For modes 3 and 4 the expected high nibble is the speed divided by 32: 100 gives 3, hence
    // 0x3F in the first register and 0x30 in the second. Mode 2 uses low and high byte pairs
    // instead: 200 is doubled to 400, or 0x0190, in the first pair and stays 200 in the second.
    const Case cases[] = {
        {4, 255, 0x432, 0x431, 0x7F, 0, 0x70, 0},
        {4, 0, 0x432, 0x431, 0x0F, 0, 0x00, 0},
        {3, 100, 0x432, 0x431, 0x3F, 0, 0x30, 0},
        {2, 200, 0x41A, 0x41C, 0x90, 0x01, 200, 0},
    };
    Ready("");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode * 1000 + k.value);
        // The sender receives only the speed value, so the current mode has to be set first to
        // decide which registers it writes.
        mgr.m_CurrentMode = k.mode;
        EXPECT_EQ(mgr.LED_Send_HID_Speed(k.value), 0);
        EXPECT_EQ(Reg(k.first), k.firstLow);
        EXPECT_EQ(Reg(k.second), k.secondLow);
        // The high bytes are compared for mode 2 alone; the zeros in the other rows are fillers.
        if (k.mode == 2) {
            EXPECT_EQ(Reg(0x41B), k.firstHigh);
            EXPECT_EQ(Reg(0x41D), k.secondHigh);
        }
    }
    Close();
}

// Colour writes at the registers the code and LED give, then the command
// with the mode's speed as its data byte.
TEST_F(ProtocolTest, ControllerModeStepPerMode) {
    Ready("LED_UseMCU=1\r\n[LED_MCU_Config]\r\nLED_Number=16\r\nLED_I2C_ContinueSleepTime=0\r\n"
          "LED_MCU_Address=50\r\n");
    // Both tables are indexed by mode. The codes are not a plain sequence, since mode 6 uses 0xAB
    // after mode 5's 0xA6.
    const int codes[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xAB};
    const int leds[] = {0, 1, 1, 1, 7, 7, 16};
    for (int mode = 0; mode < 7; ++mode) {
        SCOPED_TRACE(mode);
        Colours(mode, 0x010000u * unsigned(mode + 1) + 0x0100u);
        mgr.m_ModeSpeed[mode] = 20 + mode;
        const auto writes = McuWrites();
        EXPECT_EQ(mgr.LED_Send_Mode(mode), 0);
        // Three writes per LED plus one command: 1 for mode 0, 22 for mode 4 and 49 for mode 6.
        EXPECT_EQ(McuWrites() - writes, std::uint32_t(3 * leds[mode] + 1));
        // The last register written must be the command's, which proves that the colours went out
        // before it.
        EXPECT_EQ(machine.McuLastTarget(kV, kP), std::uint8_t(codes[mode]));
        // Mode 0's command carries a fixed 1 and not its speed, which is 20 here.
        EXPECT_EQ(Mcu(std::uint8_t(codes[mode])), mode == 0 ? 1 : 20 + mode);
        for (int n = 1; n <= leds[mode]; ++n) EXPECT_EQ(McuColour(codes[mode], n), mgr.m_ModeColor[mode][n]) << n;
    }
    // The address text 50 in the configuration is read as hexadecimal.
    EXPECT_EQ(machine.McuLastSlave(kV, kP), 0x50);
    Close();
}

// The controller takes the inverted step from every sender, not only the slider.
TEST_F(ProtocolTest, InvertedSpeedReachesTheControllerFromTheModeStep) {
    Ready("LED_UseMCU=1\r\nLED_SpeedValue_Invert=1\r\n[LED_MCU_Config]\r\nLED_I2C_ContinueSleepTime=0\r\n");
    mgr.m_ModeSpeed[4] = 10;
    mgr.LED_Send_Mode(4);
    // Inversion subtracts from 255, so 10 arrives as 245, and 0 arrives as 255 below.
    EXPECT_EQ(Mcu(0xA5), 245);
    mgr.m_ModeSpeed[4] = 0;
    mgr.m_CurrentMode = 4;
    // Sends through device initialisation rather than a direct call. It takes the mode from
    // m_CurrentMode, and the register is read only once the workers are idle.
    ASSERT_EQ(mgr.Init_Device(false, 0, 0, 0, nullptr), 0);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Mcu(0xA5), 255);
    Close();
}

TEST_F(ProtocolTest, ColoursGoOutAsTheColourMapSaysAndAsTheyAreWithoutAnEntry) {
    Ready("LED_UseColorMap=1\r\nLED_Palette_Color_Number=1\r\n[LED_ColorMap]\r\n"
          "LED_Palette_Map_Color_1=FF0000,800000,r.png,rs.png\r\n");
    mgr.m_ModeColor[4][1] = 0xFF0000;
    mgr.m_ModeColor[4][2] = 0x123456;  // no entry
    mgr.LED_Send_Mode(4);
    EXPECT_EQ(Zone(1), 0x800000u);
    EXPECT_EQ(Zone(2), 0x123456u);
    // The mapping function itself also returns a colour without an entry unchanged.
    EXPECT_EQ(mgr.LED_Map_Color(0x00FF00), 0x00FF00u);
    Close();
}

TEST_F(ProtocolTest, AMissingDeviceGivesEachSendersStepCode) {
    Ready("");
    ASSERT_TRUE(machine.Unplug(kV, kP));
    mgr.m_CurrentMode = 4;
    unsigned colours[LED_MGR::LED_MODE_COUNT][LED_MGR::LED_MAX_NUMBER + 1];
    int speeds[LED_MGR::LED_MODE_COUNT];
    // The copies are made before the first failing call, so the comparisons at the end cover every
    // sender in between.
    std::memcpy(colours, mgr.m_ModeColor, sizeof colours);
    std::memcpy(speeds, mgr.m_ModeSpeed, sizeof speeds);
    // The result tells which step failed: mode 0 stops at step 1, while mode 4 reports 3.
    EXPECT_EQ(mgr.LED_Send_HID_Mode(0), 1);
    EXPECT_EQ(mgr.LED_Send_HID_Mode(4), 3);
    EXPECT_EQ(mgr.LED_Send_HID_Color(4, LED_MGR::LED_ALL, mgr.m_ModeColor), 1999);
    EXPECT_EQ(mgr.LED_Send_HID_Color(4, 2, mgr.m_ModeColor), 1);
    EXPECT_EQ(mgr.LED_Send_HID_Speed(9), 999);
    // Switched directly in the loaded configuration, because the controller senders return 0
    // without sending while the HID path is chosen.
    mgr.m_Config.m_UseMCU = 1;
    // The thousands tell the forms of the call apart: 999 for all modes, 1999 for all LEDs of one
    // mode, 2999 for a single LED.
    EXPECT_EQ(mgr.LED_Send_MCU_Color_V1(LED_MGR::LED_ALL, LED_MGR::LED_ALL, mgr.m_ModeColor), 999);
    EXPECT_EQ(mgr.LED_Send_MCU_Color_V1(4, LED_MGR::LED_ALL, mgr.m_ModeColor), 1999);
    EXPECT_EQ(mgr.LED_Send_MCU_Color_V1(4, 3, mgr.m_ModeColor), 2999);
    EXPECT_EQ(mgr.LED_Send_MCU_Command_V1(4, mgr.m_ModeSpeed), 1999);
    EXPECT_EQ(mgr.LED_Send_MCU_Command_V1(LED_MGR::LED_ALL, mgr.m_ModeSpeed), 1);
    EXPECT_EQ(mgr.LED_Send_MCU_Save_Command_V1(), 999);
    // The model keeps what was asked for.
    EXPECT_EQ(mgr.m_CurrentMode, 4);
    EXPECT_EQ(std::memcmp(colours, mgr.m_ModeColor, sizeof colours), 0);
    EXPECT_EQ(std::memcmp(speeds, mgr.m_ModeSpeed, sizeof speeds), 0);
    Close();
}

TEST_F(ProtocolTest, AFailingWriteStopsTheSequenceAndEndsItWithTheEmptyReport) {
    Ready("");
    Colours(4, 0x500000);
    // Each register write is two reports: the fifth report is zone 1's green.
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::FailAt, 0, 4}));
    const int r = mgr.LED_Send_HID_Color(4, LED_MGR::LED_ALL, mgr.m_ModeColor);
    // Taking off the 2000 that the call for all LEDs adds leaves the code of the zone write that
    // failed.
    EXPECT_GT(r - 2000, 1000);  // the zone write's own step code
    EXPECT_LT(r - 2000, 4000);
    EXPECT_EQ(Zone(2), 0u);  // no later zone
    const auto log = machine.ReportLog(kV, kP);
    // Must stop the test on an empty log, since back() on an empty container is undefined.
    ASSERT_FALSE(log.empty());
    // Byte 0 is left out of the comparison; the rest of the last report must be zero.
    for (std::size_t i = 1; i < log.back().bytes.size(); ++i) EXPECT_EQ(log.back().bytes[i], 0) << i;
    Close();
}

TEST_F(ProtocolTest, AStuckI2cMasterFailsTheControllerSendsAndTheSaveLogsIt) {
    Ready("LED_UseMCU=1\r\n[LED_MCU_Config]\r\nLED_I2C_Timeout=20\r\nLED_I2C_ContinueSleepTime=0\r\n");
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::I2cStuck}));
    EXPECT_EQ(mgr.LED_Send_MCU_Command_V1(4, mgr.m_ModeSpeed), 3999);
    win::DebugCapture log;
    // The save returns a plain 1, while the inner sender's 1999 appears only in the log line.
    EXPECT_EQ(mgr.LED_Save_ToHW(), 1);
    EXPECT_TRUE(log.Contains(u"***** LED_Send_MCU_Save_Command_V1 (Save) ERROR! (ret = 1999) *****\n"));
    Close();
}

TEST_F(ProtocolTest, ControllerSendersDoNothingOnTheHidPath) {
    Ready("");
    const auto before = ReportsOut();
    EXPECT_EQ(mgr.LED_Send_MCU_Color_V1(4, LED_MGR::LED_ALL, mgr.m_ModeColor), 0);
    EXPECT_EQ(mgr.LED_Send_MCU_Command_V1(4, mgr.m_ModeSpeed), 0);
    EXPECT_EQ(mgr.LED_Save_ToHW(), 0);
    EXPECT_EQ(ReportsOut(), before);
    Close();
}

TEST_F(ProtocolTest, SaveToHardwareKeepsTheControllersStateOverAPlug) {
    Ready("LED_UseMCU=1\r\n[LED_MCU_Config]\r\nLED_I2C_ContinueSleepTime=0\r\n");
    mgr.m_ModeSpeed[5] = 77;
    mgr.LED_Send_Mode(5);
    EXPECT_EQ(mgr.LED_Save_ToHW(), 0);
    EXPECT_EQ(machine.McuRegisters(kV, kP, true).at(0xF7), 1);
    // The test sends nothing between the save and the last check, so the 77 has to come from what
    // the controller kept across the unplugging.
    ASSERT_TRUE(machine.Unplug(kV, kP));
    ASSERT_TRUE(machine.Plug(kV, kP));
    EXPECT_EQ(Mcu(0xA6), 77);
    Close();
}

// Reset brings the mode back to its defaults on the device too.
TEST_F(ProtocolTest, ResetSendsTheDefaultColoursAndSpeedOnTheHidPath) {
    // The second text holds the last used values, which differ from the defaults in the first, so
    // a reset that sent nothing would leave 0x999999 and speed 3. LED 7 has only a default.
    Ready("MODE4_LED1_Color=0x112233\r\nMODE4_LED7_Color=0x445566\r\nLED_Mode4_DefaultSpeed=200\r\n",
          "LED_LastMode=4\r\nMODE4_LED1_Color=0x999999\r\nLED_Mode4_LastSpeed=3\r\n");
    EXPECT_EQ(mgr.m_CurrentMode, 4);
    EXPECT_EQ(mgr.LED_Reset_Mode(), 0);
    EXPECT_EQ(mgr.m_ModeColor[4][1], 0x112233u);
    EXPECT_EQ(mgr.m_ModeSpeed[4], 200);
    EXPECT_EQ(Zone(1), 0x112233u);
    EXPECT_EQ(Zone(7), 0x445566u);
    // The default speed 200 divided by 32 is 6, giving 0x6F; the last speed of 3 would have given
    // 0x0F.
    EXPECT_EQ(Reg(0x432), 6 * 16 + 15);
    Close();
}

// A Reset the device refuses, on the chip's path or the controller's, puts
// the mode's colour and speed back in the model, the panel and the file, with
// a line; the chip's registers keep what they had.
TEST_F(ProtocolTest, ARefusedResetLeavesTheModeAsTheDeviceKeptIt) {
    struct Case {
        const char* what;
        const char* config;
        sim::Fault fault;
        int layout;
    } const cases[] = {
        {"chip", "", sim::Fault::NoAnswer, 1},
        {"controller", "LED_UseMCU=1\r\n[LED_MCU_Config]\r\nLED_I2C_Timeout=20\r\nLED_I2C_ContinueSleepTime=0\r\n",
         sim::Fault::I2cStuck, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case closes the manager at its end, so the next one has to start afresh.
        Restart();
        Ready(std::string("LED_SaveType=1\r\nMODE3_LED1_Color=0x112233\r\n") + k.config,
              "LED_LastMode=3\r\nMODE3_LED1_Color=0x445566\r\nLED_Mode3_LastSpeed=218\r\n", k.layout);
        // Registers and file are recorded before the click as the state that the refused reset
        // must leave.
        const std::uint8_t speed = Reg(0x432), zone = Reg(0x43A);
        const std::string disk = ConfigOnDisk();
        ASSERT_TRUE(machine.InjectFault(kV, kP, {k.fault}));
        win::DebugCapture log;
        EXPECT_EQ(Up(u"Image_LED_Reset_Button"), 1);
        ASSERT_TRUE(WaitIdle());
        // Handles what is queued for the window's thread once the workers are idle; the label and
        // file checks come after both.
        Application->ProcessMessages();
        EXPECT_TRUE(log.Contains(u"***** LED Reset of mode 3 refused, its values stay (ret = ")) << win::ToUtf8(log.All());
        EXPECT_EQ(mgr.m_ModeSpeed[3], 218);
        EXPECT_EQ(mgr.m_ModeColor[3][1], 0x445566u);
        EXPECT_EQ(Label(u"Label_LED_Speed_Value")->Caption, u"218");
        EXPECT_EQ(ConfigValueOnDisk("LED_Mode3_LastSpeed"), "218");
        EXPECT_EQ(g_AppIniMgr.Read_Value(u"LED_Setting", u"MODE3_LED1_Color"), u"0x445566");
        EXPECT_NE(ConfigOnDisk().find("MODE3_LED1_Color=0x445566"), std::string::npos);
        // Only the chip case compares the whole file and the chip's registers; the controller case
        // checks just the named values.
        if (k.fault == sim::Fault::NoAnswer) {
            EXPECT_EQ(ConfigOnDisk(), disk);
            EXPECT_EQ(Reg(0x432), speed);
            EXPECT_EQ(Reg(0x43A), zone);
        }
        Close();
    }
}

TEST_F(ProtocolTest, ResetDoesNothingWhenTheConfigurationSaysSo) {
    Ready("LED_ResetUpdateType=1\r\nMODE4_LED1_Color=0x112233\r\n", "LED_LastMode=4\r\nMODE4_LED1_Color=0x999999\r\n");
    const auto before = ReportsOut();
    // A reset switched off by the configuration returns 0 as a successful one does, so the kept
    // colour and the unchanged report count are what show that it was skipped.
    EXPECT_EQ(mgr.LED_Reset_Mode(), 0);
    EXPECT_EQ(mgr.m_ModeColor[4][1], 0x999999u);
    EXPECT_EQ(ReportsOut(), before);
    Close();
}

}  // namespace
