// The lighting panel of the real program on the type-2 window: a mode chosen
// from the lighting-mode menu, the speed thumb dragged and Save to hardware
// clicked, with what the simulated chip's LED registers and the lighting
// controller behind it hold afterwards (read with velquin-sim).
#include "app_fixture.h"

#include <chrono>
#include <cstdlib>
#include <sstream>


namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";
// Notebook_App's page starts 50 pixels below the window's client top; the
// lighting controls keep their designed places (the skin gives no bounds).
constexpr int kPageTop = 50;
constexpr int kModeButtonX = 821, kModeButtonY = 369, kModeButtonW = 150, kModeButtonH = 50;
constexpr int kThumbTop = 536, kThumbSide = 24;
constexpr int kSaveX = 861, kSaveY = 425;

// The thumb's Left at a step, as the lighting places it (single-precision step).
int ThumbLeft(int min, int max, int parts, int step) {
    const float size = float(double(max - min) / double(parts));
    return int(float(double(step) * double(size) + double(min)));
}

class LedEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The lighting group is the selected one, so presses act at once.
        SetIni(kConfig, "AppMain_LastSelectGroup", "11");
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }
    // The controller path, with short pauses so that a step is quick.
    void UseController(int pause = 5) {
        SetIni(kConfig, "LED_UseMCU", "1");
        SetIni(kConfig, "LED_I2C_ContinueSleepTime", std::to_string(pause));
    }
    // A register of the lighting controller from velquin-sim mcu's hex lines.
    int Mcu(int target, bool saved = false) const {
        std::vector<std::string> args = {kBin + "/velquin-sim", "mcu", "E1E5", "5105"};
        if (saved) args.push_back("--saved");
        const std::string out = Capture(args);
        char line[8];
        std::snprintf(line, sizeof line, "\n%02X:", target & 0xF0);
        const std::size_t at = out.find(line);
        if (at == std::string::npos) return 0;  // zero lines are left out
        return int(std::strtol(out.c_str() + at + 5 + 3 * (target & 0x0F), nullptr, 16));
    }
    int McuSaves() const {
        const std::string out = Capture({kBin + "/velquin-sim", "mcu", "E1E5", "5105"});
        const std::size_t at = out.find("saves ");
        return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
    }
    // Opens the lighting-mode menu under its button and clicks the item at
    // that place of the menu (1 = the first); its rows are of one height.
    void ChooseFromMenu(int position, int items = 7) {
        Click(kModeButtonX + kModeButtonW / 2, kPageTop + kModeButtonY + kModeButtonH / 2);
        std::string menu;
        ASSERT_TRUE(WaitFor([&] {
            for (const std::string& id : VisibleWindows(m_App->Pid()))
                if (id != m_Window) menu = id;
            return !menu.empty();
        })) << "the menu opens";
        const std::string shell = Capture({"xdotool", "getwindowgeometry", "--shell", menu});
        auto value = [&](const std::string& key) {
            const std::size_t at = shell.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
        };
        const int x = value("X"), y = value("Y"), w = value("WIDTH"), h = value("HEIGHT");
        ASSERT_GT(h, 0);
        const int rowY = y + (2 * position - 1) * h / (2 * items);
        RunToEnd({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(rowY), "sleep", "0.1", "click", "1"},
                 "/dev/null");
    }
    Program* m_App = nullptr;
};

// The menu lists LED_Mode_Sequence: MODE1 to MODE6, then MODE0.
TEST_F(LedEndToEnd, AModeFromTheMenuSetsTheChipsLedRegisters) {
    Program app;
    m_App = &app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    struct Choice {
        int position;
        int bits;  // 0x434 and 0x435: mode bits 6-7, option bits 4-5
        int mask;  // OFF writes the mode bits alone
    };
    for (const Choice c : {Choice{2, 0xC0, 0xF0}, Choice{5, 0x90, 0xF0}, Choice{7, 0x00, 0xC0}}) {
        SCOPED_TRACE(c.position);
        ChooseFromMenu(c.position);
        EXPECT_TRUE(WaitFor([&] { return (Reg(0x435) & c.mask) == c.bits && (Reg(0x434) & c.mask) == c.bits; }))
            << std::hex << Reg(0x434) << " " << Reg(0x435);
    }
    // Multi-colour breath sent its seven colours of the setting section.
    EXPECT_EQ(Reg(0x43A), 0xFF);
    EXPECT_EQ(Reg(0x43A + 3 * 6 + 2), 0xFF);
    CloseApp(app);
    EXPECT_EQ(IniValue(kConfig, "LED_LastMode"), "0");
}

TEST_F(LedEndToEnd, WithTheControllerTheMenuChoiceReachesItsRegisters) {
    UseController();
    Program app;
    m_App = &app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // The bring-up sent the last mode, Rainbow, with its speed.
    EXPECT_TRUE(WaitFor([&] { return Mcu(0xA5) == 128; }));
    ChooseFromMenu(2);  // Single Color Blink: LED 1 cyan, then 0xA3 with the speed
    EXPECT_TRUE(WaitFor([&] { return Mcu(0xA3) == 128; }));
    EXPECT_EQ(Mcu(0x2A), 0x00);
    EXPECT_EQ(Mcu(0x2B), 0xFF);
    EXPECT_EQ(Mcu(0x2C), 0xFF);
    CloseApp(app);
}

TEST_F(LedEndToEnd, TheSpeedThumbSetsTheSpeedRegisters) {
    Program app;
    m_App = &app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const int min = std::atoi(IniValue(kConfig, "LED_ThumbMinPos").c_str());
    const int max = std::atoi(IniValue(kConfig, "LED_ThumbMaxPos").c_str());
    const int left = ThumbLeft(min, max, 255, 128);
    const int y = kPageTop + kThumbTop + kThumbSide / 2;
    // To the fastest end: Rainbow's registers 0x432 and 0x431.
    Drag(left + kThumbSide / 2, y, max + kThumbSide / 2, y);
    EXPECT_TRUE(WaitFor([&] { return Reg(0x432) == 0x7F && Reg(0x431) == 0x70; }))
        << std::hex << Reg(0x432) << " " << Reg(0x431);
    // And back to the slowest.
    Drag(max + kThumbSide / 2, y, min + kThumbSide / 2, y);
    EXPECT_TRUE(WaitFor([&] { return Reg(0x432) == 0x0F && Reg(0x431) == 0x00; }));
    CloseApp(app);
    EXPECT_EQ(IniValue(kConfig, "LED_Mode4_LastSpeed"), "0");
}

TEST_F(LedEndToEnd, SaveToHardwareKeepsTheControllersStateOverAPlug) {
    UseController();
    Program app;
    m_App = &app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_TRUE(WaitFor([&] { return Mcu(0xA5) == 128; }));
    Click(kSaveX + 40, kPageTop + kSaveY + 12);
    ASSERT_TRUE(WaitFor([&] { return McuSaves() == 1; }));
    EXPECT_EQ(Mcu(0xA5, true), 128);
    EXPECT_EQ(Mcu(0xF7, true), 1);
    CloseApp(app);
    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    EXPECT_EQ(Mcu(0xA5), 128);
    EXPECT_EQ(Mcu(0x2E + 3), 0xFF);  // Rainbow's LED 1, red
}

// A close while a worker sends a long controller step (16 LEDs with 250 ms
// after each colour byte: some twelve seconds) ends the program at once, on
// both layouts: on layout 1 the hardware equaliser's close writes to the
// chip, which must not wait for the step.
TEST_F(LedEndToEnd, ACloseDuringAModeStepEndsTheProgramAtOnce) {
    struct Layout {
        const char* type;
        const char* config;
        const char* skin;
        int pageX, pageY;  // the Lighting page's caption; -1 when the panel is always shown
        int ringX, ringY;
    };
    for (const Layout l : {Layout{"1", "AppConfig-V1.ini", "Compact", 80, 351, 448, 184},
                           Layout{"2", kConfig, "Default", -1, -1, -1, -1}}) {
        SCOPED_TRACE(std::string("layout ") + l.type);
        ASSERT_EQ(Sim({"reset"}), 0);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
        SetIni("SetupLayout.ini", "MainForm_UI_Type", l.type);
        SetIni("SetupLayout.ini", "DefaultSkin", l.skin);
        SetIni("SetupLayout.ini", "AppSkin", l.skin);
        SetIni(l.config, "LED_UseMCU", "1");
        SetIni(l.config, "LED_I2C_ContinueSleepTime", "250");
        SetIni(l.config, "LED_Number", "16");
        Program app;
        m_App = &app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        ASSERT_TRUE(WaitFor([&] { return Mcu(0xA5) == 128; })) << "the bring-up's Rainbow has been sent";
        if (l.pageX >= 0) Click(l.pageX, l.pageY);
        if (l.ringX >= 0) Click(l.ringX, l.ringY);
        else ChooseFromMenu(6);
        ASSERT_TRUE(WaitFor([&] { return Mcu(0x4E + 3) != 0; })) << "the step has begun";
        CloseApp(app);
        // A close that waited would have let the step reach its command; the
        // time itself is bench/lighting_waits.sh's.
        EXPECT_NE(Mcu(0xAB), 128) << "the step was cut short before its command";
        const std::string err = app.Err();
        const std::size_t end = err.find("Kill thread!");
        ASSERT_NE(end, std::string::npos) << err;
        EXPECT_EQ(err.find("ERROR!", end), std::string::npos) << "a device send ran after the close: " << err;
    }
}

}  // namespace
