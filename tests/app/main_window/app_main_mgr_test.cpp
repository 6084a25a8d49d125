// The manager's configuration, its load type, the device identity, the page
// names and the tray menu's Close item.
#include <algorithm>
#include <cstring>

#include "tests/app/main_window/main_window_fixture.h"

namespace main_window_test {
namespace {

using APP_MAIN_MGR::CAppMainMgr;

// Checks the window manager through small INI and language texts: each test loads a text, makes
// the manager's calls and compares the fields or controls that result. Several tests run a table
// of cases against the one manager from mgr(), so every case has to load or reset all that it
// later compares. The first test builds a manager of its own to see the state before any
// configuration is read, and the last one looks at the configuration files on disk instead of a
// manager.
class AppMainMgrTest : public MainWindowTest {};

// A bare constructor leaves GroupType and the selected group at 0, which differs from the 1 and 7
// that loading a configuration without these keys gives. m_SettingCache points straight at one
// field of g_SettingCache, so the manager and the other users of that global share the value.
TEST_F(AppMainMgrTest, ConstructionBindsTheGlobalsOnLayoutTwo) {
    CAppMainMgr m;
    EXPECT_EQ(m.m_AppIniMgr, &g_AppIniMgr);
    EXPECT_EQ(m.m_SkinMgr, &g_SkinMgr);
    EXPECT_EQ(m.m_SkinName, &g_SkinName);
    EXPECT_EQ(m.m_SkinFolderPath, &g_SkinFolderPath);
    EXPECT_EQ(m.m_LanguageMgr, &g_LanguageMgr);
    EXPECT_EQ(m.m_LanguageName, &g_LanguageName);
    EXPECT_EQ(m.m_SettingCache, &g_SettingCache.AppMainLastSelectGroup);
    EXPECT_EQ(m.m_UIType, 2);
    EXPECT_EQ(m.m_MainForm, nullptr);
    EXPECT_EQ(m.m_SelectGroup, 0);
    EXPECT_EQ(m.m_AppMainConfig.GroupType, 0);
    EXPECT_TRUE(m.m_TextDevice[0].m_ComponentName.empty());
    EXPECT_TRUE(m.m_TextDevice[1].m_ComponentName.empty());
}

// Only an empty value takes the default; any other text is a decimal number
// with its leading blanks, one sign and digits up to the first other
// character, and no digits read as 0.
TEST_F(AppMainMgrTest, SectionsReadWithTheirDefaultsAndTheNumberRule) {
    struct Case {
        const char* name;
        std::string ini;
        int groupType, loadType, saveType, defaultGroup, lastGroup;
    };
    const std::vector<Case> cases = {
        {"no sections", "[Other]\r\nX=1\r\n", 1, 0, 0, 7, 7},
        {"empty values",
         "[AppMain_Config]\r\nAppMain_GroupType=\r\nAppMain_Group_LoadType=\r\nAppMain_Group_SaveType=\r\n"
         "AppMain_DefaultSelectGroup=\r\n[AppMain_Setting]\r\nAppMain_LastSelectGroup=\r\n",
         1, 0, 0, 7, 7},
        {"plain values",
         "[AppMain_Config]\r\nAppMain_GroupType=2\r\nAppMain_Group_LoadType=1\r\nAppMain_Group_SaveType=2\r\n"
         "AppMain_DefaultSelectGroup=10\r\n[AppMain_Setting]\r\nAppMain_LastSelectGroup=12\r\n",
         2, 1, 2, 10, 12},
        {"text and blanks",
         "[AppMain_Config]\r\nAppMain_GroupType=abc\r\nAppMain_Group_LoadType= 1\r\nAppMain_Group_SaveType=+3x\r\n"
         "AppMain_DefaultSelectGroup=-5\r\n[AppMain_Setting]\r\nAppMain_LastSelectGroup=99 groups\r\n",
         0, 1, 3, -5, 99},
        {"keys in the other section",
         "[AppMain_Setting]\r\nAppMain_GroupType=0\r\n[AppMain_Config]\r\nAppMain_LastSelectGroup=3\r\n", 1, 0, 0,
         7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadConfig(c.ini);
        EXPECT_EQ(mgr().m_AppMainConfig.GroupType, c.groupType);
        EXPECT_EQ(mgr().m_AppMainConfig.Group_LoadType, c.loadType);
        EXPECT_EQ(mgr().m_AppMainConfig.Group_SaveType, c.saveType);
        EXPECT_EQ(mgr().m_AppMainConfig.DefaultSelectGroup, c.defaultGroup);
        EXPECT_EQ(mgr().m_SelectGroup, c.lastGroup);
    }
}

// The default group is 10 and the last one 3, so the group read back tells which was taken. Type 0
// gives 10, and so does an empty value because it defaults to 0; type 1 keeps 3. Types 2 and -1
// return 1, leave the group at 3 and write the error line.
TEST_F(AppMainMgrTest, LoadTypeTakesTheDefaultGroupKeepsItOrFailsWithItsLine) {
    struct Case {
        const char* loadType;
        int result;
        int group;
        bool logged;
    };
    const std::vector<Case> cases = {{"0", 0, 10, false}, {"", 0, 10, false}, {"1", 0, 3, false},
                                     {"2", 1, 3, true},   {"-1", 1, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadType);
        LoadConfig(std::string("[AppMain_Config]\r\nAppMain_Group_LoadType=") + c.loadType +
                   "\r\nAppMain_DefaultSelectGroup=10\r\n[AppMain_Setting]\r\nAppMain_LastSelectGroup=3\r\n");
        // Created after LoadConfig and anew for each case, so a line from an earlier case can't
        // count for this one.
        win::DebugCapture log;
        EXPECT_EQ(mgr().Init_LoadType(), c.result);
        EXPECT_EQ(mgr().Get_SelectGroup(), c.group);
        const auto texts = log.Texts();
        // The whole text has to match, with its trailing newline.
        const bool logged = std::find(texts.begin(), texts.end(), u"***** The Init_LoadType ERROR! (AppMain) *****\n") !=
                            texts.end();
        EXPECT_EQ(logged, c.logged);
    }
}

TEST_F(AppMainMgrTest, GroupTypeIsZeroOnLayoutOne) {
    LoadConfig("[AppMain_Config]\r\nAppMain_GroupType=5\r\n");
    EXPECT_EQ(mgr().Get_GroupType(), 5);
    // Only the layout number given with the form matters here: the loaded 5 is reported before the
    // call and 0 after it.
    mgr().Set_MainForm(v2.form, 1);
    EXPECT_EQ(mgr().Get_GroupType(), 0);
}

TEST_F(AppMainMgrTest, DeviceIdentityIsStoredOnlyForANewDeviceAndClearedOnRemoval) {
    _REPORT_FORMAT format{};
    // A non-zero pattern in every byte makes a format that was really stored differ from one that
    // is still zeroed.
    std::memset(&format, 0x5A, sizeof format);
    // A call without the new-device flag also returns 0, so the result doesn't tell whether the
    // identity was stored; the fields have to be read.
    EXPECT_EQ(mgr().Init_Device(false, 1, 2, 3, &format), 0);
    EXPECT_EQ(mgr().m_VID, 0);
    EXPECT_EQ(mgr().Init_Device(true, 0xE1E5, 0x5105, 0x0400, &format), 0);
    EXPECT_EQ(mgr().m_VID, 0xE1E5);
    EXPECT_EQ(mgr().m_PID, 0x5105);
    EXPECT_EQ(mgr().m_ChipId, 0x0400);
    EXPECT_EQ(std::memcmp(&mgr().m_ReportFormat, &format, sizeof format), 0);
    // The 9s would replace the stored identity if the flag were ignored; the product id is still
    // 0x5105 afterwards.
    EXPECT_EQ(mgr().Init_Device(false, 9, 9, 9, &format), 0);
    EXPECT_EQ(mgr().m_PID, 0x5105);
    EXPECT_EQ(mgr().Device_Remove(), 0);
    EXPECT_EQ(mgr().m_VID, 0);
    EXPECT_EQ(mgr().m_PID, 0);
    EXPECT_EQ(mgr().m_ChipId, 0);
    EXPECT_EQ(std::memcmp(&mgr().m_ReportFormat, &format, sizeof format), 0);  // kept
}

// The names are given to the notebook's pages by Set_ComponentName, while both m_TextDevice
// entries still have no component name after it on this layout.
TEST_F(AppMainMgrTest, TypeTwoPagesAreNamedAfterTheirBackgrounds) {
    EXPECT_EQ(mgr().Set_ComponentName(), 0);
    EXPECT_EQ(v2.notebook->Page(0)->Name(), u"ConnectPage");
    EXPECT_EQ(v2.notebook->Page(1)->Name(), u"MainPage");
    EXPECT_TRUE(mgr().m_TextDevice[0].m_ComponentName.empty());
    EXPECT_TRUE(mgr().m_TextDevice[1].m_ComponentName.empty());
}

// Without an entry the Close item stays visible with its caption; an entry
// hides it with 0 and names it.
TEST_F(AppMainMgrTest, CloseItemFollowsTheLanguage) {
    LoadLanguage("Plain", "[AppMain]\r\nLabel_Other=1,1,x\r\n");
    LoadLanguage("Hiding", "[AppMain]\r\nMenuItem_Close=0,Beenden\r\n");
    // The same key under Group_Caption must have no effect, which shows that the item is looked up
    // in the AppMain section only.
    LoadLanguage("Elsewhere", "[Group_Caption]\r\nMenuItem_Close=0,Elsewhere\r\n");
    MakeDataModule();
    TMenuItem* item = DataModule_App->MenuItem_Close;
    // Taken before any language pass runs, since the passes overwrite the caption that the cases
    // without an entry expect to find.
    const std::u16string design = item->Caption();
    struct Case {
        const char* language;
        bool visible;
        std::u16string caption;
    };
    // "Missing" names a language that was never loaded, and it has to leave the item as it is,
    // just like a language without the entry.
    const std::vector<Case> cases = {
        {"Plain", true, design}, {"Missing", true, design}, {"Elsewhere", true, design}, {"Hiding", false, u"Beenden"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // All cases share one menu item, so it goes back to visible with its design caption first;
        // otherwise a change made by one case would show up in the next.
        item->Visible = true;
        item->Caption = design;
        Use("none", c.language);
        EXPECT_EQ(mgr().Set_ComponentVisible_UI(), 0);
        EXPECT_EQ(mgr().Select_Language_UI(), 0);
        EXPECT_EQ(item->Visible, c.visible);
        EXPECT_EQ(item->Caption(), c.caption);
    }
}

// The shipped files hold every key the manager reads.
TEST_F(AppMainMgrTest, ShippedConfigurationsHoldTheManagersKeys) {
    for (const char* name : {"AppConfig-V1.ini", "AppConfig-V2.ini"}) {
        // Names the file in a failure message, as both go through the same checks.
        SCOPED_TRACE(name);
        REGINI_MGR::CIniMgr ini;
        // A file that can't be loaded ends the whole test here, so the second file is then not
        // checked.
        ASSERT_EQ(ini.Load_File(U(fs::path(VELQUIN_SOURCE_DIR) / "data" / name)), 0);
        for (const char16_t* key : {u"AppMain_GroupType", u"AppMain_Group_LoadType", u"AppMain_Group_SaveType",
                                    u"AppMain_DefaultSelectGroup"})
            EXPECT_FALSE(ini.Read_Value(u"AppMain_Config", key).empty()) << win::ToUtf8(key);
        // Read apart from the loop above because this key is in the AppMain_Setting section.
        EXPECT_FALSE(ini.Read_Value(u"AppMain_Setting", u"AppMain_LastSelectGroup").empty());
        // What the last build shipped (the program folder's copy may hold a user's settings).
        EXPECT_EQ(ReadText(fs::path(VELQUIN_BINARY_DIR) / "data" / "shipped" / name),
                  ReadText(fs::path(VELQUIN_SOURCE_DIR) / "data" / name));
    }
}

}  // namespace
}  // namespace main_window_test
