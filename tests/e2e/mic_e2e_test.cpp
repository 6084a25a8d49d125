// The microphone panel of the real program, used as a person would: the
// thumb dragged and the switch clicked with xdotool, the simulated
// endpoint's volume changed from outside, and on the type-1 window the level
// meter following the simulated microphone's signal, read from screenshots.
// Places and pictures come from the installed skin and language.
#include "panel_e2e.h"

#include <chrono>
#include <thread>

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";
constexpr char kConfigV1[] = "AppConfig-V1.ini";

class MicEndToEnd : public PanelEndToEnd {
protected:
    void SetUp() override {
        PanelEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The volume control group is the selected one from the start, so a
        // press on its controls leaves the panel's highlight as it is.
        SetIni(kConfig, "AppMain_LastSelectGroup", "12");
        ReadSlider(kConfig, "MIC", "Image_Mic_Thumb");
        if (HasFatalFailure()) return;
        m_Switch = SkinBox("Image2S_Mic_OnOff");
        m_Muted = SkinPicture("Image2S_Mic_OnOff", 2);
        m_Live = SkinPicture("Image2S_Mic_OnOff", 3);
        ASSERT_NE(m_Live, m_Muted);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }

    Box m_Switch{};
    QImage m_Muted, m_Live;
};

TEST_F(MicEndToEnd, DraggingTheThumbSetsTheEndpointVolumeItShows) {
    ASSERT_EQ(SetEndpoint("mic-volume", 30), 0);
    SetIni(kConfig, "MIC_LastVolume", "33");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // The start reads the device (load type 0): the thumb moves there with the first poll.
    ASSERT_EQ(SetEndpoint("mic-volume", 40), 0);
    const int oldLeft = ThumbLeft(40);
    QImage screen;
    ASSERT_TRUE(WaitForThumb(oldLeft, &screen)) << "the thumb stands at " << FindThumb(screen);

    const int grip = m_Thumb.w / 2;
    Drag(oldLeft + grip, m_Thumb.CenterY(), oldLeft + grip + 70, m_Thumb.CenterY());
    const int newLeft = oldLeft + 70;
    EXPECT_TRUE(WaitForThumb(newLeft, &screen)) << "the thumb stands at " << FindThumb(screen);
    const int volume = ThumbPos_To_Step({m_Min, m_Max, SliderParts(m_Parts)}, FindThumb(screen));
    EXPECT_TRUE(WaitFor([&] { return Endpoint("mic-volume") == volume; }))
        << "endpoint " << Endpoint("mic-volume") << ", thumb " << volume;
    CloseApp(app);
    EXPECT_EQ(IniValue(kConfig, "MIC_LastVolume"), "33") << "the volume is never saved";
}

TEST_F(MicEndToEnd, TheSwitchMutesAndUnmutesTheEndpointAndShowsIt) {
    // Without the poll the face can only come from the click itself.
    SetIni(kConfig, "MIC_SyncSystemVolume", "0");
    SetIni(kConfig, "MIC_LoadType", "3");
    SetIni(kConfig, "MIC_LastOnOff", "1");
    ASSERT_EQ(SetEndpoint("mic-mute", 1), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_TRUE(WaitFor([&] { return Endpoint("mic-mute") == 0; })) << "the remembered state is sent";
    ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, m_Switch, m_Live); }));
    for (int mute : {1, 0}) {
        SCOPED_TRACE(mute);
        Click(m_Switch.CenterX(), m_Switch.CenterY());
        EXPECT_TRUE(WaitFor([&] { return Endpoint("mic-mute") == mute; }));
        const QImage& face = mute ? m_Muted : m_Live;
        const QImage& other = mute ? m_Live : m_Muted;
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Shows(s, m_Switch, face) && !Shows(s, m_Switch, other); }))
            << "the switch shows the endpoint's state";
        // The release writes the setting after the endpoint and the face.
        const std::string saved = mute ? "0" : "1";
        EXPECT_TRUE(WaitFor([&] { return IniValue(kConfig, "MIC_LastOnOff") == saved; }))
            << IniValue(kConfig, "MIC_LastOnOff");
    }
    CloseApp(app);
    EXPECT_EQ(Endpoint("mic-mute"), 0) << "the close leaves the microphone live";
}

TEST_F(MicEndToEnd, AVolumeSetElsewhereMovesTheThumbOnlyWithSync) {
    for (const char* sync : {"1", "0"}) {
        SCOPED_TRACE(std::string("sync ") + sync);
        SetIni(kConfig, "MIC_SyncSystemVolume", sync);
        SetIni(kConfig, "MIC_LoadType", "3");
        SetIni(kConfig, "MIC_LastVolume", "20");
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        QImage screen;
        ASSERT_TRUE(WaitForThumb(ThumbLeft(20), &screen)) << "the thumb stands at " << FindThumb(screen);
        ASSERT_EQ(SetEndpoint("mic-volume", 85), 0);
        if (std::string(sync) == "1") {
            EXPECT_TRUE(WaitForThumb(ThumbLeft(85), &screen)) << "the thumb stands at " << FindThumb(screen);
        } else {
            // Without the poll nothing reads the endpoint; the settled screen keeps the thumb.
            EXPECT_EQ(FindThumb(SettledScreen("no-sync")), ThumbLeft(20));
        }
        CloseApp(app);
    }
}

// The type-1 window's microphone page, started live with a silent
// microphone: the bar's width follows the simulated microphone's signal. The
// page is found by the switch's picture.
class MeterEndToEnd : public MicEndToEnd {
protected:
    // Starts the program; false when the page does not show.
    bool StartMeter(Program& app) {
        SetIni("SetupLayout.ini", "MainForm_UI_Type", "1");
        SetIni(kConfigV1, "AppMain_LastSelectGroup", "2");
        SetIni(kConfigV1, "MIC_LoadType", "3");
        SetIni(kConfigV1, "MIC_LastOnOff", "1");
        if (SetEndpoint("mic-signal", 0) != 0 || !StartApp(app)) return false;
        std::pair<int, int> at{-1, -1};
        if (!WaitForScreen([&](const QImage& s) { return (at = FindPicture(s, m_Live)).first >= 0; })) return false;
        // The page's origin from the switch's place on it; the bar keeps its
        // design place on the page, and its colour comes from the skin.
        const Box onPage = SkinBox("Image2S_Mic_OnOff");  // on the type-2 page, kPageTop down
        const int pageLeft = at.first - onPage.x, pageTop = at.second - (onPage.y - kPageTop);
        const std::vector<std::string> shape = SkinEntry("Shape_Mic_Bar");
        if (shape.size() < 7) return false;
        m_Colour = QRgb(std::stoul(shape[2], nullptr, 16));
        m_Widest = std::atoi(shape[5].c_str());
        m_BarLeft = pageLeft + 30;
        m_BarY = pageTop + 242 + 3;
        return true;
    }
    // The pixels of the bar's colour along its middle row (its outline is not).
    int BarWidth(const QImage& s) const {
        const QImage row = Area(s, m_BarLeft, m_BarY, m_Widest + 5, 1);
        int w = 0;
        for (int x = 0; x < row.width(); ++x) w += (row.pixel(x, 0) & 0xFFFFFF) == m_Colour;
        return w;
    }
    bool WaitForSilence(int& last) {
        return WaitForScreen([&](const QImage& s) { return (last = BarWidth(s)) == 0; });
    }
    bool WaitForLoud(int& last) {
        return WaitForScreen([&](const QImage& s) { return (last = BarWidth(s)) >= m_Widest - 15; });
    }

    QRgb m_Colour = 0;
    int m_Widest = 0, m_BarLeft = 0, m_BarY = 0;
};

TEST_F(MeterEndToEnd, OnLayoutOneTheMeterFollowsTheSignal) {
    Program app;
    ASSERT_TRUE(StartMeter(app)) << app.Err();
    int last = -1;
    EXPECT_TRUE(WaitForSilence(last)) << "silence: " << last;
    ASSERT_EQ(SetEndpoint("mic-signal", 100), 0);
    EXPECT_TRUE(WaitForLoud(last)) << "loud: " << last;
    ASSERT_EQ(SetEndpoint("mic-signal", 0), 0);
    EXPECT_TRUE(WaitForSilence(last)) << "silent again: " << last;
    CloseApp(app);
}

// The microphone switched off in the system and on again while the meter
// runs: the meter follows the microphone that came back.
TEST_F(MeterEndToEnd, TheMeterGoesOnWhenTheMicrophoneComesBack) {
    Program app;
    ASSERT_TRUE(StartMeter(app)) << app.Err();
    int last = -1;
    ASSERT_EQ(SetEndpoint("mic-signal", 100), 0);
    ASSERT_TRUE(WaitForLoud(last)) << "loud: " << last;
    ASSERT_EQ(SetEndpoint("mic-present", 0), 0);
    // Gone for ten of the capture's 50 ms reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(SetEndpoint("mic-present", 1), 0);
    ASSERT_EQ(SetEndpoint("mic-signal", 0), 0);
    EXPECT_TRUE(WaitForSilence(last)) << "the bar keeps " << last;
    CloseApp(app);
}

}  // namespace
