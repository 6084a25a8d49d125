// The real control application on a real X server (Xvfb) with the simulated
// device, driven from outside as a user and the other programs would: the
// simulator's command line plugs and unplugs, the close record comes over the
// control pipe, and the stand-in audio service starts the program.
#include "app_fixture.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/win/files.h"
#include "platform/win/pipes.h"
#include "shared/device/named_pipe_protocol_mgr.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

// The leftover check counts the programs the test started, not what the X
// server starts for itself (its shell and xkbcomp inherit the root as well).
TEST(LeftoverCheck, CountsOnlyTheProcessesThatAreNotTheXServers) {
    ScopedSystemRoot root;
    const std::string folder = root.Path().string();
    // A shell stands in for the X server, with a child of its own.
    Program server;
    ASSERT_TRUE(server.Start({"sh", "-c", "sleep 60 & echo $! > \"$0\"; wait", folder + "/child"},
                             folder + "/server.err"));
    pid_t child = 0;
    ASSERT_TRUE(WaitFor([&] { return (child = std::atoi(ReadFile(folder + "/child").c_str())) > 0; }));
    struct Reap {
        pid_t pid;
        ~Reap() { kill(pid, SIGKILL); }
    } reap{child};
    ASSERT_EQ(ParentOf(child), server.Pid());
    Program own;
    ASSERT_TRUE(own.Start({"sleep", "60"}, folder + "/own.err"));
    // Done with its exec: a new program has its name before its environment.
    const std::string ownProc = "/proc/" + std::to_string(own.Pid());
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile(ownProc + "/comm") == "sleep\n" && !ReadFile(ownProc + "/environ").empty();
    }));
    EXPECT_EQ(ProcessesOfRoot(folder, server.Pid()), std::vector<std::string>{std::to_string(own.Pid()) + " sleep"});
}

TEST_F(AppEndToEnd, StartsFollowsTheDeviceAndClosesOnTheCloseRecord) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(app.Start({App(), "-NoParam"}, (Root() / "app.err").string()));
    ASSERT_TRUE(app.WaitForCount(kReady, 1)) << app.Err();
    int code = 0;
    const std::string windows = Capture({"xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                         std::to_string(app.Pid())}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(windows.empty());
    // The window has drawn what the bring-up changed.
    const QImage mainPage = SettledScreen("main");
    ASSERT_FALSE(mainPage.isNull());

    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kRemoved, 1)) << app.Err();
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Difference(mainPage, s) > 0.05; }))
        << "the connect page shows in place of the main page";

    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kReady, 2)) << app.Err();
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Difference(mainPage, s) < 0.01; }))
        << "the main page is back";

    ASSERT_EQ(RunToEnd({kBin + "/velquin-app-control", "close"}, "/dev/null"), 0);
    EXPECT_EQ(app.WaitExit(), 0) << app.Err();
    EXPECT_NE(app.Err().find("@@@@@ Application Close Message by NamedPipe @@@@@"), std::string::npos);
    EXPECT_TRUE(Leftovers().empty()) << Join(Leftovers());
}

// A settings file that is there but cannot be taken is told as a missing one
// is: a message box that names the file and where it fails; OK ends the start.
TEST_F(AppEndToEnd, ASettingsFileThatDoesNotParseShowsAMessageBoxNamingIt) {
    const fs::path config = m_Folder / "AppConfig-V2.ini";
    const std::string shipped = ReadFile(config.string());
    std::string noise(4000, '\0');
    unsigned seed = 42;
    for (char& c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 16);
    std::string cutByNul = shipped;
    cutByNul.insert(cutByNul.find("[Magician_Config]"), 1, '\0');
    // A file whose text a NUL cuts short is refused whole: the box names the
    // file alone, and the file is left as it is.
    struct Case {
        const char* what;
        std::string text;
        bool damaged;
    } cases[] = {
        {"empty", "", false},
        {"cut in half", shipped.substr(0, shipped.size() / 2), false},
        {"random bytes", noise, true},
        {"cut by a NUL", cutByNul, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(config, std::ios::binary | std::ios::trunc) << c.text;
        Program app;
        ASSERT_TRUE(app.Start({App(), "-NoParam"}, (Root() / (std::string("app-") + c.what + ".err")).string()));
        ASSERT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == 1 || app.Exited(); }))
            << app.Err();
        EXPECT_FALSE(app.Exited()) << app.Err();
        EXPECT_EQ(app.Count("***** INI File ERROR! ("), 1) << app.Err();
        EXPECT_EQ(app.Count("AppConfig-V2.ini, ["), c.damaged ? 0 : 1) << app.Err();
        EXPECT_EQ(app.Count("AppConfig-V2.ini ERROR! (a NUL ends its text before the end: damaged, not read, not "
                            "written) *****"),
                  c.damaged ? 1 : 0)
            << app.Err();
        const std::string box = VisibleWindows(app.Pid()).empty() ? "" : VisibleWindows(app.Pid())[0];
        if (!box.empty()) RunToEnd({"xdotool", "windowfocus", "--sync", box, "key", "Return"}, "/dev/null");
        EXPECT_EQ(app.WaitExit(), 0) << app.Err();
        EXPECT_EQ(app.Count("@@@@@ Init ERROR! @@@@@"), 1);
        EXPECT_EQ(ReadFile(config.string()), c.text);
    }
}

TEST_F(AppEndToEnd, AStartWithoutArgumentsComesBackFromTheAudioService) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program service;
    ASSERT_TRUE(service.Start({kBin + "/velquin-audio-service", "--program-folder=" + m_Folder.string()},
                              (Root() / "service.err").string()));
    Program handOver;
    ASSERT_TRUE(handOver.Start({App()}, (Root() / "handover.err").string()));
    EXPECT_EQ(handOver.WaitExit(), 0) << handOver.Err();
    EXPECT_NE(handOver.Err().find("ControlTheService ret = 0"), std::string::npos) << handOver.Err();
    // The program the service started writes to the service's output.
    ASSERT_TRUE(service.WaitForCount(kReady, 1)) << service.Err();
    ASSERT_EQ(RunToEnd({kBin + "/velquin-app-control", "close"}, "/dev/null"), 0);
    EXPECT_TRUE(WaitFor([&] { return service.Count("@@@@@ Application Close Message by NamedPipe @@@@@") == 1; }));
    kill(service.Pid(), SIGTERM);
    EXPECT_EQ(service.WaitExit(), 0) << service.Err();
    EXPECT_TRUE(WaitFor([&] { return Leftovers().empty(); })) << Join(Leftovers());
}

// The installer and the uninstaller each send a close record: two at once
// must still let the program end, and then the next start runs anew instead
// of only asking a hung instance to restore itself.
TEST_F(AppEndToEnd, TwoCloseRecordsAtOnceLetTheProgramEnd) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    // Both connections served before either record comes, so that the
    // second close reaches the window while the first one is closing it.
    ASSERT_TRUE(WaitNamedPipeW(NAMEDPIPE_MGR::IPC_PIPE_NAME, 5000));
    HANDLE first = CreateFileW(NAMEDPIPE_MGR::IPC_PIPE_NAME, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE second = CreateFileW(NAMEDPIPE_MGR::IPC_PIPE_NAME, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_NE(second, INVALID_HANDLE_VALUE) << GetLastError();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    BYTE record[20] = {};
    const DWORD command = NAMEDPIPE_MGR::IPC_CMD_CLOSE_APP;
    std::memcpy(record, &command, sizeof command);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(first, record, sizeof record, &written, nullptr));
    // The first close may have ended the server before the second record
    // goes out; the client is then told so, never left believing it arrived.
    if (!WriteFile(second, record, sizeof record, &written, nullptr)) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_DATA));
    }
    CloseHandle(first);
    CloseHandle(second);
    EXPECT_EQ(app.WaitExit(), 0) << app.Err();

    Program next;
    ASSERT_TRUE(next.Start({App(), "-NoParam"}, (Root() / "next.err").string()));
    EXPECT_TRUE(next.WaitForCount(kReady, 1)) << next.Err();
    EXPECT_EQ(next.Count("##### Send the restore message! #####"), 0) << next.Err();
    CloseApp(next);
}

// A second listed device plugged in beside the first is taken when the first
// is unplugged.
TEST_F(AppEndToEnd, ASecondDeviceIsTakenWhenTheFirstIsUnplugged) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    ASSERT_EQ(Sim({"plug", "E1E5", "5104", "--shape", "4"}), 0);
    ASSERT_TRUE(app.WaitForCount("@@@@@ Device arrival ignored, a device is taken (VID_E1E5&PID_5104) @@@@@", 1))
        << app.Err();
    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    EXPECT_TRUE(app.WaitForCount(kRemoved, 1)) << app.Err();
    EXPECT_TRUE(app.WaitForCount("##### Device ready (VID_E1E5&PID_5104) #####", 1)) << app.Err();
    CloseApp(app);
}

// Xvfb has no notification area: a program started hidden comes back through
// the restore message of a second start.
TEST_F(AppEndToEnd, WithoutATrayASecondStartShowsTheHiddenWindow) {
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    Program app;
    ASSERT_TRUE(app.Start({App(), "-MINIMIZE"}, (Root() / "app.err").string()));
    ASSERT_TRUE(app.WaitForCount(kReady, 1)) << app.Err();
    EXPECT_TRUE(VisibleWindows(app.Pid()).empty()) << "started hidden";

    Program second;
    ASSERT_TRUE(second.Start({App(), "-NoParam"}, (Root() / "second.err").string()));
    EXPECT_EQ(second.WaitExit(), 0) << second.Err();
    EXPECT_EQ(second.Count("##### Send the restore message! #####"), 1) << second.Err();
    EXPECT_TRUE(app.WaitForCount("##### Restore the APP #####", 1)) << app.Err();
    EXPECT_TRUE(WaitFor([&] { return !VisibleWindows(app.Pid()).empty(); })) << app.Err();
    CloseApp(app);
}

}  // namespace

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

// A desktop as a user has it: a window manager and a notification area
// (openbox and trayer, from scripts/install-deps.sh).
class DesktopEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("openbox") || !OnPath("trayer"))
            GTEST_SKIP() << "openbox or trayer is not installed (scripts/install-deps.sh installs them)";
        ASSERT_TRUE(m_Manager.Start({"openbox"}, (Root() / "openbox.err").string()));
        ASSERT_TRUE(m_Tray.Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                  "120", "--height", "32"},
                                 (Root() / "trayer.err").string()));
        // Both are up before the program starts: it looks for the tray once.
        ASSERT_TRUE(WaitFor([] { return SelectionOwned("WM_S0") && SelectionOwned("_NET_SYSTEM_TRAY_S0"); }))
            << m_Manager.Err() << m_Tray.Err();
    }
    // Whether a client of the display owns the selection (a window manager
    // "WM_S0", a notification area "_NET_SYSTEM_TRAY_S0").
    static bool SelectionOwned(const std::string& name) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        bool owned = false;
        if (!xcb_connection_has_error(c)) {
            if (xcb_intern_atom_reply_t* atom =
                    xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr)) {
                if (xcb_get_selection_owner_reply_t* owner =
                        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr)) {
                    owned = owner->owner != XCB_WINDOW_NONE;
                    std::free(owner);
                }
                std::free(atom);
            }
        }
        xcb_disconnect(c);
        return owned;
    }
    // The program's icon in the notification area: its window there, the one
    // that is not the main window.
    std::pair<int, int> IconCentre(pid_t pid) const {
        for (const std::string& w : VisibleWindows(pid)) {
            if (w == m_Window) continue;
            const std::string shell = Capture({"xdotool", "getwindowgeometry", "--shell", w});
            auto value = [&](const std::string& key) {
                const std::size_t at = shell.find("\n" + key + "=");
                return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 2);
            };
            return {value("X") + value("WIDTH") / 2, value("Y") + value("HEIGHT") / 2};
        }
        return {-1, -1};
    }

    // Plugs the device, starts the program and waits for its tray icon: the
    // icon's centre, and how many windows the program shows then.
    void StartWithTrayIcon(Program& app, std::pair<int, int>& icon, std::size_t& shown) {
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
        ASSERT_TRUE(StartApp(app)) << app.Err();
        ASSERT_TRUE(WaitFor([&] { return (icon = IconCentre(app.Pid())).first >= 0; })) << app.Err();
        shown = VisibleWindows(app.Pid()).size();
    }
    // The same, and the settings dialog opened over the main window.
    void StartWithTheSettingsOpen(Program& app, std::pair<int, int>& icon, std::size_t& shown) {
        ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon(app, icon, shown));
        Click(844, 24);  // the settings button
        ASSERT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == shown + 1; })) << "no settings";
    }
    // A right-click on the icon opens the tray menu; Escape closes it.
    void ExpectTrayMenu(pid_t pid, std::pair<int, int> icon, std::size_t shown) const {
        RunToEnd({"xdotool", "mousemove", std::to_string(icon.first), std::to_string(icon.second), "click", "3"},
                 "/dev/null");
        EXPECT_TRUE(WaitFor([&] { return VisibleWindows(pid).size() > shown; })) << "no menu";
        RunToEnd({"xdotool", "key", "Escape"}, "/dev/null");
        EXPECT_TRUE(WaitFor([&] { return VisibleWindows(pid).size() == shown; }));
    }

    Program m_Manager, m_Tray;
};

// A DeviceActive.ico that no reader takes: the program's own icon stands in
// for it in the tray and on the window, with the line that names the file,
// so that a window closed to the tray comes back from there.
TEST_F(DesktopEndToEnd, AnIconFileThatCannotBeReadGivesWayToTheProgramsOwnInTheTray) {
    const fs::path file = m_Folder / "DeviceActive.ico";
    const std::vector<DamagedIcon> damaged = DamagedIcons(file);
    const QImage own(QString::fromStdString(kBin + "/VelquinApp.ico"));
    ASSERT_FALSE(own.isNull());
    const QRgb accent = own.pixel(own.width() / 2, 3);
    for (const DamagedIcon& c : damaged) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        Program app;
        std::pair<int, int> icon;
        std::size_t shown = 0;
        ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon(app, icon, shown));
        EXPECT_EQ(app.Count("***** __Create_TrayIcon ERROR! (Invalid icon file \""), 1) << app.Err();
        EXPECT_EQ(app.Count("DeviceActive.ico\") *****"), 1) << app.Err();
        // The device is up: the tray shows the active picture, the program's own.
        EXPECT_TRUE(WaitForScreen([&](const QImage& screen) {
            for (int dy = -6; dy <= 6; ++dy)
                for (int dx = -6; dx <= 6; ++dx)
                    if (screen.pixel(icon.first + dx, icon.second + dy) == accent) return true;
            return false;
        })) << "no picture of the program's own icon in the tray";
        // The close button (ButtonCloseApp 0) hides the window; a click on the
        // icon (TrayIconRestoreType 1) brings it back, in a window of its own
        // size (the restore may give it another X window).
        const std::string size = Capture({"xdotool", "getwindowgeometry", m_Window});
        const std::string sizeLine = size.substr(size.find("Geometry:"));
        auto windowShown = [&] {
            for (const std::string& id : VisibleWindows(app.Pid())) {
                const std::string other = Capture({"xdotool", "getwindowgeometry", id});
                if (other.find(sizeLine) != std::string::npos) return true;
            }
            return false;
        };
        ASSERT_TRUE(windowShown());
        Click(964, 24);
        ASSERT_TRUE(WaitFor([&] { return !windowShown(); })) << app.Err();
        RunToEnd({"xdotool", "mousemove", std::to_string(icon.first), std::to_string(icon.second), "click", "1",
                  "mousemove", "0", "400"},
                 "/dev/null");
        EXPECT_TRUE(WaitFor(windowShown)) << app.Err();
        CloseApp(app);
    }
}

// A click on the window's background, which moves the window when dragged,
// hands the window manager nothing when the mouse did not move: given a move
// for a button already up, it kept the pointer until the next click, and the
// tray icon's right-click after it opened no menu. A drag still moves the
// window.
TEST_F(DesktopEndToEnd, TheTrayMenuOpensAfterAClickOnTheWindowsBackground) {
    struct Case {
        const char* Layout;
        const char* Skin;
        int X, Y;  // a point of the window's background
    };
    for (const Case& c : {Case{"2", "Default", 500, 10}, Case{"1", "Compact", 300, 30}}) {
        SCOPED_TRACE(std::string("layout ") + c.Layout);
        SetIni("SetupLayout.ini", "MainForm_UI_Type", c.Layout);
        SetIni("SetupLayout.ini", "DefaultSkin", c.Skin);
        SetIni("SetupLayout.ini", "AppSkin", c.Skin);
        Program app;
        std::pair<int, int> icon;
        std::size_t shown = 0;
        ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon(app, icon, shown));
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            Click(c.X, c.Y);
            // The click has been taken (or eaten) before the right-click comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ExpectTrayMenu(app.Pid(), icon, shown);
        }
        // A drag of the background moves the window, by the window manager.
        const auto before = Origin();
        RunToEnd({"xdotool", "mousemove", std::to_string(before.first + c.X), std::to_string(before.second + c.Y),
                  "mousedown", "1", "sleep", "0.2", "mousemove", std::to_string(before.first + c.X + 20),
                  std::to_string(before.second + c.Y + 15), "sleep", "0.2", "mousemove",
                  std::to_string(before.first + c.X + 40), std::to_string(before.second + c.Y + 30), "sleep", "0.2",
                  "mouseup", "1"},
                 "/dev/null");
        EXPECT_TRUE(WaitFor([&] { return Origin() != before; })) << "the drag did not move the window";
        CloseApp(app);
    }
}

// While the settings dialog is up the tray menu stays closed, whose items
// would act under it; each right-click on the icon brings the dialog to the
// front instead of doing nothing.
TEST_F(DesktopEndToEnd, ARightClickOnTheIconWhileTheSettingsAreOpenBringsThemUp) {
    Program app;
    std::pair<int, int> icon;
    std::size_t shown = 0;
    ASSERT_NO_FATAL_FAILURE(StartWithTheSettingsOpen(app, icon, shown));
    const std::string line = "@@@@@ Tray menu kept closed: a modal dialog is up @@@@@";
    auto count = [&] {
        std::size_t n = 0;
        for (std::size_t at = app.Err().find(line); at != std::string::npos; at = app.Err().find(line, at + 1)) ++n;
        return n;
    };
    for (std::size_t click = 1; click <= 5; ++click) {
        SCOPED_TRACE(click);
        RunToEnd({"xdotool", "mousemove", std::to_string(icon.first), std::to_string(icon.second), "click", "3"},
                 "/dev/null");
        EXPECT_TRUE(WaitFor([&] { return count() == click; })) << app.Err();
        EXPECT_EQ(VisibleWindows(app.Pid()).size(), shown + 1) << "a menu opened under the dialog";
    }
    RunToEnd({"xdotool", "key", "Escape"}, "/dev/null");
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == shown; })) << "Escape closes it";
    // The modal show has ended before the right-click comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ExpectTrayMenu(app.Pid(), icon, shown);
    CloseApp(app);
}

// A settings dialog the user minimised still holds the main window: a
// right-click on the icon brings it back, so that the modal is never one
// nobody can see.
TEST_F(DesktopEndToEnd, ARightClickOnTheIconBringsBackTheSettingsMinimised) {
    Program app;
    std::pair<int, int> icon;
    std::size_t shown = 0;
    ASSERT_NO_FATAL_FAILURE(StartWithTheSettingsOpen(app, icon, shown));
    const std::string dialog = WaitForDialog(app.Pid());
    ASSERT_FALSE(dialog.empty());
    RunToEnd({"xdotool", "windowminimize", dialog}, "/dev/null");
    ASSERT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == shown; })) << "not minimised";
    RunToEnd({"xdotool", "mousemove", std::to_string(icon.first), std::to_string(icon.second), "click", "3"},
             "/dev/null");
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::string> now = VisibleWindows(app.Pid());
        return std::find(now.begin(), now.end(), dialog) != now.end();
    })) << app.Err();
    RunToEnd({"xdotool", "key", "--window", dialog, "Escape"}, "/dev/null");
    EXPECT_TRUE(WaitFor([&] { return VisibleWindows(app.Pid()).size() == shown; })) << "Escape closes it";
    CloseApp(app);
}

// A busy program sees a drag late: the press and the move arrive after the
// button is already up. Handing the window manager the move then would hold
// the pointer until the next click, which it eats; the tray menu must open.
TEST_F(DesktopEndToEnd, ADragSeenAfterTheButtonIsUpLeavesThePointerFree) {
    Program app;
    std::pair<int, int> icon;
    std::size_t shown = 0;
    ASSERT_NO_FATAL_FAILURE(StartWithTrayIcon(app, icon, shown));
    const auto [ox, oy] = Origin();
    ASSERT_EQ(kill(app.Pid(), SIGSTOP), 0);
    RunToEnd({"xdotool", "mousemove", std::to_string(ox + 500), std::to_string(oy + 10), "mousedown", "1", "sleep",
              "0.1", "mousemove", std::to_string(ox + 520), std::to_string(oy + 25), "sleep", "0.1", "mouseup", "1"},
             "/dev/null");
    ASSERT_EQ(kill(app.Pid(), SIGCONT), 0);
    // The program has taken the stale press and move before the right-click.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ExpectTrayMenu(app.Pid(), icon, shown);
    CloseApp(app);
}

}  // namespace
