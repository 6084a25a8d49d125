// The dialogs of the real program, used as a person would: the gear button
// opens the settings over the main window, its language list and switch
// act at once (SetupLayout.ini, the registry database read with sqlite3),
// the notice comes for an equaliser the device does not support, and the
// surround reset asks first. A screenshot of each dialog is kept in the
// build folder (renders/e2e_dialog_*.png).
#include "app_fixture.h"

#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

constexpr char kConfig[] = "AppConfig-V2.ini";
constexpr int kPageTop = 50;

class DialogEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    }
    bool WaitForDialogGone(pid_t pid) {
        return WaitFor([&] { return VisibleWindows(pid).size() == 1; });
    }
    // Left, top, width and height of a window on the screen.
    static std::vector<int> Place(const std::string& window) {
        const std::string shell = Capture({"xdotool", "getwindowgeometry", "--shell", window});
        std::vector<int> v;
        for (const char* key : {"X", "Y", "WIDTH", "HEIGHT"}) {
            const std::size_t at = shell.find(std::string("\n") + key + "=");
            v.push_back(at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + std::strlen(key) + 2));
        }
        return v;
    }
    // A left click at a point of the dialog.
    static void ClickIn(const std::vector<int>& dialog, int x, int y) {
        RunToEnd({"xdotool", "mousemove", std::to_string(dialog[0] + x), std::to_string(dialog[1] + y), "click", "1"},
                 "/dev/null");
    }
    // A skin entry's last four numbers: left, top, width, height.
    std::vector<int> SkinBox(const std::string& name, const std::string& section) const {
        const std::string text = ReadFile((m_Folder / "Skin" / "Default" / "SkinSetting.ini").string());
        const std::size_t from = text.find("[" + section + "]");
        const std::size_t at = text.find("\n" + name + "=", from);
        std::vector<int> n;
        if (from == std::string::npos || at == std::string::npos) return {0, 0, 0, 0};
        std::stringstream in(text.substr(at + name.size() + 2, text.find('\n', at + 1) - at - name.size() - 2));
        for (std::string item; std::getline(in, item, ',');) n.push_back(std::atoi(item.c_str()));
        return std::vector<int>(n.end() - 4, n.end());
    }
    static std::pair<int, int> Centre(const std::vector<int>& box) { return {box[0] + box[2] / 2, box[1] + box[3] / 2}; }
    // The program's value under a key named Run, from the registry database.
    int RunValues() const {
        const std::string out =
            Capture({"sqlite3", (Root() / "registry.db").string(),
                     "SELECT count(*) FROM vals JOIN keys ON vals.key = keys.id WHERE keys.name = 'Run' "
                     "AND vals.name = 'VelquinApp_x32'"});
        return std::atoi(out.c_str());
    }
    // The screen as it is now, kept in the build folder (renders/) for a look.
    void Keep(const std::string& name) {
        const fs::path out = fs::path(VELQUIN_BINARY_DIR) / "renders";
        fs::create_directories(out);
        Screen("dialog_" + name).save(QString::fromStdString((out / ("e2e_dialog_" + name + ".png")).string()));
    }
};

TEST_F(DialogEndToEnd, TheGearOpensTheSettingsAndGermanSwitchesTheMainWindowAtOnce) {
    if (!OnPath("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const QImage english = SettledScreen("english");
    Click(820 + 24, 24);
    const std::string dialog = WaitForDialog(app.Pid());
    ASSERT_FALSE(dialog.empty()) << app.Err();
    const std::vector<int> place = Place(dialog);
    EXPECT_EQ(place[2], 400);
    EXPECT_EQ(place[3], 270);
    // Over the main window, inside it.
    const auto [ox, oy] = m_Origin;
    EXPECT_GE(place[0], ox);
    EXPECT_LE(place[0] + place[2], ox + 1000);
    SettledScreen("settings");
    Keep("settings_english");

    // The list: open it and take the entry below English.
    const auto [cx, cy] = Centre(SkinBox("ComboBox_Select_Language", "SettingDlg"));
    ClickIn(place, cx, cy);
    RunToEnd({"xdotool", "sleep", "0.3", "key", "Down", "Return"}, "/dev/null");
    ASSERT_TRUE(WaitFor([&] { return IniValue("SetupLayout.ini", "AppLanguage") == "German"; })) << app.Err();
    EXPECT_EQ(IniValue("SetupLayout.ini", "DefaultLanguage"), "English");
    EXPECT_EQ(app.Count("Select language name = German"), 1);
    Keep("settings_german");

    // OK closes it; the main window shows the German texts.
    const auto [kx, ky] = Centre(SkinBox("Image_Ok_Button", "SettingDlg"));
    ClickIn(place, kx, ky);
    ASSERT_TRUE(WaitForDialogGone(app.Pid()));
    const QImage german = SettledScreen("german");
    // The captions read "Lautstärke", "Beleuchtung"... now: the window differs.
    EXPECT_GT(Difference(Area(english, 0, 0, 1000, 700), Area(german, 0, 0, 1000, 700)), 0.0);
    CloseApp(app);
}

TEST_F(DialogEndToEnd, TheStartWithTheSystemSwitchAddsAndRemovesTheRunValue) {
    if (!OnPath("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_EQ(RunValues(), 0);
    Click(820 + 24, 24);
    const std::string dialog = WaitForDialog(app.Pid());
    ASSERT_FALSE(dialog.empty()) << app.Err();
    const std::vector<int> place = Place(dialog);
    const auto [sx, sy] = Centre(SkinBox("Image2S_BootStart_CheckBox", "SettingDlg"));
    ClickIn(place, sx, sy);
    ASSERT_TRUE(WaitFor([&] { return RunValues() == 1; })) << app.Err();
    EXPECT_EQ(app.Count("@@@@@ AutoRun = \""), 1);
    EXPECT_EQ(app.Count("VelquinApp_x32\" -boot @@@@@"), 1);
    SettledScreen("switched");
    Keep("settings_boot_on");
    ClickIn(place, sx, sy);
    ASSERT_TRUE(WaitFor([&] { return RunValues() == 0; })) << app.Err();
    CloseApp(app);
}

// While another process holds the registry's write lock (sqlite3's BEGIN
// EXCLUSIVE), the settings open and the switch answers at once: the write
// that cannot be made is logged and the switch keeps what the registry
// holds. The bound is generous (a loaded machine, the sanitizer's build, the
// polls of the test) and still well short of the store's 5 s that a window
// waiting for the lock would take on top of its own opening.
TEST_F(DialogEndToEnd, WhileAnotherProcessHoldsTheRegistryTheSettingsAnswerAtOnce) {
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    sqlite3* hold = nullptr;
    ASSERT_EQ(sqlite3_open_v2((Root() / "registry.db").string().c_str(), &hold, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(hold, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::time_point from) {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
    };
    auto from = Clock::now();
    Click(820 + 24, 24);
    const std::string dialog = WaitForDialog(app.Pid());
    const int opened = ms(from);
    ASSERT_FALSE(dialog.empty()) << app.Err();
    const std::vector<int> place = Place(dialog);
    const std::vector<int> box = SkinBox("Image2S_BootStart_CheckBox", "SettingDlg");
    const QImage before = SettledScreen("held_before");
    from = Clock::now();
    ClickIn(place, box[0] + box[2] / 2, box[1] + box[3] / 2);
    ASSERT_TRUE(app.WaitForCount("***** WriteRunValue ERROR! (ret = ", 1)) << app.Err();
    const int answered = ms(from);
    const QImage after = SettledScreen("held_after");
    std::cout << "registry held: settings shown after " << opened << " ms, switch answered after " << answered
              << " ms\n";
    // The program's log tells what it waited for when a bound fails.
    EXPECT_LT(opened, 3500) << app.Err();
    EXPECT_LT(answered, 3500) << app.Err();
    // Still off, as the registry holds it.
    const int x = place[0] - m_Origin.first + box[0], y = place[1] - m_Origin.second + box[1];
    EXPECT_EQ(Area(before, x, y, box[2], box[3]), Area(after, x, y, box[2], box[3]));
    sqlite3_exec(hold, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(hold);
    if (OnPath("sqlite3")) {
        EXPECT_EQ(RunValues(), 0);
    }
    CloseApp(app);
}

TEST_F(DialogEndToEnd, TheNoticeShowsForAnEqualiserTheDeviceDoesNotSupport) {
    // A value map that names no device: the plugged one is not served.
    SetIni(kConfig, "EQ_UseValueMap", "1");
    SetIni(kConfig, "EQ_NonValueMapType", "2");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    Click(67 + 18, kPageTop + 317 + 7);  // the equaliser's switch
    const std::string dialog = WaitForDialog(app.Pid());
    ASSERT_FALSE(dialog.empty()) << app.Err();
    const std::vector<int> place = Place(dialog);
    EXPECT_EQ(place[2], 400);
    EXPECT_EQ(place[3], 270);
    SettledScreen("notice");
    Keep("notice");
    const std::string switched = IniValue(kConfig, "EQ_LastOnOff");
    const auto [kx, ky] = Centre(SkinBox("Image_InfoOk_Button", "InformationDlg"));
    ClickIn(place, kx, ky);
    ASSERT_TRUE(WaitForDialogGone(app.Pid()));
    EXPECT_EQ(IniValue(kConfig, "EQ_LastOnOff"), switched);
    CloseApp(app);
}

TEST_F(DialogEndToEnd, TheSurroundResetAsksFirstAndCancelChangesNothing) {
    SetIni(kConfig, "Surround_Reset_WarningType", "1");
    SetIni(kConfig, "Surround_LastOnOff", "0");
    SetIni(kConfig, "Surround_LastMotion", "0");
    const std::string placed = IniValue(kConfig, "Surround_Current_LS");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    const std::string before = Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", "2"});
    const auto [rx, ry] = Centre(SkinBox("Image_Surround_Reset_Button", "Surround"));
    Click(rx, kPageTop + ry);
    const std::string dialog = WaitForDialog(app.Pid());
    ASSERT_FALSE(dialog.empty()) << app.Err();
    const std::vector<int> place = Place(dialog);
    SettledScreen("warning");
    Keep("warning");
    const auto [cx, cy] = Centre(SkinBox("Image_Cancel_Button", "WarningDlg"));
    ClickIn(place, cx, cy);
    ASSERT_TRUE(WaitForDialogGone(app.Pid()));
    SettledScreen("cancelled");
    EXPECT_EQ(IniValue(kConfig, "Surround_Current_LS"), placed);
    EXPECT_EQ(Capture({kBin + "/velquin-sim", "block", "E1E5", "5105", "2"}), before);
    CloseApp(app);
}

}  // namespace
