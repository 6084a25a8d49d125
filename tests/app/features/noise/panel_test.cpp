// The noise-cancellation panel on both windows: its control lists, the skin
// of the channels in use and the caption's language, and the shipped data
// drawn for review. Which controls show for the talk and noise
// configurations, and their transparency, are in the panel table
// (tests/app/features/common/panels).
#include <filesystem>
#include <map>
#include <vector>

#include "app/core/slider.h"
#include "tests/app/features/noise/enc_fixture.h"

using namespace enc_test;
namespace fs = std::filesystem;

namespace {

// Drives the global manager through its bind steps and then reads the fixture's controls, so a
// test checks what the form shows and not only return codes.
class PanelTest : public FeatureTest {
protected:
    // A reference, not a copy: what a test sets here is what the form and device code see. A test
    // that builds a second form calls Restart first.
    ENC_MGR::CEncMgr& mgr = g_EncMgr;

    // Visibility and transparency come first, then skin and language. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void Bind() {
        ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        ASSERT_EQ(mgr.Select_Skin_UI(), 0);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
    }
    // The values go in as raw text, so a case can pick each section's type separately: "1" and "2"
    // give talk type 1 and noise type 2.
    std::string Config(const std::string& talkVisible, const std::string& noiseVisible) {
        return "[ENC_Config]\r\nENC_VisibleType=" + talkVisible + "\r\n[ENC_Noise_Config]\r\nENC_VisibleType=" +
               noiseVisible + "\r\n";
    }
};

TEST_F(PanelTest, TheControlListsHoldTheControlsOfTheLayout) {
    MakeForm(1);
    // Vector equality compares pointers and order. Type 1 has a value picture where type 2 has a
    // bar shape, and no noise controls, so its noise lists stay empty.
    EXPECT_EQ(mgr.m_EncControlList, (std::vector<TControl*>{valuePicture, onOff, bar, thumb, value, caption}));
    EXPECT_EQ(mgr.m_EncLabelList, std::vector<TControl*>{caption});
    EXPECT_TRUE(mgr.m_EncNoiseControlList.empty());
    EXPECT_TRUE(mgr.m_EncNoiseLabelList.empty());
    Restart();
    MakeForm(2);
    EXPECT_EQ(mgr.m_EncControlList, (std::vector<TControl*>{barShape, onOff, bar, thumb, value, caption}));
    EXPECT_EQ(mgr.m_EncNoiseControlList, (std::vector<TControl*>{noiseBar, noiseThumb, noiseShape, noiseValue}));
    EXPECT_EQ(mgr.m_EncNoiseLabelList, std::vector<TControl*>{noiseValue});
}

TEST_F(PanelTest, TheSkinDressesTheChannelsInUse) {
    // In the thumb entry only the top, 150, is given; the -1 fields leave that placement to the
    // form.
    const std::string encSection =
        "Image2S_Enc_OnOff=1, 1, Off.png, On.png, 30, 160, 28, 33\r\nImage_Enc_Bar=1, 1, Bar.png, , , , -1, -1, -1, -1\r\n"
        "Image_Enc_Thumb=1, 1, Thumb.png, , , , -1, 150, -1, -1\r\nImage_Enc_Value=1, 1, Value.png\r\n"
        "Label_Enc_Value=1, 1, 7, FF0000, , , , Tahoma, 8, 1, -1, -1, -1, -1\r\nShape_Enc_Bar=1, 0, 27B4E8\r\n";
    const std::string noiseSection =
        "Image_Enc_Noise_Bar=1, 1, NoiseBar.png\r\nImage_Enc_Noise_Thumb=1, 1, NoiseThumb.png\r\n"
        "Label_Enc_Noise_Value=1, 1, 9\r\nShape_Enc_Noise_Bar=1, 0, 0000FF\r\n";
    // Noise is skinned only when both types are "1" on window 2: talk "0" with noise "1" leaves
    // both channels bare. Window 1 has no noise controls to skin.
    struct Case {
        int uiType;
        const char* talk;
        const char* noise;
        bool talkSkinned, noiseSkinned;
    } const cases[] = {{2, "1", "1", true, true}, {2, "1", "2", true, false}, {2, "0", "1", false, false},
                       {1, "1", "1", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.uiType) + ": talk " + c.talk + ", noise " + c.noise);
        MakeForm(c.uiType);
        LoadSkin(encSection, noiseSection);
        LoadLanguage("Test", "[ENC]\r\nLabel_Enc=1,1,Noise Cancel\r\n", {u"ENC"});
        g_LanguageName = u"Test";
        LoadConfig(Config(c.talk, c.noise), Settings(1, 10, 10));
        Bind();
        EXPECT_EQ(Shown(onOff), c.talkSkinned ? kOffWidth : 0);  // the off face until the device is up
        EXPECT_EQ(Shown(thumb), c.talkSkinned ? kThumbWidth : 0);
        // 150 is the skin's top; an unskinned thumb keeps the form's own, 144 on window 1 and 157
        // on window 2.
        EXPECT_EQ(thumb->Top, c.talkSkinned ? 150 : (c.uiType == 1 ? 144 : 157));
        // The skin entry's own text, 7, shows here, since no device has been brought up to write a
        // level.
        EXPECT_EQ(value->Caption(), c.talkSkinned ? u"7" : (c.uiType == 1 ? u"10" : u"20"));
        // The language step follows the talk type too: with talk "0" the loaded text is not
        // applied.
        EXPECT_EQ(caption->Caption(), c.talkSkinned ? u"Noise Cancel" : (c.uiType == 1 ? u"ENC FUNCTION" : u"ENC"));
        // Only window 1 has this picture, and its single case is skinned, so no bare value is
        // needed.
        if (valuePicture) {
            EXPECT_EQ(Shown(valuePicture), kValueWidth);
        }
        if (barShape) {
            // The skin writes red first, TColor keeps blue in the high byte: 27B4E8 becomes
            // 0xE8B427.
            EXPECT_EQ(barShape->Brush->Color, c.talkSkinned ? TColor(0xE8B427) : clWhite);
        }
        if (noiseThumb) {
            EXPECT_EQ(Shown(noiseThumb), c.noiseSkinned ? kNoiseThumbWidth : 0);
            EXPECT_EQ(noiseValue->Caption(), c.noiseSkinned ? u"9" : u"20");
        }
        Restart();
    }
}

TEST_F(PanelTest, ALanguageWithoutTheEntryKeepsTheCaption) {
    MakeForm(2);
    LoadLanguage("One", "[ENC]\r\nLabel_Enc=1,1,Rauschfilter\r\n", {u"ENC"});
    LoadLanguage("Two", "[Other]\r\nLabel_X=1,1,x\r\n", {u"ENC"});
    LoadConfig(Config("1", "1"));
    g_LanguageName = u"One";
    ASSERT_EQ(mgr.Select_Language_UI(), 0);
    EXPECT_EQ(caption->Caption(), u"Rauschfilter");
    // Language Two has no ENC section, so the caption keeps the text of language One rather than
    // going back to the form's.
    g_LanguageName = u"Two";
    ASSERT_EQ(mgr.Select_Language_UI(), 0);
    EXPECT_EQ(caption->Caption(), u"Rauschfilter");
}

// The shipped settings, skin and English texts on the design window, brought
// up and rendered for review.
TEST_F(PanelTest, TheShippedDataDrawsThePanel) {
    MakeForm(2);
    ASSERT_NO_FATAL_FAILURE(LoadShippedConfig(2));
    ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    EXPECT_EQ(mgr.m_EncConfig.VisibleType, 1);
    EXPECT_TRUE(mgr.m_IsNoiseControlUsed);
    EXPECT_EQ(mgr.m_EncConfig.SaveType, 1);

    ASSERT_NO_FATAL_FAILURE(LoadShippedSkinAndEnglish(u"Default", {u"ENC", u"ENC_Noise"}));
    Bind();
    EXPECT_EQ(caption->Caption(), u"Noise\nCancel");
    for (TImage* i : {bar, thumb, noiseBar, noiseThumb}) EXPECT_GT(Shown(i), 0) << win::ToUtf8(i->Name());

    ASSERT_EQ(BringUp(), 0);
    const auto& c = mgr.m_EncConfig;
    // Both thumbs at both ends stay on their grooves.
    for (int level : {0, c.Parts}) {
        for (TImage* t : {thumb, noiseThumb}) {
            t->Left = Step_To_ThumbPos({c.ThumbMinPos, c.ThumbMaxPos, SliderParts(c.Parts)}, level);
            EXPECT_GE(t->Left, bar->Left);
            EXPECT_LE(t->Left + t->Width, bar->Left + bar->Width);
        }
    }
    // Different levels, 18 and 8, so the two sliders can be told apart in the picture.
    mgr.m_EncSetting = {1, 18};
    mgr.m_EncNoiseSetting.LastValue = 8;
    // Marks the manager as not initialised, so the second bring-up starts from the levels just
    // set.
    g_ProgramMgr.m_IsMgrInit[BASIC_MGR::MGR_KIND_ENC] = false;
    ASSERT_EQ(BringUp(), 0);
    const fs::path out = ReviewFolder();
    // Only the saving is checked; the look is left to whoever opens the picture.
    EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / "enc_panel_on.png")));
    ASSERT_TRUE(vcl::test::Click(onOff));
    EXPECT_TRUE(vcl::test::SaveRender(m_Form, U(out / "enc_panel_off.png")));
}

}  // namespace
