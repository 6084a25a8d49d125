// The speaker and play-gain panel of the real program, used as a person
// would: the thumb dragged and the switches clicked with xdotool, the
// simulated endpoint's volume and mute changed from outside as Windows would,
// and what the screen, the simulated chip and AppConfig-V2.ini show after.
// Places and pictures come from the installed skin and language.
#include "app_fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "app/core/slider.h"
#include "skin_places.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";
constexpr char kSkin[] = "Skin/Default";

class SpeakerEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The volume control group is the selected one from the start, so a
        // press on its controls leaves the panel's highlight as it is.
        SetIni(kConfig, "AppMain_LastSelectGroup", "12");
        // The lighting engine's bit shares register 0x200 with play gain.
        SetIni(kConfig, "LED_VisibleType", "0");
        m_Min = std::atoi(IniValue(kConfig, "Speaker_ThumbMinPos").c_str());
        m_Max = std::atoi(IniValue(kConfig, "Speaker_ThumbMaxPos").c_str());
        m_Parts = std::atoi(IniValue(kConfig, "Speaker_Parts").c_str());
        ASSERT_LT(m_Min, m_Max);
        ASSERT_GT(m_Parts, 0);
        m_Thumb = SkinBox("Image_Speaker_Thumb");
        m_ThumbPicture = SkinPicture("Image_Speaker_Thumb", 2);
        m_Switch = SkinBox("Image2S_Speaker_OnOff");
        m_Muted = SkinPicture("Image2S_Speaker_OnOff", 2);
        m_SoundOn = SkinPicture("Image2S_Speaker_OnOff", 3);
        m_Gain = SkinBox("Image2S_PlayGain_OnOff");
        m_GainOff = SkinPicture("Image2S_PlayGain_OnOff", 2);
        m_GainOn = SkinPicture("Image2S_PlayGain_OnOff", 3);
        ASSERT_NE(m_SoundOn, m_Muted);
        ASSERT_NE(m_GainOn, m_GainOff);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }

    InstalledLooks Looks() const { return InstalledLooks(m_Folder, kSkin); }
    std::vector<std::string> SkinEntry(const std::string& control) const { return Looks().SkinEntry(control); }
    Box SkinBox(const std::string& control) const { return Looks().SkinBox(control); }
    // One of the pictures an entry names.
    QImage SkinPicture(const std::string& control, std::size_t field) const {
        const QImage picture = Looks().SkinPicture(control, field);
        EXPECT_FALSE(picture.isNull()) << control << " " << field;
        return picture;
    }
    // A caption's place in the installed English language.
    Box LanguageBox(const std::string& control) const {
        const Box b = Looks().LanguageBox(control);
        EXPECT_GT(b.w, 0) << control;
        return b;
    }

    int ThumbLeft(int volume) const { return Step_To_ThumbPos({m_Min, m_Max, SliderParts(m_Parts)}, volume); }
    bool Shows(const QImage& screen, const Box& b, const QImage& picture) const {
        return AppEndToEnd::Shows(screen, b.x, b.y, picture);
    }
    // The Left at which the thumb stands along the bar, -1 when it is not there.
    int FindThumb(const QImage& screen) const {
        for (int left = m_Min - 5; left <= m_Max + 5; ++left)
            if (AppEndToEnd::Shows(screen, left, m_Thumb.y, m_ThumbPicture)) return left;
        return -1;
    }
    // Whether the bar is filled up to the thumb at that Left and not past it.
    bool FilledTo(const QImage& screen, int left) const {
        const std::vector<std::string> shape = SkinEntry("Shape_Speaker_Bar");
        if (shape.size() < 3) return false;
        const QRgb colour = QRgb(std::stoul(shape[2], nullptr, 16));
        const Box b = Place(shape);
        auto at = [&](int x) { return Area(screen, x, b.CenterY(), 1, 1).pixel(0, 0) & 0xFFFFFF; };
        return at(left - 3) == colour && at(left + m_Thumb.w + 3) != colour;
    }
    // Waits until a screenshot shows the thumb at that Left; the last one in *last.
    bool WaitForThumb(int left, QImage* last) {
        return WaitForScreen([&](const QImage& s) { return FindThumb(*last = s) == left; });
    }
    std::string Reg(const char* addr, int count = 1) {
        return Capture({kBin + "/velquin-sim", "reg", "E1E5", "5105", addr, std::to_string(count)});
    }

    int m_Min = 0, m_Max = 0, m_Parts = 0;
    Box m_Thumb{}, m_Switch{}, m_Gain{};
    QImage m_ThumbPicture, m_Muted, m_SoundOn, m_GainOff, m_GainOn;
};

TEST_F(SpeakerEndToEnd, DraggingTheThumbSetsTheEndpointVolumeItShows) {
    struct Case {
        int start, dx;
    };
    for (const Case c : {Case{30, 60}, Case{75, -40}, Case{100, -76}}) {
        SCOPED_TRACE("from " + std::to_string(c.start) + " by " + std::to_string(c.dx));
        ASSERT_EQ(SetEndpoint("speaker-volume", c.start), 0);
        SetIni(kConfig, "Speaker_LastVolume", "33");
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        const int oldLeft = ThumbLeft(c.start);
        QImage screen;
        ASSERT_TRUE(WaitForThumb(oldLeft, &screen)) << "the thumb shows the device's volume, not " << FindThumb(screen);
        EXPECT_TRUE(FilledTo(screen, oldLeft));

        const int grip = m_Thumb.w / 2;
        Drag(oldLeft + grip, m_Thumb.CenterY(), oldLeft + grip + c.dx, m_Thumb.CenterY());
        // The grip inside the thumb is kept, so the thumb ends where the pointer took it.
        const int newLeft = oldLeft + c.dx;
        EXPECT_TRUE(WaitForThumb(newLeft, &screen)) << "the thumb stands at " << FindThumb(screen);
        EXPECT_TRUE(FilledTo(screen, newLeft));
        const int volume = ThumbPos_To_Step({m_Min, m_Max, SliderParts(m_Parts)}, FindThumb(screen));
        EXPECT_TRUE(WaitFor([&] { return Endpoint("speaker-volume") == volume; }))
            << "endpoint " << Endpoint("speaker-volume") << ", thumb " << volume;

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
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, m_Switch, m_SoundOn); }));

    struct Press {
        const char* control;
        Box where;
        int mute;  // afterwards
    };
    const Box caption = LanguageBox("Label_Speaker");
    for (const Press p : {Press{"switch", m_Switch, 1}, Press{"switch", m_Switch, 0}, Press{"caption", caption, 1},
                          Press{"caption", caption, 0}}) {
        SCOPED_TRACE(std::string(p.control) + " to mute " + std::to_string(p.mute));
        Click(p.where.CenterX(), p.where.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("speaker-mute") == p.mute; }));
        const QImage& face = p.mute ? m_Muted : m_SoundOn;
        const QImage& other = p.mute ? m_SoundOn : m_Muted;
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) {
            return Shows(s, m_Switch, face) && !Shows(s, m_Switch, other);
        })) << "the switch shows the endpoint's state";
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

        Click(m_Switch.CenterX(), m_Switch.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("speaker-mute") == 1; }));
        Click(m_Gain.CenterX(), m_Gain.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Reg("0x200") == "0x0200 0x02\n"; })) << Reg("0x200");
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
        bool sync;
        int volume;  // set from outside, the start being 40
        bool moves;
    };
    for (const Case c : {Case{true, 70, true}, Case{true, 41, false}, Case{false, 70, false}}) {
        SCOPED_TRACE(std::string("sync ") + (c.sync ? "1" : "0") + ", volume " + std::to_string(c.volume));
        SetIni(kConfig, "Speaker_SyncSystemVolume", c.sync ? "1" : "0");
        SetIni(kConfig, "Speaker_LastOnOff", "1");
        ASSERT_EQ(SetEndpoint("speaker-volume", 40), 0);
        ASSERT_EQ(SetEndpoint("speaker-mute", 0), 0);
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        QImage now;
        ASSERT_TRUE(WaitForThumb(ThumbLeft(40), &now));
        ASSERT_TRUE(Shows(now, m_Switch, m_SoundOn));
        ASSERT_NE(ThumbLeft(c.volume), ThumbLeft(40));

        // Windows changes the volume, then mutes: a poll that shows the mute
        // has read the volume too.
        ASSERT_EQ(SetEndpoint("speaker-volume", c.volume), 0);
        ASSERT_EQ(SetEndpoint("speaker-mute", 1), 0);
        if (c.sync) {
            EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(now = s, m_Switch, m_Muted); }))
                << "the switch follows the mute";
            if (c.moves) {
                EXPECT_TRUE(WaitForThumb(ThumbLeft(c.volume), &now)) << "the thumb stands at " << FindThumb(now);
                EXPECT_TRUE(FilledTo(now, ThumbLeft(c.volume)));
            } else {
                EXPECT_EQ(FindThumb(now), ThumbLeft(40)) << "a change of 1 leaves the thumb";
            }
        } else {
            // Nothing to wait for: watch a few poll periods go by.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
            while (std::chrono::steady_clock::now() < end) {
                now = Screen("watch");
                EXPECT_EQ(FindThumb(now), ThumbLeft(40));
                EXPECT_TRUE(Shows(now, m_Switch, m_SoundOn));
            }
        }
        CloseApp(app);
        EXPECT_EQ(IniValue(kConfig, "Speaker_LastOnOff"), c.sync ? "0" : "1") << "the poll saves the mute it saw";
    }
}

TEST_F(SpeakerEndToEnd, AfterARePlugTheThumbShowsTheDeviceAndFollowsItAgain) {
    ASSERT_EQ(SetEndpoint("speaker-volume", 40), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    QImage now;
    ASSERT_TRUE(WaitForThumb(ThumbLeft(40), &now));

    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kRemoved, 1)) << app.Err();
    // Windows keeps the endpoint's volume while the device is away.
    ASSERT_EQ(SetEndpoint("speaker-volume", 60), 0);
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kReady, 2)) << app.Err();
    EXPECT_TRUE(WaitForThumb(ThumbLeft(60), &now)) << "the thumb stands at " << FindThumb(now);

    ASSERT_EQ(SetEndpoint("speaker-volume", 75), 0);
    EXPECT_TRUE(WaitForThumb(ThumbLeft(75), &now)) << "the poll runs again; the thumb stands at " << FindThumb(now);
    CloseApp(app);
}

// Bit 1 of 0x200 switches play gain; bits 1 to 5 of 0x226 and 0x227 hold its
// level, the other bits of those registers stay.
TEST_F(SpeakerEndToEnd, ThePlayGainSwitchSetsItsRegisterBits) {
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
        EXPECT_EQ(Reg("0x200"), "0x0200 0x81\n") << "the bring-up switched it off";
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, m_Gain, m_GainOff); }));

        // The caption does not switch: had it, the switch would turn play gain off again.
        const Box caption = LanguageBox("Label_PlayGain");
        Click(caption.CenterX(), caption.CenterY());
        Click(m_Gain.CenterX(), m_Gain.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Reg("0x200") == "0x0200 0x83\n"; })) << Reg("0x200");
        EXPECT_EQ(Reg("0x226", 2), c.registers);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, m_Gain, m_GainOn); }))
            << "the switch shows play gain on";

        Click(m_Gain.CenterX(), m_Gain.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Reg("0x200") == "0x0200 0x81\n"; })) << Reg("0x200");
        EXPECT_EQ(Reg("0x226", 2), c.registers) << "switching off leaves the level";
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, m_Gain, m_GainOff); }));
        CloseApp(app);
    }
}

}  // namespace
