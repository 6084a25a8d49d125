// Feature groups: the highlight on either layout, the selection and the
// saving of the current group.
#include "tests/app/main_window/main_window_fixture.h"

namespace main_window_test {
namespace {

// The five type-2 panels in their order; each state's picture has its own
// width: 20 + index unselected, 40 + index selected.
const char16_t* const kPanels[] = {u"Image_VolumeControl_Background", u"Image_Surround_Background",
                                   u"Image_Effect_Background", u"Image_EQ_Background", u"Image_LED_Background"};
constexpr int kVolume = 0, kSurround = 1, kEffect = 2, kEQ = 3, kLED = 4;

std::string Config(int groupType, int loadType, int saveType, int defaultGroup, int lastGroup) {
    return "[AppMain_Config]\r\nAppMain_GroupType=" + std::to_string(groupType) +
           "\r\nAppMain_Group_LoadType=" + std::to_string(loadType) +
           "\r\nAppMain_Group_SaveType=" + std::to_string(saveType) +
           "\r\nAppMain_DefaultSelectGroup=" + std::to_string(defaultGroup) +
           "\r\n[AppMain_Setting]\r\nAppMain_LastSelectGroup=" + std::to_string(lastGroup) + "\r\n";
}

class GroupsV2Test : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::string ini = "[Group_Background]\r\n";
        for (int i = 0; i < 5; ++i) {
            const std::string base = "G" + std::to_string(i);
            WritePng(SkinDir("Dark") / (base + "_0.png"), 20 + i, 4);
            WritePng(SkinDir("Dark") / (base + "_3.png"), 40 + i, 4);
            ini += win::ToUtf8(kPanels[i]) + "=1, 1, " + base + "_0.png, , , " + base + "_3.png, " +
                   std::to_string(100 + i) + ", 200, 300, 250\r\n";
        }
        WriteSkin("Dark", ini);
        WriteSkin("Gated", "[Group_Background]\r\nImage_EQ_Background=0, 0, G3_0.png, , , G3_3.png\r\n");
        WritePng(SkinDir("Gated") / "G3_0.png", 1, 1);
        WritePng(SkinDir("Gated") / "G3_3.png", 2, 2);
        LoadSkins();
        Use("Dark", "none");
    }
    // For each panel: 0 unselected look, 3 selected, -1 untouched.
    std::vector<int> States() const {
        std::vector<int> s;
        for (int i = 0; i < 5; ++i) {
            const int w = v2.Image(kPanels[i])->Picture->Width();
            s.push_back(w == 20 + i ? 0 : w == 40 + i ? 3 : -1);
        }
        return s;
    }
    void Paint(int state) {
        for (int i = 0; i < 5; ++i)
            v2.Image(kPanels[i])->Picture->LoadFromFile(
                U(SkinDir("Dark") / ("G" + std::to_string(i) + "_" + std::to_string(state) + ".png")));
    }
    std::string Saved(const fs::path& path) const {
        REGINI_MGR::CIniMgr ini;
        EXPECT_EQ(ini.Load_File(U(path)), 0);
        return win::ToUtf8(ini.Read_Value(u"AppMain_Setting", u"AppMain_LastSelectGroup"));
    }
};

TEST_F(GroupsV2Test, SelectionHighlightsTheKnownPanelsOnly) {
    struct Case {
        const char* name;
        int startState;  // every panel's look before
        int oldGroup, newGroup;
        std::vector<int> states;
        int current;  // -100: unchanged
    };
    const std::vector<Case> cases = {
        {"all off then surround", 3, -1, 7, {0, 3, 0, 0, 0}, 7},
        {"every group", 0, -2, -1, {3, 3, 3, 3, 3}, -100},
        {"all off, every group on", 0, -1, -1, {3, 3, 3, 3, 3}, -100},
        {"volume to surround", 3, 12, 7, {0, 3, 3, 3, 3}, 7},
        {"effect to led", 0, 13, 11, {0, 0, 0, 0, 3}, 11},
        {"eq to eq", 0, 10, 10, {0, 0, 0, 3, 0}, 10},
        {"a type-1 group", 3, -1, 2, {0, 0, 0, 0, 0}, 2},
        {"unknown ids", 3, 8, 99, {3, 3, 3, 3, 3}, 99},
        {"no old group", 3, -2, 13, {3, 3, 3, 3, 3}, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paint(c.startState);
        mgr().m_SelectGroup = 5;
        EXPECT_EQ(mgr().Select_Group(c.oldGroup, c.newGroup), 0);
        EXPECT_EQ(States(), c.states);
        EXPECT_EQ(mgr().Get_SelectGroup(), c.current == -100 ? 5 : c.current);
    }
}

// The Surround panel takes its entry's bounds again with its look; the
// others take only the picture.
TEST_F(GroupsV2Test, OnlyTheSurroundPanelTakesItsBoundsOnSelection) {
    for (const char16_t* name : kPanels) v2.Image(name)->SetBounds(1, 2, 3, 4);
    mgr().Select_Group(-1, 7);
    mgr().Select_Group(7, 12);
    EXPECT_EQ(v2.Image(kPanels[kSurround])->Left(), 101);
    EXPECT_EQ(v2.Image(kPanels[kSurround])->Width(), 300);
    for (int i : {kVolume, kEffect, kEQ, kLED}) {
        EXPECT_EQ(v2.Image(kPanels[i])->Left(), 1) << i;
        EXPECT_EQ(v2.Image(kPanels[i])->Height(), 4) << i;
    }
}

TEST_F(GroupsV2Test, HiddenOrMissingEntriesKeepThePicture) {
    Use("Gated", "none");
    Paint(0);
    mgr().Select_Group(-1, 10);
    // EQ's entry hides it: never changed. The others have no entry: their
    // picture stays too.
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 0, 0}));
    Use("NoSuchSkin", "none");
    mgr().Select_Group(-2, -1);
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 0, 0}));
}

// The group is written only under a save type other than 0, once per
// change since the cache was last reset, and never for -1 or -2.
TEST_F(GroupsV2Test, LastGroupIsWrittenAsTheSaveTypeSays) {
    struct Case {
        int saveType;
        std::vector<std::pair<int, int>> selections;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {0, {{-1, 7}, {7, 12}}, "3"},
        {1, {{-1, 12}}, "12"},
        {2, {{-1, 12}, {12, 13}}, "13"},
        {-4, {{-1, 10}}, "10"},
        {1, {{-2, -1}, {-1, -1}}, "3"},
        {1, {{-1, 99}}, "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveType);
        Reset_SettingCache(&g_SettingCache);
        const fs::path path = LoadConfig(Config(1, 1, c.saveType, 7, 3));
        const std::string before = ReadText(path);
        for (auto [oldGroup, newGroup] : c.selections) mgr().Select_Group(oldGroup, newGroup);
        EXPECT_EQ(Saved(path), c.saved);
        if (c.saved == "3") {
            EXPECT_EQ(ReadText(path), before);  // the file is not touched
        }
    }
}

TEST_F(GroupsV2Test, TheSameGroupIsWrittenOncePerCacheReset) {
    const fs::path path = LoadConfig(Config(1, 1, 1, 7, 3));
    mgr().Select_Group(-1, 12);
    ASSERT_EQ(Saved(path), "12");
    // Mark the file; a second selection of 12 must not write again.
    ASSERT_EQ(g_AppIniMgr.Write_Value(u"AppMain_Setting", u"AppMain_LastSelectGroup", u"55"), 0);
    mgr().Select_Group(12, 12);
    EXPECT_EQ(Saved(path), "55");
    EXPECT_EQ(g_SettingCache.AppMainLastSelectGroup, 12);
    // After the coordinator's reset the same group is written again.
    Reset_SettingCache(&g_SettingCache);
    mgr().Select_Group(-1, 12);
    EXPECT_EQ(Saved(path), "12");
}

// A file without the key gets it. A write that fails (a file refused at its
// load) is not taken as done: the next selection tries again.
TEST_F(GroupsV2Test, AFailedWriteIsTriedAgain) {
    using namespace std::string_literals;
    const fs::path path = LoadConfig("[AppMain_Config]\r\nAppMain_Group_SaveType=1\r\n[AppMain_Setting]\r\n");
    EXPECT_EQ(mgr().Select_Group(-1, 10), 0);
    EXPECT_EQ(Saved(path), "10");
    EXPECT_EQ(g_SettingCache.AppMainLastSelectGroup, 10);
    const std::string damaged = "[AppMain_Setting]\r\nAppMain_LastSelectGroup=3\r\n\0\r\n"s;
    WriteText(path, damaged);
    EXPECT_EQ(g_AppIniMgr.Load_File(U(path)), 7);
    Reset_SettingCache(&g_SettingCache);
    EXPECT_NE(mgr().__Save_LastSelectGroup(11, true), 0);
    EXPECT_EQ(g_SettingCache.AppMainLastSelectGroup, -1);
    // Once the file loads, the same group reaches it.
    WriteText(path, Config(1, 1, 1, 7, 3));
    ASSERT_EQ(g_AppIniMgr.Load_File(U(path)), 0);
    mgr().Select_Group(11, 11);
    EXPECT_EQ(Saved(path), "11");
    EXPECT_EQ(g_SettingCache.AppMainLastSelectGroup, 11);
}

// What the coordinator does after a bring-up, per group type and load type.
TEST_F(GroupsV2Test, BringUpHighlightsByGroupTypeAndLoadType) {
    struct Case {
        const char* name;
        int groupType, loadType, defaultGroup, lastGroup;
        std::vector<int> states;
        int current;
        std::string saved;
    };
    const std::vector<Case> cases = {
        {"type 0: every panel", 0, 1, 7, 10, {3, 3, 3, 3, 3}, 10, "10"},
        {"type 1, default group", 1, 0, 11, 10, {0, 0, 0, 0, 3}, 11, "11"},
        {"type 2, remembered group", 2, 1, 7, 13, {0, 0, 3, 0, 0}, 13, "13"},
        {"unknown default", 1, 0, 99, 10, {0, 0, 0, 0, 0}, 99, "99"},
        {"remembered type-1 group", 1, 1, 7, 2, {0, 0, 0, 0, 0}, 2, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_SettingCache(&g_SettingCache);
        const fs::path path = LoadConfig(Config(c.groupType, c.loadType, 1, c.defaultGroup, c.lastGroup));
        Paint(3);
        // Asked before the load type is applied, as the skin load does.
        const std::vector<std::u16string> early = mgr().Get_StartPictureFileNames();
        ASSERT_EQ(mgr().Init_LoadType(), 0);
        if (mgr().Get_GroupType() == 0) mgr().Select_Group(-2, -1);
        else mgr().Select_Group(-1, mgr().Get_SelectGroup());
        EXPECT_EQ(States(), c.states);
        // The early decodes are exactly the selected pictures the bring-up shows.
        std::vector<fs::path> want, got;
        for (int i = 0; i < 5; ++i)
            if (c.states[i] == 3) want.push_back(SkinDir("Dark") / ("G" + std::to_string(i) + "_3.png"));
        for (const std::u16string& path : early) got.push_back(win::MapPath(path));
        EXPECT_EQ(got, want);
        EXPECT_EQ(mgr().Get_SelectGroup(), c.current);
        // Group type 0 selects -1: nothing is written.
        EXPECT_EQ(Saved(path), c.groupType == 0 ? std::to_string(c.lastGroup) : c.saved);
    }
}

// The type-1 window: captions, pages and the device-status label.
class GroupsV1Test : public MainWindowTest {
protected:
    struct Page {
        const char16_t* caption;
        const char16_t* background;
        const char16_t* pageName;
        int id;
    };
    static constexpr Page kPages[] = {
        {u"Label_EQ_Caption", u"Image_EQ_Background", u"EQ_Page", 10},
        {u"Label_SoundField_Caption", u"Image_SoundField_Background", u"SoundField_Page", 9},
        {u"Label_Mic_Caption", u"Image_Mic_Background", u"MIC_Page", 2},
        {u"Label_Surround_Caption", u"Image_Surround_Background", u"Surround_Page", 7},
        {u"Label_Enc_Caption", u"Image_Enc_Background", u"ENC_Page", 3},
        {u"Label_Magician_Caption", u"Image_Magician_Background", u"Magician_Page", 8},
        {u"Label_LED_Caption", u"Image_LED_Background", u"LED_Page", 11},
    };
    void SetUp() override {
        MainWindowTest::SetUp();
        v1 = new TForm(Application);
        v1->Name = u"MainForm_V1";
        notebook = Place<TNotebook>(v1, v1, u"Notebook_App", 0, 0, 800, 400);
        notebook->Pages->Clear();
        for (const Page& p : kPages) notebook->Pages->Add(p.pageName);
        for (int i = 0; i < 7; ++i) {
            Place<TImage>(v1, notebook->Page(i), kPages[i].background, 0, 0, 800, 400);
            PlaceLabel(v1, v1, kPages[i].caption, 100 + 40 * i, 409, 30, 16, u"design", clWhite, -13, true);
        }
        status = PlaceLabel(v1, v1, u"Label_App_Device_Status", 10, 480, 200, 16, u"status", clWhite, -13, false);
        APP_MAIN_MGR::Register_MainForm_V1(v1);
        mgr().Set_MainForm(v1, 1);
        mgr().Set_ControlList();
        std::string captions = "[Group_Caption]\r\n";
        for (const Page& p : kPages)
            captions += win::ToUtf8(p.caption) + "=1,1," + win::ToUtf8(p.pageName) + ",000010,000011,000012,000013\r\n";
        LoadLanguage("L", "[AppMain]\r\nText_Device_Unactive=1,1,No device,Tahoma,9,0,000020\r\n"
                          "Text_Device_Active=1,1,Connected,Tahoma,9,0,000021\r\n" + captions);
        Use("none", "L");
    }
    // Per caption: 0 or 3 by its colour, -1 untouched.
    std::vector<int> Looks() const {
        std::vector<int> looks;
        for (const Page& p : kPages) {
            const TColor c = dynamic_cast<TLabel*>(v1->FindComponent(p.caption))->Font->Color;
            looks.push_back(c == TColor(0x100000) ? 0 : c == TColor(0x130000) ? 3 : -1);
        }
        return looks;
    }
    TNotebook* notebook = nullptr;
    TLabel* status = nullptr;
};

TEST_F(GroupsV1Test, PagesAreNamedAndTheDeviceTextsGetTheirKeys) {
    EXPECT_EQ(mgr().Set_ComponentName(), 0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(notebook->Page(i)->Name(), kPages[i].pageName);
    EXPECT_EQ(mgr().m_TextDevice[0].m_ComponentName, u"Text_Device_Unactive");
    EXPECT_EQ(mgr().m_TextDevice[1].m_ComponentName, u"Text_Device_Active");
}

TEST_F(GroupsV1Test, SelectionHighlightsTheCaptionAndShowsItsPage) {
    struct Case {
        const char* name;
        int oldGroup, newGroup;
        std::vector<int> looks;  // EQ, SoundField, MIC, Surround, ENC, Magician, LED
        const char16_t* page;
        int current;
    };
    const std::vector<Case> cases = {
        {"start", -1, 10, {3, 0, 0, 0, 0, 0, 0}, u"EQ_Page", 10},
        // The page shown (Surround) loses its highlight too, whatever the old group.
        {"enc to sound field", 3, 9, {-1, 3, -1, 0, 0, -1, -1}, u"SoundField_Page", 9},
        {"the page shown again", 10, 10, {3, -1, -1, 0, -1, -1, -1}, u"EQ_Page", 10},
        {"every caption", -2, -1, {3, 3, 3, 3, 3, 3, 3}, u"Surround_Page", 7},
        {"panel ids are unknown here", 12, 13, {-1, -1, -1, -1, -1, -1, -1}, u"Surround_Page", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Page& p : kPages) dynamic_cast<TLabel*>(v1->FindComponent(p.caption))->Font->Color = clWhite;
        notebook->ActivePage = u"Surround_Page";
        mgr().m_SelectGroup = 7;
        EXPECT_EQ(mgr().Select_Group(c.oldGroup, c.newGroup), 0);
        EXPECT_EQ(Looks(), c.looks);
        EXPECT_EQ(notebook->ActivePage(), c.page);
        EXPECT_EQ(mgr().Get_SelectGroup(), c.current);
    }
}

// A bring-up's load type changes the current group but not the page shown;
// the page shown stays the one drawn selected until another is chosen.
TEST_F(GroupsV1Test, LoadTypeZeroChangesTheGroupButNotThePage) {
    LoadConfig(Config(1, 0, 1, 7, 10));
    mgr().Set_ComponentName();
    ASSERT_EQ(mgr().Init_UI(), 0);
    EXPECT_EQ(notebook->ActivePage(), u"EQ_Page");
    EXPECT_EQ(Looks(), (std::vector<int>{3, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(mgr().Init_LoadType(), 0);
    EXPECT_EQ(mgr().Get_SelectGroup(), 7);
    EXPECT_EQ(notebook->ActivePage(), u"EQ_Page");
    EXPECT_EQ(Looks(), (std::vector<int>{3, 0, 0, 0, 0, 0, 0}));
    // A change of language keeps the page shown selected.
    ASSERT_EQ(mgr().Select_Language_UI(), 0);
    EXPECT_EQ(Looks(), (std::vector<int>{3, 0, 0, 0, 0, 0, 0}));
    // The next page chosen is the only one drawn selected.
    ASSERT_EQ(mgr().Select_Group(mgr().Get_SelectGroup(), 2), 0);
    EXPECT_EQ(notebook->ActivePage(), u"MIC_Page");
    EXPECT_EQ(Looks(), (std::vector<int>{0, 0, 3, 0, 0, 0, 0}));
}

TEST_F(GroupsV1Test, InitShowsTheDeviceStatusAndTheRememberedGroup) {
    mgr().Set_ComponentName();
    mgr().Select_Language_UI();
    EXPECT_EQ(status->Caption(), u"No device");
    mgr().m_SelectGroup = 8;
    EXPECT_EQ(mgr().Init_UI(), 0);
    EXPECT_EQ(status->Caption(), u"No device");
    EXPECT_EQ(notebook->ActivePage(), u"Magician_Page");
    EXPECT_EQ(Looks(), (std::vector<int>{0, 0, 0, 0, 0, 3, 0}));
    EXPECT_EQ(mgr().Set_DeviceStatus_UI(true), 0);
    EXPECT_EQ(status->Caption(), u"Connected");
    EXPECT_EQ(status->Font->Color(), TColor(0x210000));
    EXPECT_EQ(mgr().Device_Remove(), 0);
    EXPECT_EQ(status->Caption(), u"No device");
    // Layout 2 shows no status and selects nothing at Init_UI.
    mgr().Set_MainForm(v2.form, 2);
    EXPECT_EQ(mgr().Set_DeviceStatus_UI(true), 0);
    EXPECT_EQ(mgr().Init_UI(), 0);
    EXPECT_EQ(status->Caption(), u"No device");
    EXPECT_EQ(notebook->ActivePage(), u"Magician_Page");
}

}  // namespace
}  // namespace main_window_test
