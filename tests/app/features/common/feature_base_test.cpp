// The feature base: panels bound on either layout by their row tables, the
// load-type forms, the unsupported-device gate and the text saver, on a
// manager made for the test.
#include <string>
#include <vector>

#include "app/features/common/feature_mgr.h"
#include "tests/support/feature_fixture.h"

namespace {

using namespace FEATURE_MGR;

constexpr char16_t kSection[] = u"Probe";

// A panel on both windows with a caption on the type-1 window only.
constexpr _PANEL_CONTROL kPanel[] = {
    {u"Image2S_Probe_OnOff", _BINDING::IMAGE_STATE},
    {u"Label_Probe", _BINDING::LANGUAGE_LABEL},
    {u"Label_Probe_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_1},
};

struct _PROBE_VALUE_MAP {
    int Value1, Value2;
};

class CProbeMgr : public CFeatureMgr {
public:
    CProbeMgr() {
        Set_Panel(kPanel, kSection, &m_VisibleType);
        Set_NoSupportGate(&m_ValueMap.ValueMapMgr, &m_UseValueMap, &m_NonValueMapType);
    }
    int m_VisibleType = 1;
    int m_UseValueMap = 0;
    int m_NonValueMapType = 0;
    _VALUE_MAP_CONFIG<_PROBE_VALUE_MAP> m_ValueMap;
    char16_t m_CachedText[8] = {};

    // A slider and a drag of the manager's own, as a dragging feature has them.
    int m_MinPos = 0, m_MaxPos = 200, m_Parts = 20;
    bool m_SliderDragging = false, m_IconDragging = false;
    int m_GripX = 0, m_GripY = 0;
    CSlider m_Slider{_SLIDER{u"Image_Probe_Thumb"}, {&m_MinPos, &m_MaxPos, &m_Parts},
                     {m_SliderDragging, m_GripX, m_GripY}};
    void Add_Drags() {
        Add_Slider(&m_Slider);
        Add_Drag(&m_IconDragging);
    }

    using CFeatureMgr::Check_NoSupport;
    using CFeatureMgr::Settle_Switch;
    using CFeatureMgr::Set_NoSupportGate;
    using CFeatureMgr::Panel_Control;
    using CFeatureMgr::Save_SettingText;
};

int s_Notices = 0;

class FeatureBaseTest : public velquin::test::FeatureTest {
protected:
    void SetUp() override {
        velquin::test::FeatureTest::SetUp();
        s_Notices = 0;
        g_ShowNoSupportNotice = [] { ++s_Notices; };
    }
    void TearDown() override {
        g_ShowNoSupportNotice = nullptr;
        velquin::test::FeatureTest::TearDown();
    }
    void MakePanel(int uiType) {
        MakeWindow(uiType);
        onOff = Add<TImage>(u"Image2S_Probe_OnOff", 10, 10, 20, 20);
        label = Add<TLabel>(u"Label_Probe", 10, 40, 40, 16, u"design");
        caption = Add<TLabel>(u"Label_Probe_Caption", 10, 60, 40, 16, u"design");
        Attach({&mgr}, uiType);
    }
    void Bind() {
        EXPECT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        EXPECT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        EXPECT_EQ(mgr.Select_Skin_UI(), 0);
        EXPECT_EQ(mgr.Select_Language_UI(), 0);
    }
    void LoadLooks() {
        LoadSkin({{"Off.png", 11}, {"On.png", 12}}, "[Probe]\r\nImage2S_Probe_OnOff=1, 1, Off.png, On.png\r\n",
                 {kSection});
        LoadLanguage("English", "[Probe]\r\nLabel_Probe=1,1,Probe\r\nLabel_Probe_Caption=0,1,Caption\r\n",
                     {kSection});
        g_LanguageName = u"English";
    }

    CProbeMgr mgr;
    TImage* onOff = nullptr;
    TLabel* label = nullptr;
    TLabel* caption = nullptr;
};

TEST_F(FeatureBaseTest, ThePanelBindsTheRowsOfTheActiveLayout) {
    struct Case {
        int uiType;
        std::vector<TControl*> (*expected)(FeatureBaseTest&);
    };
    for (int uiType : {1, 2}) {
        SCOPED_TRACE(uiType);
        MakePanel(uiType);
        LoadLooks();
        Bind();
        EXPECT_EQ(mgr.m_ControlList, std::vector<TControl*>{onOff});
        EXPECT_EQ(mgr.m_LabelList, uiType == 1 ? (std::vector<TControl*>{label, caption})
                                               : (std::vector<TControl*>{label}));
        EXPECT_EQ(Shown(onOff), 11);
        EXPECT_TRUE(onOff->Transparent());
        EXPECT_EQ(label->Caption(), u"Probe");
        EXPECT_EQ(mgr.Panel_Control<TLabel>(u"Label_Probe_Caption"), uiType == 1 ? caption : nullptr);
        // The type-1 caption only on its own window.
        EXPECT_EQ(caption->Visible(), uiType != 1);
        EXPECT_EQ(caption->Caption(), uiType == 1 ? u"Caption" : u"design");
        Restart();
    }
}

TEST_F(FeatureBaseTest, VisibleTypeZeroHidesThePanelAndLeavesItsLooks) {
    MakePanel(2);
    LoadLooks();
    mgr.m_VisibleType = 0;
    Bind();
    EXPECT_FALSE(onOff->Visible());
    EXPECT_FALSE(label->Visible());
    EXPECT_EQ(Shown(onOff), 0);
    EXPECT_EQ(label->Caption(), u"design");
}

// A device lost in the middle of a drag sends no release: the removal ends
// every drag, the slider's and the manager's own, and a later move of the
// pointer drags nothing.
TEST_F(FeatureBaseTest, ARemovalEndsEveryDrag) {
    MakePanel(2);
    mgr.Add_Drags();
    mgr.m_Slider.Press(5, 5);
    mgr.m_IconDragging = true;
    ASSERT_EQ(mgr.m_Slider.Move(onOff, 15, 5), _DRAG_MOVE::MOVED);
    EXPECT_EQ(mgr.Device_Remove(), 0);
    EXPECT_FALSE(mgr.m_SliderDragging);
    EXPECT_FALSE(mgr.m_IconDragging);
    const int left = onOff->Left;
    EXPECT_EQ(mgr.m_Slider.Move(onOff, 25, 5), _DRAG_MOVE::IDLE);
    EXPECT_EQ(onOff->Left, left);
}

// A switch's press shows the state to come; its release puts back the face
// of the state the device kept when the device refused, and leaves it else.
TEST_F(FeatureBaseTest, ASettledSwitchShowsTheStateThatHolds) {
    struct Case {
        int refused;
        bool keptOn;
        int face;
    } const cases[] = {{0, true, 11}, {1, true, 12}, {-1, true, 12}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.refused);
        MakePanel(2);
        LoadLooks();
        Bind();
        ASSERT_EQ(Shown(onOff), 11);  // the face of the press
        EXPECT_EQ(mgr.Settle_Switch(k.refused, onOff, k.keptOn, kSection), k.refused);
        EXPECT_EQ(Shown(onOff), k.face);
        Restart();
    }
}

TEST(LoadType, TheCommonFormAppliesDefaultsKeepsOrFails) {
    struct Case {
        const char* what;
        int loadType;
        unsigned kept;
        int defaultsType, errorResult;
        int result;
        bool defaults, logged;
    } const cases[] = {
        {"0 defaults", 0, 1u << 1, 0, 1, 0, true, false},
        {"1 keeps", 1, 1u << 1, 0, 1, 0, false, false},
        {"2 unknown", 2, 1u << 1, 0, 1, 1, false, true},
        {"-1 unknown", -1, 1u << 1, 0, 1, 1, false, true},
        {"40 unknown", 40, 1u << 1, 0, 1, 1, false, true},
        {"3 kept of 1 to 3", 3, 0b1110, 0, 1, 0, false, false},
        {"4 not kept of 1 to 3", 4, 0b1110, 0, 1, 1, false, true},
        {"defaults at 1", 1, 1u << 2, 1, 2, 0, true, false},
        {"0 no longer defaults", 0, 1u << 2, 1, 2, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win::DebugCapture log;
        bool defaults = false;
        EXPECT_EQ(Apply_LoadType(c.loadType, u"***** Test_LoadType ERROR! *****\n", [&] { defaults = true; }, c.kept,
                                 c.defaultsType, c.errorResult),
                  c.result);
        EXPECT_EQ(defaults, c.defaults);
        EXPECT_EQ(log.Contains(u"***** Test_LoadType ERROR! *****\n"), c.logged);
    }
}

TEST(LoadType, TheDeviceFormReadsWhatItsTypeNeeds) {
    const _DEVICE_LOAD_LINES lines{u"***** T_LoadType ERROR! *****\n", u"***** T_Get_Mute ERROR! (ret = %d) *****\n",
                                   u"***** T_Get_Level ERROR! (ret = %d) *****\n"};
    struct Case {
        int loadType;
        int muteResult, levelResult;
        int result;
        int onOff, level;  // afterwards; in memory 1 and 60, device muted at 30, defaults 0 and 50
        int reads;
        const char16_t* line;
    } const cases[] = {
        {0, 0, 0, 0, 0, 30, 2, nullptr},
        {1, 0, 0, 0, 0, 50, 1, nullptr},
        {2, 0, 0, 0, 0, 50, 0, nullptr},
        {3, 0, 0, 0, 1, 60, 0, nullptr},
        {4, 0, 0, 3, 1, 60, 0, u"***** T_LoadType ERROR! *****\n"},
        {-1, 0, 0, 3, 1, 60, 0, u"***** T_LoadType ERROR! *****\n"},
        {0, 5, 0, 1, 1, 60, 1, u"***** T_Get_Mute ERROR! (ret = 5) *****\n"},
        {1, -1, 0, 1, 1, 60, 1, u"***** T_Get_Mute ERROR! (ret = -1) *****\n"},
        {0, 0, 7, 2, 1, 60, 2, u"***** T_Get_Level ERROR! (ret = 7) *****\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loadType << " " << c.muteResult << " " << c.levelResult);
        win::DebugCapture log;
        int onOff = 1, level = 60, reads = 0;
        EXPECT_EQ(Load_FromDevice(
                      c.loadType, lines,
                      [&](int* mute) {
                          ++reads;
                          *mute = 1;
                          return c.muteResult;
                      },
                      [&](int* value) {
                          ++reads;
                          *value = 30;
                          return c.levelResult;
                      },
                      0, 50, onOff, level),
                  c.result);
        EXPECT_EQ(onOff, c.onOff);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(reads, c.reads);
        if (c.line) EXPECT_EQ(log.Texts(), std::vector<std::u16string>{c.line});
        else EXPECT_TRUE(log.Texts().empty());
    }
}

// The gate: no value map in use lets everything act; in use, only a device
// with an entry acts, and one without gets the notice with type 2 on a release.
TEST_F(FeatureBaseTest, TheUnsupportedDeviceGate) {
    WriteConfig("[Probe_ValueMap]\r\nVID_E1E5&PID_5105=1,2\r\n");
    ASSERT_EQ(Load_ValueMaps(&g_AppIniMgr, u"Probe_ValueMap", mgr.m_ValueMap,
                             [](const std::u16string& text, _PROBE_VALUE_MAP** entry) {
                                 return Parse_Entry(text,
                                                    {Int_Field(&_PROBE_VALUE_MAP::Value1),
                                                     Int_Field(&_PROBE_VALUE_MAP::Value2)},
                                                    {u"count\n", u"alloc\n"}, entry);
                             }),
              0);
    ASSERT_EQ(mgr.m_ValueMap.ValueMaps.size(), 1u);
    struct Case {
        int useValueMap;
        WORD product;
        int nonValueMapType;
        bool showNotice;
        bool result;
        int notices;
    } const cases[] = {
        // A device the map names is served; one it does not name is refused,
        // with the notice only on request and with type 2.
        {0, kP, 2, true, false, 0},           {1, sim::kProductId8, 2, true, true, 1},
        {1, kP, 2, true, false, 0},           {1, kP, 2, false, false, 0},
        {1, kP, 1, true, false, 0},           {3, kP, 2, true, false, 0},
        {1, sim::kProductId8, 1, false, true, 0}, {1, sim::kProductId8, 2, false, true, 0},
        {3, sim::kProductId8, 1, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useValueMap << " " << c.product << " " << c.nonValueMapType << " "
                                        << c.showNotice);
        s_Notices = 0;
        mgr.m_VID = kV;
        mgr.m_PID = c.product;
        mgr.m_UseValueMap = c.useValueMap;
        mgr.m_NonValueMapType = c.nonValueMapType;
        EXPECT_EQ(mgr.Check_NoSupport(c.showNotice), c.result);
        EXPECT_EQ(s_Notices, c.notices);
    }
    // Before the notice dialog exists the gate still answers.
    g_ShowNoSupportNotice = nullptr;
    EXPECT_TRUE(mgr.Check_NoSupport(mgr.m_ValueMap.ValueMapMgr, 1, 2, true));
    // A manager that names no gate always acts.
    CProbeMgr ungated;
    ungated.Set_NoSupportGate(nullptr, nullptr, nullptr);
    EXPECT_FALSE(ungated.Check_NoSupport(true));
}

TEST_F(FeatureBaseTest, TheTextSaverWritesThroughTheCache) {
    WriteConfig("[Probe_Setting]\r\nProbe_Last=a\r\n");
    // Save type 1 saves at a change; an unchanged text is not written again.
    EXPECT_EQ(mgr.Save_SettingText(u"Probe_Setting", u"Probe_Last", mgr.m_CachedText, u"1, 2", 1, true,
                                   SAVE_MOMENT_CHANGE),
              0);
    EXPECT_NE(ConfigOnDisk().find("Probe_Last=1, 2"), std::string::npos);
    EXPECT_EQ(std::u16string(mgr.m_CachedText), u"1, 2");
    velquin::test::WriteText(m_Config, "changed elsewhere");
    EXPECT_EQ(mgr.Save_SettingText(u"Probe_Setting", u"Probe_Last", mgr.m_CachedText, u"1, 2", 1, true,
                                   SAVE_MOMENT_CHANGE),
              0);
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");
    // Another moment than the save type writes nothing.
    EXPECT_EQ(mgr.Save_SettingText(u"Probe_Setting", u"Probe_Last", mgr.m_CachedText, u"3", 2, true,
                                   SAVE_MOMENT_CHANGE),
              0);
    EXPECT_EQ(ConfigOnDisk(), "changed elsewhere");
    EXPECT_EQ(std::u16string(mgr.m_CachedText), u"1, 2");
}

}  // namespace

namespace {

// A poll held off for a scope gets back the state it had, on or off.
TEST(PollPause, TheTimerIsOffInsideAndAsBeforeAfter) {
    for (bool enabled : {true, false}) {
        TTimer timer(nullptr);
        timer.Enabled = enabled;
        {
            const FEATURE_MGR::CPollPause pause(&timer);
            EXPECT_FALSE(timer.Enabled) << enabled;
        }
        EXPECT_EQ(timer.Enabled, enabled);
    }
    const FEATURE_MGR::CPollPause none(nullptr);  // no timer: nothing to hold
}

}  // namespace
