// The speaker and play-gain panels: collecting the controls, their skin and
// language, and the mouse on a window routed as the type-2 window routes
// it; the shipped skin, language and settings rendered for review. The looks
// every panel shares are in the panel table (tests/app/features/common/panels).
#include <string>

#include "app/core/slider.h"
#include "tests/app/features/speaker/speaker_fixture.h"

using namespace speaker_test;

namespace {

constexpr char kSkinSpeaker[] =
    "Image2S_Speaker_OnOff=1, 0, SpkOff.png, SpkOn.png, 30, 40, 24, 24\r\n"
    "Image_Speaker_Bar=0, 1, Bar.png, , , , 80, 45, 180, 30\r\n"
    "Image_Speaker_Thumb=1\r\n"
    "Shape_Speaker_Bar=1, 0, 27B4E8, 95, 58, 60, 7\r\n"
    "Label_Speaker_Volume=1, 1, 42, EEF2F7, , , , Verdana, 9, 1, 270, 50, 30, 16\r\n"
    "Label_Speaker=0, 0, FromTheSkin\r\n";
constexpr char kSkinPlayGain[] = "Image2S_PlayGain_OnOff=0, 0, PgOff.png, PgOn.png, 175, 250, 40, 22\r\n";
constexpr char kEnglish[] =
    "[Speaker]\r\nLabel_Speaker=1,1,Speaker,D0D6E0,,,,Arial,8,1,28,78,60,16\r\n"
    "[PlayGain]\r\nLabel_PlayGain=1,0,Play Gain\r\n";

class PanelTest : public FeatureTest {
protected:
    void Bind() {
        for (BASIC_MGR::CBasicMgr* m : {static_cast<BASIC_MGR::CBasicMgr*>(&g_SpeakerMgr),
                                        static_cast<BASIC_MGR::CBasicMgr*>(&g_PlayGainMgr)}) {
            EXPECT_EQ(m->Set_ControlList(), 0);
            EXPECT_EQ(m->Set_ComponentVisible_UI(), 0);
            EXPECT_EQ(m->Set_ComponentTransparent_UI(), 0);
            EXPECT_EQ(m->Select_Skin_UI(), 0);
            EXPECT_EQ(m->Select_Language_UI(), 0);
        }
    }
    void LoadTestSkinAndLanguage() {
        LoadSkin(kSkinSpeaker, kSkinPlayGain);
        LoadLanguage("English", kEnglish);
        g_LanguageName = u"English";
    }
};

// The visible types other than 0 all show the panel as skin and language say.
TEST_F(PanelTest, SkinAndLanguageGiveEachControlItsLooksFromOneSource) {
    for (int visibleType : {1, 2, -1}) {
        SCOPED_TRACE(visibleType);
        MakeForm();
        LoadTestSkinAndLanguage();
        const std::string v = std::to_string(visibleType);
        LoadConfig("[Speaker_Config]\r\nSpeaker_VisibleType=" + v + "\r\n[PlayGain_Config]\r\nPlayGain_VisibleType=" +
                   v + "\r\n");
        Bind();

        ASSERT_EQ(g_SpeakerMgr.m_ControlList.size(), 5u);
        EXPECT_EQ(g_SpeakerMgr.m_ControlList[0], speakerSwitch);
        EXPECT_EQ(g_SpeakerMgr.m_ControlList[3], barShape);
        EXPECT_EQ(g_SpeakerMgr.m_ControlList[4], volumeLabel);
        ASSERT_EQ(g_SpeakerMgr.m_LabelList.size(), 1u);
        EXPECT_EQ(g_SpeakerMgr.m_LabelList[0], speakerLabel);
        ASSERT_EQ(g_PlayGainMgr.m_ControlList.size(), 1u);
        ASSERT_EQ(g_PlayGainMgr.m_LabelList.size(), 1u);

        // The switch: shown, opaque, its off picture and the skin's bounds.
        EXPECT_TRUE(speakerSwitch->Visible());
        EXPECT_FALSE(speakerSwitch->Transparent());
        EXPECT_EQ(Shown(speakerSwitch), kSpeakerOffWidth);
        EXPECT_EQ(speakerSwitch->BoundsRect(), Bounds(30, 40, 24, 24));
        // The groove: hidden by its flag, transparent, its picture.
        EXPECT_FALSE(bar->Visible());
        EXPECT_TRUE(bar->Transparent());
        EXPECT_EQ(Shown(bar), kBarWidth);
        // An entry that stops after its Visible flag: shown, opaque, design picture and place.
        EXPECT_TRUE(thumb->Visible());
        EXPECT_FALSE(thumb->Transparent());
        EXPECT_EQ(Shown(thumb), 0);
        EXPECT_EQ(thumb->BoundsRect(), Bounds(168, 49, 28, 28));
        // The shape: colour turned to the control's byte order, bounds.
        EXPECT_EQ(barShape->Brush->Color(), TColor(0xE8B427));
        EXPECT_EQ(barShape->BoundsRect(), Bounds(95, 58, 60, 7));
        // The value label from the skin.
        EXPECT_TRUE(volumeLabel->Transparent());
        EXPECT_EQ(volumeLabel->Caption(), u"42");
        EXPECT_EQ(volumeLabel->Font->Name(), u"Verdana");
        EXPECT_EQ(volumeLabel->Font->Color(), TColor(0xF7F2EE));
        // The caption from the language only: the skin's hidden entry plays no part.
        EXPECT_TRUE(speakerLabel->Visible());
        EXPECT_TRUE(speakerLabel->Transparent());
        EXPECT_EQ(speakerLabel->Caption(), u"Speaker");
        EXPECT_EQ(speakerLabel->BoundsRect(), Bounds(28, 78, 60, 16));
        // Play gain: the switch hidden by the skin, the caption shown by the language.
        EXPECT_FALSE(playGainSwitch->Visible());
        EXPECT_FALSE(playGainSwitch->Transparent());
        EXPECT_EQ(Shown(playGainSwitch), kPlayGainOffWidth);
        EXPECT_TRUE(playGainLabel->Visible());
        EXPECT_FALSE(playGainLabel->Transparent());
        EXPECT_EQ(playGainLabel->Caption(), u"Play Gain");
        Restart();
    }
}

TEST_F(PanelTest, ALanguageWithoutTheCaptionKeepsThePreviousOnesText) {
    MakeForm();
    LoadTestSkinAndLanguage();
    LoadLanguage("German", "[Speaker]\r\nLabel_Other=1,1,x\r\n");
    LoadConfig("[PlayGain_Config]\r\nPlayGain_VisibleType=1\r\n");
    Bind();
    ASSERT_EQ(speakerLabel->Caption(), u"Speaker");
    g_LanguageName = u"German";
    EXPECT_EQ(g_SpeakerMgr.Select_Language_UI(), 0);
    EXPECT_EQ(g_PlayGainMgr.Select_Language_UI(), 0);
    EXPECT_EQ(speakerLabel->Caption(), u"Speaker");
    EXPECT_EQ(speakerLabel->Font->Name(), u"Arial");
    EXPECT_EQ(playGainLabel->Caption(), u"Play Gain");
}

// The mouse on the window, as its handlers route it, reaches the endpoint and
// the chip.
TEST_F(PanelTest, TheMouseOnTheWindowDrivesEndpointAndChip) {
    MakeForm();
    m_Form->Show();
    MakeDataModule();
    LoadStateSkin();
    LoadConfig("[Speaker_Config]\r\nSpeaker_LoadType=3\r\n[PlayGain_Config]\r\nPlayGain_VisibleType=1\r\n",
               SettingSections(1, 50, 0, 20));
    Bind();
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x200, 0xFD));
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x226, 0xC1));
    ASSERT_TRUE(machine.WriteRegister(kV, kP, 0x227, 0x00));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(thumb->Left, 160);

    // Drag the thumb 30 pixels right: grabbed at 5, moved to 35 inside it.
    ASSERT_TRUE(vcl::test::MouseDown(thumb, mbLeft, 5, 10));
    ASSERT_TRUE(vcl::test::MouseMove(thumb, 35, 10));
    ASSERT_TRUE(vcl::test::MouseUp(thumb, mbLeft, 35, 10));
    EXPECT_EQ(thumb->Left, 190);
    const int volume = ThumbPos_To_Step({100, 220, SliderParts(100)}, 190);
    EXPECT_EQ(int(Endpoint().speaker.step), volume);
    EXPECT_EQ(volumeLabel->Caption(), win::Format(u"%i", volume));

    // The mute switch: endpoint muted, off picture; again: sound and on picture.
    ASSERT_TRUE(vcl::test::Click(speakerSwitch));
    EXPECT_TRUE(Endpoint().speaker.muted);
    EXPECT_EQ(Shown(speakerSwitch), kSpeakerOffWidth);
    ASSERT_TRUE(vcl::test::Click(speakerSwitch));
    EXPECT_FALSE(Endpoint().speaker.muted);
    EXPECT_EQ(Shown(speakerSwitch), kSpeakerOnWidth);

    // The play-gain switch: bit 1 of 0x200 and the level in both channels.
    ASSERT_TRUE(vcl::test::Click(playGainSwitch));
    EXPECT_EQ(Reg(0x200), 0xFF);
    EXPECT_EQ(Reg(0x226), 0xC1 | (20 << 1));
    EXPECT_EQ(Reg(0x227), 20 << 1);
    EXPECT_EQ(Shown(playGainSwitch), kPlayGainOnWidth);
    ASSERT_TRUE(vcl::test::Click(playGainLabel));  // the caption sends nothing
    EXPECT_EQ(Reg(0x200), 0xFF);
}

// The play-gain switch's moves go to play gain, which has no drag: one that
// arrives while the speaker thumb is held moves neither control.
TEST_F(PanelTest, AMoveOnThePlayGainSwitchIsNotASpeakerDrag) {
    MakeForm();
    m_Form->Show();
    MakeDataModule();
    LoadStateSkin();
    LoadConfig("[Speaker_Config]\r\nSpeaker_LoadType=3\r\n[PlayGain_Config]\r\nPlayGain_VisibleType=1\r\n",
               SettingSections(1, 50, 0, 20));
    Bind();
    ASSERT_EQ(BringUp(), 0);
    ASSERT_EQ(thumb->Left, 160);
    const int switchLeft = playGainSwitch->Left;
    const std::u16string caption = volumeLabel->Caption();
    const auto before = Endpoint().speaker.step;

    ASSERT_TRUE(vcl::test::MouseDown(thumb, mbLeft, 5, 10));
    ASSERT_TRUE(g_SpeakerMgr.m_ThumbDragging);
    ASSERT_TRUE(playGainSwitch->OnMouseMove);
    playGainSwitch->OnMouseMove(playGainSwitch, {ssLeft}, 10, 5);
    EXPECT_EQ(playGainSwitch->Left, switchLeft);
    EXPECT_EQ(thumb->Left, 160);
    EXPECT_EQ(volumeLabel->Caption(), caption);
    EXPECT_EQ(Endpoint().speaker.step, before);
    ASSERT_TRUE(vcl::test::MouseUp(thumb, mbLeft, 5, 10));
}

// The shipped settings, skin and English texts on the design window, brought
// up and rendered for review.
TEST_F(PanelTest, TheShippedDataDrawsBothPanels) {
    MakeForm();
    m_Form->Show();
    MakeDataModule();
    ASSERT_NO_FATAL_FAILURE(LoadShippedConfig(2));
    ASSERT_EQ(g_SpeakerMgr.Get_Config_Setting_FromINI(), 0);
    ASSERT_EQ(g_PlayGainMgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(g_SpeakerMgr.m_Config.SaveType, 1);
    EXPECT_EQ(g_PlayGainMgr.m_Config.VisibleType, 1);

    ASSERT_NO_FATAL_FAILURE(LoadShippedSkinAndEnglish(u"Default", {u"Speaker", u"PlayGain"}));
    Bind();
    EXPECT_EQ(speakerLabel->Caption(), u"Speaker");
    EXPECT_EQ(playGainLabel->Caption(), u"Play Gain");
    EXPECT_GT(Shown(bar), 0);
    EXPECT_GT(Shown(thumb), 0);

    SetSpeaker(35, false);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(g_SpeakerMgr.m_Setting.LastVolume, 35);
    EXPECT_EQ(thumb->Left, Step_To_ThumbPos({87, 239, SliderParts(100)}, 35));
    EXPECT_TRUE(DataModule_App->Timer_Speaker_Volume->Enabled);

    // The thumb at both ends stays on the groove and covers the bar's end.
    for (int v : {0, 100}) {
        SetSpeaker(v, false);
        ASSERT_EQ(g_SpeakerMgr.Refresh_MasterVolume(), 0);
        EXPECT_GE(thumb->Left, bar->Left);
        EXPECT_LE(thumb->Left + thumb->Width, bar->Left + bar->Width);
        EXPECT_GE(barShape->Left + barShape->Width, thumb->Left);
        EXPECT_LE(barShape->Left + barShape->Width, thumb->Left + thumb->Width);
    }
    SetSpeaker(35, false);
    ASSERT_EQ(g_SpeakerMgr.Refresh_MasterVolume(), 0);
    ASSERT_TRUE(vcl::test::Click(playGainSwitch));

    const fs::path out = ReviewFolder();
    EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / "speaker_panel_on.png")));
    ASSERT_TRUE(vcl::test::Click(speakerSwitch));
    ASSERT_TRUE(vcl::test::Click(playGainSwitch));
    EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / "speaker_panel_off.png")));
}

}  // namespace
