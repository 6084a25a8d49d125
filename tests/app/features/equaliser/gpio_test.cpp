// The GPIO manager: its switch entries, the results of its pin operations,
// and the mode and write reports of every report shape with each active
// level, against the simulated chip.
#include "tests/app/features/equaliser/eq_fixture.h"

using namespace eq_test;

namespace {

// Fixture for the pin tests. A test writes an AppConfig text with Read, gives the manager a device
// through Init_Device, empties the simulated machine's log and then calls one or more pin
// operations. What reached the chip is judged from the logged reports, so a log not cleared after
// Init_Device could mix earlier traffic into the result.
class GpioTest : public EqTest {
protected:
    // The ASSERT leaves only this helper, not the calling test: after a failed read the test goes
    // on with whatever entries the manager holds.
    void Read(const std::string& sections) {
        WriteConfig(sections);
        ASSERT_EQ(gpio.Get_Config_Setting_FromINI(), 0);
    }
    // The output reports of a device since its log was cleared.
    std::vector<std::vector<std::uint8_t>> Outputs(WORD product) {
        std::vector<std::vector<std::uint8_t>> out;
        // Direction 0 marks a report sent to the device. The log order is kept, so index 0 is the
        // first report sent.
        for (const auto& r : machine.ReportLog(kV, product))
            if (r.direction == 0) out.push_back(r.bytes);
        return out;
    }
};

TEST_F(GpioTest, SwitchValuesReadAsThreeNumbers) {
    // A value needs exactly three comma-separated fields, and a trailing comma counts as opening a
    // fourth. Inside a field, blanks around the number are skipped and an empty or non-numeric
    // text gives 0, so "1,,1" is enable 1, pin 0, level 1. A wholly empty value is no error: it
    // gives a disabled entry of zeros.
    struct Case {
        const char* text;
        int result, enable, pin, level;
    } const cases[] = {
        {"1, 3, 1", 0, 1, 3, 1},  {"1,3 ,0", 0, 1, 3, 0},    {"1,,1", 0, 1, 0, 1},  {"", 0, 0, 0, 0},
        {" -2,+7,x", 0, -2, 7, 0}, {"1, 3", 1, 9, 9, 9},     {"1, 3, 1, 0", 1, 9, 9, 9},
        {"1, 3, 1,", 1, 9, 9, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // The nines show whether the parser touched the entry: a refused text must leave the three
        // of them in place, not a half-filled switch.
        GPIO_MGR::_GPIO_SWITCH entry{9, 9, 9};
        win::DebugCapture log;
        EXPECT_EQ(gpio.GPIO_Parse_Switch(win::FromUtf8(k.text), &entry), k.result);
        EXPECT_EQ(entry.Enable, k.enable);
        EXPECT_EQ(entry.Pin, k.pin);
        EXPECT_EQ(entry.ActiveLevel, k.level);
        EXPECT_EQ(log.Contains(u"***** GPIO_Parse_Switch ERROR! *****\n"), k.result != 0);
    }
}

TEST_F(GpioTest, TheSectionsFillTheEntriesAndAMalformedOneStopsTheRead) {
    // The same Magician key stands in two sections with pins 6 and 7, so the pin read tells which
    // section was used. A ScanEnable that is no number reads as 0.
    Read("[GPIO_Config]\r\nGpio_ScanEnable=abc\r\nGpio_EQ=1, 4, 0\r\nGpio_LED=1,5,1\r\nGpio_Magician=1,6,1\r\n"
         "[GpioControl]\r\nGpio_Magician=1, 7, 1\r\n");
    EXPECT_EQ(gpio.m_Config.ScanEnable, 0);
    EXPECT_EQ(gpio.m_Config.EQ.Pin, 4);
    EXPECT_EQ(gpio.m_Config.LED.Pin, 5);
    EXPECT_EQ(gpio.m_Config.Magician.Pin, 7);  // only from its own section
    EXPECT_EQ(gpio.m_Config.ENC.Enable, 0);

    // The second read stops at EQ, which has two fields only. ENC comes before it and is already
    // stored, Surround comes after it and is not, so a failed read leaves a mix of new and old
    // entries rather than rolling back.
    WriteConfig("[GPIO_Config]\r\nGpio_ENC=1,2,1\r\nGpio_EQ=1,3\r\nGpio_Surround=1,8,1\r\n");
    win::DebugCapture log;
    EXPECT_EQ(gpio.Get_Config_Setting_FromINI(), 1);
    EXPECT_TRUE(log.Contains(u"***** __Parse_Switch (EQ) ERROR! *****\n"));
    EXPECT_EQ(gpio.m_Config.ENC.Pin, 2);
    EXPECT_EQ(gpio.m_Config.EQ.Pin, 4);        // kept from the read before
    EXPECT_EQ(gpio.m_Config.Surround.Enable, 0);  // never reached
}

TEST_F(GpioTest, PinOperationsAnswerForKindDeviceAndEnable) {
    // EQ is disabled and LED enabled on the same pin, so the answers can be told apart: 1 for a
    // kind that has no switch entry, 2 for a zero vendor or product, 0 for a disabled entry.
    Read("[GPIO_Config]\r\nGpio_EQ=0, 3, 1\r\nGpio_LED=1, 3, 1\r\n");
    ASSERT_EQ(gpio.Init_Device(true, kV, kP, sim::kDefaultChipId, &g_ProgramMgr.m_ReportFormat), 0);
    ClearLog();
    EXPECT_EQ(gpio.Set_GpioMode(kV, kP, BASIC_MGR::MGR_KIND_AGC, 1), 1);
    // Both the kind and the identity are unusable here. The answer 1 shows that the kind is
    // checked first.
    EXPECT_EQ(gpio.Set_GpioActive(0, 0, BASIC_MGR::MGR_KIND_AGC), 1);
    EXPECT_EQ(gpio.Set_GpioMode(0, kP, BASIC_MGR::MGR_KIND_EQ, 1), 2);
    EXPECT_EQ(gpio.Set_GpioNonActive(kV, 0, BASIC_MGR::MGR_KIND_LED), 2);
    EXPECT_EQ(gpio.Set_GpioActive(kV, kP, BASIC_MGR::MGR_KIND_EQ), 0);  // disabled entry
    // A disabled entry answers 0 like a success, so only the empty log proves that nothing was
    // sent.
    EXPECT_TRUE(machine.ReportLog(kV, kP).empty());
}

// The mode report and the write report of pin 3, and of pin 9 whose bits
// live in the flags byte, in each shape and with each active level.
TEST_F(GpioTest, ReportsOfEveryShapeAndLevel) {
    using Bytes = std::vector<std::uint8_t>;
    // Pin 3 is bit 3, 0x08, in a mask byte and a value byte. Pins 8 and 9 use the flags byte
    // instead: the mask at bits 2 and 3, the value at bits 0 and 1. So pin 8 driven high turns
    // 0x34 into 0x35, and pin 9 turns 0x38 into 0x3A. Non-active sends the opposite of the active
    // level, which is why level 0 non-active sets the value bit.
    struct Case {
        WORD product;
        _REPORT_FORMAT format;
        int pin, level;
        bool active;
        Bytes mode, write;
    } const cases[] = {
        {sim::kProductId4, _4BYTE_REPORT, 3, 1, true, {1, 0x00, 0x08, 0xB0}, {1, 0x08, 0x08, 0xB0}},
        {sim::kProductId4, _4BYTE_REPORT, 3, 1, false, {1, 0x00, 0x08, 0xB0}, {1, 0x00, 0x08, 0xB0}},
        {sim::kProductId4, _4BYTE_REPORT, 3, 0, true, {1, 0x00, 0x08, 0xB0}, {1, 0x00, 0x08, 0xB0}},
        {sim::kProductId4, _4BYTE_REPORT, 3, 0, false, {1, 0x00, 0x08, 0xB0}, {1, 0x08, 0x08, 0xB0}},
        {kP, _5BYTE_REPORT, 3, 1, true, {0, 0x60, 0x00, 0x08, 0x30}, {0, 0x60, 0x08, 0x08, 0x30}},
        {kP, _5BYTE_REPORT, 3, 0, true, {0, 0x60, 0x00, 0x08, 0x30}, {0, 0x60, 0x00, 0x08, 0x30}},
        {kP, _5BYTE_REPORT, 3, 0, false, {0, 0x60, 0x00, 0x08, 0x30}, {0, 0x60, 0x08, 0x08, 0x30}},
        {sim::kProductId8, _8BYTE_REPORT, 3, 1, true, {1, 0, 0x08, 0x30, 0, 0, 0, 0x80},
         {1, 0x08, 0x08, 0x30, 0, 0, 0, 0xB0}},
        {sim::kProductId8, _8BYTE_REPORT, 3, 1, false, {1, 0, 0x08, 0x30, 0, 0, 0, 0x80},
         {1, 0x00, 0x08, 0x30, 0, 0, 0, 0xB0}},
        {sim::kProductId8, _8BYTE_REPORT, 9, 1, true, {1, 0, 0x00, 0x38, 0, 0, 0, 0x80},
         {1, 0x00, 0x00, 0x3A, 0, 0, 0, 0xB0}},
        {kP, _5BYTE_REPORT, 8, 0, false, {0, 0x60, 0x00, 0x00, 0x34}, {0, 0x60, 0x00, 0x00, 0x35}},
        // Level 2 is sent as 2 when active, which is not a level bit of 1.
        {kP, _5BYTE_REPORT, 3, 2, true, {0, 0x60, 0x00, 0x08, 0x30}, {0, 0x60, 0x00, 0x08, 0x30}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.product << std::dec << " pin " << k.pin << " level "
                                        << k.level << (k.active ? " active" : " non-active"));
        Restart();
        const int shape = k.format.OutputLength;
        // The kP device is there after Restart; the other products must be plugged with the report
        // length of their shape before Init_Device can find them.
        if (k.product != kP) {
            ASSERT_TRUE(machine.Plug(kV, k.product, sim::kDefaultChipId, shape));
        }
        Read("[GPIO_Config]\r\nGpio_EQ=1, " + std::to_string(k.pin) + ", " + std::to_string(k.level) + "\r\n");
        _REPORT_FORMAT format = k.format;
        ASSERT_EQ(gpio.Init_Device(true, kV, k.product, sim::kDefaultChipId, &format), 0);
        machine.ClearReportLog(kV, k.product);
        ASSERT_EQ(gpio.Set_GpioMode(kV, k.product, BASIC_MGR::MGR_KIND_EQ, 1), 0);
        ASSERT_EQ(k.active ? gpio.Set_GpioActive(kV, k.product, BASIC_MGR::MGR_KIND_EQ)
                           : gpio.Set_GpioNonActive(kV, k.product, BASIC_MGR::MGR_KIND_EQ),
                  0);
        const auto out = Outputs(k.product);
        // One mode report and one write report, no more. The ASSERT also guards the two index
        // reads below.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], k.mode);
        EXPECT_EQ(out[1], k.write);
    }
}

TEST_F(GpioTest, AFailedCommandLogsOnceAndClosesTheSequence) {
    Read("[GPIO_Config]\r\nGpio_EQ=1, 3, 1\r\n");
    const _REPORT_FORMAT format = _5BYTE_REPORT;
    ASSERT_EQ(gpio.Init_Device(true, kV, kP, sim::kDefaultChipId, &format), 0);
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::FailAt, 0, 1}));
    ClearLog();
    win::DebugCapture log;
    EXPECT_EQ(gpio.Set_GpioActive(kV, kP, BASIC_MGR::MGR_KIND_EQ), 3);
    int failures = 0;
    // rfind with position 0 matches only at the start of a line, so this counts the lines that
    // open with the error stars.
    for (const auto& line : log.Texts()) failures += line.rfind(u"*****", 0) == 0;
    EXPECT_EQ(failures, 1);
    // Two codes are in play: the logged 1 comes from the inner command, while the caller gets 3
    // for a failed pin command.
    EXPECT_TRUE(log.Contains(u"***** GPIO_Set to EQ ON type ERROR! (ret = 1) *****\n"));
    EXPECT_EQ(Join(Trace()), "E");
}

// Only the pin's low byte would reach the device: pin 256 would drive pin 0.
TEST_F(GpioTest, APinTheDeviceDoesNotHaveIsRefused) {
    // 10 is the first number past the last pin, 256 has a low byte of 0, and -1 a low byte of
    // 0xFF. The read and Init_Device accept them; the refusal comes at the pin operation.
    for (int pin : {10, 256, -1}) {
        SCOPED_TRACE(pin);
        Restart();
        Read("[GPIO_Config]\r\nGpio_EQ=1, " + std::to_string(pin) + ", 1\r\n");
        const _REPORT_FORMAT format = _5BYTE_REPORT;
        ASSERT_EQ(gpio.Init_Device(true, kV, kP, sim::kDefaultChipId, &format), 0);
        ClearLog();
        win::DebugCapture log;
        EXPECT_EQ(gpio.Set_GpioMode(kV, kP, BASIC_MGR::MGR_KIND_EQ, 1), 3);
        EXPECT_EQ(gpio.Set_GpioActive(kV, kP, BASIC_MGR::MGR_KIND_EQ), 3);
        EXPECT_TRUE(log.Contains(u"out of range 0 to 9"));
        EXPECT_TRUE(machine.ReportLog(kV, kP).empty());
        // Pin 0 in particular must still be low, which is what a truncated 256 would have changed.
        EXPECT_EQ(machine.Device(kV, kP)->gpioValue, 0);
    }
}

}  // namespace
