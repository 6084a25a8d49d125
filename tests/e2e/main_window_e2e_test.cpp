// The main window as a user handles it: dragged by its background, closed
// and minimised by its title-bar buttons, a panel selected by a click and
// remembered, the layout tool opened by its hot key, and the other layout.
#include "app_fixture.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

class MainWindowEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }
    void Close(Program& app) {
        ASSERT_EQ(RunToEnd({kBin + "/velquin-app-control", "close"}, "/dev/null"), 0);
        EXPECT_EQ(app.WaitExit(), 0) << app.Err();
    }
};

TEST_F(MainWindowEndToEnd, TheBackgroundDragsTheWindow) {
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const std::pair<int, int> from = Origin();
    const std::pair<int, int> to = {from.first + 60, from.second + 40};
    // The title bar between the company name and the buttons is background.
    Drag(600, 25, 660, 65);
    EXPECT_TRUE(WaitFor([&] { return Origin() == to; }))
        << Origin().first << "," << Origin().second << " from " << from.first << "," << from.second;
    Close(app);
}

TEST_F(MainWindowEndToEnd, TheCloseButtonFollowsButtonCloseApp) {
    // "1": the program ends.
    SetIni("SetupLayout.ini", "ButtonCloseApp", "1");
    {
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        Click(964, 24);
        EXPECT_EQ(app.WaitExit(), 0) << app.Err();
        EXPECT_NE(app.Err().find("@@@@@ ==> Image_App_Close_ButtonClick @@@@@"), std::string::npos);
    }
    // Any other value: the window goes and the program stays (in the tray,
    // when the desktop has one).
    SetIni("SetupLayout.ini", "ButtonCloseApp", "0");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    Click(964, 24);
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).empty(); }));
    EXPECT_FALSE(app.Exited());
    Close(app);
}

TEST_F(MainWindowEndToEnd, TheMinimiseButtonReachesTheApplication) {
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    Click(904, 24);
    EXPECT_TRUE(app.WaitForCount("@@@@@ ==> Image_App_Minimize_ButtonClick @@@@@", 1)) << app.Err();
    // Iconifying is the window manager's work, and Xvfb has none: the click
    // reaching the application's minimise is what shows here.
    EXPECT_FALSE(app.Exited());
    Close(app);
}

TEST_F(MainWindowEndToEnd, AClickOnAPanelSelectsItsGroupAndRemembersIt) {
    // As shipped: a press selects the panel's group, every change is saved.
    ASSERT_EQ(IniValue("AppConfig-V2.ini", "AppMain_GroupType"), "1");
    ASSERT_EQ(IniValue("AppConfig-V2.ini", "AppMain_Group_SaveType"), "1");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    struct Case {
        int x, y;
        const char* group;
    };
    // Points on each panel's background clear of its feature controls.
    for (const Case& c : {Case{14, 500, "10"}, Case{16, 320, "12"}, Case{540, 640, "11"}}) {
        Click(c.x, c.y);
        EXPECT_TRUE(WaitFor([&] { return IniValue("AppConfig-V2.ini", "AppMain_LastSelectGroup") == c.group; }))
            << c.group << ": " << IniValue("AppConfig-V2.ini", "AppMain_LastSelectGroup");
    }
    Close(app);

    // The next start comes back to the last group; without saving it stays.
    SetIni("AppConfig-V2.ini", "AppMain_Group_SaveType", "0");
    Program again;
    ASSERT_TRUE(StartApp(again)) << again.Err();
    const QImage before = SettledScreen("before");
    Click(14, 500);
    // The new group's highlight shows once the press was handled.
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Difference(before, s) > 0; }));
    EXPECT_EQ(IniValue("AppConfig-V2.ini", "AppMain_LastSelectGroup"), "11");
    Close(again);
}

TEST_F(MainWindowEndToEnd, TheHotKeyOpensTheLayoutTool) {
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_EQ(VisibleWindows(app.Pid()).size(), 1u);
    RunToEnd({"xdotool", "windowfocus", "--sync", m_Window}, "/dev/null");
    // S is let go while the three are still held.
    RunToEnd({"xdotool", "keydown", "ctrl", "keydown", "alt", "keydown", "shift", "keydown", "s", "keyup", "s",
              "keyup", "shift", "keyup", "alt", "keyup", "ctrl"},
             "/dev/null");
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == 2; }));
    const std::string tool = Capture({"xdotool", "search", "--onlyvisible", "--name", "Adjust Form"});
    EXPECT_FALSE(tool.empty());
    Close(app);
}

TEST_F(MainWindowEndToEnd, LayoutOneShowsTheSmallWindowInstead) {
    // Each layout in its own skin: the type-1 window takes its size from
    // its skin's background.
    SetIni("SetupLayout.ini", "MainForm_UI_Type", "1");
    SetIni("SetupLayout.ini", "DefaultSkin", "Compact");
    SetIni("SetupLayout.ini", "AppSkin", "Compact");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    EXPECT_EQ(VisibleWindows(app.Pid()).size(), 1u);
    EXPECT_EQ(Size(), std::make_pair(800, 500));
    Close(app);

    SetIni("SetupLayout.ini", "MainForm_UI_Type", "2");
    SetIni("SetupLayout.ini", "DefaultSkin", "Default");
    SetIni("SetupLayout.ini", "AppSkin", "Default");
    Program two;
    ASSERT_TRUE(StartApp(two)) << two.Err();
    EXPECT_EQ(VisibleWindows(two.Pid()).size(), 1u);
    EXPECT_EQ(Size(), std::make_pair(1000, 700));
    Close(two);
}

}  // namespace
