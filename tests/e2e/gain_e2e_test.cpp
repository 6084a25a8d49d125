// The microphone gain switches and the noise-cancellation sliders of the
// real program, used as a person would: clicks and drags with xdotool, and
// what the simulated filter driver, the capture endpoint, the screen and
// AppConfig-V2.ini show after. Places and pictures come from the installed
// skin and language.
#include "app_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "skin_places.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

// Clicks the gain switches and drags the noise-cancellation thumbs, then compares three views of
// the result: the block the driver received, the capture endpoint's state and the picture on the
// screen. The fixture takes control places, pictures and the bar's range from the installed files,
// so the tests follow the skin instead of fixed coordinates. Each test stores its starting state
// before StartApp and waits for the program to show or send it before relying on it. The settings
// file is judged only after CloseApp, when the program can no longer write to it.
constexpr char kConfig[] = "AppConfig-V2.ini";

class GainEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        // The base SetUp may have skipped or failed, which does not stop this function by itself;
        // the installed files are read only when it succeeded.
        if (IsSkipped() || HasFatalFailure()) return;
        // The volume control group is the selected one from the start, so a
        // press on its controls leaves the panel's highlight as it is.
        SetIni(kConfig, "AppMain_LastSelectGroup", "12");
        const InstalledLooks looks(m_Folder, "Skin/Default");
        m_Agc = looks.SkinBox("Image2S_Agc_OnOff");
        m_Boost = looks.SkinBox("Image2S_Boost_OnOff");
        m_BoostCaption = looks.LanguageBox("Label_Boost");
        // Taken from the Agc switch but also compared at the Boost switch's place, so ShowsGain
        // relies on both switches having the same pictures.
        m_GainOff = looks.SkinPicture("Image2S_Agc_OnOff", 2);
        m_GainOn = looks.SkinPicture("Image2S_Agc_OnOff", 3);
        m_NoiseThumb = looks.SkinBox("Image_Enc_Noise_Thumb");
        m_TalkThumb = looks.SkinBox("Image_Enc_Thumb");
        // The talk thumb is searched for with this picture too, though its place comes from its
        // own skin entry.
        m_ThumbPicture = looks.SkinPicture("Image_Enc_Noise_Thumb", 2);
        ASSERT_FALSE(m_GainOff.isNull());
        ASSERT_FALSE(m_ThumbPicture.isNull());
        // ShowsGain wants one picture present and the other absent; with equal pictures it could
        // never be true.
        ASSERT_NE(m_GainOn, m_GainOff);
        ASSERT_GT(m_Agc.w, 0);
        ASSERT_GT(m_BoostCaption.w, 0);
        // The noise bar's range and parts also serve for the talk thumb in the settings test,
        // through LevelAt.
        m_Min = std::atoi(SectionValue("ENC_Noise_Config", "ENC_ThumbMinPos").c_str());
        m_Max = std::atoi(SectionValue("ENC_Noise_Config", "ENC_ThumbMaxPos").c_str());
        m_Parts = std::atoi(SectionValue("ENC_Noise_Config", "ENC_Parts").c_str());
        ASSERT_LT(m_Min, m_Max);
        ASSERT_GT(m_Parts, 0);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }

    // The noise channel's keys have the talk channel's names: a key is
    // found inside its section.
    std::string SectionValue(const std::string& section, const std::string& key) const {
        const std::string text = ReadText(m_Folder / kConfig);
        const std::size_t from = text.find("[" + section + "]");
        // The leading newline makes the key match from the start of a line, and the search begins
        // at the section's heading. The value starts after that newline, the key and the equals
        // sign, hence key.size() + 2; a missing section or key gives an empty string.
        const std::size_t at = text.find("\n" + key + "=", from);
        if (from == std::string::npos || at == std::string::npos) return {};
        const std::size_t start = at + key.size() + 2;
        return text.substr(start, text.find_first_of("\r\n", start) - start);
    }
    void SetSectionValue(const std::string& section, const std::string& key, const std::string& value) {
        const fs::path path = m_Folder / kConfig;
        std::string text = ReadText(path);
        const std::size_t from = text.find("[" + section + "]");
        const std::size_t at = text.find("\n" + key + "=", from);
        ASSERT_NE(from, std::string::npos) << section;
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t end = text.find_first_of("\r\n", at + 1);
        // Only the text between the newline and the line's end is replaced, so the line ending
        // stays as it was; the binary stream below writes it back unaltered.
        text.replace(at + 1, end - at - 1, key + "=" + value);
        std::ofstream(path, std::ios::binary) << text;
    }

    // A 32-bit number with its lowest byte first: 10, 0, 0, 0 is 10. A block too short for it
    // gives -1, which matches no level or switch state.
    static int Word(const std::vector<int>& b, std::size_t at) {
        if (b.size() < at + 4) return -1;
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24;
    }
    // The feature-14 on/off block with that state.
    bool AgcOnOffIs(int on) const {
        const std::vector<int> b = DriverBlock(14);
        // The size is tested first because an empty block has no b[0]. Byte 0 is the feature code,
        // and the word at byte 2 is the state.
        return b.size() == 286 && b[0] == 14 && b[1] == 0 && Word(b, 2) == on;
    }

    // The level a Left of the noise thumb stands for: the nearest step.
    int LevelAt(int left) const {
        // If the bar ran from 100 to 400 in 30 parts, a step would be 10 pixels and a Left of 146
        // would round from 4.6 to level 5. Places beyond the ends count as the end levels, and the
        // level never exceeds 30.
        const float width = float(double(m_Max - m_Min) / m_Parts);
        return std::clamp(int(std::lround((left - m_Min) / double(width))), 0, std::min(30, m_Parts));
    }
    // The Left at which the noise thumb stands, -1 when it is not on its bar.
    int FindNoiseThumb(const QImage& screen) const {
        // Tries every Left from 5 pixels before the bar to 5 after it, at the skin's fixed height,
        // and takes the first match.
        for (int left = m_Min - 5; left <= m_Max + 5; ++left)
            if (AppEndToEnd::Shows(screen, left, m_NoiseThumb.y, m_ThumbPicture)) return left;
        return -1;
    }
    bool ShowsGain(const QImage& screen, const Box& b, bool on) const {
        // Both halves are needed: the wanted picture must be there and the opposite one must not
        // match.
        return AppEndToEnd::Shows(screen, b.x, b.y, on ? m_GainOn : m_GainOff) &&
               !AppEndToEnd::Shows(screen, b.x, b.y, on ? m_GainOff : m_GainOn);
    }

    Box m_Agc{}, m_Boost{}, m_BoostCaption{}, m_NoiseThumb{}, m_TalkThumb{};
    QImage m_GainOff, m_GainOn, m_ThumbPicture;
    int m_Min = 0, m_Max = 0, m_Parts = 0;
};

TEST_F(GainEndToEnd, TheAgcSwitchSendsTheFeature14BlockAndShowsIt) {
    SetIni(kConfig, "AGC_LastOnOff", "0");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // Waiting for the off block first means that the on block awaited below is the click's doing,
    // not the start's.
    ASSERT_TRUE(WaitFor([&] { return AgcOnOffIs(0); })) << "the bring-up sends the stored state";
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return ShowsGain(s, m_Agc, false); }));
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        Click(m_Agc.CenterX(), m_Agc.CenterY());
        EXPECT_TRUE(WaitFor([&] { return AgcOnOffIs(on); }));
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return ShowsGain(s, m_Agc, on); }))
            << "the switch shows the state it sent";
    }
    CloseApp(app);
}

TEST_F(GainEndToEnd, TheBoostSwitchAndItsCaptionSetTheEndpointsGainControl) {
    // The switch takes its first state from the endpoint, so this is set before the program
    // starts.
    ASSERT_EQ(SetEndpoint("mic-agc", 0), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return ShowsGain(s, m_Boost, false); }))
        << "the switch shows the endpoint's state";
    struct Press {
        const char* control;
        Box where;
        int agc;  // afterwards
    };
    // Each press reverses the state left by the one before, so the caption must switch off what
    // the switch turned on: both controls act on one state.
    for (const Press p : {Press{"switch", m_Boost, 1}, Press{"caption", m_BoostCaption, 0},
                          Press{"switch", m_Boost, 1}}) {
        SCOPED_TRACE(std::string(p.control) + " to " + std::to_string(p.agc));
        Click(p.where.CenterX(), p.where.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("mic-agc") == p.agc; })) << Endpoint("mic-agc");
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return ShowsGain(s, m_Boost, p.agc); }));
    }
    CloseApp(app);
}

TEST_F(GainEndToEnd, DraggingTheNoiseThumbSendsItsLevelInTheCode4Block) {
    SetSectionValue("ENC_Noise_Setting", "ENC_LastValue", "10");
    // Read before the start as the reference for word 142, which a drag of the noise thumb must
    // not alter.
    const int talk = std::atoi(SectionValue("ENC_Setting", "ENC_LastValue").c_str());
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    QImage screen;
    // The lambda keeps the picture it examined, so the search below runs on the very screen that
    // matched.
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return FindNoiseThumb(screen = s) >= 0; }));
    const int oldLeft = FindNoiseThumb(screen);
    EXPECT_EQ(LevelAt(oldLeft), 10) << "the thumb stands at the stored level";
    const std::vector<int> before = DriverBlock(4);
    ASSERT_EQ(before.size(), 286u);
    // Byte 1 is 0 in the on/off block and 5 in the parameter block, so a 5 seen later shows that
    // the drag sent something new.
    EXPECT_EQ(before[1], 0) << "the bring-up ends with the on/off";

    for (int dx : {60, -35}) {
        SCOPED_TRACE(dx);
        // The thumb is found again for each drag, because the second starts where the first ended:
        // 60 right and 35 left leave it 25 right of its first place.
        const int left = FindNoiseThumb(Screen("before"));
        const int grip = m_NoiseThumb.w / 2;
        Drag(left + grip, m_NoiseThumb.CenterY(), left + grip + dx, m_NoiseThumb.CenterY());
        // The thumb must stand exactly dx pixels on, not at the nearest step; only the level sent
        // is rounded.
        ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return FindNoiseThumb(screen = s) == left + dx; }))
            << "the thumb stands at " << FindNoiseThumb(screen);
        const int level = LevelAt(left + dx);
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<int> b = DriverBlock(4);
            // Word 158 is the noise level and word 142 the talk level of the same block, so both
            // are checked from one kind of message.
            return b.size() == 286 && b[1] == 5 && Word(b, 158) == level;
        })) << "the parameter block carries the noise level " << level << ", not " << Word(DriverBlock(4), 158);
        EXPECT_EQ(Word(DriverBlock(4), 142), talk) << "the talk level is sent beside it, unchanged";
    }
    CloseApp(app);
}

// No setting is written at shutdown: what the file holds after the end is
// what the clicks and the drag wrote.
TEST_F(GainEndToEnd, TheSettingsFileFollowsTheSaveType) {
    // Here only type 1 writes at once. Types 0 and 2 must leave the stored values alone, as this
    // test never saves.
    struct Case {
        const char* saveType;
        bool written;
    };
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"2", false}}) {
        SCOPED_TRACE(std::string("save type ") + c.saveType);
        SetIni(kConfig, "AGC_SaveType", c.saveType);
        SetIni(kConfig, "BOOST_SaveType", c.saveType);
        SetSectionValue("ENC_Config", "ENC_SaveType", c.saveType);
        SetIni(kConfig, "AGC_LastOnOff", "0");
        SetIni(kConfig, "BOOST_LastOnOff", "0");
        SetSectionValue("ENC_Setting", "ENC_LastValue", "15");
        // The previous pass left the endpoint at 1, and a click would then switch it off instead
        // of on.
        ASSERT_EQ(SetEndpoint("mic-agc", 0), 0);
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();

        Click(m_Agc.CenterX(), m_Agc.CenterY());
        EXPECT_TRUE(WaitFor([&] { return AgcOnOffIs(1); }));
        Click(m_Boost.CenterX(), m_Boost.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("mic-agc") == 1; }));
        // The talk thumb two steps and more to the right.
        const int grip = m_TalkThumb.w / 2;
        QImage screen;
        int left = -1;
        ASSERT_TRUE(WaitForScreen([&](const QImage& s) {
            // left outlives the polls and ends the search at the first match, so it holds the talk
            // thumb's place once the wait succeeds.
            for (int l = m_Min; l <= m_Max && left < 0; ++l)
                if (AppEndToEnd::Shows(s, l, m_TalkThumb.y, m_ThumbPicture)) left = l;
            return left >= 0;
        }));
        Drag(left + grip, m_TalkThumb.CenterY(), left + grip + 40, m_TalkThumb.CenterY());
        const int level = LevelAt(left + 40);
        // A drag that ended on the stored level 15 could not tell a written file from an untouched
        // one.
        ASSERT_NE(level, 15);
        // The program has taken in the drag once this level is in the block; closing earlier could
        // end it before the value was handled.
        EXPECT_TRUE(WaitFor([&] { return Word(DriverBlock(4), 142) == level; }));
        CloseApp(app);
        // Read after the program has ended, so a write made while closing would show up here as
        // well.
        EXPECT_EQ(IniValue(kConfig, "AGC_LastOnOff"), c.written ? "1" : "0");
        EXPECT_EQ(IniValue(kConfig, "BOOST_LastOnOff"), c.written ? "1" : "0");
        EXPECT_EQ(SectionValue("ENC_Setting", "ENC_LastValue"), c.written ? std::to_string(level) : "15");
    }
}

}  // namespace
