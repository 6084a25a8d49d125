// The feature pages of the type-1 window with its own skin (Skin/Compact), used
// as a person would: each page shown, the microphone's slider, switch and
// level meter, and the noise cancellation's switch and slider, read back from
// the simulated endpoints and filter driver. Places and pictures come from
// the installed compact skin; a page's places are relative to the notebook.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/core/slider.h"
#include "app_fixture.h"
#include "skin_places.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V1.ini";
constexpr char kSkin[] = "Skin/Compact";

class CompactPagesEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetIni("SetupLayout.ini", "MainForm_UI_Type", "1");
        SetIni("SetupLayout.ini", "DefaultSkin", "Compact");
        SetIni("SetupLayout.ini", "AppSkin", "Compact");
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }
    InstalledLooks Looks() const { return InstalledLooks(m_Folder, kSkin); }
    // The notebook's corner in the client area: the skin's, else the design's.
    std::pair<int, int> PageOrigin() const {
        const std::vector<std::string> notebook = Looks().SkinEntry("Notebook_App");
        int x = 392, y = 104;
        if (notebook.size() >= 5) {
            if (std::atoi(notebook[1].c_str()) >= 0) x = std::atoi(notebook[1].c_str());
            if (std::atoi(notebook[2].c_str()) >= 0) y = std::atoi(notebook[2].c_str());
        }
        return {x, y};
    }
    // A page control's place in the client area: its compact skin entry's,
    // where a field is -1 or empty its design's (as the program keeps it).
    Box PageBox(const std::string& control) const {
        const std::string entry = PlainValue(m_Folder / kSkin / "SkinSetting.ini", control);
        std::vector<std::string> f = Fields(entry);
        if (!entry.empty() && entry.back() == ',') f.emplace_back();  // an empty last field
        EXPECT_GE(f.size(), 4u) << control;
        if (f.size() < 4) return {};
        const std::vector<int> design = Designed(control);
        int place[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string& field = f[f.size() - 4 + i];
            place[i] = field.empty() || std::atoi(field.c_str()) == -1 ? (design.size() == 4 ? design[i] : 0)
                                                                        : std::atoi(field.c_str());
        }
        const auto [x, y] = PageOrigin();
        return {x + place[0], y + place[1], place[2], place[3]};
    }
    // Left, top, width and height of a control in the type-1 window's design table.
    static std::vector<int> Designed(const std::string& control) {
        std::istringstream table(
            ReadText(std::filesystem::path(VELQUIN_SOURCE_DIR) / "tests/app/main_window_forms/data/v1_controls.txt"));
        for (std::string line; std::getline(table, line);) {
            std::istringstream row(line);
            std::string name, family, page;
            row >> name >> family >> page;
            if (name != control) continue;
            std::vector<int> place(4);
            for (int& v : place) row >> v;
            return row ? place : std::vector<int>{};
        }
        return {};
    }
    QImage Picture(const std::string& control, std::size_t field) const {
        const QImage picture = Looks().SkinPicture(control, field);
        EXPECT_FALSE(picture.isNull()) << control << " " << field;
        return picture;
    }
    bool ShowsAt(const QImage& screen, const Box& b, const QImage& picture) const {
        return AppEndToEnd::Shows(screen, b.x, b.y, picture);
    }
    // The picture's first four rows that draw anything, at the place: a
    // caption or a thumb may lie over its middle.
    bool ShowsTop(const QImage& screen, const Box& b, const QImage& picture) const {
        const QImage drawn = picture.convertToFormat(QImage::Format_ARGB32);
        int first = 0;
        while (first < drawn.height()) {
            bool opaque = false;
            for (int x = 0; x < drawn.width() && !opaque; ++x) opaque = qAlpha(drawn.pixel(x, first)) == 255;
            if (opaque) break;
            ++first;
        }
        return AppEndToEnd::Shows(screen, b.x, b.y + first, drawn.copy(0, first, drawn.width(), 4));
    }
    // A vertical slider of the settings file (highest step at the top): the
    // Top of its thumb for a step, and where the thumb stands on the screen.
    // Noise cancellation places a step forward between the swapped ends and
    // reads a Top as its nearest step; the microphone uses the reversed rules.
    struct Slider {
        int Min = 0, Max = 0, Parts = 1;
        bool Nearest = false;
        Box Thumb{};
        QImage Picture;
        int TopOf(int step) const {
            return Nearest ? Step_To_ThumbPos({Max, Min, SliderParts(Parts)}, step)
                           : Step_To_ThumbPos_Reverse({Max, Min, SliderParts(Parts)}, step);
        }
        int StepAt(int top) const {
            if (!Nearest) return ThumbPos_To_Step_Reverse({Max, Min, SliderParts(Parts)}, top);
            const float width = float(double(Max - Min) / Parts);
            return std::clamp(int(std::lround((Max - top) / double(width))), 0, Parts);
        }
    };
    Slider ReadSlider(const std::string& prefix, const std::string& thumb, bool nearest = false) {
        Slider s;
        s.Nearest = nearest;
        s.Min = std::atoi(IniValue(kConfig, prefix + "_ThumbMinPos").c_str());
        s.Max = std::atoi(IniValue(kConfig, prefix + "_ThumbMaxPos").c_str());
        s.Parts = std::atoi(IniValue(kConfig, prefix + "_Parts").c_str());
        EXPECT_LT(s.Min, s.Max);
        EXPECT_GT(s.Parts, 0);
        s.Thumb = PageBox(thumb);
        s.Picture = Picture(thumb, 2);
        return s;
    }
    // The Top (on the page) at which the thumb stands, -1 when it is not on its track.
    int FindThumb(const QImage& screen, const Slider& s) const {
        const int pageTop = PageOrigin().second;
        for (int top = s.Min - 5; top <= s.Max + 5; ++top)
            if (AppEndToEnd::Shows(screen, s.Thumb.x, pageTop + top, s.Picture)) return top;
        return -1;
    }
    bool WaitForThumb(const Slider& s, int top, int* last) {
        return WaitForScreen([&](const QImage& screen) { return (*last = FindThumb(screen, s)) == top; });
    }
    int Start(Program& app, int group) {
        SetIni(kConfig, "AppMain_LastSelectGroup", std::to_string(group));
        return StartApp(app) ? 0 : 1;
    }
};

// Each page, shown from the start by the remembered group, carries its
// controls' compact pictures at their compact places: a blank page, the
// type-2 skin or a control left at its design place all fail.
TEST_F(CompactPagesEndToEnd, EveryPageShowsItsControlsWhereTheSkinPutsThem) {
    struct Shown {
        const char* control;
        std::size_t field;  // the picture field of its entry
    };
    struct Page {
        const char* name;
        int group;
        std::vector<Shown> controls;
    } const pages[] = {
        {"EQ", 10, {{"Image_EQ_Reset_Button", 2}, {"Image_EQ_Band1_Bar", 2}, {"Image_EQ_Profile2_Button", 2}}},
        // The shipped sound field is off: None is the room shown selected.
        {"SoundField", 9, {{"Image2S_SoundField_None", 3}, {"Image2S_SoundField_Corridor", 2}}},
        {"MIC", 2, {{"Image_Mic_Picture", 2}, {"Image_Mic_Bar", 2}, {"Image_Mic_Value", 2}}},
        {"Surround", 7, {{"Image_Surround_Reset_Button", 2}, {"Image4S_Surround_CW_Button", 2}}},
        {"ENC", 3, {{"Image_Enc_Bar", 2}, {"Image_Enc_Value", 2}}},
        {"Magician", 8, {{"Image2S_Magician_Man", 2}, {"Image2S_Magician_Child", 2}}},
        {"LED", 11, {{"Image_LED_Save_Button", 2}, {"Image_LED_Off_Mode_Button", 2}}},
    };
    // The microphone's thumb stands at the endpoint's volume: at the middle
    // it leaves the top of its bar in sight.
    ASSERT_EQ(SetEndpoint("mic-volume", 50), 0);
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        Program app;
        ASSERT_EQ(Start(app, page.group), 0) << app.Err();
        const QImage screen = SettledScreen(std::string("page-") + page.name);
        for (const Shown& c : page.controls) {
            const Box b = PageBox(c.control);
            const QImage picture = Picture(c.control, c.field);
            EXPECT_TRUE(ShowsTop(screen, b, picture))
                << c.control << " at " << b.x << "," << b.y;
        }
        CloseApp(app);
    }
}

TEST_F(CompactPagesEndToEnd, TheMicrophoneSliderAndSwitchSetTheEndpoint) {
    SetIni(kConfig, "MIC_LoadType", "3");
    SetIni(kConfig, "MIC_LastVolume", "40");
    SetIni(kConfig, "MIC_LastOnOff", "1");
    ASSERT_EQ(SetEndpoint("speaker-volume", 37), 0);
    ASSERT_EQ(SetEndpoint("speaker-mute", 0), 0);
    const Slider slider = ReadSlider("MIC", "Image_Mic_Thumb");
    const Box mute = PageBox("Image2S_Mic_OnOff");
    const QImage muted = Picture("Image2S_Mic_OnOff", 2), live = Picture("Image2S_Mic_OnOff", 3);
    ASSERT_NE(muted, live);
    Program app;
    ASSERT_EQ(Start(app, 2), 0) << app.Err();
    ASSERT_TRUE(WaitFor([&] { return Endpoint("mic-volume") == 40; })) << "the remembered volume is sent";
    int top = -1;
    ASSERT_TRUE(WaitForThumb(slider, slider.TopOf(40), &top)) << "the thumb stands at " << top;

    // Up the track is louder.
    const int pageTop = PageOrigin().second;
    const int grip = slider.Thumb.h / 2, x = slider.Thumb.CenterX();
    const int from = pageTop + slider.TopOf(40) + grip;
    Drag(x, from, x, from - 60);
    ASSERT_TRUE(WaitForThumb(slider, slider.TopOf(40) - 60, &top)) << "the thumb stands at " << top;
    const int volume = slider.StepAt(top);
    EXPECT_GT(volume, 40);
    EXPECT_TRUE(WaitFor([&] { return Endpoint("mic-volume") == volume; }))
        << "endpoint " << Endpoint("mic-volume") << ", thumb " << volume;

    for (int muteState : {1, 0}) {
        SCOPED_TRACE(muteState);
        Click(mute.CenterX(), mute.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("mic-mute") == muteState; }));
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return ShowsTop(s, mute, muteState ? muted : live); }));
        // The release writes the setting after the endpoint and the face.
        const std::string saved = muteState ? "0" : "1";
        EXPECT_TRUE(WaitFor([&] { return IniValue(kConfig, "MIC_LastOnOff") == saved; }))
            << IniValue(kConfig, "MIC_LastOnOff");
    }
    CloseApp(app);
    // The type-1 window has no speaker control: the speaker is left as it was.
    EXPECT_EQ(Endpoint("speaker-volume"), 37);
    EXPECT_EQ(Endpoint("speaker-mute"), 0);
}

// The meter is the skin's shape over the trough of the microphone picture;
// it grows from its left edge with the signal, up to the skin's width.
TEST_F(CompactPagesEndToEnd, TheLevelMeterFollowsTheSignal) {
    SetIni(kConfig, "MIC_LoadType", "3");
    SetIni(kConfig, "MIC_LastOnOff", "1");
    ASSERT_EQ(SetEndpoint("mic-signal", 0), 0);
    const Box bar = PageBox("Shape_Mic_Bar");
    const std::vector<std::string> shape = Looks().SkinEntry("Shape_Mic_Bar");
    ASSERT_GE(shape.size(), 7u);
    const QRgb colour = QRgb(std::stoul(shape[2], nullptr, 16));
    auto barWidth = [&](const QImage& s) {
        const QImage row = Area(s, bar.x, bar.CenterY(), bar.w + 5, 1);
        int w = 0;
        for (int x = 0; x < row.width(); ++x) w += (row.pixel(x, 0) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return w;
    };
    Program app;
    ASSERT_EQ(Start(app, 2), 0) << app.Err();
    int last = -1;
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return (last = barWidth(s)) == 0; })) << "silence: " << last;
    ASSERT_EQ(SetEndpoint("mic-signal", 100), 0);
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return (last = barWidth(s)) >= bar.w - 15; })) << "loud: " << last;
    EXPECT_LE(last, bar.w) << "the meter stays within the skin's width";
    ASSERT_EQ(SetEndpoint("mic-signal", 0), 0);
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return (last = barWidth(s)) == 0; })) << "silent again: " << last;
    CloseApp(app);
}

// Noise cancellation reaches the filter driver (feature code 4): the switch
// sends its on/off block, the thumb its level, and both are remembered.
TEST_F(CompactPagesEndToEnd, TheNoiseCancellationSwitchAndSliderReachTheFilterDriver) {
    SetIni(kConfig, "ENC_LastOnOff", "0");
    SetIni(kConfig, "ENC_LastValue", "15");
    const Slider slider = ReadSlider("ENC", "Image_Enc_Thumb", true);
    const Box onOff = PageBox("Image2S_Enc_OnOff");
    const QImage off = Picture("Image2S_Enc_OnOff", 2), on = Picture("Image2S_Enc_OnOff", 3);
    auto onOffIs = [&](int state) {
        const std::vector<int> b = DriverBlock(4);
        return b.size() == 286 && b[0] == 4 && b[1] == 0 && b[2] == state;
    };
    Program app;
    ASSERT_EQ(Start(app, 3), 0) << app.Err();
    ASSERT_TRUE(WaitFor([&] { return onOffIs(0); })) << "the bring-up sends the stored state";
    int top = -1;
    ASSERT_TRUE(WaitForThumb(slider, slider.TopOf(15), &top)) << "the thumb stands at " << top;
    for (int state : {1, 0}) {
        SCOPED_TRACE(state);
        Click(onOff.CenterX(), onOff.CenterY());
        EXPECT_TRUE(WaitFor([&] { return onOffIs(state); }));
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return ShowsTop(s, onOff, state ? on : off); }));
        EXPECT_TRUE(WaitFor([&] { return IniValue(kConfig, "ENC_LastOnOff") == std::to_string(state); }))
            << IniValue(kConfig, "ENC_LastOnOff");
    }

    const int pageTop = PageOrigin().second;
    const int x = slider.Thumb.CenterX(), from = pageTop + slider.TopOf(15) + slider.Thumb.h / 2;
    Drag(x, from, x, from + 50);
    ASSERT_TRUE(WaitForThumb(slider, slider.TopOf(15) + 50, &top)) << "the thumb stands at " << top;
    const int level = slider.StepAt(top);
    EXPECT_LT(level, 15) << "down the track is less";
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<int> b = DriverBlock(4);
        // Operation 5: the parameters block.
        return b.size() == 286 && b[1] == 5 && IniValue(kConfig, "ENC_LastValue") == std::to_string(level);
    })) << "the level's parameters are sent and remembered";
    CloseApp(app);
}

}  // namespace
