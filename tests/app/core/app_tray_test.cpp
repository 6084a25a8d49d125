// The application's tray icon: its clicks from the setup layout, its
// pictures, the language menu, and a start that goes on without a tray.
#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/core/my_tray_icon.h"
#include "platform/win/modules.h"
#include "tests/app/core/app_fixture.h"

namespace {

using namespace velquin::test;

// Drives the creation of the tray icon and the start-up around it on a simulated notification
// area, and checks the clicks, the pictures, the language menu and the return of a hidden window.
// Both fixtures build the data module and the main window first, because the tray takes its menus
// and image list from the one and shows or hides the other. Settings go in through
// g_ApplicationFolderPath before the tray is created; results are read from the simulated tray,
// the captured debug log, the form and the calls recorded by the fake managers. Tests that create
// the tray in a loop delete the previous one themselves, since the base fixture cleans up only
// between tests.
class AppTray : public AppTest {
protected:
    void SetUp() override {
        // The base comes first because it builds the globals, and MakeForm then stores the window
        // in g_ProgramMgr.
        AppTest::SetUp();
        MakeDataModule();
        MakeForm(2);
    }
    PROGRAM_MGR::CProgramMgr& P() const { return g_ProgramMgr; }
    // An icon file beside the program, drawn here.
    void PutIcon(const char* name, Qt::GlobalColor colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((Root() / name).string()), "ICO") ||
                    image.save(QString::fromStdString((Root() / name).string()), "PNG"));
    }
};

TEST_F(AppTray, RestoreTypeTable) {
    struct Row {
        const char16_t* type;
        TTrayIconMessage restoreOn, menuOn;
    };
    // Type "0" has no restore click and moves the menu to the left button. The last three rows
    // show that the setting is matched as exact text: " 1" and "01" do not count as "1" and leave
    // the icon without a restore click.
    for (const Row& r : {Row{u"0", imNone, imLeftClickUp}, Row{u"1", imLeftClickUp, imRightClickUp},
                         Row{u"2", imLeftDoubleClick, imRightClickUp}, Row{u"", imNone, imRightClickUp},
                         Row{u" 1", imNone, imRightClickUp}, Row{u"01", imNone, imRightClickUp}}) {
        // On the first round this deletes null, which does nothing; later it removes the icon of
        // the row before.
        delete P().m_MyTrayIcon;
        P().m_MyTrayIcon = nullptr;
        g_ApplicationFolderPath.TrayIconRestoreType = r.type;
        // Held the same for all rows, so the differences in menuOn come from the restore type
        // alone.
        g_ApplicationFolderPath.TrayIconPopupMenuType = u"2";
        ASSERT_EQ(P().__Create_TrayIcon(), 0);
        // The streamed text names the row when a check fails, as the loop itself gives no hint
        // which one it was.
        EXPECT_EQ(P().m_MyTrayIcon->RestoreOn, r.restoreOn) << win::ToUtf8(r.type);
        EXPECT_EQ(P().m_MyTrayIcon->PopupMenuOn, r.menuOn) << win::ToUtf8(r.type);
        EXPECT_EQ(P().m_MyTrayIcon->PopupMenu, DataModule_App->PopupMenu_App);
        // The next round creates the tray again and should find the language menu empty.
        DataModule_App->MenuItem_Language->Clear();
    }
}

TEST_F(AppTray, HintAndTheRestoreThatBringsTheWindowBack) {
    g_ApplicationFolderPath.TrayIconHint = u"Velquin";
    g_ApplicationFolderPath.TrayIconRestoreType = u"2";
    ASSERT_EQ(P().__Create_TrayIcon(), 0);
    TMyTrayIcon* tray = P().m_MyTrayIcon;
    ASSERT_EQ(vcl::test::TrayIcons().size(), 1u);
    EXPECT_EQ(vcl::test::TrayIcons()[0].Tip, u"Velquin");
    // Hidden first, so that a visible window afterwards can only be the work of the double click.
    form->Hide();
    win::DebugCapture log;
    // Sends the double click to the icon's own window handle and id; restore type "2" is the one
    // that listens for it.
    ASSERT_TRUE(vcl::test::TrayMouse(tray->GetHandle(), tray->IconData().uID, WM_LBUTTONDBLCLK));
    // Lets queued events run before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->Visible);
    EXPECT_TRUE(P().m_IsTrayRestored);
    EXPECT_TRUE(log.Contains(u"@@@@@ ==> __On_Program_MyTrayIconRestore @@@@@\n"));

    // The restore message of a second start goes through the tray too.
    form->Hide();
    // RegisterWindowMessageW returns the same id for the same name throughout a session, which is
    // how the message of a second process can be recognised.
    P().m_RestoreMessageId = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
    TMessage m;
    m.Msg = P().m_RestoreMessageId;
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&P(), m);
    EXPECT_TRUE(form->Visible);
}

// No notification area: logged, and the start goes on without a tray; later
// icon switches find none.
TEST_F(AppTray, AStartWithoutATrayGoesOn) {
    // One simulated device is plugged in, which the device count line and Init_Device below rely
    // on.
    Plug();
    // Overrides the available tray that the base SetUp has set.
    vcl::test::SetTrayAvailable(false);
    win::DebugCapture log;
    EXPECT_EQ(P().After_Get_SkinAndLanguage_FromINI(), 0);
    EXPECT_TRUE(log.Contains(u"***** __Create_TrayIcon ERROR! (Cannot Create System Shell Notification Icon) *****\n"));
    EXPECT_EQ(P().m_MyTrayIcon, nullptr);
    EXPECT_TRUE(log.Contains(u"@@@@@ Device number == 1 @@@@@\n"));
    // The fakes have no script and answer 0, so a nonzero result could not come from a manager.
    EXPECT_EQ(P().Init_Device(true), 0);
    EXPECT_TRUE(P().Is_DeviceActive());
    // A second start's restore message is still recognised, and restores
    // the window without a tray icon.
    P().m_RestoreMessageId = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
    ASSERT_NE(P().m_RestoreMessageId, 0u);
    // Drops the start-up lines, because the comparison below is with the whole log: it pins the
    // order of the three lines and allows no others.
    log.Clear();
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&P(), TMessage{P().m_RestoreMessageId, 0, 0, 0});
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"\n@@@@@ Application Restore Message @@@@@\n",
                                                         u"##### Restore the APP #####\n",
                                                         u"@@@@@ ==> __On_Program_MyTrayIconRestore @@@@@\n"}));
    EXPECT_EQ(P().m_MyTrayIcon, nullptr);
    // With the start marked as done and ButtonCloseApp at "0", the close button hides the window
    // instead of ending the program, tray or no tray.
    P().Set_InitDone(true);
    g_ApplicationFolderPath.ButtonCloseApp = u"0";
    P().On_Image_App_Close_ButtonClick(nullptr);
    EXPECT_FALSE(form->Visible);
}

// Without a notification area a hidden window comes back only through the
// restore message of a second start: closed to the tray, or started hidden.
TEST_F(AppTray, WithoutATrayTheRestoreMessageShowsTheWindowItself) {
    struct Case {
        const char* what;
        bool startHidden;
    };
    for (const Case& c : {Case{"closed with ButtonCloseApp 0", false}, Case{"started minimized", true}}) {
        SCOPED_TRACE(c.what);
        vcl::test::SetTrayAvailable(false);
        delete P().m_MyTrayIcon;
        P().m_MyTrayIcon = nullptr;
        // Without this reset the second case could pass on the flag left behind by the first.
        P().m_IsTrayRestored = false;
        g_IsMinimizeApp = c.startHidden;
        ASSERT_EQ(P().After_Get_SkinAndLanguage_FromINI(), 0);
        ASSERT_EQ(P().m_MyTrayIcon, nullptr);
        if (c.startHidden) {
            form->Hide();  // ShowMainForm is off: the window is never shown
        } else {
            // Shown first, so that the hidden state checked below comes from the close button.
            form->Show();
            P().Set_InitDone(true);
            g_ApplicationFolderPath.ButtonCloseApp = u"0";
            P().On_Image_App_Close_ButtonClick(nullptr);
        }
        ASSERT_FALSE(form->Visible);
        win::DebugCapture log;
        PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&P(), TMessage{P().m_RestoreMessageId, 0, 0, 0});
        QCoreApplication::processEvents();
        EXPECT_TRUE(form->Visible);
        // A minimised start turns ShowMainForm off, so the restore has to turn it on again as well
        // as show the form.
        EXPECT_TRUE(Application->ShowMainForm);
        EXPECT_TRUE(P().m_IsTrayRestored);
        EXPECT_TRUE(log.Contains(u"##### Restore the APP #####\n"));
        EXPECT_TRUE(log.Contains(u"@@@@@ ==> __On_Program_MyTrayIconRestore @@@@@\n"));
    }
    // The second case leaves this global set.
    g_IsMinimizeApp = false;
}

TEST_F(AppTray, TheLanguageMenuSwitchesAndStoresTheLanguage) {
    // Binary mode keeps the line ends exactly as written.
    std::ofstream(Root() / "SetupLayout.ini", std::ios::binary)
        << "[Language]\r\nDefaultLanguage=English\r\nAppLanguage=English\r\n";
    g_ApplicationFolderPath.SetupLayoutFullPath = win::UnmapPath(Root() / "SetupLayout.ini");
    // Names and captions share the index: item 0 is English with "Caption 0", item 2 is Lang2 with
    // "Caption 2". Twelve entries are one more than the menu takes.
    for (int i = 0; i < 12; ++i)
        g_ApplicationFolderPath.MultiLanguageFolderMap.emplace_back(i == 0 ? u"English" : win::Format(u"Lang%d", i),
                                                                    win::Format(u"Caption %d", i));
    // Makes item 0 the current language, which the first click below depends on.
    g_LanguageName = u"English";
    ASSERT_EQ(P().__Create_TrayIcon(), 0);
    TMenuItem* menu = DataModule_App->MenuItem_Language;
    ASSERT_EQ(menu->Count(), PROGRAM_MGR::LANGUAGE_MENU_ITEM_COUNT);  // the twelfth has no room
    EXPECT_EQ(menu->Items(3)->Caption(), u"Caption 3");
    // The manager keeps its own pointers to the items, and they must be the very objects in the
    // menu.
    EXPECT_EQ(P().m_LanguageMenuItems[3], menu->Items(3));

    // Forgets earlier calls, so that what is counted below comes from the clicks.
    Calls().clear();
    menu->Items(0)->Click();  // the current one: nothing
    EXPECT_TRUE(CallsOf("Select_Language_UI").empty());
    menu->Items(2)->Click();
    EXPECT_EQ(g_LanguageName, u"Lang2");
    // Kinds(0, 12) is "0" to "12", so each of the thirteen managers must be told exactly once, in
    // list order.
    EXPECT_EQ(CallsOf("Select_Language_UI"), Kinds(0, 12));
    std::stringstream text;
    text << std::ifstream(Root() / "SetupLayout.ini").rdbuf();
    // Only the chosen language is rewritten; the default beside it must survive the save.
    EXPECT_NE(text.str().find("AppLanguage=Lang2"), std::string::npos);
    EXPECT_NE(text.str().find("DefaultLanguage=English"), std::string::npos);
}

}  // namespace

namespace {

using namespace velquin::test;

// The setup matches AppTray, but PutIcon here accepts nothing except a real ICO file, because the
// damage cases below edit bytes at fixed places of that format.
class AppTrayPictures : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeDataModule();
        MakeForm(2);
    }
    void PutIcon(const char* name, Qt::GlobalColor colour) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((Root() / name).string()), "ICO"));
    }
    // Converts first, so that images of different formats compare by colour. The sample is the
    // middle of a 16 by 16 picture, and as the icons are filled with one colour it still holds
    // after scaling.
    static QRgb Pixel(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32).pixel(8, 8); }
};

// Index 0 the inactive picture, index 1 the active one; the window and the
// application start with the active one while the tray shows the inactive.
TEST_F(AppTrayPictures, BothPicturesAndTheirSwitch) {
    PutIcon("Off.ico", Qt::red);
    PutIcon("On.ico", Qt::green);
    // The trailing slash matters: file names are appended directly, as the expected log line below
    // shows.
    g_ApplicationFolderPath.SourceFolderFullPath = win::UnmapPath(Root().string() + "/");
    g_ApplicationFolderPath.DeviceUnactiveIconFileName = u"Off.ico";
    g_ApplicationFolderPath.DeviceActiveIconFileName = u"On.ico";
    win::DebugCapture log;
    ASSERT_EQ(g_ProgramMgr.__Create_TrayIcon(), 0);
    EXPECT_TRUE(log.Contains(u"@@@@@ Active ICON = " + g_ApplicationFolderPath.SourceFolderFullPath + u"On.ico\n"));
    ASSERT_EQ(DataModule_App->ImageList_App->Count(), 2);
    EXPECT_EQ(Pixel(DataModule_App->ImageList_App->Image(0)), QColor(Qt::red).rgb());
    EXPECT_EQ(Pixel(DataModule_App->ImageList_App->Image(1)), QColor(Qt::green).rgb());
    ASSERT_EQ(vcl::test::TrayIcons().size(), 1u);
    // The tray begins with red, the inactive picture at index 0; __Assign_Icon(true) then moves it
    // to green at index 1.
    EXPECT_EQ(Pixel(vcl::test::TrayIcons()[0].Icon), QColor(Qt::red).rgb());
    g_ProgramMgr.__Assign_Icon(true);
    EXPECT_TRUE(log.Contains(u"@@@@@ Assign Active ICON @@@@@\n"));
    EXPECT_EQ(Pixel(vcl::test::TrayIcons()[0].Icon), QColor(Qt::green).rgb());
}

// An icon file that cannot be read gives way to the program's own icon, with
// the line: the tray icon is there, and so are the window's and the
// application's icons, and the other file's picture keeps its state.
TEST_F(AppTrayPictures, AnIconFileThatCannotBeReadGivesWayToTheProgramsOwn) {
    PutIcon("Off.ico", Qt::red);
    PutIcon("On.ico", Qt::green);
    QByteArray whole;
    {
        QFile on(QString::fromStdString((Root() / "On.ico").string()));
        ASSERT_TRUE(on.open(QIODevice::ReadOnly));
        whole = on.readAll();
    }
    QByteArray pastTheEnd = whole;
    // An ICO file has a 6-byte header followed by 16-byte entries, whose last four bytes are the
    // picture's offset, low byte first. Byte 14 of the entry is the third of these, so 0x7F there
    // adds 0x7F0000, or 8,323,072, which is far beyond this small file.
    pastTheEnd[6 + 14] = char(0x7F);  // the entry's offset
    QByteArray longDirectory = whole;
    // Bytes 4 and 5 of the header hold the number of entries, while the file still has the
    // directory it was saved with.
    longDirectory[4] = longDirectory[5] = char(0xFF);
    TIcon own;
    own.LoadFromResourceName(GetModuleHandleW(nullptr), u"MAINICON");
    ASSERT_FALSE(own.Empty());
    // The tray's pictures are the image list's, of its size.
    const TImageList& list = *DataModule_App->ImageList_App;
    // Scaled in advance to the image list's size, so that the tray's picture can be compared as a
    // whole image and not just by one pixel.
    const QImage ownInTray = own.Image().scaled(list.Width, list.Height, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation);
    const struct {
        const char* name;
        const char* damaged;              // the file written over
        // No value deletes the file, while an empty array leaves a file of zero bytes; the two
        // fail with different messages. The "no entries" bytes are given with their length, as a
        // plain string would end at the first zero.
        std::optional<QByteArray> bytes;  // none: the file is missing
        const char* line;
    } cases[] = {
        {"missing", "On.ico", std::nullopt, "Cannot open file"},
        {"empty", "On.ico", QByteArray(), "Invalid icon file"},
        {"no entries", "On.ico", QByteArray("\0\0\1\0\0\0", 6), "Invalid icon file"},
        {"an entry past the end", "On.ico", pastTheEnd, "Invalid icon file"},
        {"65,535 entries claimed", "On.ico", longDirectory, "Invalid icon file"},
        {"the inactive one empty", "Off.ico", QByteArray(), "Invalid icon file"},
    };
    g_ApplicationFolderPath.SourceFolderFullPath = win::UnmapPath(Root().string() + "/");
    g_ApplicationFolderPath.DeviceUnactiveIconFileName = u"Off.ico";
    g_ApplicationFolderPath.DeviceActiveIconFileName = u"On.ico";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written afresh each round, so only the one named by the case is damaged.
        PutIcon("Off.ico", Qt::red);
        PutIcon("On.ico", Qt::green);
        const std::filesystem::path damaged = Root() / c.damaged;
        if (c.bytes) std::ofstream(damaged, std::ios::binary).write(c.bytes->constData(), c.bytes->size());
        else std::filesystem::remove(damaged);
        const bool activeDamaged = std::string(c.damaged) == "On.ico";
        // The icon of the round before has to go, or the count of one tray icon below would not
        // hold.
        delete g_ProgramMgr.m_MyTrayIcon;
        g_ProgramMgr.m_MyTrayIcon = nullptr;
        DataModule_App->MenuItem_Language->Clear();
        win::DebugCapture log;
        // The result 1 reports the bad picture, yet the tray icon must exist; failure here does
        // not mean that there is no tray.
        EXPECT_EQ(g_ProgramMgr.__Create_TrayIcon(), 1);
        const std::u16string path = g_ApplicationFolderPath.SourceFolderFullPath + win::FromUtf8(c.damaged);
        EXPECT_TRUE(log.Contains(u"***** __Create_TrayIcon ERROR! (" + win::FromUtf8(c.line)));
        EXPECT_TRUE(log.Contains(u"\"" + path + u"\""));
        ASSERT_NE(g_ProgramMgr.m_MyTrayIcon, nullptr);
        ASSERT_EQ(vcl::test::TrayIcons().size(), 1u);
        // The tray starts with the inactive picture, the window and the
        // application with the active one.
        const QImage tray = vcl::test::TrayIcons()[0].Icon;
        if (activeDamaged) {
            EXPECT_EQ(Pixel(tray), QColor(Qt::red).rgb());
            // The window's icon is compared with the unscaled program icon, as it does not pass
            // through the image list.
            EXPECT_EQ(form->Icon->Image(), own.Image());
            EXPECT_EQ(Application->Icon->Image(), own.Image());
        } else {
            EXPECT_EQ(tray, ownInTray);
            EXPECT_EQ(Pixel(form->Icon->Image()), QColor(Qt::green).rgb());
        }
        // Switches both ways to show that the replacement stays with the damaged state: with
        // On.ico damaged, active gives the program's icon and inactive still gives red.
        g_ProgramMgr.__Assign_Icon(true);
        if (activeDamaged) EXPECT_EQ(vcl::test::TrayIcons()[0].Icon, ownInTray);
        else EXPECT_EQ(Pixel(vcl::test::TrayIcons()[0].Icon), QColor(Qt::green).rgb());
        g_ProgramMgr.__Assign_Icon(false);
        if (activeDamaged) EXPECT_EQ(Pixel(vcl::test::TrayIcons()[0].Icon), QColor(Qt::red).rgb());
        else EXPECT_EQ(vcl::test::TrayIcons()[0].Icon, ownInTray);
    }
}

// No icon files are named here, so the start runs on default pictures. The application's own
// window is checked apart from the form, since it is a separate window, and the tray icon must be
// there as the way back.
TEST_F(AppTrayPictures, AMinimisedStartHidesTheApplicationsWindow) {
    g_IsMinimizeApp = true;
    win::DebugCapture log;
    EXPECT_EQ(g_ProgramMgr.After_Get_SkinAndLanguage_FromINI(), 0);
    EXPECT_TRUE(log.Contains(u"@@@@@ Set TrayIcon minimize @@@@@\n"));
    EXPECT_FALSE(IsWindowVisible(Application->Handle()));
    EXPECT_FALSE(form->Visible);
    EXPECT_EQ(vcl::test::TrayIcons().size(), 1u);
}

}  // namespace
