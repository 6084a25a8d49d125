// The equaliser panel: its lists on both layouts, what it shows for each band
// count, its texts, the band numbers, and the press, drag and release of its
// buttons and band thumbs down to the device and the settings file.
#include <cmath>

#include "tests/app/features/equaliser/eq_fixture.h"
#include "tests/support/block_recorder.h"

using namespace eq_test;

namespace {

int s_Notices = 0;

class EqPanelTest : public EqTest {
protected:
    void SetUp() override {
        EqTest::SetUp();
        s_Notices = 0;
        FEATURE_MGR::g_ShowNoSupportNotice = [] { ++s_Notices; };
    }
    void TearDown() override {
        FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
        EqTest::TearDown();
    }
    // Drags a thumb by dy pixels and lets it go.
    void DragThumb(int band, int dy) {
        TImage* t = Thumb(band);
        Down(t, 5, 10);
        Move(t, 5, 10 + dy);
        Up(t, 5, 10 + dy);
    }
};

TEST_F(EqPanelTest, TheListsHoldEveryControlOfTheLayout) {
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        Restart();
        ASSERT_EQ(StartUp(EqConfig(), EqSetting(), layout), 0);
        const std::vector<std::size_t> sizes = {mgr.m_ButtonImages.size(),    mgr.m_ButtonLabels.size(),
                                                mgr.m_DbLabels.size(),        mgr.m_FreqLabels.size(),
                                                mgr.m_BandBarImages.size(),   mgr.m_BandThumbImages.size(),
                                                mgr.m_BandBarShapes.size(),   mgr.m_ProfileImages.size(),
                                                mgr.m_ProfileLabels.size()};
        const std::vector<std::size_t> expected = layout == 1 ? std::vector<std::size_t>{3, 4, 9, 5, 5, 5, 0, 4, 4}
                                                               : std::vector<std::size_t>{3, 3, 5, 10, 10, 10, 10, 6, 6};
        EXPECT_EQ(sizes, expected);
        EXPECT_EQ(mgr.m_ButtonLabels.back()->Name(), layout == 1 ? u"Label_EQ_Last_Profile" : u"Label_EQ_Save_Button");
        // Band numbers follow the names, whatever order the window made them in.
        for (std::size_t i = 0; i < mgr.m_BandThumbImages.size(); ++i) {
            EXPECT_EQ(mgr.m_BandThumbImages[i]->Name(), win::Format(u"Image_EQ_Band%d_Thumb", int(i + 1)));
            EXPECT_EQ(mgr.m_BandThumbImages[i]->Tag, NativeInt(i + 1));
        }
    }
}

TEST_F(EqPanelTest, TheShownBandsFollowTheFormAndTheCount) {
    struct Case {
        int layout;
        const char *workType, *bands;
        int shown;
    } const cases[] = {
        {2, "1", "7", 7}, {2, "0", "10", 5}, {2, "1", "0", 0}, {2, "1", "-3", 0},
        // The default software form on the five-thumb window must start.
        {1, "1", "10", 5}, {1, "1", "12", 5}, {1, "0", "5", 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.layout << " " << k.workType << " " << k.bands);
        Restart();
        ASSERT_EQ(StartUp(EqConfig({{"EQ_WorkType", k.workType}, {"EQ_MaxBandNumber", k.bands}}), EqSetting(),
                          k.layout),
                  0);
        const int bandSlots = k.layout == 1 ? 5 : 10;
        for (int b = 1; b <= bandSlots; ++b) {
            const bool shown = b <= k.shown;
            EXPECT_EQ(Thumb(b)->Visible(), shown) << b;
            EXPECT_EQ(Img(win::Format(u"Image_EQ_Band%d_Bar", b))->Visible(), shown) << b;
            EXPECT_EQ(Lbl(win::Format(u"Label_EQ_Band%d_Freq", b))->Visible(), shown) << b;
            if (k.layout == 2) {
                EXPECT_EQ(BarShape(b)->Visible(), shown) << b;
            }
            EXPECT_EQ(Shown(Thumb(b)), shown ? kThumb : 0) << b;  // skinned only when in use
        }
        EXPECT_TRUE(Img(u"Image_EQ_Profile1_Button")->Visible());
        EXPECT_TRUE(Lbl(u"Label_EQ_dB1")->Visible());
    }
}

TEST_F(EqPanelTest, WithoutTheEqualiserThePanelIsHidden) {
    ASSERT_EQ(StartUp(EqConfig({{"EQ_VisibleType", "0"}})), 0);
    for (TControl* c : {C(u"Image_EQ_OnOff_Button"), C(u"Label_EQ_Save_Button"), C(u"Image_EQ_Band3_Thumb"),
                        C(u"Shape_EQ_Band9_Bar"), C(u"Label_EQ_Profile6_Button")})
        EXPECT_FALSE(c->Visible()) << win::ToUtf8(c->Name());
    EXPECT_TRUE(C(u"Label_EQ_Caption")->Visible());
    EXPECT_EQ(Shown(Img(u"Image_EQ_OnOff_Button")), 0);
    EXPECT_EQ(Thumb(1)->Tag, 0);
}

TEST_F(EqPanelTest, TextsFollowTheSwitchesAndTheSelectedProfile) {
    ASSERT_EQ(StartUp(EqConfig(), EqSetting(1, 0, 2), 1), 0);
    EXPECT_EQ(Lbl(u"Label_EQ_OnOff_Button")->Caption(), u"EQ is on");
    EXPECT_EQ(Lbl(u"Label_EQ_3D_OnOff_Button")->Caption(), u"3D is off");
    EXPECT_EQ(Lbl(u"Label_EQ_Last_Profile")->Caption(), u"Now:Profile2");
    EXPECT_EQ(Shown(Img(u"Image_EQ_Profile2_Button")), kFace3);
    EXPECT_EQ(Shown(Img(u"Image_EQ_Profile1_Button")), kFace0);
}

TEST_F(EqPanelTest, ThePressShowsTheFaceOfWhatTheReleaseWillDo) {
    ASSERT_EQ(StartAndBringUp(EqConfig(), EqSetting(0)), 0);
    EXPECT_EQ(Shown(Img(u"Image_EQ_OnOff_Button")), kOff);
    Down(Lbl(u"Label_EQ_OnOff_Button"));
    EXPECT_EQ(Shown(Img(u"Image_EQ_OnOff_Button")), kOn);
    Down(Img(u"Image_EQ_Reset_Button"));
    EXPECT_EQ(Shown(Img(u"Image_EQ_Reset_Button")), kFace1);
    EXPECT_EQ(mgr.On_MouseDown(BarShape(2), mbLeft, {}, 0, 0, -1), 1);
    EXPECT_EQ(mgr.On_MouseDown(Img(u"Image_EQ_Band2_Bar"), mbLeft, {}, 0, 0, -1), 0);
    EXPECT_FALSE(mgr.m_IsThumbDragging);
    EXPECT_EQ(mgr.On_MouseDown(Thumb(2), mbRight, {}, 3, 7, -1), 1);
    EXPECT_TRUE(mgr.m_IsThumbDragging);
    EXPECT_EQ(mgr.m_DragStartY, 7);
    EXPECT_EQ(Screen->Cursor, crHandPoint);
    Up(Lbl(u"Label_EQ_Caption"));
    EXPECT_FALSE(mgr.m_IsThumbDragging);
    EXPECT_EQ(Screen->Cursor, crDefault);
}

TEST_F(EqPanelTest, ADraggedThumbStaysInItsTrackAndPullsItsShape) {
    ASSERT_EQ(StartAndBringUp(EqConfig()), 0);
    TImage* t = Thumb(3);
    t->Top = 400;
    Down(t, 5, 10);
    Move(t, 5, 25);
    EXPECT_EQ(t->Top, 415);
    EXPECT_EQ(BarShape(3)->Top, 427);
    EXPECT_EQ(BarShape(3)->Height, 536 - 427);
    Move(t, 5, 3);
    EXPECT_EQ(t->Top, 408);
    Move(t, 5, 10 - 70);  // would pass the top
    EXPECT_EQ(t->Top, 408);
    EXPECT_EQ(mgr.On_MouseMove(t, {}, 5, 10 + 200, -1), 1);
    EXPECT_EQ(t->Top, 408);
    // Nothing reaches the device before the release.
    const std::uint32_t blocks = machine.BlockCount(kV, kP, 11);
    Move(t, 5, 20);
    EXPECT_EQ(machine.BlockCount(kV, kP, 11), blocks);
}

// The band commit: the value of the thumb's place into the selected row, to
// the driver's payload and, with save type 1, to the file.
TEST_F(EqPanelTest, AReleasedThumbCommitsItsBand) {
    struct Case {
        const char* saveType;
        int top;
        float dB;
        bool written;
    } const cases[] = {{"1", 403, 2.02286f, true}, {"1", 520, -6.0f, true}, {"2", 345, 6.0f, false},
                       {"0", 432, 0.03429f, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.top);
        Restart();
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_SaveType", k.saveType}}), EqSetting(1, 0, 2)), 0);
        TImage* t = Thumb(4);
        Down(t, 5, 0);
        Move(t, 5, k.top - t->Top);
        ASSERT_EQ(t->Top, k.top);
        velquin::test::BlockRecorder recorder;
        Up(t);
        EXPECT_NEAR(mgr.m_Setting.CurrentProfile[1][3], k.dB, 1e-4);
        EXPECT_TRUE(mgr.m_IsProfileModified);
        EXPECT_EQ(Shown(Img(u"Image_EQ_Save_Button")), kFace1);
        // What the release sent: the row with the new band, then the switch.
        const auto& blocks = recorder.Blocks();
        ASSERT_EQ(blocks.size(), 2u);
        const std::vector<std::uint8_t> row(blocks[0].bytes.begin(), blocks[0].bytes.end());
        EXPECT_EQ(row[0], 11);
        EXPECT_NE(row[1], 0);
        const float sent[] = {2.5f, 1.0f, 0.0f, k.dB, 2.0f};
        for (int band = 0; band < 5; ++band) EXPECT_NEAR(F32(row, 2 + 4 + 4 * band), sent[band], 1e-4) << band;
        EXPECT_EQ(blocks[1].bytes[0], 11);
        EXPECT_EQ(blocks[1].bytes[1], 0);
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", double(k.dB));
        const bool found =
            ConfigOnDisk().find("EQ_Current_Profile2=2.5, 1.0, 0.0, " + std::string(text) + ", 2.0") != std::string::npos;
        EXPECT_EQ(found, k.written);
    }
}

// A thumb whose Tag names no band of the row must not write past it.
TEST_F(EqPanelTest, AThumbWithoutABandIsRefused) {
    for (NativeInt tag : {0, 11, 6, -4}) {
        SCOPED_TRACE(tag);
        Restart();
        ASSERT_EQ(StartAndBringUp(EqConfig()), 0);
        const auto before = std::vector<float>(&mgr.m_Setting.CurrentProfile[0][0], &mgr.m_Setting.CurrentProfile[5][9] + 1);
        const int selected = mgr.m_Setting.LastSelectProfile;
        const std::uint32_t blocks = machine.BlockCount(kV, kP, 11);
        Thumb(1)->Tag = tag;
        win::DebugCapture log;
        Down(Thumb(1));
        Move(Thumb(1), 5, 15);
        EXPECT_EQ(mgr.On_MouseUp(Thumb(1), mbLeft, {}, 0, 0, -1), 1);
        EXPECT_TRUE(log.Contains(u"names no band in use"));
        EXPECT_EQ(std::vector<float>(&mgr.m_Setting.CurrentProfile[0][0], &mgr.m_Setting.CurrentProfile[5][9] + 1),
                  before);
        EXPECT_EQ(mgr.m_Setting.LastSelectProfile, selected);
        EXPECT_EQ(machine.BlockCount(kV, kP, 11), blocks);
    }
}

// A scale without extent has no dB per pixel: no infinite or undefined value
// may reach the row, the device or the file.
TEST_F(EqPanelTest, AScaleWithoutExtentGivesTheBottomValue) {
    // A range without room for the thumb drops the move: the band keeps its value.
    struct Case {
        const char *parts, *minPos, *maxPos;
        float released;
    } const cases[] = {{"0", "345", "520", -6.0f}, {"12", "400", "400", 1.0f}, {"-2", "345", "520", -6.0f},
                       {"12", "520", "345", 1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.parts << " " << k.minPos << " " << k.maxPos);
        Restart();
        win::DebugCapture log;
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_Parts", k.parts}, {"EQ_ThumbMinPos", k.minPos},
                                            {"EQ_ThumbMaxPos", k.maxPos}})),
                  0);
        EXPECT_TRUE(log.Contains(u"***** EQ_Parts ("));
        for (int top : {390, 400, 520}) {
            const float dB = mgr.ThumbPos_To_dB(mgr.m_Config.ThumbMinPos, mgr.m_Config.ThumbMaxPos, mgr.m_Config.Parts, top);
            EXPECT_TRUE(std::isfinite(dB)) << top;
            EXPECT_EQ(dB, -6.0f) << top;
        }
        TImage* t = Thumb(2);
        Down(t, 5, 0);
        Move(t, 5, 390 - t->Top);
        Up(t);
        EXPECT_EQ(mgr.m_Setting.CurrentProfile[0][1], k.released);
        EXPECT_EQ(ConfigOnDisk().find("inf"), std::string::npos);
        EXPECT_EQ(ConfigOnDisk().find("nan"), std::string::npos);
    }
}

// A device lost during a drag gets no release: the drag and the hand end there.
TEST_F(EqPanelTest, ADeviceLostDuringADragEndsTheDrag) {
    ASSERT_EQ(StartAndBringUp(EqConfig()), 0);
    Down(Thumb(2), 5, 5);
    ASSERT_TRUE(mgr.m_IsThumbDragging);
    ASSERT_EQ(Screen->Cursor, crHandPoint);
    EXPECT_EQ(mgr.Device_Remove(), 0);
    EXPECT_FALSE(mgr.m_IsThumbDragging);
    EXPECT_EQ(Screen->Cursor, crDefault);
    const int top = Thumb(2)->Top;
    Move(Thumb(2), 5, 40);
    EXPECT_EQ(Thumb(2)->Top, top);
}

TEST_F(EqPanelTest, ProfileButtonsSwitchTheBandsShownAndSent) {
    ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_SaveType", "1"}}),
                              EqSetting(1, 0, 1, {"6, 6, 6, 6, 6", "-6, -6, -6, -6, -6", "0, 0, 0, 0, 0"})),
              0);
    EXPECT_EQ(Thumb(1)->Top, 345);
    Click(Lbl(u"Label_EQ_Profile2_Button"));
    EXPECT_EQ(mgr.m_Setting.LastSelectProfile, 2);
    EXPECT_EQ(Thumb(1)->Top, 520);
    EXPECT_EQ(BarShape(1)->Height, 536 - (520 + 12));
    EXPECT_EQ(Shown(Img(u"Image_EQ_Profile2_Button")), kFace3);
    EXPECT_EQ(Shown(Img(u"Image_EQ_Profile1_Button")), kFace0);
    EXPECT_NE(ConfigOnDisk().find("EQ_LastSelectProfile=2"), std::string::npos);
    // The all-zero profile is sent, then switched off on the device while the
    // switch stays on.
    Click(Img(u"Image_EQ_Profile3_Button"));
    EXPECT_EQ(Block(11)[1], 0);
    EXPECT_EQ(Block(11)[2], 0);
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
    // The selected one again changes nothing.
    const std::uint32_t blocks = machine.BlockCount(kV, kP, 11);
    Click(Img(u"Image_EQ_Profile3_Button"));
    EXPECT_EQ(machine.BlockCount(kV, kP, 11), blocks);
}

TEST_F(EqPanelTest, OnOffSaveAndResetFollowTheSaveType) {
    ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_SaveType", "2"}}), EqSetting(1, 0, 2)), 0);
    Click(Img(u"Image_EQ_OnOff_Button"));
    EXPECT_EQ(mgr.m_Setting.LastOnOff, 0);
    EXPECT_EQ(Lbl(u"Label_EQ_OnOff_Button")->Caption(), u"EQ is off");
    EXPECT_NE(ConfigOnDisk().find("EQ_LastOnOff=1"), std::string::npos);  // type 2 waits for Save
    DragThumb(1, -30);
    const float value = mgr.m_Setting.CurrentProfile[1][0];
    Click(Lbl(u"Label_EQ_Save_Button"));
    EXPECT_FALSE(mgr.m_IsProfileModified);
    EXPECT_EQ(Shown(Img(u"Image_EQ_Save_Button")), kFace0);
    const std::string disk = ConfigOnDisk();
    EXPECT_NE(disk.find("EQ_LastOnOff=0"), std::string::npos);
    EXPECT_NE(disk.find("EQ_LastSelectProfile=2"), std::string::npos);
    EXPECT_NE(disk.find("EQ_Current_Profile2=" + win::ToUtf8(EQ_MGR::Format_Profile_dB(mgr.Selected_Row(), 5))),
              std::string::npos);
    EXPECT_EQ(mgr.m_SavedProfile[1][0], value);
    // Reset puts profile 2's defaults back and sends them.
    Click(Img(u"Image_EQ_Reset_Button"));
    EXPECT_EQ(mgr.m_Setting.CurrentProfile[1][0], 2.0f);
    EXPECT_EQ(mgr.m_Setting.CurrentProfile[1][4], -2.0f);
    EXPECT_EQ(Shown(Img(u"Image_EQ_Reset_Button")), kFace0);
}

// A switch the device refuses shows the state it kept: the face the press
// showed goes back, and the state, the caption and the file stay, on either
// form and for either switch of the type-1 window.
TEST_F(EqPanelTest, ARefusedSwitchShowsTheStateTheDeviceKept) {
    struct Case {
        const char* what;
        const char* workType;
        int uiType;
        const char16_t* image;
        const char16_t* caption;
        const char* key;
    } const cases[] = {
        {"software on/off", "1", 2, u"Image_EQ_OnOff_Button", u"Label_EQ_OnOff_Button", "EQ_LastOnOff=1"},
        {"hardware on/off", "0", 1, u"Image_EQ_OnOff_Button", u"Label_EQ_OnOff_Button", "EQ_LastOnOff=1"},
        {"hardware 3D", "0", 1, u"Image_EQ_3D_OnOff_Button", u"Label_EQ_3D_OnOff_Button", "EQ_Last3D_OnOff=1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Restart();
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_WorkType", k.workType}}), EqSetting(1, 1, 1), k.uiType), 0);
        const std::u16string caption = Lbl(k.caption)->Caption();
        const std::string disk = ConfigOnDisk();
        ASSERT_NE(disk.find(k.key), std::string::npos);
        ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
        win::DebugCapture log;
        Down(Img(k.image));
        EXPECT_EQ(Shown(Img(k.image)), kOff) << "the press shows the state to come";
        Up(Img(k.image));
        EXPECT_EQ(Shown(Img(k.image)), kOn);
        EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
        EXPECT_EQ(mgr.m_Setting.Last3D_OnOff, 1);
        EXPECT_EQ(Lbl(k.caption)->Caption(), caption);
        EXPECT_EQ(ConfigOnDisk(), disk);
        EXPECT_TRUE(log.Contains(u"ERROR! *****\n"));
    }
}

// A profile whose bands the chip refuses is neither shown nor stored: the
// selected profile, its face, its thumbs and the chip keep profile 1, also
// when the refusal comes half-way through the bands.
TEST_F(EqPanelTest, ARefusedProfileLeavesTheProfileThatHolds) {
    for (int failAt : {1, 4}) {
        SCOPED_TRACE(failAt);
        Restart();
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_WorkType", "0"}}), EqSetting(1, 0, 1), 1), 0);
        std::vector<std::uint8_t> chip;
        for (std::uint16_t a = 0x120; a <= 0x128; ++a) chip.push_back(Reg(a));
        const int thumb = Thumb(1)->Top;
        const std::string disk = ConfigOnDisk();
        ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::FailAt, 0, std::uint32_t(failAt)}));
        win::DebugCapture log;
        Click(Img(u"Image_EQ_Profile2_Button"));
        EXPECT_EQ(mgr.m_Setting.LastSelectProfile, 1);
        EXPECT_EQ(Shown(Img(u"Image_EQ_Profile1_Button")), kFace3);
        EXPECT_EQ(Shown(Img(u"Image_EQ_Profile2_Button")), kFace0);
        EXPECT_EQ(Thumb(1)->Top, thumb);
        EXPECT_EQ(ConfigOnDisk(), disk);
        std::vector<std::uint8_t> now;
        for (std::uint16_t a = 0x120; a <= 0x128; ++a) now.push_back(Reg(a));
        EXPECT_EQ(now, chip);
        EXPECT_TRUE(log.Contains(u"***** EQ profile 2 refused, profile 1 stays"));
        // Taken the next time.
        Click(Img(u"Image_EQ_Profile2_Button"));
        EXPECT_EQ(mgr.m_Setting.LastSelectProfile, 2);
    }
}

// The place of most values reads back a fraction of a dB off: a thumb let go
// where it was pressed sends, stores and marks nothing, on either form.
TEST_F(EqPanelTest, AThumbReleasedWithoutAMoveKeepsItsBand) {
    for (const char* workType : {"1", "0"}) {
        SCOPED_TRACE(workType);
        Restart();
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_WorkType", workType}}), EqSetting(1, 0, 1, {"0, 0, 0, 0, 0"}),
                                  workType[0] == '0' ? 1 : 2),
                  0);
        const std::string disk = ConfigOnDisk();
        const std::uint64_t reports = machine.ReportCount(kV, kP).reportsOut;
        const std::uint32_t blocks = machine.BlockCount(kV, kP, 11);
        const int top = Thumb(2)->Top;
        Down(Thumb(2), 5, 5);
        Up(Thumb(2), 5, 5);
        EXPECT_EQ(mgr.m_Setting.CurrentProfile[0][1], 0.0f);
        EXPECT_FALSE(mgr.m_IsProfileModified);
        EXPECT_EQ(Thumb(2)->Top, top);
        EXPECT_EQ(machine.BlockCount(kV, kP, 11), blocks);
        EXPECT_EQ(machine.ReportCount(kV, kP).reportsOut, reports);
        EXPECT_EQ(ConfigOnDisk(), disk);
        // A drag still commits.
        DragThumb(2, 20);
        EXPECT_NE(mgr.m_Setting.CurrentProfile[0][1], 0.0f);
    }
}

// A band the device refuses is not taken: the thumb goes back to the value
// the device kept, and the row, the Save face and the file stay.
TEST_F(EqPanelTest, ARefusedBandPutsItsThumbBack) {
    for (const char* workType : {"1", "0"}) {
        SCOPED_TRACE(workType);
        Restart();
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_WorkType", workType}}), EqSetting(1, 0, 1),
                                  workType[0] == '0' ? 1 : 2),
                  0);
        const std::string disk = ConfigOnDisk();
        const float kept = mgr.m_Setting.CurrentProfile[0][1];
        const int top = Thumb(2)->Top;
        ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::NoAnswer}));
        win::DebugCapture log;
        DragThumb(2, 20);
        EXPECT_EQ(mgr.m_Setting.CurrentProfile[0][1], kept);
        EXPECT_EQ(Thumb(2)->Top, top);
        EXPECT_FALSE(mgr.m_IsProfileModified);
        EXPECT_EQ(ConfigOnDisk(), disk);
        EXPECT_TRUE(log.Contains(u"***** Set current EQ ERROR! *****\n"));
    }
}

// A Reset the device refuses, in its switch, its 3D or its band reports,
// leaves the bands, the thumbs, the file and the chip as they were, and says so.
TEST_F(EqPanelTest, ARefusedResetLeavesTheProfileAsTheDeviceKeptIt) {
    struct Case {
        const char* workType;
        sim::Fault fault;
        std::uint32_t failAt;
    } const cases[] = {{"1", sim::Fault::NoAnswer, 0}, {"0", sim::Fault::NoAnswer, 0}, {"0", sim::Fault::FailAt, 1},
                       {"0", sim::Fault::FailAt, 12}, {"0", sim::Fault::FailAt, 28}, {"0", sim::Fault::FailAt, 40}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.workType << " " << int(k.fault) << " " << k.failAt);
        Restart();
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_WorkType", k.workType}}), EqSetting(1, 0, 1),
                                  k.workType[0] == '0' ? 1 : 2),
                  0);
        const std::vector<float> row(mgr.Selected_Row(), mgr.Selected_Row() + EQ_MGR::EQ_MAX_BANDS);
        const std::vector<float> saved(mgr.m_SavedProfile[0], mgr.m_SavedProfile[0] + EQ_MGR::EQ_MAX_BANDS);
        std::vector<int> tops;
        for (int b = 1; b <= 5; ++b) tops.push_back(Thumb(b)->Top);
        std::vector<std::uint8_t> chip;
        for (std::uint16_t a = 0x120; a <= 0x128; ++a) chip.push_back(Reg(a));
        const std::string disk = ConfigOnDisk();
        ASSERT_TRUE(machine.InjectFault(kV, kP, {k.fault, 0, k.failAt}));
        win::DebugCapture log;
        Click(Img(u"Image_EQ_Reset_Button"));
        EXPECT_TRUE(log.Contains(u"***** EQ Reset of profile 1 refused"));
        EXPECT_EQ(std::vector<float>(mgr.Selected_Row(), mgr.Selected_Row() + EQ_MGR::EQ_MAX_BANDS), row);
        EXPECT_EQ(std::vector<float>(mgr.m_SavedProfile[0], mgr.m_SavedProfile[0] + EQ_MGR::EQ_MAX_BANDS), saved);
        for (int b = 1; b <= 5; ++b) EXPECT_EQ(Thumb(b)->Top, tops[b - 1]) << b;
        EXPECT_EQ(Shown(Img(u"Image_EQ_Reset_Button")), kFace0);
        EXPECT_EQ(ConfigOnDisk(), disk);
        if (k.fault == sim::Fault::FailAt) {
            std::vector<std::uint8_t> now;
            for (std::uint16_t a = 0x120; a <= 0x128; ++a) now.push_back(Reg(a));
            EXPECT_EQ(now, chip);
        }
        // Taken once the device answers.
        ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::None}));
        Click(Img(u"Image_EQ_Reset_Button"));
        EXPECT_EQ(mgr.Selected_Row()[0], 1.0f);
    }
}

// A switch or a Reset refused at any of its reports leaves the chip as it
// was: the equaliser not bypassed (an all-zero default turns it off on its
// way), the 3D bit and the bands unchanged.
TEST_F(EqPanelTest, AnActionRefusedHalfWayLeavesTheChipAsItWas) {
    const char16_t* const buttons[] = {u"Image_EQ_Reset_Button", u"Image_EQ_3D_OnOff_Button",
                                       u"Image_EQ_OnOff_Button"};
    auto chip = [&] {
        std::vector<std::uint8_t> r{Reg(0x100), Reg(0x18A)};
        for (std::uint16_t a = 0x11E; a <= 0x129; ++a) r.push_back(Reg(a));
        return r;
    };
    for (const char16_t* button : buttons) {
        bool taken = false;
        int refusals = 0;
        for (std::uint32_t n = 1; n < 80 && !taken; ++n) {
            SCOPED_TRACE(testing::Message() << win::ToUtf8(button) << " " << n);
            Restart();
            ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_WorkType", "0"}, {"EQ_Default_Profile1", "0, 0, 0, 0, 0"}}),
                                      EqSetting(1, 0, 1, {"4.5, 0, 0, 0, 0"}), 1),
                      0);
            const std::vector<std::uint8_t> before = chip();
            ASSERT_EQ(before[2 + 0x129 - 0x11E] & 0x90, 0) << "on, no 3D";
            ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::FailAt, 0, n}));
            win::DebugCapture log;
            Click(Img(button));
            taken = machine.Device(kV, kP)->fault.kind == sim::Fault::FailAt;
            if (taken) break;
            if (!log.Contains(u"ERROR!")) continue;  // a report the action does not depend on
            ++refusals;
            EXPECT_EQ(mgr.m_Setting.LastOnOff, 1);
            EXPECT_EQ(mgr.m_Setting.Last3D_OnOff, 0);
            EXPECT_EQ(chip(), before);
        }
        EXPECT_TRUE(taken) << "the action takes fewer reports than were tried";
        EXPECT_GT(refusals, 2);
    }
}

TEST_F(EqPanelTest, TheGateServesTheDevicesItsMapNames) {
    struct Case {
        const char* map;
        const char* type;
        bool acts;
        int notices;
    } const cases[] = {
        {"VID_E1E5&PID_5105=1,2,3,4", "2", true, 0},
        {"VID_E1E5&PID_5108=1,2,3,4", "2", false, 1},
        {"VID_E1E5&PID_5108=1,2,3,4", "1", false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.map);
        Restart();
        s_Notices = 0;
        FEATURE_MGR::g_ShowNoSupportNotice = [] { ++s_Notices; };
        ASSERT_EQ(StartAndBringUp(EqConfig({{"EQ_UseValueMap", "1"}, {"EQ_NonValueMapType", k.type}}) +
                                      "[EQ_ValueMap]\r\n" + k.map + "\r\n",
                                  EqSetting(1)),
                  0);
        Down(Img(u"Image_EQ_OnOff_Button"));
        EXPECT_EQ(s_Notices, 0);  // never on a press
        Up(Img(u"Image_EQ_OnOff_Button"));
        EXPECT_EQ(mgr.m_Setting.LastOnOff, k.acts ? 0 : 1);
        EXPECT_EQ(s_Notices, k.notices);
    }
}

}  // namespace
