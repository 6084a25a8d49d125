// The kinds, the coordinator's construction and its fan-outs over the managers.
#include <gtest/gtest.h>

#include <fstream>

#include "app/features/equaliser/gpio_mgr.h"
#include "app/features/surround/surround_mgr.h"
#include "app/main_window/app_main_mgr.h"
#include "app/main_window/main_form_v1.h"
#include "app/main_window/main_form_v2.h"
#include "shared/device/named_pipe_server_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/install/install_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "tests/app/core/app_fixture.h"

namespace {

using namespace velquin::test;
using BASIC_MGR::Get_MgrKindName;

// The named kinds run from -1 to 13, so -2 and 14 test the first value past each end. 1 << 30 and
// 0x80000000, which becomes the lowest int, make sure that a far-off kind is range-checked and not
// used as an index.
TEST(MgrKind, NamesOfEveryKindAndUnknownOutside) {
    const std::vector<std::pair<int, std::u16string>> table = {
        {-1, u"NONE"},     {0, u"AppMain"},     {1, u"Speaker"}, {2, u"MIC"},     {3, u"ENC"},
        {4, u"AGC"},       {5, u"BOOST"},       {6, u"PlayGain"}, {7, u"Surround"}, {8, u"Magician"},
        {9, u"SoundField"}, {10, u"EQ"},        {11, u"LED"},    {12, u"GPIO"},   {13, u"StoreALL"},
        {-2, u"UnKnown"},  {14, u"UnKnown"},    {1 << 30, u"UnKnown"}, {int(0x80000000u), u"UnKnown"}};
    for (const auto& [kind, name] : table) EXPECT_EQ(Get_MgrKindName(kind), name) << kind;
}

class Coordinator : public AppTest {};

TEST_F(Coordinator, ConstructionListsTheThirteenGlobalManagersInKindOrder) {
    // Starting the globals anew fills m_MgrList with the real managers, whose addresses the checks
    // below compare. With fakes in the list, those comparisons would fail.
    ExitGlobals();
    InitGlobals();
    PROGRAM_MGR::CProgramMgr& p = g_ProgramMgr;
    ASSERT_EQ(p.m_MgrList.size(), 13u);
    // Positions 0, 7 and 12 sample the order: a manager's index in the list is its kind number,
    // which the fan-outs rely on when they name a failing manager and return its position.
    EXPECT_EQ(p.m_MgrList[0], static_cast<BASIC_MGR::CBasicMgr*>(&g_AppMainMgr));
    EXPECT_EQ(p.m_MgrList[7], static_cast<BASIC_MGR::CBasicMgr*>(&g_SurroundMgr));
    EXPECT_EQ(p.m_MgrList[12], static_cast<BASIC_MGR::CBasicMgr*>(&g_GpioMgr));
    EXPECT_EQ(p.m_UIType, 2);
    EXPECT_EQ(p.m_MainForm, nullptr);
    EXPECT_EQ(p.m_VID, 0);
    EXPECT_EQ(p.m_PID, 0);
    // One check covers four flags: it fails as soon as one of them is set after construction.
    EXPECT_FALSE(p.m_IsDeviceActive || p.m_IsInitDone || p.m_IsChipAccepted || p.m_IsTrayRestored);
    EXPECT_EQ(p.m_RestoreMessageId, 0u);
    EXPECT_NE(g_SpeakerVolumeSemaphore, nullptr);
    EXPECT_NE(g_MicVolumeSemaphore, nullptr);
    EXPECT_EQ(p.m_UsbQ4xxMgr, &g_UsbQ4xxMgr);
    EXPECT_EQ(p.m_SettingCache, &g_SettingCache);
    // The real managers start with no window on layout 2.
    EXPECT_EQ(g_AppMainMgr.m_UIType, 2);
    EXPECT_EQ(g_AppMainMgr.m_MainForm, nullptr);
}

// A window shown by an earlier case of the same process would take the next
// case's first show for a second one and skip the start.
TEST_F(Coordinator, EveryStartBeginsBeforeTheMainWindowsFirstShow) {
    // Both flags are set by hand to stand for an earlier case that showed a window. Without this
    // they could be false already, and the checks below would prove nothing about the restart.
    TMainForm_V1::s_IsStartUp = true;
    TMainForm_V2::s_IsStartUp = true;
    ExitGlobals();
    InitGlobals();
    EXPECT_FALSE(TMainForm_V1::s_IsStartUp);
    EXPECT_FALSE(TMainForm_V2::s_IsStartUp);
}

// The program's start leaves the facade's start and the install manager's
// look-ups to other threads: taken in, they hold what a plain start holds;
// a run that ends before (a second instance, a hand-over) ends them too.
TEST_F(Coordinator, AnOverlappedStartIsTakenInOrEndedWithTheGlobals) {
    // The device is plugged before the globals start, so that the facade's start has something to
    // find and m_ActivePID can be compared with its product ID.
    Plug();
    // The first pass takes the overlapped start in before it reads anything. The second leaves it
    // pending and goes straight to ExitGlobals, which then has to end the work itself.
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "taken in" : "ended first");
        ExitGlobals();
        InitGlobals(DeviceStart::Overlapped);
        if (finish) {
            // This has to come before the reads below: until the overlapped work is taken in, its
            // results need not be there. That is why the pass without it checks nothing at this
            // point.
            Finish_InitGlobals();
            EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, sim::kProductId5);
            EXPECT_TRUE(g_UsbQ4xxMgr.m_DeviceIdMgr[2].IsDeviceIdExist(sim::kVendorId, sim::kProductId5));
            EXPECT_FALSE(g_InstallMgr.m_TempFolder.empty());
            EXPECT_FALSE(g_InstallMgr.m_AppDataFolder.empty());
        }
        // Both passes end with a plain start that must find the device again, so neither way of
        // ending the overlapped start may leave something behind that disturbs the next one.
        ExitGlobals();
        InitGlobals();
        EXPECT_EQ(g_UsbQ4xxMgr.m_ActivePID, sim::kProductId5);
    }
    // Each InitGlobals above put the real managers into the list. The fakes go back in by kind, so
    // that index i is fakes[i] again.
    for (int i = 0; i < 13; ++i) g_ProgramMgr.m_MgrList[i] = &fakes[i];
}

// Each fan-out with the manager of kind 3 failing: its line names ENC and the
// result, the result is 4, and the managers after it are never called.
TEST_F(Coordinator, EveryFanOutStopsAtTheFirstFailingManagerWithItsLine) {
    // op serves twice: it is the key under which the fake's result is scripted and the name by
    // which CallsOf filters the recorded calls. It must therefore match the manager method's name
    // exactly.
    struct Case {
        const char* op;
        std::function<int()> run;
        const char16_t* line;
    };
    // The lines are compared whole, and they are not uniform: those of
    // After_Get_Config_Setting_FromINI and Set_ControlList lack the CProgramMgr:: prefix that the
    // others have.
    const std::vector<Case> cases = {
        {"Set_MainForm", [] { return g_ProgramMgr.Set_MainForm(nullptr, 2); },
         u"***** CProgramMgr::Set_MainForm ERROR! (ENC, ret = 7) *****\n"},
        {"Set_ComponentName", [] { return g_ProgramMgr.Set_ComponentName(); },
         u"***** CProgramMgr::Set_ComponentName ERROR! (ENC, ret = 7) *****\n"},
        {"After_Get_Config_Setting_FromINI", [] { return g_ProgramMgr.After_Get_Config_Setting_FromINI(); },
         u"***** After_Get_Config_Setting_FromINI ERROR! (ENC, ret = 7) *****\n"},
        {"Set_ControlList", [] { return g_ProgramMgr.Set_ControlList(); },
         u"***** Set_ControlList ERROR! (ENC, ret = 7) *****\n"},
        {"Set_ComponentVisible_UI", [] { return g_ProgramMgr.Set_ComponentVisible_UI(); },
         u"***** CProgramMgr::Set_ComponentVisible_UI ERROR! (ENC, ret = 7) *****\n"},
        {"Set_ComponentTransparent_UI", [] { return g_ProgramMgr.Set_ComponentTransparent_UI(); },
         u"***** CProgramMgr::Set_ComponentTransparent_UI ERROR! (ENC, ret = 7) *****\n"},
        {"Select_Skin_UI", [] { return g_ProgramMgr.Select_Skin_UI(); },
         u"***** CProgramMgr::Select_Skin_UI ERROR! (ENC, ret = 7) *****\n"},
        {"Select_Language_UI", [] { return g_ProgramMgr.Select_Language_UI(); },
         u"***** CProgramMgr::Select_Language_UI ERROR! (ENC, ret = 7) *****\n"},
        {"Init_UI", [] { return g_ProgramMgr.Init_UI(); }, u"***** CProgramMgr::Init_UI ERROR! (ENC, ret = 7) *****\n"},
        {"Init_LoadType", [] { return g_ProgramMgr.Init_LoadType(); },
         u"***** CProgramMgr::Init_LoadType ERROR! (ENC, ret = 7) *****\n"},
        {"Device_Remove", [] { return g_ProgramMgr.Device_Remove(); },
         u"***** CProgramMgr::Device_Remove ERROR! (ENC, ret = 7) *****\n"},
    };
    for (const Case& c : cases) {
        Calls().clear();
        // A scripted result is used up by the call that returns it. The single 7 fails the first
        // run only, and the second run below succeeds without the script being cleared.
        fakes[3].script[c.op] = {7};
        win::DebugCapture log;
        // The result is the failing manager's index plus one, here 3 + 1 = 4, which keeps 0 free
        // for success. The manager's own 7 appears only in the log line.
        EXPECT_EQ(c.run(), 4) << c.op;
        EXPECT_EQ(log.Texts(), std::vector<std::u16string>{c.line}) << c.op;
        // Kinds includes both ends: 0 to 3 is four calls, the failing manager's own among them,
        // and 0 to 12 is all thirteen.
        EXPECT_EQ(CallsOf(c.op), Kinds(0, 3)) << c.op;
        // Next time every manager succeeds: all thirteen run, in order, silently.
        Calls().clear();
        log.Clear();
        EXPECT_EQ(c.run(), 0) << c.op;
        EXPECT_EQ(CallsOf(c.op), Kinds(0, 12)) << c.op;
        EXPECT_TRUE(log.Texts().empty()) << c.op;
    }
}

TEST_F(Coordinator, TheFailingPositionIsReportedForTheFirstAndTheLastManager) {
    fakes[11].script["Set_ControlList"] = {1};
    win::DebugCapture log;
    EXPECT_EQ(g_ProgramMgr.Set_ControlList(), 12);
    EXPECT_TRUE(log.Contains(u"***** Set_ControlList ERROR! (LED, ret = 1) *****\n"));
    // A negative result is a failure like a positive one: -5 from index 0 gives 1. Once it is used
    // up, the next run gets past AppMain and fails at index 12, which gives 13.
    fakes[0].script["Init_UI"] = {-5};
    EXPECT_EQ(g_ProgramMgr.Init_UI(), 1);
    EXPECT_TRUE(log.Contains(u"(AppMain, ret = -5)"));
    fakes[12].script["Init_UI"] = {2};
    EXPECT_EQ(g_ProgramMgr.Init_UI(), 13);
    EXPECT_TRUE(log.Contains(u"(GPIO, ret = 2)"));
}

TEST_F(Coordinator, SetMainFormStoresTheWindowFirstAndCaptionsComeFromAppTitle) {
    MakeForm(2);
    // Clearing the pointer makes sure that the window found below was stored by Set_MainForm and
    // not by the set-up. Layout 1 is passed for the same reason, as it differs from the form's 2.
    g_ProgramMgr.m_MainForm = nullptr;
    EXPECT_EQ(g_ProgramMgr.Set_MainForm(form, 1), 0);
    EXPECT_EQ(g_ProgramMgr.m_MainForm, form);
    EXPECT_EQ(g_ProgramMgr.m_UIType, 1);
    g_ApplicationFolderPath.AppTitle = u"Velquin Control";
    // Failing the very first manager is what proves the order: the captions are right although the
    // fan-out ended at index 0 with result 1.
    fakes[0].script["After_Get_Config_Setting_FromINI"] = {3};
    EXPECT_EQ(g_ProgramMgr.After_Get_Config_Setting_FromINI(), 1);
    EXPECT_EQ(form->Caption(), u"Velquin Control");  // set before the managers run
    EXPECT_EQ(Application->Title(), u"Velquin Control");
}

TEST_F(Coordinator, SelectSkinSizesTheWindowToItsBackgroundOnlyAfterSuccess) {
    MakeForm(2);
    auto* background = new TImage(form);
    background->Name = u"Image_App_Background";
    background->Parent = form;
    auto* bitmap = new TBitmap();
    bitmap->SetSize(900, 600);
    // Assign copies the bitmap into the picture, so the local one still belongs to the test and is
    // deleted right after.
    background->Picture->Assign(bitmap);
    delete bitmap;
    // The starting size differs from the bitmap's 900 x 600 in both directions, so a resize after
    // the failed run, or a missing one after the good run, is seen.
    form->ClientWidth = 300;
    form->ClientHeight = 200;
    // Index 5 fails once, giving 6, and the width stays 300. The second run finds the script used
    // up, returns 0 and takes the bitmap's size.
    fakes[5].script["Select_Skin_UI"] = {1};
    EXPECT_EQ(g_ProgramMgr.Select_Skin_UI(), 6);
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(g_ProgramMgr.Select_Skin_UI(), 0);
    EXPECT_EQ(form->ClientWidth(), 900);
    EXPECT_EQ(form->ClientHeight(), 600);
}

TEST_F(Coordinator, ReloadInitDevicePassesTheIdentityAsNotNew) {
    // No device is plugged here. The reload uses the identity already stored, so these values only
    // have to reach the managers unchanged.
    g_ProgramMgr.m_VID = 0x1111;
    g_ProgramMgr.m_PID = 0x2222;
    g_ProgramMgr.m_ChipId = 0x8012;
    // A failing load type gives 1 whichever manager it was: MIC is at index 2, yet the result is
    // not 3. It also ends the reload before any Init_Device call.
    fakes[2].script["Init_LoadType"] = {4};
    win::DebugCapture log;
    EXPECT_EQ(g_ProgramMgr.Reload_Init_Device(), 1);
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** CProgramMgr::Init_LoadType ERROR! (MIC, ret = 4) *****\n"});
    EXPECT_TRUE(CallsOf("Init_Device").empty());
    log.Clear();
    fakes[9].script["Init_Device"] = {8};
    // A failing bring-up gives the index plus one, 9 + 1 = 10. This differs from the coordinator's
    // Init_Device, which returns the index plus three for the same failure.
    EXPECT_EQ(g_ProgramMgr.Reload_Init_Device(), 10);
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** CProgramMgr::Init_Device (SoundField) ERROR! *****\n"});
    // The first fake ran before the one at index 9 failed, so it holds the arguments that the
    // reload passed on.
    EXPECT_FALSE(fakes[0].lastIsNew);
    EXPECT_EQ(fakes[0].lastVid, 0x1111);
    EXPECT_EQ(fakes[0].lastChip, 0x8012);
    EXPECT_FALSE(g_ProgramMgr.m_IsMgrInit[0]);  // the init flags are not its business
}

TEST_F(Coordinator, FormCloseRunsEveryManagerAndStopsThePipeServer) {
    g_NamedPipeServerMgr.Set_PipeName(u"\\\\.\\Pipe\\Velquin_Test_Close");
    // The server is started here so that the close has something to stop; otherwise the failed
    // open at the end would prove nothing.
    g_NamedPipeServerMgr.Start_Server();
    TCloseAction action = caFree;
    // Unlike the other fan-outs, the close does not stop at a failure: MIC returns 1 and the ten
    // managers after it are still called, so each gets to do its own closing work.
    fakes[2].script["On_FormClose"] = {1};
    g_ProgramMgr.On_FormClose(nullptr, action);
    EXPECT_EQ(CallsOf("On_FormClose"), Kinds(0, 12));
    EXPECT_EQ(action, caFree);
    // Stopped: the pipe is no longer served.
    HANDLE pipe = CreateFileW(u"\\\\.\\Pipe\\Velquin_Test_Close", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Opening a pipe name that no server holds fails, and CreateFileW reports that with
    // INVALID_HANDLE_VALUE, not with null.
    EXPECT_EQ(pipe, INVALID_HANDLE_VALUE);
}

TEST_F(Coordinator, ConfigurationOpenMissingAndRead) {
    const std::filesystem::path dir = Root() / "cfg";
    std::filesystem::create_directories(dir);
    // The path is turned into the Windows form that the coordinator expects. It keeps its closing
    // separator, so the file name can simply be appended.
    const std::u16string folder = win::UnmapPath(dir.string() + "/");
    // Missing: a message box names the path; nothing reads.
    {
        win::DebugCapture log;
        // With true the second argument is taken as a full path. With false, as in the next test,
        // it is a bare file name looked up in the program's folder.
        EXPECT_EQ(g_ProgramMgr.Get_Config_Setting_FromINI(true, folder + u"AppConfig-V2.ini"), -1);
        ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
        EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, u"INI File ERROR! (" + folder + u"AppConfig-V2.ini)");
        EXPECT_TRUE(CallsOf("Get_Config_Setting_FromINI").empty());
        EXPECT_TRUE(log.Texts().empty());
    }
    std::ofstream(dir / "AppConfig-V2.ini") << "[AppMain_Config]\r\nAppMain_GroupType=1\r\n";
    // AGC at index 4 fails, giving 5, yet the value can be read below: the file is loaded before
    // the managers are asked for their settings.
    fakes[4].script["Get_Config_Setting_FromINI"] = {2};
    EXPECT_EQ(g_ProgramMgr.Get_Config_Setting_FromINI(true, folder + u"AppConfig-V2.ini"), 5);
    EXPECT_EQ(g_AppIniMgr.Read_Value(u"AppMain_Config", u"AppMain_GroupType"), u"1");
    EXPECT_EQ(g_ProgramMgr.Get_Config_Setting_FromINI(true, folder + u"AppConfig-V2.ini"), 0);
}

TEST_F(Coordinator, ConfigurationBesideTheProgramAndTheIdePath) {
    std::u16string app;
    g_ProgramMgr.Get_AppFileName(app);
    EXPECT_EQ(app, Application->ExeName());
    g_IsIDE = true;
    g_ProgramMgr.Get_AppFileName(app);
    EXPECT_EQ(app, PROGRAM_MGR::IDE_APP_FILE_NAME);
    // The developer path's folder has no AppConfig file in this root.
    EXPECT_EQ(g_ProgramMgr.Get_Config_Setting_FromINI(false, u"AppConfig-V2.ini"), -1);
    ASSERT_EQ(vcl::test::MessageBoxes().size(), 1u);
    // The folder is that of the developer path which Get_AppFileName now returns, with the
    // configuration's name in place of the program's.
    EXPECT_EQ(vcl::test::MessageBoxes()[0].Text, u"INI File ERROR! (C:\\Velquin\\Build\\Win32\\Debug\\AppConfig-V2.ini)");
}

}  // namespace

namespace {

using namespace velquin::test;

class WindowActions : public AppTest {};

TEST_F(WindowActions, TheRestoreMessageIsRecognisedOnlyOnceRegistered) {
    PROGRAM_MGR::CProgramMgr& p = g_ProgramMgr;
    // Windows gives the same number for the same message name, so the test can learn the ID
    // without the coordinator having registered it.
    const UINT restore = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
    win::DebugCapture log;
    TMessage m;
    m.Msg = restore;
    // The handler is static and gets its coordinator as a pointer, so it has to return on null
    // before it reads the stored ID.
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(nullptr, m);
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&p, m);  // not registered yet
    // m_RestoreMessageId is still 0 at this point, so a plain comparison would match message 0 and
    // run the restore.
    m.Msg = 0;
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&p, m);  // 0 is never the restore message
    EXPECT_TRUE(log.Texts().empty());
    p.m_RestoreMessageId = restore;
    m.Msg = restore + 1;
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&p, m);
    EXPECT_TRUE(log.Texts().empty());
    m.Msg = restore;
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&p, m);
    // No tray icon here: the restore handler runs at once.
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"\n@@@@@ Application Restore Message @@@@@\n",
                                                         u"##### Restore the APP #####\n",
                                                         u"@@@@@ ==> __On_Program_MyTrayIconRestore @@@@@\n"}));
}

TEST_F(WindowActions, TheCloseButtonWaitsForTheStartAndFollowsButtonCloseApp) {
    MakeForm(2);
    int closes = 0;
    // caNone keeps the form alive and untouched by the close itself. The cases can then share one
    // form, and a hidden window is the click handler's doing.
    form->OnClose = [&](TObject*, TCloseAction& a) {
        ++closes;
        a = caNone;
    };
    struct Case {
        bool initDone;
        std::u16string setting;
        bool hidden, closed;
    };
    // Only the exact text 1 closes the program; 01, a leading space, an empty text and true merely
    // hide the window. Before the start is done the click does neither, even with 1.
    for (const Case& c : {Case{false, u"1", false, false}, Case{true, u"1", true, true}, Case{true, u"01", true, false},
                          Case{true, u" 1", true, false}, Case{true, u"", true, false}, Case{true, u"true", true, false}}) {
        form->Show();
        closes = 0;
        g_ApplicationFolderPath.ButtonCloseApp = c.setting;
        g_ProgramMgr.Set_InitDone(c.initDone);
        win::DebugCapture log;
        g_ProgramMgr.On_Image_App_Close_ButtonClick(nullptr);
        // The line comes first in every case, also when the click is then ignored because the
        // start is not done.
        EXPECT_EQ(log.Texts().front(), u"==> On_Image_App_Close_ButtonClick\n");
        EXPECT_EQ(!form->Visible, c.hidden) << win::ToUtf8(c.setting);
        EXPECT_EQ(closes == 1, c.closed) << win::ToUtf8(c.setting);
    }
    // The tray menu's Close works at any time.
    form->Show();
    closes = 0;
    // Both conditions that hold the button back are set here, the unfinished start and a setting
    // other than 1, and the menu's Close still hides and closes.
    g_ProgramMgr.Set_InitDone(false);
    g_ApplicationFolderPath.ButtonCloseApp = u"0";
    g_ProgramMgr.On_MenuItem_CloseClick();
    EXPECT_FALSE(form->Visible);
    EXPECT_EQ(closes, 1);
}

TEST_F(WindowActions, TheLayoutToolHotKeyNeedsTheSettingAndAllThreeModifiers) {
    MakeForm(2);
    // The tool window lives on the stack and is handed to the coordinator as its existing one, so
    // the hot key shows this form and the test can watch it.
    TForm tool(nullptr);
    g_ProgramMgr.m_AdjustForm = &tool;
    struct Case {
        std::u16string setting;
        TShiftState shift;
        WORD key;
        bool opens;
    };
    const TShiftState all{ssShift, ssAlt, ssCtrl};
    // This setting is read more loosely than ButtonCloseApp: yes opens the tool as 1 does, while 0
    // and an empty text do not. A further state such as ssLeft does no harm, but a missing Ctrl or
    // Alt does.
    for (const Case& c : {Case{u"1", all, 0x53, true}, Case{u"yes", all, 0x53, true},
                          Case{u"1", TShiftState{ssShift, ssAlt, ssCtrl, ssLeft}, 0x53, true},
                          Case{u"0", all, 0x53, false}, Case{u"", all, 0x53, false},
                          Case{u"1", TShiftState{ssShift, ssCtrl}, 0x53, false},
                          Case{u"1", TShiftState{ssShift, ssAlt}, 0x53, false}, Case{u"1", all, 0x54, false}}) {
        tool.Hide();
        g_ApplicationFolderPath.ComponentDialogHotKey = c.setting;
        WORD key = c.key;
        g_ProgramMgr.On_FormKeyUp(form, key, c.shift);
        EXPECT_EQ(bool(tool.Visible), c.opens) << win::ToUtf8(c.setting) << " key " << c.key;
        // The key is passed by reference, and a handler could swallow it by changing it. It must
        // come back as it was, whether or not the tool opened.
        EXPECT_EQ(key, c.key);
    }
    // Open already: the same window comes to the front, no second one.
    g_ApplicationFolderPath.ComponentDialogHotKey = u"1";
    // The count is taken while the tool is hidden but already exists, so a second window created
    // by either key press below would raise it.
    const int forms = Screen->FormCount;
    WORD key = 0x53;
    g_ProgramMgr.On_FormKeyUp(form, key, all);
    ASSERT_TRUE(tool.Visible);
    // Showing the main window takes the focus from the tool, so that the next key press has to
    // bring the tool to the front again.
    form->Show();
    ASSERT_EQ(Screen->ActiveForm(), form);
    g_ProgramMgr.On_FormKeyUp(form, key, all);
    EXPECT_TRUE(tool.Visible);
    EXPECT_EQ(Screen->ActiveForm(), &tool);
    EXPECT_EQ(Screen->FormCount, forms);
    EXPECT_EQ(g_ProgramMgr.m_AdjustForm, &tool);
    // The tool is destroyed when the test returns, so the coordinator must not keep its address.
    g_ProgramMgr.m_AdjustForm = nullptr;
}

}  // namespace
