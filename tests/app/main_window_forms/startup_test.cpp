// Construction and first show of the main windows: what each runs in which
// layout, the start-up sequence and how each failing step ends it.
#include "app/core/data_module_app.h"
#include "forms_fixture.h"

namespace velquin::test {
namespace {

// The fixture holds one scripted coordinator, which a window reaches through its m_ProgramMgr
// pointer. A test sets scripted.results before the first show, then reads scripted.steps to see
// which steps ran and in what order.
class StartupTest : public FormsTest {
protected:
    // The active type-2 window with the coordinator replaced by the script.
    TMainForm_V2* ActiveV2() {
        // Both files have to exist before CreateWindows, because the window's constructor already
        // reads the layout and the configuration. Without WriteConfigs the window comes up with
        // m_IsConfigLoaded false and its first show ends the program.
        WriteSetupLayout();
        WriteConfigs();
        CreateWindows(2);
        // The pointer is swapped only after construction, so the constructor still works with
        // g_ProgramMgr and only what follows, FormShow above all, reaches the script.
        MainForm_V2->m_ProgramMgr = &scripted;
        return MainForm_V2;
    }
    // Tells whether the program was asked to end. Waiting messages are handled first, so that a
    // quit still in the queue counts before the flag is read.
    bool Quit() {
        Pump();
        return Application->Terminated();
    }
    // The window keeps a bare pointer to this object, so it is a member and not a local: it lives
    // until the test object itself is destroyed.
    ScriptedProgramMgr scripted;
};

TEST_F(StartupTest, ConstructionLoadsLayoutAndConfigurationOfTheActiveWindowOnly) {
    WriteSetupLayout({{"AppTitle", "Probe Title"}});
    WriteConfigs();
    // Opened before the windows are made, so that the lines the constructor writes are caught as
    // well.
    win::DebugCapture log;
    CreateWindows(2);
    ASSERT_NE(MainForm_V2, nullptr);
    EXPECT_TRUE(MainForm_V2->m_IsConfigLoaded);
    EXPECT_EQ(MainForm_V2->m_MainForm_UI_Type, 2);
    EXPECT_EQ(g_ProgramMgr.m_MainForm, MainForm_V2);
    EXPECT_EQ(g_ProgramMgr.m_UIType, 2);
    EXPECT_EQ(g_ApplicationFolderPath.AppTitle, u"Probe Title") << "the setup layout was read";
    EXPECT_EQ(g_AppIniMgr.Get_FileName(), ProgramFolder() + u"AppConfig-V2.ini");
    EXPECT_EQ(CallsOf("Set_MainForm"), Kinds(0, 12));
    EXPECT_EQ(CallsOf("Set_ComponentName"), Kinds(0, 12));
    EXPECT_EQ(APP_MAIN_MGR::Get_MainForm_V2(), MainForm_V2);
    // Centred with whole-number division: on a screen 1920 wide the left edge is (1920 - 1000) / 2
    // = 460. The type-1 window below does the same with its width of 800.
    EXPECT_EQ(MainForm_V2->Left, (Screen->Width() - 1000) / 2);
    EXPECT_EQ(MainForm_V2->Top, (Screen->Height() - 700) / 2);
    const std::u16string exe = Application->ExeName();
    auto texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), exe), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"<== TMainForm_V2::TMainForm_V2\n"), 1);

    // The inert type-1 window is made when asked for; it logs its path and
    // centres itself, no more.
    EXPECT_EQ(MainForm_V1, nullptr);
    // Asking for the window makes it and also stores it in the global MainForm_V1, which was null
    // just before.
    TForm* inert = APP_MAIN_MGR::Get_MainForm_V1();
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(inert, MainForm_V1);
    // The log was not cleared, so the counts run on: the path counted once above now stands twice,
    // and the second one is the inert window's.
    texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), exe), 2);
    EXPECT_FALSE(log.Contains(u"TMainForm_V1::TMainForm_V1"));
    EXPECT_FALSE(log.Contains(u"AppFormTransparentColor"));
    EXPECT_EQ(g_ProgramMgr.m_MainForm, MainForm_V2) << "the inert window takes nothing over";
    EXPECT_EQ(Application->MainForm(), MainForm_V2);
    // The inert window holds the number of the active layout, 2, and not the 1 of its own type.
    // That mismatch is how an inert window can be told from the active one.
    EXPECT_EQ(MainForm_V1->m_MainForm_UI_Type, 2);
    EXPECT_FALSE(MainForm_V1->m_IsConfigLoaded);
    EXPECT_EQ(MainForm_V1->m_ProgramMgr, &g_ProgramMgr) << "the pointers are set in the inert window too";
    EXPECT_EQ(MainForm_V1->m_LedMgr, &g_LedMgr);
    EXPECT_EQ(MainForm_V1->Left, (Screen->Width() - 800) / 2);
}

TEST_F(StartupTest, TheFirstShowRunsTheSequenceInOrderAndMarksInitDone) {
    TMainForm_V2* form = ActiveV2();
    // Set before the show, so that the script can note for each step whether this window's drawing
    // was locked at that moment.
    scripted.watched = form;
    win::DebugCapture log;
    form->Show();
    // One entry per recorded step: nine values here for the nine names expected below. A step
    // added to the sequence changes both.
    EXPECT_EQ(scripted.drawingHeld, std::vector<bool>(9, true)) << "the window is drawn once the start is done";
    EXPECT_FALSE(form->IsDrawingLocked());
    // The skin and language loads are missing from this list because they run in the coordinator's
    // own code and are not recorded; their effect is checked through g_SkinName and g_LanguageName
    // instead.
    EXPECT_EQ(scripted.steps, (std::vector<std::string>{
                                  "After_Get_Config_Setting_FromINI", "Set_ControlList",
                                  "After_Get_SkinAndLanguage_FromINI", "Set_ComponentVisible_UI",
                                  "Set_ComponentTransparent_UI", "Select_Skin_UI", "Select_Language_UI", "Init_UI",
                                  "Init_Device(new)"}));
    EXPECT_EQ(g_SkinName, u"Default") << "the skins were loaded between the control list and the device side";
    EXPECT_EQ(g_LanguageName, u"English");
    ASSERT_NE(DataModule_App, nullptr);
    EXPECT_EQ(DataModule_App->Owner(), Application);
    EXPECT_TRUE(scripted.m_IsInitDone);
    // Init_Device gave 0 here, so no retry is needed. With a result other than 0 the timer stays
    // on and init is not marked done.
    EXPECT_FALSE(DataModule_App->Timer_Init->Enabled());
    EXPECT_EQ(log.All(), u"@@@@@ ==> FormShow @@@@@\n");
    EXPECT_FALSE(Quit());

    // Any later show, a restore from the tray say, does nothing more.
    log.Clear();
    // Kept to compare after the second show: the same pointer means the data module was not built
    // again.
    TDataModule_App* module = DataModule_App;
    form->Hide();
    form->Show();
    EXPECT_EQ(log.All(), u"@@@@@ ==> FormShow @@@@@\n@@@@@ Double FormShow @@@@@\n");
    EXPECT_EQ(DataModule_App, module);
    EXPECT_EQ(scripted.steps.size(), 9u);
}

// A coordinator that notes, per step, whether device changes were held back.
class HoldingProgramMgr : public ScriptedProgramMgr {
public:
    // One entry for each of the two overridden steps that was reached, so its length also tells
    // how far the sequence came.
    std::vector<bool> held;
    int Select_Skin_UI() override {
        // Noted before the call is passed on, so the entry is there even when the scripted step
        // then reports a failure.
        held.push_back(Is_StartingUp());
        return ScriptedProgramMgr::Select_Skin_UI();
    }
    int Init_Device(bool isNew) override {
        held.push_back(Is_StartingUp());
        return ScriptedProgramMgr::Init_Device(isNew);
    }
};

TEST_F(StartupTest, DeviceChangesWaitForTheWholeFirstShowWhateverItsEnd) {
    // The expected list follows from the order of the steps. Select_Skin_UI and Init_Device each
    // add an entry, but a failing Select_Language_UI lies between them, so Init_Device is never
    // reached and only one entry remains.
    struct Case {
        const char* failingStep;
        std::vector<bool> held;
    } const cases[] = {{"", {true, true}}, {"Init_Device(new)", {true, true}}, {"Select_Language_UI", {true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingStep);
        // The flag is static and outlives the window, so deleting the window does not reset it.
        // Each case has to begin as a newly started program would.
        TMainForm_V2::s_IsStartUp = false;
        delete MainForm_V2;
        delete MainForm_V1;
        // The globals are set to null by hand because delete leaves them pointing at the old
        // objects, and the next round deletes through them again.
        MainForm_V2 = nullptr;
        MainForm_V1 = nullptr;
        delete DataModule_App;
        DataModule_App = nullptr;
        WriteSetupLayout();
        WriteConfigs();
        CreateWindows(2);
        HoldingProgramMgr holding;
        // The empty name means that no step fails; the start then runs to its end with the
        // script's default results.
        if (*c.failingStep) holding.results[c.failingStep] = 1;
        MainForm_V2->m_ProgramMgr = &holding;
        MainForm_V2->FormShow(MainForm_V2);
        EXPECT_EQ(holding.held, c.held);
        // Checked after success, after a failed device step and after a step that ends the start:
        // the hold has to be released on each of these ways out.
        EXPECT_FALSE(holding.Is_StartingUp());
        // The coordinator is local to this round while the window lives on into the next one, so
        // the pointer goes back to the global object before the local one is destroyed.
        MainForm_V2->m_ProgramMgr = &g_ProgramMgr;
    }
}

TEST_F(StartupTest, AFailedDeviceBringUpLeavesTheRetryTimerRunning) {
    TMainForm_V2* form = ActiveV2();
    // Unlike the steps before it, a failing Init_Device does not end the program: no error line is
    // written, no quit follows, and the timer is left to try again every 2000 ms.
    scripted.results["Init_Device(new)"] = 4;
    win::DebugCapture log;
    form->FormShow(form);
    ASSERT_NE(DataModule_App, nullptr);
    EXPECT_TRUE(DataModule_App->Timer_Init->Enabled());
    EXPECT_EQ(DataModule_App->Timer_Init->Interval(), 2000u);
    EXPECT_FALSE(scripted.m_IsInitDone) << "the timer's handler marks it";
    EXPECT_FALSE(log.Contains(u"ERROR"));
    EXPECT_FALSE(Quit());
}

TEST_F(StartupTest, AConfigurationThatDidNotLoadEndsTheProgramWithoutTheDataModule) {
    // WriteConfigs is left out on purpose, so the layout is good and only the configuration is
    // missing.
    WriteSetupLayout();
    CreateWindows(2);
    EXPECT_FALSE(MainForm_V2->m_IsConfigLoaded);
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u) << "the loader's own report";
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, u"INI File ERROR! (" + ProgramFolder() + u"AppConfig-V2.ini)");
    MainForm_V2->m_ProgramMgr = &scripted;
    win::DebugCapture log;
    MainForm_V2->FormShow(MainForm_V2);
    EXPECT_EQ(log.All(), u"@@@@@ ==> FormShow @@@@@\n@@@@@ Init ERROR! @@@@@\n");
    // The configuration is checked before the data module is made. In the step failures further
    // down the module does exist, because there the start got past this check.
    EXPECT_EQ(DataModule_App, nullptr);
    EXPECT_TRUE(scripted.steps.empty());
    // Still the one box from construction: the first show logs its error line but does not tell
    // the user a second time.
    EXPECT_EQ(vcl::test::MessageBoxes().size(), 1u);
    EXPECT_TRUE(Quit());
}

// A setup layout that is empty, random bytes or lacks a name the window is
// drawn from is told as a damaged AppConfig file is, naming the file and the
// setting, and the start ends instead of drawing a window without pictures.
TEST_F(StartupTest, ASetupLayoutWithoutTheNamesOfTheLooksEndsTheStartWithItsBox) {
    struct Case {
        const char* name;
        std::string text;
        const char16_t* place;
    };
    const std::u16string layout = ProgramFolder() + u"SetupLayout.ini";
    // The random bytes are built with an explicit length because they contain a zero, at which a
    // plain C string would end. The second text has its language names and the skin folder but no
    // DefaultSkin, so the check passes over those and names the first setting that is missing.
    for (const Case& c : std::vector<Case>{
             {"random bytes", std::string("\x13\x9c\xfe\x01 z\x7f\x80\x00\xc3\x28 [Sk", 16),
              u"[Language] LanguageFolderName"},
             {"no skin",
              "[Language]\r\nLanguageFolderName=Language\r\nAppLanguage=English\r\n[Skin]\r\nSkinFolderName=Skin\r\n",
              u"[Skin] DefaultSkin"}}) {
        SCOPED_TRACE(c.name);
        vcl::test::ClearMessageBoxes();
        WriteFile("SetupLayout.ini", c.text);
        // Emptied for each case, so that a name found by the check can only come from the text
        // just written and not from the case before.
        g_ApplicationFolderPath = _APPLICATION_FOLDER_PATH{};
        LoadSetupLayout(u"SetupLayout.ini", ProgramFolder() + u"VelquinApp_x32.exe", &g_ApplicationFolderPath);
        EXPECT_EQ(g_ProgramMgr.Check_SetupLayout(), 1);
        ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, u"INI File ERROR! (" + layout + u", " + c.place + u")");
    }
    // An empty one, at the start: the box, and the first show ends it.
    vcl::test::ClearMessageBoxes();
    // The configurations are good here, so m_IsConfigLoaded can only be false because of the empty
    // layout.
    WriteConfigs();
    WriteFile("SetupLayout.ini", "");
    CreateWindows(2);
    EXPECT_FALSE(MainForm_V2->m_IsConfigLoaded);
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, u"INI File ERROR! (" + layout + u", [Language] LanguageFolderName)");
    MainForm_V2->m_ProgramMgr = &scripted;
    MainForm_V2->FormShow(MainForm_V2);
    EXPECT_TRUE(scripted.steps.empty());
    EXPECT_TRUE(Quit());
}

// A layout number that is no layout is told, and the type-2 window starts as
// before; a skin that has no type-2 frame ends the start with a box naming it.
TEST_F(StartupTest, ALayoutOrSkinThatDoesNotFitIsNamed) {
    WriteSetupLayout();
    WriteConfigs();
    // Replaces the layout written two lines above with one whose MainForm_UI_Type is 3; the type-1
    // and type-2 windows are the only layouts used here.
    WriteFile("SetupLayout.ini", "[Language]\r\nLanguageFolderName=Language\r\nAppLanguage=English\r\n"
                                 "[Skin]\r\nSkinFolderName=Skin\r\nDefaultSkin=Compact\r\n"
                                 "[Application]\r\nMainForm_UI_Type=3\r\n");
    CreateWindows(2);
    // A wrong layout number is reported but does not stop the start, unlike a missing name, which
    // leaves this flag false.
    EXPECT_TRUE(MainForm_V2->m_IsConfigLoaded);
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    const std::u16string layout = ProgramFolder() + u"SetupLayout.ini";
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, u"INI File ERROR! (" + layout + u", [Application] MainForm_UI_Type=3)");
    // The two skins differ in the picture they list: one with only a load button is refused with
    // 1, one with a notebook page background is accepted with 0.
    struct Case {
        const char* skin;  // its AppMain section
        int result;
    } const cases[] = {{"Image_App_Load_Button=1,1,A.png\r\n", 1},
                       {"Image_Notebook_Page1_Background=1,0,P.png\r\n", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.skin);
        vcl::test::ClearMessageBoxes();
        WriteFile("Skin/Compact/SkinSetting.ini", std::string("[AppMain]\r\n") + k.skin);
        g_ApplicationFolderPath.SkinFolderFullPath = ProgramFolder() + u"Skin\\";
        // Has to run before the check, which judges the skin that was loaded and would otherwise
        // still see the one from the round before.
        ASSERT_EQ(g_ProgramMgr.Get_Skin_FromINI(), 0);
        EXPECT_EQ(g_ProgramMgr.Check_SkinFitsLayout(), k.result);
        if (k.result) {
            ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
            EXPECT_EQ(vcl::test::MessageBoxes()[0].Text,
                      u"INI File ERROR! (" + layout + u", [Skin] DefaultSkin=Compact does not fit the type-2 main window)");
        } else {
            EXPECT_TRUE(vcl::test::MessageBoxes().empty());
        }
    }
}

// One start-up step fails: its line, the message box for three of them,
// init marked done only after the box, and the quit.
struct StepFailure {
    // Serves three times: as the key into the scripted results, as the place in kStepOrder where
    // the expected list stops, and as the name of the test case.
    const char* step;
    // For a scripted step this is the result fed in. For the two loads it is the result the real
    // code has to give, since nothing sets it there.
    int ret;
    // A format with one %d for the result. It ends in a line break, which the message box text
    // carries too.
    const char16_t* line;
    bool box;
};

// Lets GoogleTest print a case by its step name instead of the raw bytes of the struct. It is
// found by argument lookup, so it has to stay in the namespace of StepFailure.
void PrintTo(const StepFailure& c, std::ostream* os) { *os << c.step; }

// The whole order, with the two loads and the skin check that the script does not record by
// itself. Init_Device is left out because its failure does not end the start.
const char* const kStepOrder[] = {"After_Get_Config_Setting_FromINI",
                                  "Set_ControlList",
                                  "Get_Skin_FromINI",
                                  "Check_SkinFitsLayout",
                                  "Get_Language_FromINI",
                                  "After_Get_SkinAndLanguage_FromINI",
                                  "Set_ComponentVisible_UI",
                                  "Set_ComponentTransparent_UI",
                                  "Select_Skin_UI",
                                  "Select_Language_UI",
                                  "Init_UI"};

class StepFailureTest : public StartupTest, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(StepFailureTest, StopsTheSequenceThere) {
    const StepFailure& c = GetParam();
    TMainForm_V2* form = ActiveV2();
    // The two loads cannot be failed through the script, so their input is spoiled instead: a skin
    // folder that is not there, or a language whose folder is missing. This comes after ActiveV2
    // because construction fills these paths in.
    if (std::string(c.step) == "Get_Skin_FromINI") {
        g_ApplicationFolderPath.SkinFolderFullPath = ProgramFolder() + u"NoSuchSkins";
    } else {
        if (std::string(c.step) == "Get_Language_FromINI")
            g_ApplicationFolderPath.MultiLanguageFolderMap = {{u"Klingon", u"Klingon"}};
        else
            scripted.results[c.step] = c.ret;
    }
    win::DebugCapture log;
    // Both flags start at the value the test rejects, so a box that should appear but is never
    // asked fails the checks below instead of passing unnoticed.
    bool initDoneAtBox = true;
    bool drawingHeldAtBox = true;
    std::u16string logAtBox;
    // The box is asked while the step's line already stands and init is not
    // yet done, in front of a window that draws.
    vcl::test::SetMessageBoxAnswer([&](const vcl::detail::MessageBoxRecord&) {
        // The state is copied inside the answer function because by the time FormShow returns init
        // is marked done and drawing is released, whatever the order was.
        initDoneAtBox = scripted.m_IsInitDone;
        drawingHeldAtBox = form->IsDrawingLocked();
        logAtBox = log.All();
        return IDOK;
    });
    form->FormShow(form);
    EXPECT_FALSE(form->IsDrawingLocked());

    // For Set_ControlList with 5 the line ends in "ERROR! (ret = 5) *****" and a line break.
    const std::u16string line = win::Format(c.line, c.ret);
    // Only the end is compared, since the FormShow line and whatever the steps wrote stand before
    // it. It also proves that nothing is logged after the error.
    EXPECT_TRUE(log.All().ends_with(line)) << win::ToUtf8(log.All());
    const auto boxes = vcl::test::MessageBoxes();
    if (c.box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, line) << "the same text, line break included";
        EXPECT_FALSE(initDoneAtBox);
        EXPECT_FALSE(drawingHeldAtBox);
        EXPECT_TRUE(logAtBox.ends_with(line)) << "the line is written first";
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_TRUE(scripted.m_IsInitDone);
    // The steps before the failing one ran, none after it; the two loads are
    // the coordinator's own and not scripted.
    std::vector<std::string> expected;
    // Rebuilds the list of recorded names up to the failing step. If Set_ControlList fails, that
    // is the first two names; if Get_Skin_FromINI fails, it is the same two, because the load
    // itself leaves no entry.
    for (const char* step : kStepOrder) {
        const std::string name = step;
        // The skin check is recorded only where it is scripted.
        if (name != "Get_Skin_FromINI" && name != "Get_Language_FromINI" &&
            (name != "Check_SkinFitsLayout" || name == c.step))
            expected.push_back(name);
        // Leaves the loop after the name was added, since the failing step was itself called and
        // so is recorded.
        if (name == c.step) break;
    }
    EXPECT_EQ(scripted.steps, expected);
    EXPECT_NE(DataModule_App, nullptr);
    EXPECT_TRUE(Quit());
}

// The last argument names each case after its step. GoogleTest needs these names to be unique and
// free of spaces and punctuation, so a second case for the same step would need another naming
// rule.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepFailureTest,
    ::testing::Values(
        StepFailure{"After_Get_Config_Setting_FromINI", 3,
                    u"***** m_ProgramMgr.After_Get_Config_Setting_FromINI ERROR! (ret = %d) *****\n", false},
        StepFailure{"Set_ControlList", 5, u"***** m_ProgramMgr.Set_ControlList ERROR! (ret = %d) *****\n", false},
        StepFailure{"Get_Skin_FromINI", 1, u"***** m_ProgramMgr.Get_Skin_FromINI ERROR! (ret = %d) *****\n", true},
        StepFailure{"Check_SkinFitsLayout", 1, u"***** m_ProgramMgr.Check_SkinFitsLayout ERROR! (ret = %d) *****\n",
                    false},
        StepFailure{"Get_Language_FromINI", 2, u"***** m_ProgramMgr.Get_Language_FromINI ERROR! (ret = %d) *****\n",
                    true},
        StepFailure{"After_Get_SkinAndLanguage_FromINI", 6,
                    u"***** m_ProgramMgr.After_Get_SkinAndLanguage_FromINI ERROR! (ret = %d) *****\n", true},
        StepFailure{"Set_ComponentVisible_UI", 2,
                    u"***** m_ProgramMgr.Set_ComponentVisible_UI ERROR! (ret = %d) *****\n", false},
        StepFailure{"Set_ComponentTransparent_UI", 13,
                    u"***** m_ProgramMgr.Set_ComponentTransparent_UI ERROR! (ret = %d) *****\n", false},
        StepFailure{"Select_Skin_UI", 1, u"***** m_ProgramMgr.Select_Skin_UI ERROR! (ret = %d) *****\n", false},
        StepFailure{"Select_Language_UI", -1, u"***** m_ProgramMgr.Select_Language_UI ERROR! (ret = %d) *****\n",
                    false},
        StepFailure{"Init_UI", 12, u"***** m_ProgramMgr.Init_UI ERROR! (ret = %d) *****\n", false}),
    [](const ::testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.step); });

TEST_F(StartupTest, StartedMinimisedTheConstructorRunsTheStartUpAndTheFirstShowOnlyLogs) {
    WriteSetupLayout();
    WriteConfigs();
    // The real coordinator checks that the skin has a type-2 frame.
    WriteFile("Skin/Default/SkinSetting.ini", "[AppMain]\r\nImage_Notebook_Page1_Background=1,0,P.png\r\n");
    // Has to be set before CreateWindows, because the constructor reads it to decide whether to
    // run the start-up itself.
    g_IsMinimizeApp = true;
    win::DebugCapture log;
    CreateWindows(2);
    const std::u16string all = log.All();
    // The FormShow line standing before the constructor's closing line shows that the start ran
    // inside the constructor. If it were missing, find would give npos, the largest value, and the
    // check would fail.
    EXPECT_LT(all.find(u"@@@@@ ==> FormShow @@@@@\n"), all.find(u"<== TMainForm_V2::TMainForm_V2\n"));
    ASSERT_NE(DataModule_App, nullptr);
    EXPECT_EQ(CallsOf("Init_UI"), Kinds(0, 12)) << "the start-up reached the managers";
    log.Clear();
    // The start is already behind it, so this first visible show is treated like any repeated one.
    MainForm_V2->Show();
    EXPECT_EQ(log.All(), u"@@@@@ ==> FormShow @@@@@\n@@@@@ Double FormShow @@@@@\n");
}

TEST_F(StartupTest, TheInertWindowRunsNothingOnShowCloseOrEndOfSession) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(1);
    TMainForm_V2* inert = Inert(MainForm_V2);
    EXPECT_EQ(inert->m_MainForm_UI_Type, 1);
    inert->m_ProgramMgr = &scripted;
    // Nothing was shown, so no data module exists yet. It is made by hand with its timer running,
    // so that a close or end of session handled by the inert window would be seen by the timer
    // stopping.
    DataModule_App = new TDataModule_App(Application);
    DataModule_App->Timer_Init->Enabled = true;
    win::DebugCapture log;
    inert->FormShow(inert);
    TCloseAction action = caHide;
    inert->FormClose(inert, action);
    EXPECT_EQ(inert->Perform(WM_QUERYENDSESSION, 0, 0), 1) << "the default answer";
    EXPECT_TRUE(DataModule_App->Timer_Init->Enabled());
    EXPECT_TRUE(scripted.steps.empty());
    EXPECT_TRUE(CallsOf("On_FormClose").empty());
    // The log is compared as a whole: the inert window does not even write the FormShow line that
    // the active one begins with.
    EXPECT_EQ(log.All(), u"");
}

TEST_F(StartupTest, EndOfSessionStopsTheThreeTimersBeforeTheDefaultAnswer) {
    TMainForm_V2* form = ActiveV2();
    // The first show makes the data module whose timers are switched on next; without it
    // DataModule_App would be null.
    form->FormShow(form);
    for (TTimer* t : {DataModule_App->Timer_Init, DataModule_App->Timer_Speaker_Volume, DataModule_App->Timer_MIC_Volume})
        t->Enabled = true;
    bool timersOffWhenAsked = false;
    // The form's default handling of WM_QUERYENDSESSION asks OnCloseQuery, so this handler sees
    // the timers exactly when the default answer is being formed. Looking after Perform would not
    // show which came first.
    form->OnCloseQuery = [&](TObject*, bool& canClose) {
        timersOffWhenAsked = !DataModule_App->Timer_Init->Enabled() &&
                             !DataModule_App->Timer_Speaker_Volume->Enabled() &&
                             !DataModule_App->Timer_MIC_Volume->Enabled();
        // Allowing the close is what makes the message answer 1.
        canClose = true;
    };
    EXPECT_EQ(form->Perform(WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(timersOffWhenAsked);
}

TEST_F(StartupTest, CloseRunsEveryManagersCloseThroughTheCoordinator) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(2);
    // A value picked to be recognised afterwards: FormClose has to leave the caller's action as it
    // was while it passes the close on to the managers.
    TCloseAction action = caMinimize;
    MainForm_V2->FormClose(MainForm_V2, action);
    EXPECT_EQ(CallsOf("On_FormClose"), Kinds(0, 12));
    EXPECT_EQ(action, caMinimize);
}

TEST_F(StartupTest, WindowDragOnTheLeftButtonOnly) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(2);
    TMainForm_V2* form = MainForm_V2;
    // Cleared before Show, so that neither the sequence nor the data module runs.
    form->OnShow = nullptr;  // the drag needs no start-up
    form->Show();
    Pump();
    for (const char16_t* area : {u"Image_App_Background", u"Image_App_CompanyName"}) {
        SCOPED_TRACE(win::ToUtf8(area));
        // Put back for each area, because the left drag of the round before left the window at
        // 120,110.
        form->Left = 100;
        form->Top = 100;
        Pump();
        auto* control = dynamic_cast<TControl*>(form->FindComponent(area));
        vcl::test::MouseDown(control, mbRight, 150, 20);
        vcl::test::MouseMove(control, 170, 30, {ssRight});
        vcl::test::MouseUp(control, mbRight, 170, 30);
        EXPECT_EQ(std::vector<int>({form->Left, form->Top}), std::vector<int>({100, 100})) << "right button";
        // The same path as with the right button, from 150,20 to 170,30. The window follows by the
        // difference of 20 and 10, from 100,100 to 120,110.
        vcl::test::MouseDown(control, mbLeft, 150, 20);
        vcl::test::MouseMove(control, 170, 30, {ssLeft});
        vcl::test::MouseUp(control, mbLeft, 170, 30);
        EXPECT_EQ(std::vector<int>({form->Left, form->Top}), std::vector<int>({120, 110})) << "left button";
    }
}

TEST_F(StartupTest, CloseAndMinimiseButtonsLogAndAct) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(2);
    win::DebugCapture log;
    MainForm_V2->Image_App_Close_Button->OnClick(MainForm_V2->Image_App_Close_Button);
    EXPECT_EQ(log.All(), u"@@@@@ ==> Image_App_Close_ButtonClick @@@@@\n==> On_Image_App_Close_ButtonClick\n");
    // Emptied between the two clicks, since each check compares the whole log.
    log.Clear();
    MainForm_V2->Image_App_Minimize_Button->OnClick(MainForm_V2->Image_App_Minimize_Button);
    EXPECT_EQ(log.All(), u"@@@@@ ==> Image_App_Minimize_ButtonClick @@@@@\n");
    EXPECT_TRUE(Application->IsMinimized());
}

}  // namespace
}  // namespace velquin::test

namespace velquin::test {
namespace {

TEST_F(StartupTest, OnlyTheActiveWindowHearsTheRestoreRequest) {
    WriteSetupLayout({{"RegionCut", "0"}});
    WriteConfigs();
    for (int layout : {2, 1}) {
        SCOPED_TRACE(layout);
        CreateWindows(layout);
        // Windows gives the same number for the same message name throughout a session, so the
        // number registered here is the one another process would send. It is set before either
        // window is sent the message.
        g_ProgramMgr.m_RestoreMessageId = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
        // The casts give both branches one type; the two window classes are not related to each
        // other, so the conditional would not compile without them.
        TForm* active = layout == 2 ? static_cast<TForm*>(MainForm_V2) : static_cast<TForm*>(MainForm_V1);
        TForm* inert = layout == 2 ? static_cast<TForm*>(Inert(MainForm_V1)) : static_cast<TForm*>(Inert(MainForm_V2));
        win::DebugCapture log;
        // The inert window is asked first, while the log is still empty, so any line it wrote
        // would show. The active window's lines come only afterwards.
        inert->Perform(g_ProgramMgr.m_RestoreMessageId, 0, 0);
        EXPECT_EQ(log.All(), u"");
        active->Perform(g_ProgramMgr.m_RestoreMessageId, 0, 0);
        // No tray icon here: the restore handler runs at once and shows the
        // window (whose first show follows).
        const std::u16string heard = u"\n@@@@@ Application Restore Message @@@@@\n##### Restore the APP #####\n"
                                     u"@@@@@ ==> __On_Program_MyTrayIconRestore @@@@@\n";
        // Only the beginning is compared, as the first show adds its own lines behind it.
        EXPECT_EQ(log.All().substr(0, heard.size()), heard);
        EXPECT_TRUE(active->Visible);
        EXPECT_FALSE(inert->Visible);
        // Each round removes the icon, the data module and both windows, and sets the globals to
        // null, so that the second layout is built from nothing and does not meet objects of the
        // first.
        delete g_ProgramMgr.m_MyTrayIcon;
        g_ProgramMgr.m_MyTrayIcon = nullptr;
        delete DataModule_App;
        DataModule_App = nullptr;
        delete MainForm_V1;
        delete MainForm_V2;
        MainForm_V1 = nullptr;
        MainForm_V2 = nullptr;
    }
}

}  // namespace
}  // namespace velquin::test
