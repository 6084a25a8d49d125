// The equaliser's transfer to the device: the chip's gain codes and band
// registers, the filter driver's parameter block and profile payload against
// golden files, the configuration-access options as ordered register traces,
// the all-zero rule, the load types and every failure of the bring-up.
#include <cstring>

#include "tests/app/features/equaliser/eq_fixture.h"

using namespace eq_test;

namespace {

std::string Hardware(std::map<std::string, std::string> keys = {}) {
    keys.emplace("EQ_WorkType", "0");
    return EqConfig(keys);
}

class EqDeviceTest : public EqTest {
protected:
    unsigned Code(int band) {
        return Reg(std::uint16_t(0x11E + 2 * band)) | unsigned(Reg(std::uint16_t(0x11F + 2 * band)) & 0x0F) << 8;
    }
    std::string Row(const std::string& five) { return five + ", 0, 0, 0, 0, 0"; }
};

// The chip's whole gain range, under a scale that takes it.
const std::map<std::string, std::string> kWideScale = {{"EQ_Min_dB", "-80"}, {"EQ_Max_dB", "15"}};

TEST_F(EqDeviceTest, GainCodesOfTheHardwareBands) {
    struct Case {
        const char* row;
        unsigned codes[5];
    } const cases[] = {
        {"0, 6, -6, 12, 12.5", {1024, 2044, 514, 4077, 4095}},
        {"-70, 12.1, -60.2, 0.1, -0.1", {1, 4095, 2, 1036, 1013}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.row);
        Restart();
        ASSERT_EQ(StartAndBringUp(Hardware(kWideScale), EqSetting(1, 0, 1, {Row(k.row)})), 0);
        for (int b = 1; b <= 5; ++b) EXPECT_EQ(Code(b), k.codes[b - 1]) << "band " << b;
    }
}

TEST_F(EqDeviceTest, BandFiveKeepsTheUpperBitsOfItsHighRegister) {
    ASSERT_EQ(StartAndBringUp(Hardware(kWideScale), EqSetting(1, 0, 1, {Row("0, 0, 0, 0, 12.5")})), 0);
    for (std::uint8_t upper : {0x90, 0xA0, 0x00, 0xF0}) {
        ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x129, std::uint8_t(upper | 0x03)));
        ASSERT_EQ(mgr.__Send_Profile_dB(mgr.Selected_Row(), 5, 5), 0);
        EXPECT_EQ(Reg(0x129), upper | 0x0F) << int(upper);
        EXPECT_EQ(Reg(0x128), 0xFF);
    }
    // Bands 1 to 4 have high registers of their own: their upper bits are cleared.
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x121, 0xF0));
    ASSERT_EQ(mgr.__Send_Profile_dB(mgr.Selected_Row(), 5, 1), 0);
    EXPECT_EQ(Reg(0x121), 0x04);
}

TEST_F(EqDeviceTest, AHardwareProfileWritesExactlyFiveBands) {
    ASSERT_EQ(StartUp(Hardware({{"EQ_MaxBandNumber", "5"}})), 0);
    ASSERT_EQ(BringUp(), 0);
    mgr.m_Config.MaxBandNumber = 9;
    ClearLog();
    ASSERT_EQ(mgr.__Send_Profile_dB(mgr.Selected_Row(), 9, -1), 0);
    EXPECT_EQ(Join(Trace()), "R100 W100=04 W120 W121 W122 W123 W124 W125 W126 W127 R129 W128 W129 E");
}

TEST_F(EqDeviceTest, TheSoftwareBlocksMatchTheirGoldenBytes) {
    ASSERT_EQ(StartAndBringUp(EqConfig()), 0);
    ASSERT_EQ(mgr.Init_EQ_Software(), 0);
    EXPECT_EQ(Block(11), velquin::test::ReadFixture("eq_parameters_5bands.bin"));
    ASSERT_EQ(mgr.__Send_Profile_dB(mgr.Selected_Row(), 5, -1), 0);
    EXPECT_EQ(Block(11), velquin::test::ReadFixture("eq_profile_5bands.bin"));
}

// Stored bands past the scale reach neither form of the device as they
// are: the driver gets them held to the scale and nothing that is no number,
// the chip the codes of the scale's ends.
TEST_F(EqDeviceTest, StoredBandsPastTheScaleAreSentHeldToIt) {
    const std::string row = "50.0, -50.0, inf, 1e30, nan, 0, 0, 0, 0, 0";
    ASSERT_EQ(StartAndBringUp(EqConfig(), EqSetting(1, 0, 1, {row})), 0);
    ASSERT_EQ(mgr.__Send_Profile_dB(mgr.Selected_Row(), 5, -1), 0);
    const std::vector<std::uint8_t> block = Block(11);
    const float sent[5] = {6, -6, 6, 6, 0};
    for (int b = 0; b < 5; ++b) EXPECT_EQ(F32(block, 6 + 4 * std::size_t(b)), sent[b]) << "band " << b + 1;
    Restart();
    ASSERT_EQ(StartAndBringUp(Hardware(), EqSetting(1, 0, 1, {row})), 0);
    const unsigned codes[5] = {2044, 514, 2044, 2044, 1024};
    for (int b = 1; b <= 5; ++b) EXPECT_EQ(Code(b), codes[b - 1]) << "band " << b;
}

// A band count past the rows (a configuration of 40 bands) must not carry
// the next profiles' values, or memory past the band table, to the driver.
TEST_F(EqDeviceTest, BlocksCarryNoMoreThanTheRowsHold) {
    ASSERT_EQ(StartAndBringUp(EqConfig()), 0);
    mgr.m_Config.MaxBandNumber = 40;
    ASSERT_EQ(mgr.__Send_Profile_dB(mgr.Selected_Row(), 40, -1), 0);
    std::vector<std::uint8_t> block = Block(11);
    ASSERT_EQ(block.size(), 286u);
    for (std::size_t slot = 10; slot < 32; ++slot) EXPECT_EQ(F32(block, 6 + 4 * slot), 0.0f) << slot;
    EXPECT_TRUE(std::all_of(block.begin() + 134, block.end(), [](std::uint8_t b) { return b == 0; }));
    ASSERT_EQ(mgr.Init_EQ_Software(), 0);
    block = Block(11);
    for (std::size_t slot = 10; slot < 35; ++slot) EXPECT_EQ(F32(block, 142 + 4 * slot), 0.0f) << slot;
    EXPECT_EQ(F32(block, 282), 1.5f);
}

// The configuration-access options, as the chip sees them in order.
TEST_F(EqDeviceTest, ConfigurationAccessFollowsTheOptions) {
    struct Case {
        const char* name;
        std::string config;
        int lastOnOff;
        int action;  // 0 switch off, 1 switch on, 2 profile of band 1, 3 the on/off button on
        const char* trace;
        int blocks;  // switch blocks sent to the driver
    } const cases[] = {
        {"hardware off, access kept", Hardware({{"EQ_UseEEPROM", "0"}}), 1, 0, "R100 W100=04 R129 W129 E", 0},
        {"hardware off, access released", Hardware({{"EQ_UseEEPROM", "1"}}), 1, 0,
         "R100 W100=04 R129 W129 R100 W100=00 E", 0},
        {"hardware on, access held", Hardware({{"EQ_UseEEPROM", "1"}}), 0, 1, "R100 W100=04 R129 W129 E", 0},
        {"hardware band while off", Hardware({{"EQ_UseEEPROM", "1"}}), 0, 2, "R100 W100=04 W120 W121 R100 W100=00 E",
         0},
        {"hardware band while on", Hardware({{"EQ_UseEEPROM", "1"}}), 1, 2, "R100 W100=04 W120 W121 E", 0},
        {"button on resends the bands", Hardware({{"EQ_UseEEPROM", "1"}}), 0, 3,
         "R100 W100=04 W120 W121 W122 W123 W124 W125 W126 W127 R129 W128 W129 R100 W100=00 E R100 W100=04 R129 "
         "W129 E",
         0},
        {"software on, chip handed over",
         EqConfig({{"EQ_UseEEPROM", "1"}, {"EQ_SoftwareTurnOffHardware", "1"}}), 0, 1, "R100 W100=04 R129 W129 E", 1},
        {"software off, chip handed back",
         EqConfig({{"EQ_UseEEPROM", "1"}, {"EQ_SoftwareTurnOffHardware", "1"}}), 1, 0,
         "R100 W100=04 R100 W100=00 E", 1},
        {"software alone", EqConfig({{"EQ_UseEEPROM", "1"}}), 1, 0, "", 1},
        {"software button on sends no bands", EqConfig({{"EQ_UseEEPROM", "1"}}), 0, 3, "", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Restart();
        ASSERT_EQ(StartAndBringUp(k.config, EqSetting(k.lastOnOff)), 0);
        ClearLog();
        const std::uint32_t before = machine.BlockCount(kV, kP, 11);
        switch (k.action) {
            case 0: ASSERT_EQ(mgr.__Send_OnOff(false), 0); break;
            case 1: ASSERT_EQ(mgr.__Send_OnOff(true), 0); break;
            case 2: ASSERT_EQ(mgr.__Send_Profile_dB(mgr.Selected_Row(), 5, 1), 0); break;
            case 3: mgr.Do_OnOff_Button(1); break;
        }
        EXPECT_EQ(Join(Trace()), k.trace);
        EXPECT_EQ(machine.BlockCount(kV, kP, 11) - before, std::uint32_t(k.blocks));
    }
}

TEST_F(EqDeviceTest, ClosingTheWindowSwitchesTheEqualiserOff) {
    TCloseAction action = caFree;
    // Without an active device nothing is sent.
    ASSERT_EQ(StartUp(EqConfig({{"EQ_UseEEPROM", "1"}, {"EQ_SoftwareTurnOffHardware", "1"}})), 0);
    ClearLog();
    mgr.On_FormClose(nullptr, action);
    EXPECT_TRUE(machine.ReportLog(kV, kP).empty());
    EXPECT_EQ(machine.BlockCount(kV, kP, 11), 0u);
    // Software form while on: the switch block, then the chip's access released.
    ASSERT_EQ(BringUp(), 0);
    ClearLog();
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(Join(Trace()), "R100 W100=00 E");
    EXPECT_EQ(Block(11)[1], 0);
    EXPECT_EQ(F32(Block(11), 2), 0.0f);
    // Hardware form: the chip's equaliser off.
    Restart();
    ASSERT_EQ(StartAndBringUp(Hardware()), 0);
    ClearLog();
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(Join(Trace()), "R100 W100=04 R129 W129 E");
    EXPECT_EQ(Reg(0x129) & 0x80, 0x80);
}

TEST_F(EqDeviceTest, AProfileOfZerosIsSentAsOff) {
    struct Case {
        const char* row;
        std::uint8_t sent;
    } const cases[] = {{"0.05, -0.05, 0, 0.09, -0.09", 0}, {"0, 0, 0, 0, -0.1", 1}, {"0, 0, 0, 0.1, 0", 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row);
        for (const std::string& config : {EqConfig(), Hardware()}) {
            Restart();
            ASSERT_EQ(StartAndBringUp(config, EqSetting(1, 0, 1, {Row(k.row)})), 0);
            if (config == Hardware()) {
                EXPECT_EQ(Reg(0x129) & 0x80, k.sent ? 0 : 0x80);
            } else {
                EXPECT_EQ(Block(11)[2], k.sent);
            }
            EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
            // Switching off tells an all-zero profile too, on either path.
            win::DebugCapture log;
            ASSERT_EQ(mgr.__Send_OnOff(false), 0);
            EXPECT_EQ(log.Contains(u"@@@@@ ALL current EQ dB ZERO! @@@@@\n"), k.sent == 0) << config;
        }
    }
}

TEST_F(EqDeviceTest, LoadTypesAndBandCounts) {
    struct Case {
        std::string config;
        int result, threeD, profile;
    } const cases[] = {
        {Hardware({{"EQ_MaxBandNumber", "4"}}), 1, 1, 2},
        {Hardware({{"EQ_MaxBandNumber", "6"}}), 1, 1, 2},
        {EqConfig({{"EQ_MaxBandNumber", "11"}}), 2, 1, 2},
        {EqConfig({{"EQ_MaxBandNumber", "10"}, {"EQ_WorkType", "3"}}), 0, 1, 2},
        {EqConfig({{"EQ_LoadType", "2"}}), 3, 1, 2},
        {EqConfig({{"EQ_LoadType", "0"}, {"EQ_Default3D_OnOff", "0"}, {"EQ_DefaultSelectProfile", "4"}}), 0, 0, 4},
        {EqConfig({{"EQ_LoadType", "1"}, {"EQ_Default3D_OnOff", "0"}}), 0, 1, 2},
        {EqConfig({{"EQ_VisibleType", "0"}, {"EQ_LoadType", "7"}}), 0, 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.config);
        Restart();
        ASSERT_EQ(StartUp(k.config, EqSetting(1, 1, 2)), 0);
        EXPECT_EQ(mgr.Init_LoadType(), k.result);
        EXPECT_EQ(mgr.m_Setting.Last3D_OnOff, k.threeD);
        EXPECT_EQ(mgr.m_Setting.LastSelectProfile, k.profile);
    }
}

TEST_F(EqDeviceTest, WithoutTheEqualiserNothingReachesTheDevice) {
    ASSERT_EQ(StartUp(EqConfig({{"EQ_VisibleType", "0"}})), 0);
    ClearLog();
    EXPECT_EQ(BringUp(), 0);
    EXPECT_EQ(mgr.m_PID, 0);
    mgr.m_PID = kP;
    EXPECT_EQ(mgr.Device_Remove(), 0);
    EXPECT_EQ(mgr.m_PID, kP);
    EXPECT_EQ(machine.BlockCount(kV, kP, 11), 0u);
}

// Each failing step of the bring-up gives its code and its line, with the
// steps before it done. The coordinator brings the managers up in its own
// order, so the equaliser drives its pin before the GPIO manager's turn.
TEST_F(EqDeviceTest, EveryFailingBringUpStep) {
    const std::string gpioSection = "[GPIO_Config]\r\nGpio_EQ=1, 3, 1\r\n";
    struct Case {
        int code;
        int lastOnOff;
        std::uint32_t failAt;  // the report of the equaliser's bring-up that fails, 0 none
        const char16_t* line;
    } const cases[] = {
        {0, 1, 0, nullptr},
        {0, 0, 0, nullptr},
        {2, 1, 1, u"***** __Send_Profile_dB ERROR! (ret = 1001) *****\n"},
        {3, 1, 28, u"***** __Send_OnOff ERROR! (ret = 1001) *****\n"},
        {4, 1, 37, u"***** __Send_3D_OnOff ERROR! (ret = 1) *****\n"},
        {5, 1, 50, u"***** g_GpioMgr.Set_GpioMode (EQ) ERROR! (ret = 3) *****\n"},
        {6, 1, 51, u"***** g_GpioMgr.Set_GpioActive (EQ) ERROR! (ret = 3) *****\n"},
        {7, 0, 51, u"***** g_GpioMgr.Set_GpioNonActive (EQ) ERROR! (ret = 3) *****\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.code << "/" << k.lastOnOff);
        Restart();
        ASSERT_EQ(StartUp(Hardware(), EqSetting(k.lastOnOff, 1, 1, {Row("6, 0, 0, 0, 0")}), 2, gpioSection), 0);
        // The chip is read first, so the reports counted are the managers'.
        g_ProgramMgr.m_VID = kV;
        g_ProgramMgr.m_PID = kP;
        ASSERT_EQ(g_ProgramMgr.__Get_ChipId(), 0);
        g_ProgramMgr.m_IsChipAccepted = true;
        if (k.failAt) {
            ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::FailAt, 0, k.failAt}));
        }
        win::DebugCapture log;
        EXPECT_EQ(BringUp(), k.code ? 3 + BASIC_MGR::MGR_KIND_EQ : 0);
        if (k.line) {
            EXPECT_TRUE(log.Contains(k.line)) << win::ToUtf8(log.All());
        }
        // The thumbs are placed before anything is sent.
        EXPECT_EQ(Thumb(1)->Top, 345);  // 6 dB: the top of the track
        const int reached = k.code ? k.code : 8;
        EXPECT_EQ(Code(1) == 2044, reached > 2);
        EXPECT_EQ((Reg(0x18A) & 0xC0) == 0xC0, reached > 4);
        EXPECT_EQ((machine.Device(kV, kP)->gpioMode & 0x08) != 0, reached > 5);
        if (k.code == 0) {
            EXPECT_EQ((machine.Device(kV, kP)->gpioValue & 0x08) != 0, k.lastOnOff == 1);
        }
    }
    // The software form's parameter block comes first.
    Restart();
    ASSERT_TRUE(machine.Plug(kV, kP, {.filterDriver = false}));
    ASSERT_EQ(StartUp(EqConfig()), 0);
    ASSERT_EQ(g_ProgramMgr.Init_LoadType(), 0);
    ClearLog();
    win::DebugCapture log;
    const _REPORT_FORMAT format = _5BYTE_REPORT;
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, sim::kDefaultChipId, &format), 1);
    EXPECT_TRUE(log.Contains(u"***** Set EQ parameters ERROR! *****\n"));
    EXPECT_TRUE(log.Contains(u"***** Init_EQ_Software ERROR! (ret = -1) *****\n"));
    EXPECT_TRUE(machine.ReportLog(kV, kP).empty());
    EXPECT_EQ(mgr.m_PID, kP);
}

}  // namespace
