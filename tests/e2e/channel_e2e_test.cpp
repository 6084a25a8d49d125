// A device that lacks a channel, with the real program: without the filter
// driver, or with its microphone or speaker switched off in the system, the
// device comes up with what it has on both layouts; the features that need
// the channel are off (a click gets the notice) until it comes, and then
// come on without a new plug.
#include "panel_e2e.h"

#include <cstring>

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

const std::string kOff = "***** CProgramMgr::Init_Device (%s) OFF! (no %s) *****";
const std::string kOn = "##### CProgramMgr::Init_Device (%s) ON! (%s) #####";

std::string Line(const std::string& form, const std::string& kind, const std::string& channel) {
    std::string line = form;
    line.replace(line.find("%s"), 2, kind);
    line.replace(line.find("%s"), 2, channel);
    return line;
}

class ChannelEndToEnd : public PanelEndToEnd {
protected:
    void Layout(int layout) {
        if (layout != 1) return;
        SetIni("SetupLayout.ini", "MainForm_UI_Type", "1");
        SetIni("SetupLayout.ini", "DefaultSkin", "Compact");
        SetIni("SetupLayout.ini", "AppSkin", "Compact");
    }
    int Register(const std::string& address) const {
        const std::string out = Capture({kBin + "/velquin-sim", "reg", "E1E5", "5105", address});
        return int(std::strtol(out.c_str() + out.find(' ') + 1, nullptr, 16));
    }
};

TEST_F(ChannelEndToEnd, WithoutTheFilterDriverTheDeviceComesUpAndTakesTheDriverLater) {
    for (int layout : {2, 1}) {
        SCOPED_TRACE("layout " + std::to_string(layout));
        Layout(layout);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105", "--no-filter"}), 0);
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        EXPECT_EQ(app.Count(Line(kOff, "ENC", "filter driver")), 1) << app.Err();
        EXPECT_EQ(app.Count(Line(kOff, "Surround", "filter driver")), 1);
        EXPECT_EQ(app.Count("Audio_Set_"), 0) << "nothing is sent to a driver that is not there";
        EXPECT_EQ(app.Count("init device ERROR!"), 0);
        if (layout == 2) {
            // A register feature works: the lighting's Single.
            Click(775, 399);
            EXPECT_TRUE(WaitFor([&] { return Register("0x434") == 0x40; })) << app.Err();
            // A filter feature is off: its switch gets the notice and sends nothing.
            const Box sw = SkinBox("Image2S_SoundField_OnOff_Button");
            Click(sw.CenterX(), sw.CenterY());
            const std::string notice = WaitForDialog(app.Pid());
            EXPECT_FALSE(notice.empty()) << "no notice";
            EXPECT_TRUE(DriverBlock(1).empty());
            // Its OK (the notice's skin entry: 152, 196, 96 x 32).
            if (!notice.empty()) {
                RunToEnd({"xdotool", "mousemove", "--window", notice, "200", "212", "click", "1"}, "/dev/null");
                EXPECT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == 1; }));
            }
        }
        // The driver comes: its features come on at the watch's next look.
        ASSERT_EQ(Sim({"filter", "E1E5", "5105", "on"}), 0);
        EXPECT_TRUE(app.WaitForCount(Line(kOn, "ENC", "filter driver"), 1)) << app.Err();
        EXPECT_TRUE(app.WaitForCount(Line(kOn, "Surround", "filter driver"), 1));
        EXPECT_FALSE(DriverBlock(4).empty()) << "noise cancellation reached the driver";
        EXPECT_FALSE(DriverBlock(2).empty()) << "surround reached the driver";
        EXPECT_EQ(app.Count(kReady), 1) << "no second bring-up";
        CloseApp(app);
    }
}

// The endpoint that the system lacks at the start: the device comes up
// without it and takes it up when it appears.
TEST_F(ChannelEndToEnd, AnEndpointAbsentAtTheStartIsTakenUpWhenItAppears) {
    struct Case {
        int layout;
        const char* present;
        const char* kind;
        const char* channel;
    } const cases[] = {
        {2, "mic-present", "MIC", "microphone endpoint"},
        {2, "speaker-present", "Speaker", "speaker endpoint"},
        {1, "mic-present", "MIC", "microphone endpoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.present) + " on layout " + std::to_string(c.layout));
        Layout(c.layout);
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
        ASSERT_EQ(SetEndpoint(c.present, 0), 0);
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        EXPECT_EQ(app.Count(Line(kOff, c.kind, c.channel)), 1) << app.Err();
        EXPECT_EQ(app.Count("Init_LoadType ERROR!"), 0);
        ASSERT_EQ(SetEndpoint(c.present, 1), 0);
        EXPECT_TRUE(app.WaitForCount(Line(kOn, c.kind, c.channel), 1)) << app.Err();
        EXPECT_EQ(app.Count(kReady), 1);
        CloseApp(app);
        // The close unmutes the microphone it took up.
        if (std::string(c.kind) == "MIC") {
            EXPECT_EQ(app.Count("SetMicMute ERROR!"), 0);
        }
    }
}

}  // namespace
