// The installer window: construction from the shipped files, the install
// gate, the worker's start, progress and result, closing and the done page.
#include <thread>

#include "platform/win/setupapi.h"
#include "tests/installer/window/window_fixture.h"
#include "tests/support/setup_run_end.h"

namespace installer_window_test {
namespace {

using INSTALLER::kEarlierUninstallKeyPath;
using INSTALLER::kUninstallKeyPath;

// Adds nothing to the fixture but a suite name. Each test gets a fresh fixture object, while the
// rows of a table inside one test share its members, the simulated registry and the plugged
// devices. That is why the tables below call Forget and clear by hand what a row may leave behind.
class InstallerWindow : public WindowTest {};

TEST_F(InstallerWindow, TheShippedFilesGiveAReadyWindowOnItsFirstPage) {
    TTestMainForm* f = Make();
    // Stops the test here if the start failed, since the checks below are about a window that
    // finished its start.
    ASSERT_TRUE(f->m_IsInitOK);
    // The class library takes the first form made by CreateForm as the main form, so Make has to
    // create this one before the notice and the layout tool.
    EXPECT_EQ(Application->MainForm(), f);
    EXPECT_EQ(Application->Title(), u"Velquin Audio Setup");
    EXPECT_EQ(f->ClientWidth(), 600);
    EXPECT_EQ(f->ClientHeight(), 400);
    EXPECT_EQ(f->Notebook_Install->PageIndex(), 0);
    EXPECT_EQ(f->Label_Install_Button->Caption(), u"Install");
    // The box shows the values, the default language selected.
    ASSERT_EQ(f->ComboBox_Select_Language->Items->Count(), 2);
    EXPECT_EQ(f->ComboBox_Select_Language->Items->Get(1), u"Deutsch");
    EXPECT_EQ(f->ComboBox_Select_Language->ItemIndex(), 0);
    // The device list reached the registry as the window was made.
    EXPECT_TRUE(KeyExists(u"SOFTWARE\\JQX AUDIO DeviceId Group"));
    // The close button's busy look is the skin's hidden picture; its normal
    // one is kept in Image_Close_Enable.
    EXPECT_FALSE(f->Image_Close_Disable->Visible());
    EXPECT_EQ(Face(f->Image_Close_Enable), Face(f->Image_Close_Button));
    EXPECT_EQ(Face(f->ImageXS_Install_Percent), SkinPicture("Percent_000.png"));
    // The bar has one picture per ten percent, so index 10 holds the picture for 100.
    EXPECT_EQ(Face(f->m_ProgressImages[10]), SkinPicture("Percent_100.png"));
    // The notice took the window's skin and language.
    ASSERT_NE(SHARED_FORMS::InfoForm, nullptr);
    EXPECT_EQ(Face(SHARED_FORMS::InfoForm->Image_Info_Background), SkinPicture("Info_Background.png"));
    EXPECT_EQ(SHARED_FORMS::InfoForm->Label_InfoOk_Button->Caption(), u"OK");
}

// Each row sets the registry keys, the devices and the layout's setting, then presses Install
// once. The rows also fix the order of the gate: a key found ends it before any search (searches
// is 0), and the earlier version's key wins when both exist.
TEST_F(InstallerWindow, TheInstallGate) {
    // check is the text of the layout's hardware setting, devices is how many are plugged in, and
    // searches is how often the gate may look for them.
    struct Case {
        const char* name;
        bool earlierKey, thisKey, failSearch;
        const char* check;
        int devices;
        std::vector<std::string> notices;
        bool starts;
        int searches;
    };
    const std::string v1 = "An earlier version of the driver is installed. Please uninstall it first.";
    const std::string v2 = "Velquin Audio is already installed. Please uninstall it first.";
    const std::string insert = "Please plug in the device before you install.";
    const std::string remove = "Please unplug the device before you install.";
    // The setting is compared as text, not as a number: "1" without a device is refused, while "
    // 1" and "01" without one start the install. The search runs even for "0", and its failure
    // refuses the install without a notice.
    const std::vector<Case> cases = {
        {"both keys", true, true, false, "0", 0, {v1}, false, 0},
        {"the newer key", false, true, false, "0", 1, {v2}, false, 0},
        {"a failed search", false, false, true, "0", 1, {}, false, 1},
        {"1 without a device", false, false, false, "1", 0, {insert}, false, 1},
        {"1 with a device", false, false, false, "1", 1, {}, true, 1},
        {"2 with two devices", false, false, false, "2", 2, {remove}, false, 1},
        {"2 without a device", false, false, false, "2", 0, {}, true, 1},
        {"a leading blank", false, false, false, " 1", 0, {}, true, 1},
        {"a leading zero", false, false, false, "01", 0, {}, true, 1},
        {"empty", false, false, false, "", 2, {}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forget does not touch the simulated machine, so both devices are taken out first and
        // only the row's number is put back.
        machine.Unplug(0xE1E5, 0x5105);
        machine.Unplug(0xE1E5, 0x5104);
        if (c.devices >= 1) machine.Plug(0xE1E5, 0x5105);
        if (c.devices >= 2) machine.Plug(0xE1E5, 0x5104);
        // A key left by the row before would make the gate refuse this one. The results are not
        // checked because the key may not be there.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kEarlierUninstallKeyPath);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        if (c.earlierKey) CreateKey(kEarlierUninstallKeyPath);
        if (c.thisKey) CreateKey(kUninstallKeyPath);
        Forget();
        // Set anew because Forget resets the class library's test state. Closing the form lets the
        // modal show return, so the press below does not wait for a user.
        vcl::test::SetModalHandler([this](TForm* form) {
            m_Notices.push_back(win::ToUtf8(static_cast<SHARED_FORMS::TInfoForm*>(form)->Label_InfoText_Msg->Caption()));
            form->Close();
        });
        m_Notices.clear();
        TTestMainForm* f = Make();
        f->m_FailSearch = c.failSearch;
        // Written straight into the window's settings after Make, so that the row's exact text,
        // such as the leading blank in " 1", reaches the gate without passing through the INI
        // file.
        f->m_ApplicationFolderPath.Install_CheckHardwareDevice = win::FromUtf8(c.check);
        // Made after the window, so that the lines searched below come from the press and not from
        // the start.
        win::DebugCapture log;
        // Press and release are sent apart, not through Click, to see the pressed picture in
        // between. The right button shows that the install is not tied to the left one.
        vcl::test::MouseDown(f->Image_Install_Button, mbRight, 2, 2);
        EXPECT_EQ(Face(f->Image_Install_Button), SkinPicture("Install_Button_Pressed.png"));
        vcl::test::MouseUp(f->Image_Install_Button, mbRight, 2, 2);
        EXPECT_EQ(m_Notices, c.notices);
        EXPECT_EQ(f->m_Starts, c.starts ? 1 : 0);
        EXPECT_EQ(f->m_Searches, c.searches);
        EXPECT_EQ(f->Notebook_Install->PageIndex(), c.starts ? 1 : 0);
        EXPECT_EQ(f->Is_Installing(), c.starts);
        const std::string lines = win::ToUtf8(log.All());
        // Checked in both directions: the line must be there after a failed search and must be
        // missing in every other row.
        EXPECT_EQ(lines.find("***** SearchPresentDevice ERROR! (ret = 1) *****\n") != std::string::npos, c.failSearch);
        if (std::string(c.check) == "2" && c.devices == 2) {
            // One line per device, in the order of the list.
            ASSERT_EQ(f->m_PresentDeviceList.DeviceCount, 2);
            // Built from the window's own list, so it asks for that list's order, whichever device
            // comes first. Searching for both lines as one string also demands that nothing is
            // logged between them.
            std::string expected;
            for (int i = 0; i < 2; ++i)
                expected += win::ToUtf8(win::Format(u"Present VID = 0x%.4X, PID = 0x%.4X\n",
                                                    unsigned(f->m_PresentDeviceList.VID[i]),
                                                    unsigned(f->m_PresentDeviceList.PID[i])));
            EXPECT_NE(lines.find(expected), std::string::npos) << lines;
            // Two different products, not the same device listed twice.
            EXPECT_NE(f->m_PresentDeviceList.PID[0], f->m_PresentDeviceList.PID[1]);
        }
        if (c.starts) {
            EXPECT_EQ(Face(f->Image_Close_Button), SkinPicture("Install_Close_Disable.png"));
            // The test's thread reports nothing, so the run is ended by hand before the next row
            // deletes the window.
            Result(0);
        } else {
            // Every refusal leaves the button as it was before the press.
            EXPECT_EQ(Face(f->Image_Install_Button), SkinPicture("Install_Button_Normal.png"));
        }
    }
}

// The worker's result, reached while another program holds the registry:
// the rollback of a failed run is the worker's, so the hold keeps nothing of
// it behind.
TEST_F(InstallerWindow, AFailedStepShowsItsCodeRollsBackAndHidesTheStartChoice) {
    struct Case {
        DWORD code;
        std::u16string text;
        bool choiceShown;
    };
    // A step reports success with 0 and failure with any other value, as the sequence reads it.
    // The lambdas capture nothing, so they fit in the plain array of steps.
    constexpr INSTALLER::InstallStep pass = [](INSTALLER::CInstallWindow*) { return 0; };
    constexpr INSTALLER::InstallStep fail = [](INSTALLER::CInstallWindow*) { return 1; };
    // A failure code is the base plus the number of the step counted from 1, shown as eight hex
    // digits. The rows take a step in the middle, the last of the ten, and a run without failure.
    for (const Case& c : {Case{0xF0000003u, u"The installation failed. (F0000003)", false},
                          Case{0xF000000Au, u"The installation failed. (F000000A)", false},
                          Case{0u, u"The installation is complete. Do you want to restart the computer now?", true}}) {
        Forget();
        TTestMainForm* f = Make();
        CreateKey(kUninstallKeyPath);
        // The gate refuses the press while this key exists, so it has to be gone before the click.
        // It is made again after the click, as something for the rollback to remove.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        Click(f->Image_Install_Button);
        ASSERT_EQ(f->m_Starts, 1);
        // What the engine's steps leave before a failure.
        CreateKey(kUninstallKeyPath);
        f->m_InstallMgr.WriteRunValue(u"VelquinApp_x32", u"\"x\" -boot");
        INSTALLER::InstallStep steps[10] = {pass, pass, pass, pass, pass, pass, pass, pass, pass, pass};
        // Turns the code back into an array index: 0xF000000A is step 10 and so index 9, the last
        // one.
        if (c.code != 0) steps[c.code - INSTALLER::INSTALL_STEP_FAILED - 1] = fail;
        // Runs the worker's sequence on the test's own thread with the substitute steps. The
        // window takes the result in ProcessMessages below, so the rollback must be finished
        // before the registry is held.
        INSTALLER::RunInstallSequenceWith(f, steps);
        {
            // The inner block ends the hold before the checks below, which read the registry
            // themselves.
            velquin::test::RegistryHold hold;
            ASSERT_TRUE(hold.Held());
            Application->ProcessMessages();
        }
        EXPECT_EQ(f->Notebook_Install->PageIndex(), 2);
        EXPECT_EQ(f->Label_InstallSuccess_Msg->Caption(), c.text);
        EXPECT_EQ(KeyExists(kUninstallKeyPath), c.code == 0);
        EXPECT_EQ(RunValue(u"VelquinApp_x32").empty(), c.code != 0);
        // These belong to the start-with-Windows choice or to the success picture, and a failed
        // run hides them. The casts give the list one common pointer type.
        for (TControl* control : {static_cast<TControl*>(f->Image_Install_Done),
                                  static_cast<TControl*>(f->Image2S_BootStart_CheckBox),
                                  static_cast<TControl*>(f->Image_BootStart_Button),
                                  static_cast<TControl*>(f->Label_BootStart_Button)})
            EXPECT_EQ(control->Visible(), c.choiceShown) << win::ToUtf8(control->Name());
        // The restart question stays on the page after a failure too.
        EXPECT_TRUE(f->Label_RebootYes_Button->Visible());
        EXPECT_FALSE(f->Is_Installing());
        EXPECT_EQ(Face(f->Image_Close_Button), Face(f->Image_Close_Enable));
    }
}

// The test's thread ends without a result, so the window stays in the installing state until
// Result is called, however long the closes below take.
TEST_F(InstallerWindow, EveryCloseIsRefusedWhileTheWorkerRunsAndAllowedAfterItsResult) {
    TTestMainForm* f = Make();
    f->Show();
    Click(f->Image_Install_Button);
    ASSERT_TRUE(f->Is_Installing());
    const std::vector<std::function<void()>> closes = {
        [&] { Click(f->Image_Close_Button); },
        [&] { f->Perform(WM_CLOSE, 0, 0); },
        [&] { f->Perform(WM_SYSCOMMAND, SC_CLOSE, 0); },
        [&] { f->Close(); },
        [&] { Click(f->Image_RebootYes_Button); },
        [&] { Click(f->Image_RebootNo_Button); },
    };
    for (const auto& close : closes) {
        close();
        EXPECT_FALSE(Application->Terminated());
        EXPECT_TRUE(f->Visible());
    }
    // No refused close may have started the application or asked for a restart on the way.
    EXPECT_TRUE(m_Started.empty());
    EXPECT_TRUE(win::ReadSimLog("shutdown.log").empty());
    Result(0);
    Click(f->Image_Close_Button);
    EXPECT_TRUE(Application->Terminated());
}

// The end of a run with a device on the record: one that the run could not
// enable (unplugged while it was disabled) stays on it and is asked for, one
// that came back leaves it. The notice calls the installation complete, so a
// failed run never shows it: the page names the step, and a device that run
// could not turn back on (the registry would not take it) stays on the
// record. The run finds that out on its own thread: another program holding
// the registry as the window gets the result changes neither the notice nor
// the record, nor keeps the done page waiting.
TEST_F(InstallerWindow, TheRunsEndTellsTheDevicesLeftDisabledWhileAnotherProgramHoldsTheRegistry) {
    // failAt is the step that fails, counted from 1, with 0 for none. An empty page stands for the
    // success text.
    const struct {
        const char* name;
        bool present, enabled;  // at the run's end
        int failAt;
        std::u16string page;
        std::vector<std::u16string> notices;
    } cases[] = {
        {"left disabled", false, false, 0, u"",
         {u"The installation is complete. The device was unplugged while it was turned off: plug it in and start this "
          u"setup program again to turn it back on."}},
        {"enabled", true, true, 0, u"", {}},
        {"a failed run, the device not turned back on", true, false, 7, u"The installation failed. (F0000007)", {}},
        {"a failed run, the device unplugged", false, false, 4, u"The installation failed. (F0000004)", {}},
    };
    constexpr INSTALLER::InstallStep pass = [](INSTALLER::CInstallWindow*) { return 0; };
    constexpr INSTALLER::InstallStep fail = [](INSTALLER::CInstallWindow*) { return 1; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        TTestMainForm* f = Make();
        // Read before the run, because a failure replaces this caption.
        const std::u16string success = f->Label_InstallSuccess_Msg->Caption();
        // A fatal failure inside a helper returns only from the helper. This macro makes it end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(velquin::test::AddRecordedDevice(c.present));
        Click(f->Image_Install_Button);
        ASSERT_TRUE(f->Is_Installing());
        // Comes after the press has passed the gate and before the sequence runs, so that the
        // run's end finds the device in the state the row asks for.
        velquin::test::RecordDevice(f->m_InstallMgr, c.enabled);
        INSTALLER::InstallStep steps[10] = {pass, pass, pass, pass, pass, pass, pass, pass, pass, pass};
        if (c.failAt != 0) steps[c.failAt - 1] = fail;
        INSTALLER::RunInstallSequenceWith(f, steps);
        const velquin::test::RunEnd end = velquin::test::TakeRunEnd();
        EXPECT_EQ(f->Notebook_Install->PageIndex(), 2);
        EXPECT_EQ(f->Label_InstallSuccess_Msg->Caption(), c.page.empty() ? success : c.page);
        EXPECT_EQ(end.notices, c.notices);
        // Only the device's state decides this, not the outcome of the run: a failed run with the
        // device still off keeps the record just as a successful one does.
        EXPECT_EQ(end.recordKept, !c.enabled);
    }
}

TEST_F(InstallerWindow, AWorkerThatCannotStartLeavesTheWindowReadyAndClosable) {
    TTestMainForm* f = Make();
    f->m_FailStart = true;
    Click(f->Image_Install_Button);
    // Counted before the failure is returned, so the attempt that gave no thread is included.
    EXPECT_EQ(f->m_Starts, 1);
    EXPECT_FALSE(f->Is_Installing());
    EXPECT_EQ(f->Notebook_Install->PageIndex(), 0);
    // No step has run, so the message carries no code in brackets.
    EXPECT_EQ(m_Notices, std::vector<std::string>{"The installation failed."});
    EXPECT_EQ(Face(f->Image_Close_Button), Face(f->Image_Close_Enable));
    // Another press tries again.
    f->m_FailStart = false;
    Click(f->Image_Install_Button);
    EXPECT_EQ(f->m_Starts, 2);
    EXPECT_TRUE(f->Is_Installing());
    Result(0);
    f->Close();
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(InstallerWindow, TheStartWithTheSystemValueIsWrittenOnlyWhenTheWindowClosesAfterASuccess) {
    struct Case {
        const char* name;
        bool install;
        DWORD code;
        int boxClicks;
        bool written;
    };
    // The box starts checked, so one click clears it and two set it again. A success alone is not
    // enough, the box must be set at closing.
    for (const Case& c : {Case{"no install", false, 0, 0, false}, Case{"a failed install", true, 0xF0000004u, 0, false},
                          Case{"a success", true, 0, 0, true}, Case{"a success, box cleared", true, 0, 1, false},
                          Case{"a success, box cleared and set", true, 0, 2, true}}) {
        SCOPED_TRACE(c.name);
        Forget();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        // Removes the value a row before may have written, which would otherwise pass for this
        // row's.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
        TTestMainForm* f = Make();
        ASSERT_TRUE(f->m_IsBootStart);
        if (c.install) {
            Click(f->Image_Install_Button);
            Result(c.code);
        }
        // The first click uses the right button and the second the left, since both must switch
        // the box.
        for (int i = 0; i < c.boxClicks; ++i) Click(f->Image2S_BootStart_CheckBox, i == 0 ? mbRight : mbLeft);
        if (c.boxClicks == 1) {
            EXPECT_EQ(Face(f->Image2S_BootStart_CheckBox), SkinPicture("CheckBox_Off.png"));
        }
        // The value is written at this point and not when the result arrives, so the check has to
        // follow the close.
        f->Close();
        // RunValue gives an empty string for a missing key as well as a missing value. The path
        // holds blanks, so it is quoted, with the switch outside the quotes.
        EXPECT_EQ(RunValue(u"VelquinApp_x32"),
                  c.written ? u"\"C:\\Program Files (x86)\\Velquin Audio\\VelquinApp_x32\" -boot" : u"");
    }
}

TEST_F(InstallerWindow, TheDonePageRestartsOrStartsTheApplication) {
    struct Case {
        const char* noRebootRunApp;
        bool yes;
        std::vector<std::string> started;
        std::size_t restarts;
    };
    const std::string app = "C:\\Program Files (x86)\\Velquin Audio\\VelquinApp_x32 -startup";
    // An empty setting starts the application just like "1", and "0" keeps it from starting. Yes
    // asks for a restart and leaves the application alone even with "1".
    for (const Case& c : {Case{"1", false, {app}, 0}, Case{"", false, {app}, 0}, Case{"0", false, {}, 0},
                          Case{"1", true, {}, 1}}) {
        Forget();
        m_Started.clear();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kUninstallKeyPath);
        std::error_code ec;
        // The log outlives a row and its entries are counted below, so it starts empty each time.
        // The error code keeps a failed removal from throwing.
        fs::remove(Root() / "sim" / "shutdown.log", ec);
        TTestMainForm* f = Make();
        f->m_ApplicationFolderPath.NoReboot_RunAPP = win::FromUtf8(c.noRebootRunApp);
        f->Show();
        Click(f->Image_Install_Button);
        Result(0);
        // Yes is pressed on its caption and No on its picture, as both parts act as the button.
        // The cast gives the two choices one type.
        Click(c.yes ? static_cast<TControl*>(f->Label_RebootYes_Button) : f->Image_RebootNo_Button, mbRight);
        Application->ProcessMessages();
        EXPECT_EQ(m_Started, c.started) << c.noRebootRunApp;
        EXPECT_EQ(win::ReadSimLog("shutdown.log").size(), c.restarts);
        EXPECT_TRUE(Application->Terminated());
    }
}

TEST_F(InstallerWindow, ProgressFromTheWorkerThreadReachesThePictureAndTheTaskbar) {
    TTestMainForm* f = Make();
    Click(f->Image_Install_Button);
    // Written by the worker and read by the window's thread, so it has to be atomic.
    std::atomic<bool> done{false};
    // The window's thread goes on handling messages until this is done. Joining at once instead
    // could hang if ShowProgress waits for the window to answer.
    std::thread worker([&] {
        f->ShowProgress(40);
        done = true;
    });
    while (!done) Application->ProcessMessages();
    worker.join();
    EXPECT_EQ(Face(f->ImageXS_Install_Percent), SkinPicture("Percent_040.png"));
    EXPECT_EQ(f->Taskbar_App->ProgressValue(), 40);
    EXPECT_EQ(f->Taskbar_App->ProgressState(), TTaskBarProgressState::Normal);
    Result(0);
}

TEST_F(InstallerWindow, TheLanguageChoiceSwitchesTheTextsOfTheWindowAndTheNotice) {
    TTestMainForm* f = Make();
    f->ComboBox_Select_Language->ItemIndex = 1;
    // Setting ItemIndex from code does not raise the change event in this class library, so the
    // handler is called as a user's choice would.
    f->ComboBox_Select_Language->OnChange(f->ComboBox_Select_Language);
    EXPECT_EQ(f->m_LanguageName, u"German");
    EXPECT_EQ(f->Label_Install_Button->Caption(), u"Installieren");
    EXPECT_EQ(f->Label_RebootNo_Button->Caption(), u"Nein");
    // Made after the window to get a refusal from the gate, whose notice must come in the language
    // just chosen.
    CreateKey(kUninstallKeyPath);
    Click(f->Image_Install_Button);
    EXPECT_EQ(m_Notices,
              std::vector<std::string>{"Velquin Audio ist bereits installiert. Bitte deinstallieren Sie es zuerst."});
    // Back to English: every text the first language has comes back.
    f->ComboBox_Select_Language->ItemIndex = 0;
    f->ComboBox_Select_Language->OnChange(f->ComboBox_Select_Language);
    EXPECT_EQ(f->Label_Install_Button->Caption(), u"Install");
}

TEST_F(InstallerWindow, TheLayoutToolOpensWithAllThreeModifiersAndTheSetting) {
    struct Case {
        const char* setting;
        TShiftState shift;
        WORD key;
        bool opens;
    };
    const TShiftState all{ssShift, ssAlt, ssCtrl};
    // One window serves all rows, so each row hides the tool first. Otherwise the row that opened
    // it would decide the ones after it.
    TTestMainForm* f = Make();
    for (const Case& c : {Case{"1", all, 0x53, true}, Case{"0", all, 0x53, false}, Case{"", all, 0x53, false},
                          Case{"1", TShiftState{ssAlt, ssCtrl}, 0x53, false}, Case{"1", all, 0x54, false}}) {
        AdjustForm->Hide();
        f->m_ApplicationFolderPath.ComponentDialogHotKey = win::FromUtf8(c.setting);
        // A copy, because the handler takes the key by reference and may change it, while the row
        // is const.
        WORD key = c.key;
        f->FormKeyUp(f, key, c.shift);
        EXPECT_EQ(AdjustForm->Visible(), c.opens) << c.setting << " " << c.key;
        // The tool opens beside the window and does not block it.
        EXPECT_FALSE(AdjustForm->Modal());
    }
}

}  // namespace
}  // namespace installer_window_test
