// The speaker and play-gain panel of the real program, used as a person
// would: the thumb dragged and the switches clicked with xdotool, the
// simulated endpoint's volume and mute changed from outside as Windows would,
// and what the screen, the simulated chip and AppConfig-V2.ini show after.
#include "app_fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "app/core/slider.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";
constexpr char kSkin[] = "Skin/Default/SkinSetting.ini";
// Notebook_App's page starts 50 pixels below the window's client top.
constexpr int kPageTop = 50;

struct Box {
    int x, y, w, h;
    int CenterX() const { return x + w / 2; }
    int CenterY() const { return y + h / 2; }
};

class SpeakerEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The volume control group is the selected one from the start, so a
        // press on its controls leaves the panel's highlight as it is.
        SetIni(kConfig, "AppMain_LastSelectGroup", "12");
        m_Min = std::atoi(IniValue(kConfig, "Speaker_ThumbMinPos").c_str());
        m_Max = std::atoi(IniValue(kConfig, "Speaker_ThumbMaxPos").c_str());
        m_Parts = std::atoi(IniValue(kConfig, "Speaker_Parts").c_str());
        ASSERT_LT(m_Min, m_Max);
        ASSERT_GT(m_Parts, 0);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }

    // A control's place in the window's client area, from the last four
    // numbers of its entry in the installed skin.
    Box SkinBox(const std::string& control) const {
        std::vector<int> numbers;
        std::stringstream entry(IniValue(kSkin, control));
        for (std::string item; std::getline(entry, item, ',');) numbers.push_back(std::atoi(item.c_str()));
        EXPECT_GE(numbers.size(), 4u) << control;
        if (numbers.size() < 4) return {};
        const std::size_t n = numbers.size();
        return {numbers[n - 4], numbers[n - 3] + kPageTop, numbers[n - 2], numbers[n - 1]};
    }
    // The same from the installed English language, whose file is UTF-16LE.
    Box LanguageBox(const std::string& control) const {
        const std::string bytes = ReadFile((m_Folder / "Language/English/Language.ini").string());
        std::u16string text(bytes.size() / 2, u'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
        const std::size_t at = text.find(u"\n" + std::u16string(control.begin(), control.end()) + u"=");
        EXPECT_NE(at, std::u16string::npos) << control;
        if (at == std::u16string::npos) return {};
        const std::size_t end = text.find_first_of(u"\r\n", at + 1);
        std::vector<int> numbers;
        for (std::size_t start = at, comma; start < end; start = comma + 1) {
            comma = std::min(text.find(u',', start), end);
            numbers.push_back(std::atoi(std::string(text.begin() + long(start), text.begin() + long(comma)).c_str()));
        }
        const std::size_t n = numbers.size();
        return {numbers[n - 4], numbers[n - 3] + kPageTop, numbers[n - 2], numbers[n - 1]};
    }
    int ThumbLeft(int volume) const { return Step_To_ThumbPos(m_Min, m_Max, volume, m_Parts); }
    QImage Thumb(const QImage& screen, int left) const {
        const Box t = SkinBox("Image_Speaker_Thumb");
        return Area(screen, left, t.y, t.w, t.h);
    }
    QImage Part(const QImage& screen, const Box& b) const { return Area(screen, b.x, b.y, b.w, b.h); }
    // The Left at which the thumb's picture stands on the screen, -1 when it
    // stands nowhere along the bar.
    int FindThumb(const QImage& screen, const QImage& thumb) const {
        for (int left = m_Min - 5; left <= m_Max + 5; ++left)
            if (Thumb(screen, left) == thumb) return left;
        return -1;
    }

    int m_Min = 0, m_Max = 0, m_Parts = 0;
};

TEST_F(SpeakerEndToEnd, DraggingTheThumbSetsTheEndpointVolumeItShows) {
    // Inside the bar, away from its rounded ends: the thumb's picture then
    // looks the same wherever it stands.
    struct Case {
        int start, dx;
    };
    for (const Case c : {Case{30, 60}, Case{75, -40}}) {
        SCOPED_TRACE("from " + std::to_string(c.start) + " by " + std::to_string(c.dx));
        ASSERT_EQ(SetEndpoint("speaker-volume", c.start), 0);
        SetIni(kConfig, "Speaker_LastVolume", "33");
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        const int oldLeft = ThumbLeft(c.start);
        const QImage before = Screen("before");
        const QImage thumb = Thumb(before, oldLeft);
        ASSERT_EQ(FindThumb(before, thumb), oldLeft) << "the thumb shows the device's volume at the start";

        const Box t = SkinBox("Image_Speaker_Thumb");
        Drag(oldLeft + t.w / 2, t.CenterY(), oldLeft + t.w / 2 + c.dx, t.CenterY());
        // The grip inside the thumb is kept, so the thumb ends where the pointer took it.
        const int newLeft = oldLeft + c.dx;
        const int volume = ThumbPos_To_Step(m_Min, m_Max, newLeft, m_Parts);
        EXPECT_TRUE(WaitFor([&] { return Endpoint("speaker-volume") == volume; }))
            << "endpoint " << Endpoint("speaker-volume") << ", thumb " << volume;
        QImage after;
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) {
            after = s;
            return FindThumb(s, thumb) == newLeft;
        })) << "the thumb stands at " << FindThumb(after, thumb);
        EXPECT_NE(Thumb(after, oldLeft), thumb) << "the thumb left its old place";
        EXPECT_EQ(ThumbPos_To_Step(m_Min, m_Max, FindThumb(after, thumb), m_Parts), Endpoint("speaker-volume"));

        CloseApp(app);
        EXPECT_EQ(IniValue(kConfig, "Speaker_LastVolume"), "33") << "the volume is never saved";
    }
}

TEST_F(SpeakerEndToEnd, TheSwitchAndItsCaptionMuteAndUnmuteTheEndpointAndShowIt) {
    // Without the poll the face can only come from the click itself.
    SetIni(kConfig, "Speaker_SyncSystemVolume", "0");
    ASSERT_EQ(SetEndpoint("speaker-mute", 0), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const Box sw = SkinBox("Image2S_Speaker_OnOff");
    const Box caption = LanguageBox("Label_Speaker");
    const QImage on = Part(Screen("on"), sw);

    struct Press {
        const char* control;
        Box where;
        int mute;  // afterwards
    };
    QImage off;
    for (const Press p : {Press{"switch", sw, 1}, Press{"switch", sw, 0}, Press{"caption", caption, 1},
                          Press{"caption", caption, 0}}) {
        SCOPED_TRACE(std::string(p.control) + " to mute " + std::to_string(p.mute));
        Click(p.where.CenterX(), p.where.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("speaker-mute") == p.mute; }));
        if (p.mute) {
            EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return (off = Part(s, sw)) != on; }))
                << "the switch shows the muted face";
            EXPECT_GT(Difference(on, off), 0.05);
        } else {
            EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Part(s, sw) == on; }))
                << "the switch shows sound on again";
        }
    }
    CloseApp(app);
}

TEST_F(SpeakerEndToEnd, TheSettingsFileHoldsTheClickedStatesOnlyWhenTheSaveTypeAsks) {
    // Play gain starts from its defaults at every bring-up, so a written
    // level differs from the one the file holds.
    struct Case {
        const char* saveType;
        bool written;
    };
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"2", false}}) {
        SCOPED_TRACE(std::string("save type ") + c.saveType);
        SetIni(kConfig, "Speaker_SaveType", c.saveType);
        SetIni(kConfig, "PlayGain_SaveType", c.saveType);
        SetIni(kConfig, "Speaker_LastOnOff", "1");
        SetIni(kConfig, "PlayGain_LoadType", "0");
        SetIni(kConfig, "PlayGain_DefaultValue", "12");
        SetIni(kConfig, "PlayGain_LastOnOff", "0");
        SetIni(kConfig, "PlayGain_LastValue", "31");
        ASSERT_EQ(SetEndpoint("speaker-mute", 0), 0);
        ASSERT_EQ(Sim({"set", "E1E5", "5105", "200", "0"}), 0);
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();

        const Box speaker = SkinBox("Image2S_Speaker_OnOff");
        const Box gain = SkinBox("Image2S_PlayGain_OnOff");
        Click(speaker.CenterX(), speaker.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("speaker-mute") == 1; }));
        Click(gain.CenterX(), gain.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Capture({kBin + "/velquin-sim", "reg", "E1E5", "5105", "0x200"}) ==
                                         "0x0200 0x02\n"; }));
        // No setting is written at shutdown: what the file holds after the
        // end is what the clicks wrote.
        CloseApp(app);
        EXPECT_EQ(IniValue(kConfig, "Speaker_LastOnOff"), c.written ? "0" : "1");
        EXPECT_EQ(IniValue(kConfig, "PlayGain_LastOnOff"), c.written ? "1" : "0");
        EXPECT_EQ(IniValue(kConfig, "PlayGain_LastValue"), c.written ? "12" : "31");
    }
}

TEST_F(SpeakerEndToEnd, TheThumbAndTheSwitchFollowTheEndpointOnlyWithSystemVolumeSync) {
    struct Case {
        const char* sync;
        int volume;  // set from outside, the start being 40
        bool moves;
    };
    for (const Case c : {Case{"1", 70, true}, Case{"1", 41, false}, Case{"0", 70, false}}) {
        SCOPED_TRACE(std::string("sync ") + c.sync + ", volume " + std::to_string(c.volume));
        const bool sync = c.sync == std::string("1");
        SetIni(kConfig, "Speaker_SyncSystemVolume", c.sync);
        SetIni(kConfig, "Speaker_LastOnOff", "1");
        ASSERT_EQ(SetEndpoint("speaker-volume", 40), 0);
        ASSERT_EQ(SetEndpoint("speaker-mute", 0), 0);
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        const Box sw = SkinBox("Image2S_Speaker_OnOff");
        const QImage start = Screen("start");
        const QImage thumb = Thumb(start, ThumbLeft(40));
        const QImage on = Part(start, sw);
        ASSERT_EQ(FindThumb(start, thumb), ThumbLeft(40));

        // Windows changes the volume, then mutes: a poll that shows the mute
        // has read the volume too.
        ASSERT_EQ(SetEndpoint("speaker-volume", c.volume), 0);
        ASSERT_EQ(SetEndpoint("speaker-mute", 1), 0);
        QImage now;
        if (sync) {
            EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Part(now = s, sw) != on; }))
                << "the switch follows the mute";
            if (c.moves) {
                EXPECT_TRUE(WaitForScreen([&](const QImage& s) {
                    return FindThumb(now = s, thumb) == ThumbLeft(c.volume);
                })) << "the thumb stands at " << FindThumb(now, thumb);
            } else {
                EXPECT_EQ(FindThumb(now, thumb), ThumbLeft(40)) << "a change of 1 leaves the thumb";
            }
        } else {
            // Nothing to wait for: watch a few poll periods go by.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
            while (std::chrono::steady_clock::now() < end) {
                now = Screen("watch");
                EXPECT_EQ(FindThumb(now, thumb), ThumbLeft(40));
                EXPECT_EQ(Part(now, sw), on);
            }
        }
        CloseApp(app);
        EXPECT_EQ(IniValue(kConfig, "Speaker_LastOnOff"), sync ? "0" : "1") << "the poll saves the mute it saw";
    }
}

// Bit 1 of 0x200 switches play gain; bits 1 to 5 of 0x226 and 0x227 hold its
// level, the other bits of those registers stay.
TEST_F(SpeakerEndToEnd, ThePlayGainSwitchSetsItsRegisterBits) {
    auto reg = [&](const char* addr, int count) {
        return Capture({kBin + "/velquin-sim", "reg", "E1E5", "5105", addr, std::to_string(count)});
    };
    struct Case {
        const char* level;
        const char* registers;  // 0x226 and 0x227 after switching on, from 0xBF
    };
    // 0xBF: the level bits set, bit 6 clear, so a level that spilt over its
    // five bits would show.
    for (const Case c : {Case{"12", "0x0226 0x99\n0x0227 0x99\n"}, Case{"31", "0x0226 0xBF\n0x0227 0xBF\n"},
                         Case{"0", "0x0226 0x81\n0x0227 0x81\n"},
                         // Only the level's low five bits reach the chip.
                         Case{"45", "0x0226 0x9B\n0x0227 0x9B\n"}}) {
        SCOPED_TRACE(std::string("level ") + c.level);
        SetIni(kConfig, "PlayGain_LoadType", "1");
        SetIni(kConfig, "PlayGain_LastOnOff", "0");
        SetIni(kConfig, "PlayGain_LastValue", c.level);
        for (const char* addr : {"226", "227"}) ASSERT_EQ(Sim({"set", "E1E5", "5105", addr, "BF"}), 0);
        ASSERT_EQ(Sim({"set", "E1E5", "5105", "200", "0x81"}), 0);
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        EXPECT_EQ(reg("0x200", 1), "0x0200 0x81\n") << "the bring-up switched it off";
        const Box gain = SkinBox("Image2S_PlayGain_OnOff");
        const QImage off = Part(Screen("off"), gain);

        // The caption does not switch: had it, the switch would turn play gain off again.
        const Box caption = LanguageBox("Label_PlayGain");
        Click(caption.CenterX(), caption.CenterY());
        Click(gain.CenterX(), gain.CenterY());
        EXPECT_TRUE(WaitFor([&] { return reg("0x200", 1) == "0x0200 0x83\n"; })) << reg("0x200", 1);
        EXPECT_EQ(reg("0x226", 2), c.registers);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Part(s, gain) != off; }))
            << "the switch shows play gain on";

        Click(gain.CenterX(), gain.CenterY());
        EXPECT_TRUE(WaitFor([&] { return reg("0x200", 1) == "0x0200 0x81\n"; })) << reg("0x200", 1);
        EXPECT_EQ(reg("0x226", 2), c.registers) << "switching off leaves the level";
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Part(s, gain) == off; }));
        CloseApp(app);
    }
}

}  // namespace
