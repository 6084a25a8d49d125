// The application's tray icon: its clicks from the setup layout, its
// pictures, the language menu, and a start that goes on without a tray.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/core/my_tray_icon.h"
#include "tests/app/core/app_fixture.h"

namespace {

using namespace velquin::test;

class AppTray : public AppTest {
protected:
    void SetUp() override {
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
    for (const Row& r : {Row{u"0", imNone, imLeftClickUp}, Row{u"1", imLeftClickUp, imRightClickUp},
                         Row{u"2", imLeftDoubleClick, imRightClickUp}, Row{u"", imNone, imRightClickUp},
                         Row{u" 1", imNone, imRightClickUp}, Row{u"01", imNone, imRightClickUp}}) {
        delete P().m_MyTrayIcon;
        P().m_MyTrayIcon = nullptr;
        g_ApplicationFolderPath.TrayIconRestoreType = r.type;
        g_ApplicationFolderPath.TrayIconPopupMenuType = u"2";
        ASSERT_EQ(P().__Create_TrayIcon(), 0);
        EXPECT_EQ(P().m_MyTrayIcon->RestoreOn, r.restoreOn) << win::ToUtf8(r.type);
        EXPECT_EQ(P().m_MyTrayIcon->PopupMenuOn, r.menuOn) << win::ToUtf8(r.type);
        EXPECT_EQ(P().m_MyTrayIcon->PopupMenu, DataModule_App->PopupMenu_App);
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
    form->Hide();
    win::DebugCapture log;
    ASSERT_TRUE(vcl::test::TrayMouse(tray->GetHandle(), tray->IconData().uID, WM_LBUTTONDBLCLK));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->Visible);
    EXPECT_TRUE(P().m_IsTrayRestored);
    EXPECT_TRUE(log.Contains(u"@@@@@ ==> __On_Program_MyTrayIconRestore @@@@@\n"));

    // The restore message of a second start goes through the tray too.
    form->Hide();
    P().m_RestoreMessageId = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
    TMessage m;
    m.Msg = P().m_RestoreMessageId;
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&P(), m);
    EXPECT_TRUE(form->Visible);
}

// No notification area, or an icon file that is missing: logged, and the
// start goes on without a tray; later icon switches find none.
TEST_F(AppTray, AStartWithoutATrayGoesOn) {
    Plug();
    vcl::test::SetTrayAvailable(false);
    win::DebugCapture log;
    EXPECT_EQ(P().After_Get_SkinAndLanguage_FromINI(), 0);
    EXPECT_TRUE(log.Contains(u"***** __Create_TrayIcon ERROR! (Cannot Create System Shell Notification Icon) *****\n"));
    EXPECT_EQ(P().m_MyTrayIcon, nullptr);
    EXPECT_TRUE(log.Contains(u"@@@@@ Device number == 1 @@@@@\n"));
    EXPECT_EQ(P().Init_Device(true), 0);
    EXPECT_TRUE(P().Is_DeviceActive());
    // A second start's restore message is still recognised.
    P().m_RestoreMessageId = RegisterWindowMessageW(PROGRAM_MGR::RESTORE_MESSAGE_NAME);
    ASSERT_NE(P().m_RestoreMessageId, 0u);
    log.Clear();
    PROGRAM_MGR::CProgramMgr::__Check_RestoreMessage(&P(), TMessage{P().m_RestoreMessageId, 0, 0, 0});
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{u"\n@@@@@ Application Restore Message @@@@@\n",
                                                         u"##### Restore the APP #####\n"}));
    EXPECT_EQ(P().m_MyTrayIcon, nullptr);
    P().Set_InitDone(true);
    g_ApplicationFolderPath.ButtonCloseApp = u"0";
    P().On_Image_App_Close_ButtonClick(nullptr);
    EXPECT_FALSE(form->Visible);

    vcl::test::SetTrayAvailable(true);
    g_ApplicationFolderPath.SourceFolderFullPath = win::UnmapPath(Root().string() + "/");
    g_ApplicationFolderPath.DeviceUnactiveIconFileName = u"Missing.ico";
    g_ApplicationFolderPath.DeviceActiveIconFileName = u"Active.ico";
    log.Clear();
    EXPECT_EQ(P().__Create_TrayIcon(), 1);
    EXPECT_TRUE(log.Contains(u"***** __Create_TrayIcon ERROR! ("));
    EXPECT_EQ(P().m_MyTrayIcon, nullptr);
    EXPECT_EQ(P().m_UnactiveIcon, nullptr);
    EXPECT_TRUE(vcl::test::TrayIcons().empty());
}

TEST_F(AppTray, TheLanguageMenuSwitchesAndStoresTheLanguage) {
    std::ofstream(Root() / "SetupLayout.ini", std::ios::binary)
        << "[Language]\r\nDefaultLanguage=English\r\nAppLanguage=English\r\n";
    g_ApplicationFolderPath.SetupLayoutFullPath = win::UnmapPath(Root() / "SetupLayout.ini");
    for (int i = 0; i < 12; ++i)
        g_ApplicationFolderPath.MultiLanguageFolderMap.emplace_back(i == 0 ? u"English" : win::Format(u"Lang%d", i),
                                                                    win::Format(u"Caption %d", i));
    g_LanguageName = u"English";
    ASSERT_EQ(P().__Create_TrayIcon(), 0);
    TMenuItem* menu = DataModule_App->MenuItem_Language;
    ASSERT_EQ(menu->Count(), PROGRAM_MGR::LANGUAGE_MENU_ITEM_COUNT);  // the twelfth has no room
    EXPECT_EQ(menu->Items(3)->Caption(), u"Caption 3");
    EXPECT_EQ(P().m_LanguageMenuItems[3], menu->Items(3));

    Calls().clear();
    menu->Items(0)->Click();  // the current one: nothing
    EXPECT_TRUE(CallsOf("Select_Language_UI").empty());
    menu->Items(2)->Click();
    EXPECT_EQ(g_LanguageName, u"Lang2");
    EXPECT_EQ(CallsOf("Select_Language_UI"), Kinds(0, 12));
    std::stringstream text;
    text << std::ifstream(Root() / "SetupLayout.ini").rdbuf();
    EXPECT_NE(text.str().find("AppLanguage=Lang2"), std::string::npos);
    EXPECT_NE(text.str().find("DefaultLanguage=English"), std::string::npos);
}

}  // namespace

namespace {

using namespace velquin::test;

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
    static QRgb Pixel(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32).pixel(8, 8); }
};

// Index 0 the inactive picture, index 1 the active one; the window and the
// application start with the active one while the tray shows the inactive.
TEST_F(AppTrayPictures, BothPicturesAndTheirSwitch) {
    PutIcon("Off.ico", Qt::red);
    PutIcon("On.ico", Qt::green);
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
    EXPECT_EQ(Pixel(vcl::test::TrayIcons()[0].Icon), QColor(Qt::red).rgb());
    g_ProgramMgr.__Assign_Icon(true);
    EXPECT_TRUE(log.Contains(u"@@@@@ Assign Active ICON @@@@@\n"));
    EXPECT_EQ(Pixel(vcl::test::TrayIcons()[0].Icon), QColor(Qt::green).rgb());
}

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
