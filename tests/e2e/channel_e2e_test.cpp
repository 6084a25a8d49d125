// A device that lacks a channel, with the real program: without the filter
// driver, or with its microphone or speaker switched off in the system, the
// device comes up with what it has on both layouts; the features that need
// the channel are off (a click gets the notice) until it comes, and then
// come on without a new plug.
#include "panel_e2e.h"

#include <cstring>

#include "platform/win/setupapi.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"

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
    // The device's state change as a setup program's filter steps make it.
    static void SetEnabled(bool enabled) {
        HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));
        if (enabled) EXPECT_EQ(INSTALL_MGR::EnableDeviceInstance(set, &device), 0);
        else EXPECT_EQ(INSTALL_MGR::DisableDeviceInstance(set, &device), 0);
        SetupDiDestroyDeviceInfoList(set);
    }
    // A click on the sound-field switch of layout 2 gets the notice that the
    // device does not support it, and sends nothing.
    void ExpectSwitchRefused(Program& app) {
        const std::size_t blocks = DriverBlock(1).size();
        const Box sw = SkinBox("Image2S_SoundField_OnOff_Button");
        Click(sw.CenterX(), sw.CenterY());
        const std::string notice = WaitForDialog(app.Pid());
        EXPECT_FALSE(notice.empty()) << "no notice";
        EXPECT_EQ(DriverBlock(1).size(), blocks);
        // Its OK (the notice's skin entry: 152, 196, 96 x 32).
        if (!notice.empty()) {
            RunToEnd({"xdotool", "mousemove", "--window", notice, "200", "212", "click", "1"}, "/dev/null");
            EXPECT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == 1; }));
        }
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
            ExpectSwitchRefused(app);
            EXPECT_TRUE(DriverBlock(1).empty());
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

// The filter driver that goes away while the program runs turns its
// features off as a start without it does; a click then gets the notice,
// not a driver error. It coming back brings them up again.
TEST_F(ChannelEndToEnd, AFilterDriverThatGoesAwayTurnsItsFeaturesOffUntilItComesBack) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_EQ(Sim({"filter", "E1E5", "5105", "off"}), 0);
    EXPECT_TRUE(app.WaitForCount(Line(kOff, "SoundField", "filter driver"), 1)) << app.Err();
    EXPECT_EQ(app.Count(Line(kOff, "ENC", "filter driver")), 1);
    ExpectSwitchRefused(app);
    EXPECT_EQ(app.Count("Audio_Set_OnOff ERROR!"), 0) << app.Err();
    ASSERT_EQ(Sim({"filter", "E1E5", "5105", "on"}), 0);
    EXPECT_TRUE(app.WaitForCount(Line(kOn, "SoundField", "filter driver"), 1)) << app.Err();
    EXPECT_EQ(app.Count(kReady), 1) << "the device stayed up";
    CloseApp(app);
}

// A setup program that disables the device while the program runs, and
// enables it again, is a removal and an arrival: the program shows no
// device and then takes it again, as at a plug.
TEST_F(ChannelEndToEnd, ADeviceThatASetupProgramDisablesAndEnablesAgainIsTakenAgain) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_NO_FATAL_FAILURE(SetEnabled(false));
    EXPECT_TRUE(app.WaitForCount("##### Device removed (VID_E1E5&PID_5105) #####", 1)) << app.Err();
    ASSERT_NO_FATAL_FAILURE(SetEnabled(true));
    EXPECT_TRUE(app.WaitForCount(kReady, 2)) << app.Err();
    CloseApp(app);
}

// The same through the restart utility, started as the setup programs start
// it: a disable while the device is up shows no device, and an enable, also
// of a device plugged in while it was disabled (a run that left it disabled
// asks the user to plug it in and run the setup again), brings it up whole.
TEST_F(ChannelEndToEnd, TheRestartUtilityOfTheSetupProgramsTakesTheDeviceAwayAndBringsItBack) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const int mode = Register("0x434");
    ASSERT_NE(mode, 0);
    INSTALL_MGR::CInstallMgr setup;
    auto utility = [&](const char16_t* request) {
        return setup.ExecuteRestartDevice(true, 111, u"APP", win::Format(u"\"%s 0xE1E5 0x5105\"", request), 0);
    };
    ASSERT_EQ(utility(u"-D"), 0);
    EXPECT_TRUE(app.WaitForCount("##### Device removed (VID_E1E5&PID_5105) #####", 1)) << app.Err();
    ASSERT_EQ(utility(u"-E"), 0);
    EXPECT_TRUE(app.WaitForCount(kReady, 2)) << app.Err();

    // Disabled, then plugged in again: no device until the enable.
    ASSERT_EQ(utility(u"-D"), 0);
    ASSERT_TRUE(app.WaitForCount("##### Device removed (VID_E1E5&PID_5105) #####", 2)) << app.Err();
    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    ASSERT_EQ(Sim({"set", "E1E5", "5105", "0x434", "0"}), 0);
    EXPECT_EQ(app.Count(kReady), 2);
    ASSERT_EQ(utility(u"-E"), 0);
    EXPECT_TRUE(app.WaitForCount(kReady, 3)) << app.Err();
    EXPECT_TRUE(WaitFor([&] { return Register("0x434") == mode; })) << "the bring-up set the lighting again";

    // A restart is a removal and an arrival.
    const int removed = app.Count("##### Device removed (VID_E1E5&PID_5105) #####");
    ASSERT_EQ(utility(u"-R"), 0);
    EXPECT_TRUE(app.WaitForCount(kReady, 4)) << app.Err();
    EXPECT_EQ(app.Count("##### Device removed (VID_E1E5&PID_5105) #####"), removed + 1);
    CloseApp(app);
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
