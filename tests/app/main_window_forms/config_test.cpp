// Save and Load of whole configuration files from the type-1 window: what
// reaches disk, which file the store keeps saving to, and what a failed load
// leaves in the store.
#include "app/core/data_module_app.h"
#include "app/main_window/config_load_save.h"
#include "forms_fixture.h"

namespace velquin::test {
namespace {

const std::string kOwn = "[AppMain_Config]\r\nAppMain_GroupType=1\r\n[EQ_Setting]\r\nEQ_Profile=2\r\n";
const std::string kOther = "[AppMain_Config]\r\nAppMain_GroupType=0\r\n[EQ_Setting]\r\nEQ_Profile=5\r\n";

class ConfigTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        WriteSetupLayout({{"RegionCut", "0"}});
        WriteFile("AppConfig-V1.ini", kOwn);
        CreateWindows(1);
        if (!DataModule_App) DataModule_App = new TDataModule_App(Application);
        g_ProgramMgr.m_IsDeviceActive = true;
        Calls().clear();
        vcl::test::SetFileDialogAnswer([this](const std::u16string& title) -> std::optional<std::u16string> {
            titles.push_back(title);
            return answer;
        });
    }
    std::string Read(const std::string& name) {
        std::ifstream in(programFolder / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::u16string Own() { return ProgramFolder() + u"AppConfig-V1.ini"; }
    void ClickSave() { MainForm_V1->Image_App_Save_ButtonClick(MainForm_V1->Label_App_Save_Button); }
    void ClickLoad() { MainForm_V1->Image_App_Load_ButtonClick(MainForm_V1->Label_App_Load_Button); }

    std::optional<std::u16string> answer;
    std::vector<std::u16string> titles;
};

TEST_F(ConfigTest, TheDialogsOfTheDataModule) {
    TSaveTextFileDialog* save = DataModule_App->SaveTextFileDialog;
    TOpenTextFileDialog* open = DataModule_App->OpenTextFileDialog;
    EXPECT_EQ(save->Title, u"Save the APP config file");
    EXPECT_EQ(open->Title, u"Open the APP config file");
    for (TOpenDialog* d : {static_cast<TOpenDialog*>(save), static_cast<TOpenDialog*>(open)}) {
        EXPECT_EQ(d->DefaultExt, u"ini");
        EXPECT_EQ(d->Filter, u"INI Files (*.ini)|*.ini|All Files (*.*)|*.*");
    }
    EXPECT_EQ(save->Options, (TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofExtensionDifferent, ofEnableSizing}));
    EXPECT_EQ(open->Options, (TOpenOptions{ofHideReadOnly, ofExtensionDifferent, ofPathMustExist, ofFileMustExist,
                                           ofEnableSizing}));
}

TEST_F(ConfigTest, SaveExportsTheStoreAsHeldAndKeepsItsName) {
    answer = ProgramFolder() + u"Export.ini";
    win::DebugCapture log;
    ClickSave();
    EXPECT_EQ(titles, std::vector<std::u16string>{u"Save the APP config file"});
    EXPECT_EQ(Read("Export.ini"), kOwn);
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
    const std::u16string line = u"@@@@@ OriginalFileName = " + Own() + u"\n";
    EXPECT_EQ(log.All(), line + line);
    EXPECT_TRUE(vcl::test::MessageBoxes().empty());

    // Saving under the program's own name writes it and changes no name.
    answer = Own();
    ClickSave();
    EXPECT_EQ(Read("AppConfig-V1.ini"), kOwn);
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
}

// A save that cannot write says so: where it cannot make the file, and
// over a file that may not be written (the dialog's overwrite answered
// yes), which keeps its bytes.
TEST_F(ConfigTest, AFailedSaveIsToldAndACancelDoesNothing) {
    WriteFile("ReadOnly.ini", "kept");
    fs::permissions(programFolder / "ReadOnly.ini", fs::perms::owner_read | fs::perms::group_read);
    win::DebugCapture log;
    for (const std::u16string name : {u"NoSuchFolder\\Export.ini", u"ReadOnly.ini"}) {
        SCOPED_TRACE(win::ToUtf8(name));
        answer = ProgramFolder() + name;
        vcl::test::ClearMessageBoxes();
        log.Clear();
        ClickSave();
        const std::u16string line = u"Save INI File ERROR! (ret = 2, " + *answer + u")\n";
        EXPECT_TRUE(log.Contains(line)) << win::ToUtf8(log.All());
        EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
        ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, line + u"The settings are not saved to " + *answer + u".");
    }
    EXPECT_EQ(Read("ReadOnly.ini"), "kept");
    vcl::test::ClearMessageBoxes();
    answer.reset();
    log.Clear();
    ClickSave();
    ClickLoad();
    EXPECT_EQ(log.All(), u"");
}

TEST_F(ConfigTest, LoadTakesTheFileAsTheSettingsAndSendsThemToTheDevice) {
    WriteFile("Other.ini", kOther);
    answer = ProgramFolder() + u"Other.ini";
    win::DebugCapture log;
    ClickLoad();
    EXPECT_EQ(titles, std::vector<std::u16string>{u"Open the APP config file"});
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"5");
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own()) << "later writes go to the program's own file";
    EXPECT_EQ(CallsOf("Get_Config_Setting_FromINI"), Kinds(0, 12));
    EXPECT_EQ(CallsOf("After_Get_Config_Setting_FromINI"), Kinds(0, 12));
    EXPECT_EQ(CallsOf("Init_LoadType"), Kinds(0, 12));
    EXPECT_EQ(CallsOf("Init_Device"), Kinds(0, 12));
    EXPECT_FALSE(fakes[5].lastIsNew);
    EXPECT_EQ(CallsOf("Select_Skin_UI"), std::vector<std::string>{}) << "no look is reapplied";
    EXPECT_TRUE(vcl::test::MessageBoxes().empty());
    EXPECT_EQ(Read("AppConfig-V1.ini"), kOwn) << "the load itself writes nothing";
    EXPECT_EQ(log.Texts().front(), u"@@@@@ OriginalFileName = " + Own() + u"\n");

    // The next feature write saves the loaded content under the own name.
    ASSERT_EQ(g_AppIniMgr.Write_Value(u"AppMain_Config", u"AppMain_GroupType", u"2"), 0);
    EXPECT_EQ(Read("AppConfig-V1.ini"), "[AppMain_Config]\r\nAppMain_GroupType=2\r\n[EQ_Setting]\r\nEQ_Profile=5\r\n");
    EXPECT_EQ(Read("Other.ini"), kOther);
}

// A file that cannot be decoded: a UTF-32 mark with a length that is no
// multiple of four. Loaded into the store itself it would empty the store,
// and the next write would go to the program's own file from that.
TEST_F(ConfigTest, AFileThatDoesNotLoadLeavesTheStoreAndTheOwnFileAsTheyWere) {
    WriteFile("Broken.ini", std::string("\xFF\xFE\x00\x00[A]\x00", 9));
    answer = ProgramFolder() + u"Broken.ini";
    win::DebugCapture log;
    ClickLoad();
    const std::u16string line = u"***** Image_App_Load_ButtonClick: g_AppIniMgr.Open ERROR! (ret = 5) *****\n";
    const std::u16string why = u"INI File ERROR! (" + *answer + u")";
    EXPECT_TRUE(log.All().ends_with(line + u"***** " + why + u" *****\n"));
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, line + why);
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"2");
    EXPECT_TRUE(CallsOf("Get_Config_Setting_FromINI").empty());

    ASSERT_EQ(g_AppIniMgr.Write_Value(u"EQ_Setting", u"EQ_Profile", u"3"), 0);
    EXPECT_EQ(Read("AppConfig-V1.ini"), "[AppMain_Config]\r\nAppMain_GroupType=1\r\n[EQ_Setting]\r\nEQ_Profile=3\r\n");

    // A missing file stops at the same step.
    answer = ProgramFolder() + u"Missing.ini";
    ClickLoad();
    EXPECT_EQ(vcl::test::MessageBoxes().back().Text,
              u"***** Image_App_Load_ButtonClick: g_AppIniMgr.Open ERROR! (ret = 1) *****\nINI File ERROR! (" +
                  *answer + u")");
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"3");
}

// A manager that reads one key of the store and refuses the file without it,
// as a feature refuses an older version's file, and that writes its setting
// at each bring-up, as the play gain does.
class KeyReadingMgr final : public BASIC_MGR::CBasicMgrDefaults {
public:
    int Get_Config_Setting_FromINI() override {
        value = g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Need");
        return value.empty() ? 3 : 0;
    }
    int Init_Device(bool isNew, WORD v, WORD p, WORD c, const _REPORT_FORMAT* f) override {
        CBasicMgrDefaults::Init_Device(isNew, v, p, c, f);
        g_AppIniMgr.Write_Value(u"EQ_Setting", u"EQ_Need", value);
        return std::exchange(failDevice, 0);
    }
    std::u16string value;
    int failDevice = 0;
};

const std::string kOwnWithKey = "[EQ_Setting]\r\nEQ_Profile=2\r\nEQ_Need=own\r\n";

class RefusedLoadTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        WriteFile("AppConfig-V1.ini", kOwnWithKey);
        ASSERT_EQ(g_AppIniMgr.Load_File(Own()), 0);
        g_ProgramMgr.m_MgrList[7] = &reader;
        ASSERT_EQ(g_ProgramMgr.Get_Config_Setting_FromINI(true, Own()), 0);
        Calls().clear();
    }
    // What a refused Load must leave: the file byte for byte, the store and
    // the manager as they were, and a later change saved from there.
    void ExpectAsBefore() {
        EXPECT_EQ(Read("AppConfig-V1.ini"), kOwnWithKey);
        EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
        EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"2");
        EXPECT_EQ(reader.value, u"own");
        ASSERT_EQ(g_AppIniMgr.Write_Value(u"EQ_Setting", u"EQ_Profile", u"3"), 0);
        EXPECT_EQ(Read("AppConfig-V1.ini"), "[EQ_Setting]\r\nEQ_Profile=3\r\nEQ_Need=own\r\n");
    }
    KeyReadingMgr reader;
};

TEST_F(RefusedLoadTest, AFailingReaderStopsTheLoadWithTheNameBack) {
    struct Case {
        const char* name;
        std::string file;
        int position;  // of the refusing reader
    };
    for (const Case& c : std::vector<Case>{
             {"a key short", "[EQ_Setting]\r\nEQ_Profile=5\r\n", 7},
             {"empty", "", 7},
             {"a part", kOwnWithKey.substr(0, 20), 7},
             {"another reader", "[EQ_Setting]\r\nEQ_Profile=5\r\nEQ_Need=x\r\n", 4}}) {
        SCOPED_TRACE(c.name);
        WriteFile("Other.ini", c.file);
        if (c.position == 4) fakes[4].script["Get_Config_Setting_FromINI"] = {6};
        answer = ProgramFolder() + u"Other.ini";
        vcl::test::ClearMessageBoxes();
        win::DebugCapture log;
        ClickLoad();
        const std::u16string line = win::Format(
            u"***** m_ProgramMgr.Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", c.position + 1);
        const std::u16string why = c.position == 7 ? u"INI File ERROR! (" + *answer + u", [EQ_Setting] EQ_Need)"
                                                   : u"INI File ERROR! (" + *answer + u")";
        ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, line + why);
        EXPECT_TRUE(log.Contains(line));
        EXPECT_TRUE(log.Contains(u"***** " + why + u" *****\n"));
        EXPECT_TRUE(CallsOf("After_Get_Config_Setting_FromINI").empty());
        EXPECT_TRUE(CallsOf("Init_Device").empty());
        ExpectAsBefore();
        ASSERT_EQ(g_AppIniMgr.Write_Value(u"EQ_Setting", u"EQ_Profile", u"2"), 0);
        Calls().clear();
    }
}

// Past the readers the loaded settings have reached the managers, the window
// and the device, and a bring-up has written them to the own file: a refusal
// there puts the earlier ones back everywhere.
TEST_F(RefusedLoadTest, ALaterRefusalPutsTheEarlierSettingsBack) {
    WriteFile("Other.ini", "[EQ_Setting]\r\nEQ_Profile=5\r\nEQ_Need=loaded\r\n");
    answer = ProgramFolder() + u"Other.ini";
    // A step that reads the file names the file; a bring-up that the device
    // refused names the device, not the good file.
    const std::u16string file = u"INI File ERROR! (" + *answer;
    const std::u16string device = u"The device did not take the settings of " + *answer;
    const std::u16string stays = u": the settings before stay.";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char16_t* line;
        std::u16string why;
    };
    for (const Case& c : std::vector<Case>{
             {"after the readers", [this] { fakes[3].script["After_Get_Config_Setting_FromINI"] = {4}; },
              u"***** m_ProgramMgr.After_Get_Config_Setting_FromINI ERROR! (ret = 4) *****\n", file + u", ENC)"},
             {"a load type", [this] { fakes[2].script["Init_LoadType"] = {1}; },
              u"***** m_ProgramMgr.Reload_Init_Device ERROR! (ret = 1) *****\n", file + u")"},
             {"a bring-up after the writing one", [this] { fakes[9].script["Init_Device"] = {2}; },
              u"***** m_ProgramMgr.Reload_Init_Device ERROR! (ret = 10) *****\n", device + u" (SoundField)" + stays},
             {"the writing one", [this] { reader.failDevice = 5; },
              u"***** m_ProgramMgr.Reload_Init_Device ERROR! (ret = 8) *****\n", device + u" (Surround)" + stays}}) {
        SCOPED_TRACE(c.name);
        c.arrange();
        vcl::test::ClearMessageBoxes();
        ClickLoad();
        ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, c.line + c.why);
        // The undo reads the own settings again and, where the device had
        // them, sends them again.
        EXPECT_EQ(CallsOf("Get_Config_Setting_FromINI").size(), 24u);
        ExpectAsBefore();
        ASSERT_EQ(g_AppIniMgr.Write_Value(u"EQ_Setting", u"EQ_Profile", u"2"), 0);
        Calls().clear();
    }
}

// The device goes while the dialog is open: the good file is not blamed,
// nothing is loaded or sent.
TEST_F(RefusedLoadTest, ADeviceGoneWhileTheDialogIsOpenLoadsNothing) {
    WriteFile("Other.ini", "[EQ_Setting]\r\nEQ_Profile=5\r\nEQ_Need=loaded\r\n");
    vcl::test::SetFileDialogAnswer([](const std::u16string&) -> std::optional<std::u16string> {
        g_ProgramMgr.m_IsDeviceActive = false;
        return ProgramFolder() + u"Other.ini";
    });
    ClickLoad();
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, u"***** Image_App_Load_ButtonClick: no device *****\n"
                                                 u"No device is connected: the settings of " +
                                                     ProgramFolder() + u"Other.ini are not loaded.");
    EXPECT_TRUE(CallsOf("Get_Config_Setting_FromINI").empty());
    EXPECT_TRUE(CallsOf("Init_Device").empty());
    g_ProgramMgr.m_IsDeviceActive = true;
    ExpectAsBefore();
}

// A file changed between the trial and the coordinator's own load.
TEST_F(RefusedLoadTest, AFileThatChangedBeforeTheSecondLoadLeavesTheStore) {
    WriteFile("Other.ini", kOther);
    answer = ProgramFolder() + u"Other.ini";
    ScriptedProgramMgr scripted;
    scripted.m_IsDeviceActive = true;
    scripted.results["Get_Config_Setting_FromINI"] = -2;
    scripted.m_MgrList = g_ProgramMgr.m_MgrList;
    scripted.onConfig = [] { g_AppIniMgr.Load_File(ProgramFolder() + u"Other.ini"); };
    MainForm_V1->m_ProgramMgr = &scripted;
    ClickLoad();
    MainForm_V1->m_ProgramMgr = &g_ProgramMgr;
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text,
              u"***** m_ProgramMgr.Get_Config_Setting_FromINI ERROR! (ret = -2) *****\nINI File ERROR! (" + *answer +
                  u")");
    ExpectAsBefore();
}

// A file made for the other main window places the sliders elsewhere: its
// thumbs would be drawn off their tracks, so it is refused before anything
// is read. A file that lacks those keys, or holds this window's, is taken.
TEST_F(ConfigTest, AFileOfTheOtherWindowIsRefused) {
    const std::string own = "[EQ_Config]\r\nEQ_ThumbMinPos=100\r\nEQ_Parts=24\r\n[EQ_Setting]\r\nEQ_Profile=2\r\n";
    WriteFile("AppConfig-V1.ini", own);
    ASSERT_EQ(g_AppIniMgr.Load_File(Own()), 0);
    answer = ProgramFolder() + u"Other.ini";
    struct Case {
        std::string file;
        bool refused;
    } const cases[] = {
        {"[EQ_Config]\r\nEQ_ThumbMinPos=345\r\nEQ_Parts=12\r\n[EQ_Setting]\r\nEQ_Profile=5\r\n", true},
        {"[EQ_Config]\r\nEQ_ThumbMinPos=100\r\nEQ_Parts=12\r\n[EQ_Setting]\r\nEQ_Profile=5\r\n", false},
        {"[EQ_Setting]\r\nEQ_Profile=5\r\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        ASSERT_EQ(g_AppIniMgr.Load_File(Own()), 0);
        WriteFile("Other.ini", k.file);
        vcl::test::ClearMessageBoxes();
        Calls().clear();
        ClickLoad();
        if (k.refused) {
            ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
            EXPECT_EQ(vcl::test::MessageBoxes()[0].Text,
                      u"***** Image_App_Load_ButtonClick: the file does not fit this window *****\nINI File ERROR! (" +
                          *answer + u", [EQ_Config] EQ_ThumbMinPos=345)");
            EXPECT_TRUE(CallsOf("Get_Config_Setting_FromINI").empty());
            EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"2");
        } else {
            EXPECT_TRUE(vcl::test::MessageBoxes().empty());
            EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"5");
        }
        EXPECT_EQ(Read("AppConfig-V1.ini"), own);
    }
}

// A feature that the loaded file turns on gets what the start gave only the
// features shown then; one that it turns off is hidden.
TEST_F(ConfigTest, AFeatureTheLoadShowsComesUpWhole) {
    WriteFile("Other.ini", kOther);
    answer = ProgramFolder() + u"Other.ini";
    fakes[6].shown = false;
    fakes[6].shownOnRead = true;
    fakes[11].shownOnRead = false;
    ClickLoad();
    EXPECT_TRUE(vcl::test::MessageBoxes().empty());
    for (const char* step : {"Set_ComponentTransparent_UI", "Select_Skin_UI", "Select_Language_UI", "Init_UI"})
        EXPECT_EQ(CallsOf(step), std::vector<std::string>{"6"}) << step;
    EXPECT_EQ(CallsOf("Set_ComponentVisible_UI"), (std::vector<std::string>{"6", "11"}));
    EXPECT_TRUE(fakes[6].lastIsNew) << "a feature that was hidden has no device identity yet";
    EXPECT_FALSE(fakes[5].lastIsNew);
    EXPECT_FALSE(fakes[11].lastIsNew);
}

}  // namespace
}  // namespace velquin::test
