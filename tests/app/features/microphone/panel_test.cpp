// The microphone panel of both layouts: the control lists, skin and
// language, and the mouse: switch, custom button and the thumb on both axes.
// Visibility and transparency are in the panel table
// (tests/app/features/common/panels).
#include <chrono>
#include <filesystem>
#include <string>

#include "app/core/slider.h"
#include "tests/app/features/microphone/mic_fixture.h"

using namespace mic_test;

namespace {

class PanelTest : public FeatureTest {
protected:
    void Bind() {
        EXPECT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        EXPECT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        EXPECT_EQ(mgr.Select_Skin_UI(), 0);
        EXPECT_EQ(mgr.Select_Language_UI(), 0);
    }
    void Down(TControl* c, int x = 5, int y = 5, TMouseButton b = mbLeft) { mgr.On_MouseDown(c, b, {}, x, y, 2); }
    void Move(TControl* c, int x, int y) { mgr.On_MouseMove(c, {}, x, y, 2); }
    void Up(TControl* c, TMouseButton b = mbLeft) { mgr.On_MouseUp(c, b, {}, 5, 5, 2); }
};

TEST_F(PanelTest, TheListsHoldTheControlsOfTheActiveLayout) {
    MakeForm(1);
    ASSERT_EQ(mgr.m_ControlList.size() + mgr.m_LabelList.size(), 13u);
    EXPECT_EQ(mgr.m_ControlList.front(), custom);
    ASSERT_EQ(mgr.m_LabelList.size(), 3u);
    EXPECT_EQ(mgr.m_LabelList[0], customLabel);
    EXPECT_EQ(mgr.m_LabelList[1], muteLabel);
    EXPECT_EQ(mgr.m_LabelList[2], gainLabel);
    Restart();
    MakeForm(2);
    ASSERT_EQ(mgr.m_ControlList.size(), 5u);
    EXPECT_EQ(mgr.m_ControlList[0], onOff);
    ASSERT_EQ(mgr.m_LabelList.size(), 1u);
    EXPECT_EQ(mgr.m_LabelList[0], caption);
}

TEST_F(PanelTest, TheSkinDressesTheControlsAndTheSwitchShowsOff) {
    MakeForm(2);
    LoadSkin("Image2S_Mic_OnOff=1, 1, Off.png, On.png, 30, 40, 24, 24\r\n"
             "Image_Mic_Bar=1, 1, Bar.png, , , , 80, -1, 180, 30\r\n"
             "Image_Mic_Thumb=1, 1, Missing.png, , , , 90, 95, 28, 28\r\n"
             "Shape_Mic_Bar=1, -1, -1, 95, 58, 60, 7\r\n");
    LoadConfig("", Settings(1, 50));
    shape->Brush->Color = clAqua;
    Bind();
    EXPECT_EQ(Shown(onOff), kOffWidth);
    EXPECT_EQ(onOff->Left, 30);
    EXPECT_EQ(Shown(bar), kBarWidth);
    EXPECT_EQ(bar->Left, 80);
    EXPECT_EQ(bar->Top, 99);  // -1 keeps it
    EXPECT_EQ(Shown(thumb), 0);  // missing file: no picture, but the bounds
    EXPECT_EQ(thumb->Left, 90);
    EXPECT_EQ(shape->Brush->Color(), clAqua);
    EXPECT_EQ(shape->Width, 60);
    EXPECT_EQ(volumeLabel->Caption(), u"55");  // no entry: as designed
}

TEST_F(PanelTest, TheMuteLabelShowsTheTextOfTheState) {
    for (int state : {0, 1}) {
        SCOPED_TRACE(state);
        MakeForm(1);
        LoadSkin("");
        LoadLanguage("English",
                     "Label_Mic_Mute=1,0,Mute,FFFFFF\r\nLabel_Mic_Custom=1,1,Custom\r\n"
                     "Text_Mic_Mute=1,1,Muted\r\nText_Mic_UnMute=1,1,Live\r\n");
        LoadConfig("", Settings(state, 50));
        Bind();
        EXPECT_EQ(muteLabel->Caption(), state ? u"Live" : u"Muted");
        EXPECT_TRUE(muteLabel->Transparent());  // the text's flag wins over the entry's 0
        EXPECT_EQ(customLabel->Caption(), u"Custom");
        Restart();
    }
}

TEST_F(PanelTest, ALanguageWithoutTheStateTextKeepsTheEarlierOne) {
    MakeForm(1);
    LoadSkin("");
    LoadLanguage("English", "Text_Mic_Mute=1,1,Muted\r\nText_Mic_UnMute=1,1,Live\r\n");
    LoadLanguage("German", "Text_Mic_Mute=1,1,Stumm\r\n");
    g_LanguageName = u"English";
    LoadConfig("", Settings(1, 50));
    Bind();
    g_LanguageName = u"German";
    EXPECT_EQ(mgr.Select_Language_UI(), 0);
    EXPECT_EQ(muteLabel->Caption(), u"Live");
    mgr.m_Setting.OnOff = 0;
    EXPECT_EQ(mgr.Select_Language_UI(), 0);
    EXPECT_EQ(muteLabel->Caption(), u"Stumm");
}

TEST_F(PanelTest, TheTypeTwoLanguagePassTouchesOnlyItsCaption) {
    MakeForm(2);
    LoadSkin("");
    LoadLanguage("English", "Label_Mic=1,1,Mic\r\nLabel_Mic_Volume=1,1,99\r\n");
    LoadConfig("");
    Bind();
    EXPECT_EQ(caption->Caption(), u"Mic");
    EXPECT_EQ(volumeLabel->Caption(), u"55");
}

// ---- mouse ----

TEST_F(PanelTest, TheSwitchTogglesWithAnyButtonAndHidesTheMeterWhileOff) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    EXPECT_TRUE(shape->Visible());
    Down(onOff, 5, 5, mbRight);
    EXPECT_FALSE(shape->Visible());
    Up(onOff, mbRight);
    EXPECT_EQ(mgr.m_Setting.OnOff, 0);
    EXPECT_TRUE(Endpoint().mic.muted);
    EXPECT_EQ(Shown(onOff), kOffWidth);
    EXPECT_FALSE(shape->Visible());
    Down(muteLabel, 5, 5, mbMiddle);
    Up(muteLabel, mbMiddle);
    EXPECT_EQ(mgr.m_Setting.OnOff, 1);
    EXPECT_FALSE(Endpoint().mic.muted);
    EXPECT_TRUE(shape->Visible());
}

TEST_F(PanelTest, TheTypeTwoCaptionIsASwitchAndTheBarIsNot) {
    Ready(2, "MIC_LoadType=3\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    const int left = thumb->Left;
    for (TControl* c : {static_cast<TControl*>(bar), static_cast<TControl*>(shape),
                        static_cast<TControl*>(volumeLabel)})
        EXPECT_EQ(mgr.On_MouseDown(c, mbLeft, {}, 150, 5, -1), 0);
    EXPECT_EQ(thumb->Left, left);
    EXPECT_FALSE(Endpoint().mic.muted);
    Down(caption);
    Up(caption);
    EXPECT_TRUE(Endpoint().mic.muted);
}

TEST_F(PanelTest, TheCustomButtonOnlyChangesItsPicture) {
    Ready(1, "MIC_LoadType=3\r\nMIC_SaveType=1\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    mgr.Select_Skin_UI();
    EXPECT_EQ(Shown(custom), kCustomWidth);
    const std::string fileBefore = ConfigOnDisk();
    Down(customLabel);
    EXPECT_EQ(Shown(custom), kCustomDownWidth);
    Up(customLabel);
    EXPECT_EQ(Shown(custom), kCustomWidth);
    EXPECT_EQ(mgr.m_Setting.OnOff, 1);
    EXPECT_FALSE(Endpoint().mic.muted);
    EXPECT_EQ(ConfigOnDisk(), fileBefore);
}

// Dragging the thumb on both axes of both layouts: the limits, the step on
// the label and the device, the fill bar of layout 2.
TEST_F(PanelTest, TheThumbDragsWithinItsLimitsOnBothAxes) {
    struct Case {
        int uiType;
        int direction;
    } const cases[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << k.uiType << ", direction " << k.direction);
        Ready(k.uiType,
              "MIC_LoadType=3\r\nMIC_BarDirection=" + std::to_string(k.direction) +
                  "\r\nMIC_ThumbMinPos=100\r\nMIC_ThumbMaxPos=200\r\nMIC_Parts=50\r\nMIC_BarShapePos=230\r\n",
              Settings(1, 10));
        ASSERT_EQ(BringUp(), 0);
        const bool vertical = k.direction != 0;
        auto pos = [&]() -> int { return vertical ? int(thumb->Top) : int(thumb->Left); };
        auto drag = [&](int to) {  // from where the thumb is, gripped at 3
            const int d = to - pos();
            if (vertical) Move(thumb, 3, 3 + d);
            else Move(thumb, 3 + d, 3);
        };
        Down(thumb, 3, 3);
        // Each end, and past it: refused, the thumb stays at its last place.
        struct Stop {
            int to, at, step;
        } const stops[] = {
            {100, 100, vertical ? 50 : 0},
            {99, 100, vertical ? 50 : 0},
            {200, 200, vertical ? 0 : 50},
            {201, 200, vertical ? 0 : 50},
            {150, 150, 25},
        };
        for (const Stop& s : stops) {
            drag(s.to);
            EXPECT_EQ(pos(), s.at) << s.to;
            EXPECT_EQ(mgr.m_Setting.Volume, s.step) << s.to;
            EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%i", s.step)) << s.to;
            EXPECT_EQ(Endpoint().mic.step, std::uint32_t(s.step)) << s.to;
            if (k.uiType == 2) {
                if (vertical) {
                    EXPECT_EQ(shape->Top, s.at + 10);
                    EXPECT_EQ(shape->Height, 230 - shape->Top);
                } else {
                    const int d = s.at - shape->Left;
                    EXPECT_EQ(shape->Width, d > 0 ? d + 10 : 0);
                }
            }
        }
        Up(thumb);
        EXPECT_FALSE(mgr.m_IsDragging);
        drag(120);
        EXPECT_EQ(pos(), 150);  // no drag after the release
        Restart();
    }
}

// A device lost in the middle of a drag sends no release: the removal ends
// the drag, so a pointer that only passes over the thumb later moves nothing.
TEST_F(PanelTest, ARemovalEndsTheThumbDrag) {
    for (int uiType : {1, 2}) {
        SCOPED_TRACE(uiType);
        Ready(uiType, "MIC_LoadType=3\r\nMIC_BarDirection=0\r\nMIC_ThumbMinPos=100\r\nMIC_ThumbMaxPos=200\r\n",
              Settings(1, 10));
        ASSERT_EQ(BringUp(), 0);
        Down(thumb, 3, 3);
        Move(thumb, 13, 3);
        ASSERT_TRUE(mgr.m_IsDragging);
        g_ProgramMgr.Device_Remove();
        g_ProgramMgr.__Reset_DeviceState();
        ASSERT_EQ(BringUp(), 0);
        const int left = thumb->Left;
        const std::uint32_t step = Endpoint().mic.step;
        Move(thumb, 33, 3);
        EXPECT_EQ(thumb->Left, left);
        EXPECT_EQ(Endpoint().mic.step, step);
        Restart();
    }
}

// Layout 2, horizontal: the fill empties when the thumb reaches its left edge.
TEST_F(PanelTest, TheFillBarEmptiesAtItsLeftEdge) {
    Ready(2, "MIC_LoadType=3\r\nMIC_ThumbMinPos=80\r\nMIC_ThumbMaxPos=200\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    Down(thumb, 0, 0);
    Move(thumb, shape->Left - thumb->Left, 0);
    EXPECT_EQ(shape->Width, 0);
    Move(thumb, 1, 0);
    EXPECT_EQ(shape->Width, 11);
    Move(thumb, -10, 0);
    EXPECT_EQ(shape->Width, 0);
}

TEST_F(PanelTest, AVerticalFillShorterThanNothingIsEmpty) {
    Ready(2, "MIC_LoadType=3\r\nMIC_BarDirection=1\r\nMIC_ThumbMinPos=100\r\nMIC_ThumbMaxPos=200\r\nMIC_BarShapePos=150\r\n",
          Settings(1, 10));
    ASSERT_EQ(BringUp(), 0);  // step 10 of 100 sits low, below the foot
    EXPECT_EQ(shape->Height, 0);
}

// A release after a move writes the thumb's step with the poll held off and
// gives the poll back; a press and release that did not move the thumb write
// nothing, since the place of 50 reads back as 49.
TEST_F(PanelTest, TheReleaseRestoresThePollTimer) {
    for (bool enabled : {true, false}) {
        for (int moveBy : {0, 12}) {
            SCOPED_TRACE(testing::Message() << enabled << " moved by " << moveBy);
            Ready(2, std::string("MIC_LoadType=3\r\nMIC_SyncSystemVolume=") + (enabled ? "1" : "0") + "\r\n",
                  Settings(1, 50));
            ASSERT_EQ(BringUp(), 0);
            ASSERT_EQ(PollTimerOn(), enabled);
            const std::uint32_t before = Endpoint().mic.step;
            Down(thumb, 3, 3);
            if (moveBy) mgr.On_MouseMove(thumb, {}, 3 + moveBy, 3, -1);
            Up(thumb);
            EXPECT_EQ(PollTimerOn(), enabled);
            if (moveBy) {
                EXPECT_EQ(mgr.m_Setting.Volume, ThumbPos_To_Step({105, 220, SliderParts(100)}, thumb->Left));
                EXPECT_EQ(Endpoint().mic.step, std::uint32_t(mgr.m_Setting.Volume));
            } else {
                EXPECT_EQ(mgr.m_Setting.Volume, 50);
                EXPECT_EQ(Endpoint().mic.step, before);
                EXPECT_EQ(volumeLabel->Caption(), u"50");
            }
            Restart();
        }
    }
}

// No steps configured: the slider still works and divides by nothing.
TEST_F(PanelTest, NoStepsConfiguredIsTakenAsOne) {
    for (const char* parts : {"0", "-4"}) {
        SCOPED_TRACE(parts);
        Ready(2, std::string("MIC_LoadType=3\r\nMIC_Parts=") + parts + "\r\n", Settings(1, 0));
        ASSERT_EQ(BringUp(), 0);
        Down(thumb, 0, 0);
        Move(thumb, 220 - thumb->Left, 0);
        EXPECT_EQ(mgr.m_Setting.Volume, 1);
        SetMic(70, false);
        EXPECT_EQ(mgr.Refresh_MicVolume(), 0);
        EXPECT_EQ(thumb->Left, Step_To_ThumbPos({105, 220, SliderParts(1)}, 70));
        Restart();
    }
}

// The shipped settings, skin and English texts on the design window of each
// layout, brought up and rendered for review; on layout 1 with the meter
// showing a loud signal.
TEST_F(PanelTest, TheShippedDataDrawsThePanelOnBothLayouts) {
    namespace fs = std::filesystem;
    const fs::path out = ReviewFolder();
    for (int uiType : {2, 1}) {
        SCOPED_TRACE(uiType);
        MakeForm(uiType);
        m_Form->Show();
        MakeDataModule();
        ASSERT_NO_FATAL_FAILURE(LoadShippedConfig(uiType));
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
        EXPECT_EQ(mgr.m_Config.MIC_SaveType, 1);
        // Each layout with the skin it ships with.
        ASSERT_NO_FATAL_FAILURE(LoadShippedSkinAndEnglish(uiType == 1 ? u"Compact" : u"Default", {u"Microphone"}));
        Bind();
        EXPECT_GT(Shown(bar), 0);
        EXPECT_GT(Shown(thumb), 0);
        EXPECT_EQ(Shown(onOff), uiType == 1 ? 176 : 28);  // the skin's switch pictures

        SetMic(35, false, kP, true, 0);
        ASSERT_EQ(BringUp(), 0);
        EXPECT_EQ(mgr.m_Setting.Volume, 35);
        EXPECT_TRUE(PollTimerOn());
        // The thumb at both ends stays on the groove, along the slider's own
        // axis; the fill ends under it.
        const bool vertical = mgr.m_Config.MIC_BarDirection != 0;
        EXPECT_EQ(vertical, uiType == 1);
        int ends[2] = {};
        for (int v : {0, 100}) {
            SetMic(v, false);
            ASSERT_EQ(mgr.Refresh_MicVolume(), 0);
            ends[v / 100] = vertical ? int(thumb->Top) : int(thumb->Left);
            if (vertical) {
                EXPECT_GE(thumb->Top, bar->Top);
                EXPECT_LE(thumb->Top + thumb->Height, bar->Top + bar->Height);
            } else {
                EXPECT_GE(thumb->Left, bar->Left);
                EXPECT_LE(thumb->Left + thumb->Width, bar->Left + bar->Width);
            }
            if (uiType == 2) {
                EXPECT_GE(shape->Width, 0);
                EXPECT_GE(shape->Left + shape->Width, thumb->Left);
                EXPECT_LE(shape->Left + shape->Width, thumb->Left + thumb->Width);
            }
        }
        // Full volume is at the top of a vertical groove, at the right of a flat one.
        EXPECT_TRUE(vertical ? ends[1] < ends[0] : ends[1] > ends[0]) << ends[0] << " " << ends[1];
        SetMic(35, false);
        ASSERT_EQ(mgr.Refresh_MicVolume(), 0);
        if (uiType == 1) {
            EXPECT_EQ(mgr.m_MeterMaxWidth, 194);
            EXPECT_EQ(muteLabel->Caption(), u"Live");
            SetMic(35, false, kP, true, 100);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // A loud signal fills the meter in its steps of 10 after the first 20.
            while (shape->Width != 190 && std::chrono::steady_clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_EQ(shape->Width, 190);
        }
        const std::string name = uiType == 1 ? "mic_panel_v1" : "mic_panel_v2";
        EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / (name + "_on.png"))));
        mgr.Set_MicOnOff(false);
        EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / (name + "_off.png"))));
        TCloseAction action = caFree;
        mgr.On_FormClose(nullptr, action);
        Restart();
    }
}

}  // namespace
