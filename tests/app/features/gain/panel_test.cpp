// The two gain switches and their captions on the type-2 window, dressed by
// the skin and the language; the looks every panel shares are in the panel
// table (tests/app/features/common/panels).
#include "tests/app/features/gain/gain_fixture.h"

using namespace gain_test;

namespace {

class GainPanelTest : public FeatureTest {
protected:
    void Bind() {
        for (BASIC_MGR::CBasicMgr* m : {static_cast<BASIC_MGR::CBasicMgr*>(&g_AgcMgr),
                                        static_cast<BASIC_MGR::CBasicMgr*>(&g_BoostMgr)}) {
            ASSERT_EQ(m->Set_ComponentVisible_UI(), 0);
            ASSERT_EQ(m->Set_ComponentTransparent_UI(), 0);
            ASSERT_EQ(m->Select_Skin_UI(), 0);
            ASSERT_EQ(m->Select_Language_UI(), 0);
        }
    }
    static std::string Config(const std::string& agcVisible, const std::string& boostVisible) {
        return "[AGC_Config]\r\nAGC_VisibleType=" + agcVisible + "\r\n[BOOST_Config]\r\nBOOST_VisibleType=" +
               boostVisible + "\r\n";
    }
};

TEST_F(GainPanelTest, TheSkinGivesTheOffFaceAndBoundsAndTheLanguageTheCaption) {
    MakeForm();
    LoadSkin("Image2S_Agc_OnOff=1, 1, AgcOff.png, AgcOn.png, 75, 250, 40, 22\r\n",
             "Image2S_Boost_OnOff=1, 1, Missing.png, BoostOn.png, 275, -1, 40, 22\r\n");
    LoadLanguage("Test", "[AGC]\r\nLabel_Agc=1,1,Auto Gain,FF0000,,,,Tahoma,8,1,84,276,40,16\r\n", {u"AGC", u"Boost"});
    g_LanguageName = u"Test";
    LoadConfig(Config("1", "1"), Settings(1, 1));  // on in the file: the face waits for the device
    Bind();
    EXPECT_EQ(Shown(agcSwitch), kAgcOffWidth);
    EXPECT_EQ(agcSwitch->Left, 75);
    EXPECT_EQ(agcSwitch->Top, 250);
    EXPECT_EQ(Shown(boostSwitch), 0);  // no such file: the picture stays, the bounds apply
    EXPECT_EQ(boostSwitch->Left, 275);
    EXPECT_EQ(boostSwitch->Top, 239);
    EXPECT_EQ(agcLabel->Caption(), u"Auto Gain");
    EXPECT_EQ(agcLabel->Left, 84);
    EXPECT_EQ(boostLabel->Caption(), u"Boost");
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(Shown(agcSwitch), kAgcOnWidth);
}

}  // namespace
