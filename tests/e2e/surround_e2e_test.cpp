// The surround panel of the real program, used as a person would: speaker
// icons dragged and buttons clicked with xdotool, and what the simulated
// filter driver holds (velquin-sim block, reports) and AppConfig-V2.ini
// keeps afterwards. The geometry comes from the installed AppConfig file.
#include "app_fixture.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <utility>

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";
// Notebook_App's page starts 50 pixels below the window's client top.
constexpr int kPageTop = 50;
const char* const kSuffix[8] = {"LF", "RF", "C", "S", "LS", "RS", "LR", "RR"};

struct Block {
    int count = 0;
    std::vector<std::uint8_t> bytes;  // 286, or none when no block came
    float Float(std::size_t at) const {
        float f = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&f, bytes.data() + at, 4);
        return f;
    }
    // The position payload: eight distances, eight angles.
    std::vector<float> Positions() const {
        std::vector<float> f;
        for (int i = 0; i < 16; ++i) f.push_back(Float(6 + 4 * i));
        return f;
    }
};

class SurroundEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetIni(kConfig, "AppMain_LastSelectGroup", "7");
        m_CX = std::atoi(IniValue(kConfig, "Surround_Motion_Center_X").c_str());
        m_CY = std::atoi(IniValue(kConfig, "Surround_Motion_Center_Y").c_str());
        ASSERT_GT(m_CX, 0);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }

    // "x, y" of a key as two numbers.
    std::pair<int, int> Pair(const std::string& key) const {
        const std::string v = IniValue(kConfig, key);
        return {std::atoi(v.c_str()), std::atoi(v.c_str() + v.find(',') + 1)};
    }
    // The client point of an icon's centre at its saved place.
    std::pair<int, int> IconCentre(int index) const {
        const auto [x, y] = Pair(std::string("Surround_Current_") + kSuffix[index]);
        const int half = index == 3 ? 17 : 12;
        return {x + half, y + half + kPageTop};
    }
    // A button's centre from its skin entry's last four fields.
    std::pair<int, int> ButtonCentre(const std::string& name) const {
        std::string entry = IniValue("Skin/Default/SkinSetting.ini", name);
        std::vector<int> n;
        std::stringstream in(entry);
        for (std::string item; std::getline(in, item, ',');) n.push_back(std::atoi(item.c_str()));
        EXPECT_GE(n.size(), 4u) << name;
        if (n.size() < 4) return {0, 0};
        const std::size_t k = n.size();
        return {n[k - 4] + n[k - 2] / 2, n[k - 3] + n[k - 1] / 2 + kPageTop};
    }
    Block LastBlock(int code) const {
        Block b;
        std::stringstream out(Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", std::to_string(code)}));
        std::string line;
        if (!std::getline(out, line) || line.rfind("block ", 0) != 0) return b;
        b.count = std::atoi(line.c_str() + line.find("count=") + 6);
        while (std::getline(out, line)) {
            std::stringstream bytes(line.substr(line.find(':') + 1));
            for (std::string hex; bytes >> hex;) b.bytes.push_back(std::uint8_t(std::stoul(hex, nullptr, 16)));
        }
        return b;
    }
    int Blocks() const {
        const std::string all = Capture({kBin + "/velquin-sim", "reports", "E1E5", "5105"});
        const std::size_t at = all.find("\nblocks ");
        return at == std::string::npos ? -1 : std::atoi(all.c_str() + at + 8);
    }
    bool WaitForBlocks(int code, int count) {
        return WaitFor([&] { return LastBlock(code).count >= count; }, 20000);
    }
    // No code-2 block for ten ticks' time.
    bool Settles() {
        int seen = LastBlock(2).count;
        return WaitFor(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const int now = LastBlock(2).count;
                return std::exchange(seen, now) == now;
            },
            20000);
    }
    bool WaitForIni(const std::string& key, const std::string& value) {
        return WaitFor([&] { return IniValue(kConfig, key) == value; }, 20000);
    }
    // The distance that the driver gets for an icon centre dx, dy from the centre.
    static float Distance(int dx, int dy, int outer) {
        return float(double(float(std::sqrt(double(dx) * dx + double(dy) * dy))) * double(1.7f) / outer);
    }

    int m_CX = 0, m_CY = 0;
};

TEST_F(SurroundEndToEnd, ADraggedSpeakerReachesTheDriverAndTheFileWhenTheSaveTypeAsks) {
    for (const char* saveType : {"1", "0"}) {
        SCOPED_TRACE(std::string("save type ") + saveType);
        SetIni(kConfig, "Surround_SaveType", saveType);
        SetIni(kConfig, "Surround_Current_LS", IniValue(kConfig, "Surround_Default_LS"));
        const auto [x, y] = IconCentre(4);  // LS, left of the centre
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        const int before = LastBlock(2).count;
        Drag(x, y, x + 10, y);  // towards the centre, inside its ring
        ASSERT_TRUE(WaitForBlocks(2, before + 1)) << app.Err();
        const Block b = LastBlock(2);
        EXPECT_EQ(b.bytes.at(1), 2);  // the position command
        const int dx = x + 10 - m_CX, dy = m_CY - (y - kPageTop);
        EXPECT_EQ(b.Float(6 + 4 * 4), Distance(dx, dy, 104));
        EXPECT_EQ(b.Float(6 + 4 * (8 + 4)), float(std::numbers::pi));
        const std::string moved = std::to_string(x + 10 - 12) + ", " + std::to_string(y - kPageTop - 12);
        if (std::string(saveType) == "1") {
            EXPECT_TRUE(WaitForIni("Surround_Current_LS", moved)) << IniValue(kConfig, "Surround_Current_LS");
        }
        CloseApp(app);
        if (std::string(saveType) == "0") {
            EXPECT_NE(IniValue(kConfig, "Surround_Current_LS"), moved);
        }
    }
}

TEST_F(SurroundEndToEnd, ADragOutsideEveryRegionLeavesTheSpeakerWhereItWas) {
    const auto [x, y] = IconCentre(2);  // C, straight above the centre
    const std::string saved = IniValue(kConfig, "Surround_Current_C");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const int count = LastBlock(2).count;
    Drag(x, y, x + 90, y + 20);  // far right: out of its sector
    // The release sends the places again, unchanged.
    ASSERT_TRUE(WaitForBlocks(2, count + 1)) << app.Err();
    const Block b = LastBlock(2);
    EXPECT_EQ(b.bytes.at(1), 2);
    EXPECT_EQ(b.Float(6 + 4 * 2), Distance(0, m_CY - (y - kPageTop), 104));
    EXPECT_EQ(b.Float(6 + 4 * (8 + 2)), float(std::numbers::pi / 2));
    CloseApp(app);
    EXPECT_EQ(IniValue(kConfig, "Surround_Current_C"), saved);
}

TEST_F(SurroundEndToEnd, TheMotionButtonCirclesTheSpeakersOneBlockPerTick) {
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const int start = LastBlock(2).count;
    const int allStart = Blocks();
    const auto [cx, cy] = ButtonCentre("Image4S_Surround_CW_Button");
    Click(cx, cy);
    ASSERT_TRUE(WaitForBlocks(2, start + 3)) << app.Err();
    // Successive blocks carry new places: each tick moves the speakers.
    std::vector<float> last = LastBlock(2).Positions();
    for (int k = 0; k < 3; ++k) {
        const int seen = LastBlock(2).count;
        ASSERT_TRUE(WaitForBlocks(2, seen + 1));
        const std::vector<float> now = LastBlock(2).Positions();
        EXPECT_NE(now, last) << "tick " << k;
        last = now;
    }
    EXPECT_TRUE(WaitForIni("Surround_LastMotion", "-1"));
    // Stop: a click on the same button. A tick lets the window paint before
    // it sends, and the click may be handled in that paint: that tick's block
    // still goes out, once, after the stop. It follows the stop's saves, which
    // on a slow disk can outlast any quiet time, and a click made meanwhile is
    // handled in the same paint, before it: it is looked for after the switch.
    Click(cx, cy);
    ASSERT_TRUE(WaitForIni("Surround_LastMotion", "0"));
    const int atStop = LastBlock(2).count;
    // A timer still running would never let the blocks settle.
    ASSERT_TRUE(Settles()) << app.Err();
    const int late = LastBlock(2).count - atStop;
    EXPECT_LE(late, 1);
    const auto [ox, oy] = ButtonCentre("Image2S_Surround_OnOff_Button");
    Click(ox, oy);
    ASSERT_TRUE(WaitForIni("Surround_LastOnOff", "1"));
    ASSERT_TRUE(Settles()) << app.Err();
    // The switch sends two code-2 blocks (positions, switch); beside them, at
    // most the one late tick.
    const int sinceStop = LastBlock(2).count - atStop;
    EXPECT_TRUE(late == 1 ? sinceStop == 3 : sinceStop == 2 || sinceStop == 3) << sinceStop;
    // Every other block since the start was the motion's, but the echo switch.
    EXPECT_EQ((Blocks() - allStart) - (LastBlock(2).count - start), 1);
    CloseApp(app);
}

TEST_F(SurroundEndToEnd, OnOffAndEchoReachTheDriver) {
    SetIni(kConfig, "Surround_LastOnOff", "0");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // The bring-up: the echo command and the echo switch, off.
    Block echo = LastBlock(3);
    EXPECT_EQ(echo.count, 2);
    EXPECT_EQ(echo.bytes.at(1), 0);
    EXPECT_EQ(echo.bytes.at(2), 0);
    const int before = LastBlock(2).count;
    const int allBefore = Blocks();
    const auto [ox, oy] = ButtonCentre("Image2S_Surround_OnOff_Button");
    Click(ox, oy);
    ASSERT_TRUE(WaitForIni("Surround_LastOnOff", "1")) << app.Err();
    ASSERT_TRUE(Settles()) << app.Err();
    // the positions and the switch, then the echo switch
    EXPECT_EQ(LastBlock(2).count, before + 2);
    EXPECT_EQ(Blocks(), allBefore + 3);
    const Block on = LastBlock(2);
    EXPECT_EQ(on.bytes.at(0), 2);
    EXPECT_EQ(on.bytes.at(1), 0);
    EXPECT_EQ(on.bytes.at(2), 1);
    echo = LastBlock(3);
    EXPECT_EQ(echo.count, 3);
    EXPECT_EQ(echo.bytes.at(2), 1);
    // Closing switches both off and keeps the saved state on.
    CloseApp(app);
    EXPECT_EQ(LastBlock(2).bytes.at(2), 0);
    echo = LastBlock(3);
    EXPECT_EQ(echo.count, 5);  // the echo command again, then its switch
    EXPECT_EQ(echo.bytes.at(2), 0);
    EXPECT_EQ(IniValue(kConfig, "Surround_LastOnOff"), "1");
}

}  // namespace
