// The two gain switches and their captions on the type-2 window: shown or
// hidden, transparent, dressed by the skin and the language; nothing on the
// type-1 window, which has none of them.
#include <vector>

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

// Each control asks its own source: the switch the skin, the caption the
// language; the two features never touch each other's controls.
TEST_F(GainPanelTest, EachControlIsShownByItsOwnEntry) {
    struct Case {
        const char* agc;
        const char* boost;
        bool agcSwitch, agcLabel, boostSwitch, boostLabel;
    } const cases[] = {
        {"1", "1", false, true, true, false},  {"0", "1", false, false, true, false},
        {"2", "0", false, true, false, false}, {"-1", "", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.agc) + " " + c.boost);
        MakeForm();
        LoadSkin("Image2S_Agc_OnOff=0, 1, AgcOff.png\r\nLabel_Agc=1\r\n", "Image2S_Boost_OnOff=1\r\n");
        LoadLanguage("Test", "[AGC]\r\nLabel_Agc=1,1,Gain\r\n[Boost]\r\nLabel_Boost=0,1,Boost\r\n", {u"AGC", u"Boost"});
        g_LanguageName = u"Test";
        LoadConfig(Config(c.agc, c.boost));
        Bind();
        EXPECT_EQ(bool(agcSwitch->Visible), c.agcSwitch);
        EXPECT_EQ(bool(agcLabel->Visible), c.agcLabel);
        EXPECT_EQ(bool(boostSwitch->Visible), c.boostSwitch);
        EXPECT_EQ(bool(boostLabel->Visible), c.boostLabel);
        Restart();
    }
}

TEST_F(GainPanelTest, MissingEntriesShowTheControlsTransparent) {
    MakeForm();
    LoadConfig(Config("1", "1"));
    for (TImage* i : {agcSwitch, boostSwitch}) i->Transparent = false;
    for (TLabel* l : {agcLabel, boostLabel}) l->Transparent = false;
    Bind();
    for (TControl* c : std::initializer_list<TControl*>{agcSwitch, agcLabel, boostSwitch, boostLabel})
        EXPECT_TRUE(c->Visible) << win::ToUtf8(c->Name());
    EXPECT_TRUE(agcSwitch->Transparent);
    EXPECT_TRUE(boostLabel->Transparent);
    EXPECT_EQ(agcLabel->Caption(), u"AGC");  // the design caption stays
    EXPECT_EQ(Shown(agcSwitch), 0);          // and the designed picture
}

TEST_F(GainPanelTest, TransparencyFollowsTheFlagOfTheEntry) {
    MakeForm();
    // A skin entry without the flag holds 0; a language entry without it, 1.
    LoadSkin("Image2S_Agc_OnOff=1\r\n", "Image2S_Boost_OnOff=1, 3\r\n");
    LoadLanguage("Test", "[AGC]\r\nLabel_Agc=1\r\n[Boost]\r\nLabel_Boost=1,0\r\n", {u"AGC", u"Boost"});
    g_LanguageName = u"Test";
    LoadConfig(Config("1", "1"));
    Bind();
    EXPECT_FALSE(agcSwitch->Transparent);
    EXPECT_TRUE(boostSwitch->Transparent);
    EXPECT_TRUE(agcLabel->Transparent);
    EXPECT_FALSE(boostLabel->Transparent);
}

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

TEST_F(GainPanelTest, AHiddenFeatureKeepsItsDesign) {
    MakeForm();
    LoadSkin("Image2S_Agc_OnOff=1, 1, AgcOff.png, AgcOn.png, 75, 250, 40, 22\r\n", "");
    LoadLanguage("Test", "[AGC]\r\nLabel_Agc=1,1,Auto Gain\r\n", {u"AGC", u"Boost"});
    g_LanguageName = u"Test";
    LoadConfig(Config("0", "0"));
    Bind();
    EXPECT_FALSE(agcSwitch->Visible);
    EXPECT_FALSE(agcLabel->Visible);
    EXPECT_EQ(Shown(agcSwitch), 0);
    EXPECT_EQ(agcSwitch->Left, 55);
    EXPECT_EQ(agcLabel->Caption(), u"AGC");
}

TEST_F(GainPanelTest, TheTypeOneWindowHasNoGainControls) {
    MakeForm(1);
    LoadSkin("Image2S_Agc_OnOff=0, 1, AgcOff.png, AgcOn.png, 75, 250, 40, 22\r\n", "Image2S_Boost_OnOff=0\r\n");
    LoadConfig(Config("0", "1"));
    Bind();
    for (TControl* c : std::initializer_list<TControl*>{agcSwitch, agcLabel, boostSwitch, boostLabel})
        EXPECT_TRUE(c->Visible) << win::ToUtf8(c->Name());
    EXPECT_EQ(Shown(agcSwitch), 0);
    EXPECT_TRUE(g_AgcMgr.m_ControlList.empty());
    EXPECT_TRUE(g_BoostMgr.m_LabelList.empty());
}

}  // namespace
