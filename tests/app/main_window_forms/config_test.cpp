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

TEST_F(ConfigTest, AFailedSaveIsOnlyLoggedAndACancelDoesNothing) {
    answer = ProgramFolder() + u"NoSuchFolder\\Export.ini";
    win::DebugCapture log;
    ClickSave();
    EXPECT_TRUE(log.Contains(u"Save INI File ERROR! (ret = 2, " + *answer + u")\n"));
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
    EXPECT_TRUE(vcl::test::MessageBoxes().empty());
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
    EXPECT_TRUE(log.All().ends_with(line));
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, line);
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"2");
    EXPECT_TRUE(CallsOf("Get_Config_Setting_FromINI").empty());

    ASSERT_EQ(g_AppIniMgr.Write_Value(u"EQ_Setting", u"EQ_Profile", u"3"), 0);
    EXPECT_EQ(Read("AppConfig-V1.ini"), "[AppMain_Config]\r\nAppMain_GroupType=1\r\n[EQ_Setting]\r\nEQ_Profile=3\r\n");

    // A missing file stops at the same step.
    answer = ProgramFolder() + u"Missing.ini";
    ClickLoad();
    EXPECT_EQ(vcl::test::MessageBoxes().back().Text,
              u"***** Image_App_Load_ButtonClick: g_AppIniMgr.Open ERROR! (ret = 1) *****\n");
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"3");
}

TEST_F(ConfigTest, AFailingReaderStopsTheLoadWithTheNameBack) {
    WriteFile("Other.ini", kOther);
    fakes[4].script["Get_Config_Setting_FromINI"] = {6};
    answer = ProgramFolder() + u"Other.ini";
    win::DebugCapture log;
    ClickLoad();
    const std::u16string line = u"***** m_ProgramMgr.Get_Config_Setting_FromINI ERROR! (ret = 5) *****\n";
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, line);
    EXPECT_TRUE(log.All().ends_with(line));
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own());
    EXPECT_TRUE(CallsOf("After_Get_Config_Setting_FromINI").empty());
    EXPECT_TRUE(CallsOf("Init_Device").empty());
}

// The later steps, each stopping with its own line in a box. The fake
// coordinator loads the chosen file into the store as the real one does, so
// what the store holds afterwards is the handler's doing.
TEST_F(ConfigTest, TheLaterStepsStopWithTheirLines) {
    WriteFile("Other.ini", kOther);
    WriteFile("Broken.ini", std::string("\xFF\xFE\x00\x00[A]\x00", 9));
    answer = ProgramFolder() + u"Other.ini";
    struct Case {
        const char* step;
        int ret;
        const char16_t* line;
        const char16_t* profile;  // EQ_Profile in the store afterwards
    };
    for (const Case& c : std::vector<Case>{
             // Past the reading the new settings stay: nothing is rolled back.
             {"After_Get_Config_Setting_FromINI", 4,
              u"***** m_ProgramMgr.After_Get_Config_Setting_FromINI ERROR! (ret = 4) *****\n", u"5"},
             {"Init_LoadType", 3, u"***** m_ProgramMgr.Reload_Init_Device ERROR! (ret = 1) *****\n", u"5"},
             // The coordinator's own load fails when the file changed since
             // the trial: the store gets the own settings back.
             {"Get_Config_Setting_FromINI", -2,
              u"***** m_ProgramMgr.Get_Config_Setting_FromINI ERROR! (ret = -2) *****\n", u"2"}}) {
        SCOPED_TRACE(c.step);
        ASSERT_EQ(g_AppIniMgr.Load_File(Own()), 0);
        ASSERT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), u"2");
        ScriptedProgramMgr scripted;
        scripted.m_IsDeviceActive = true;
        scripted.results[c.step] = c.ret;
        const std::u16string file = ProgramFolder() + (c.ret == -2 ? u"Broken.ini" : u"Other.ini");
        scripted.onConfig = [file] { g_AppIniMgr.Load_File(file); };
        MainForm_V1->m_ProgramMgr = &scripted;
        vcl::test::ClearMessageBoxes();
        ClickLoad();
        ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, c.line);
        EXPECT_EQ(g_AppIniMgr.Get_FileName(), Own()) << "later writes go to the program's own file";
        EXPECT_EQ(g_AppIniMgr.Read_Value(u"EQ_Setting", u"EQ_Profile"), c.profile);
        MainForm_V1->m_ProgramMgr = &g_ProgramMgr;
    }
}

}  // namespace
}  // namespace velquin::test
