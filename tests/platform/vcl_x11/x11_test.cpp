// A real window under Xvfb: a click from xdotool reaches the picture's
// OnMouseDown at the right client pixel, and the notification area is there
// while a program owns the tray's selection. The program makes its own X
// server on a free display and stops it at the end.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/vcl/vcl.h"
#include "tests/support/desktop.h"
#include "tests/support/system_root.h"

namespace {

using velquin::test::OnPath;
using velquin::test::RunToEnd;
using velquin::test::XServer;

bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One X server for the program: Qt keeps its connection to the first.
class RealWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) return;
        s_Server = std::make_unique<XServer>();
        if (!s_Server->Start("800x600x24")) {
            s_Server.reset();
            return;
        }
        setenv("DISPLAY", s_Server->Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");  // a session without a bus
        // Made before the application, so it goes after it at exit.
        static velquin::test::ScopedSystemRoot root;
        Application->Initialize();
    }
    static void TearDownTestSuite() { s_Server.reset(); }
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_TRUE(s_Server) << "Xvfb did not start";
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
    static std::unique_ptr<XServer> s_Server;
};

std::unique_ptr<XServer> RealWindow::s_Server;

TEST_F(RealWindow, XdotoolClickReachesTheImagesOnMouseDown) {

    auto* form = new TForm(Application);
    form->BorderStyle = bsNone;
    form->SetBounds(50, 60, 300, 200);
    form->Color = clNavy;
    auto* image = new TImage(form);
    image->Name = u"Image_Target";
    image->Parent = form;
    image->SetBounds(30, 40, 100, 80);
    struct Press {
        TMouseButton Button;
        int X, Y;
    };
    std::vector<Press> presses;
    bool released = false;
    image->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) { presses.push_back({b, x, y}); };
    image->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { released = true; };
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));

    TPoint target = image->ClientToScreen({12, 21});
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(target.X), std::to_string(target.Y), "click", "1"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return released; }));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].Button, mbLeft);
    EXPECT_EQ(presses[0].X, 12);
    EXPECT_EQ(presses[0].Y, 21);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, target.X);
    EXPECT_EQ(p.y, target.Y);

    // A drag out of the picture: the X server's grab gives it the release.
    std::vector<TPoint> ups;
    image->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) { ups.push_back({x, y}); };
    TPoint outside = form->ClientToScreen({250, 150});
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(target.X), std::to_string(target.Y), "mousedown", "1",
                        "mousemove", std::to_string(outside.X), std::to_string(outside.Y), "mouseup", "1"}),
              0);
    ASSERT_TRUE(PumpUntil([&] { return !ups.empty(); }));
    EXPECT_EQ(ups[0], (TPoint{250 - 30, 150 - 40}));

    // The caption drag of a borderless window moves it with the mouse.
    image->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b != mbLeft) return;
        ReleaseCapture();
        form->Perform(WM_SYSCOMMAND, 0xF012, 0);
    };
    int left = form->Left, top = form->Top;
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(target.X), std::to_string(target.Y), "mousedown", "1",
                        "mousemove", std::to_string(target.X + 40), std::to_string(target.Y + 30), "mouseup", "1"}),
              0);
    EXPECT_TRUE(PumpUntil([&] { return form->Left == left + 40 && form->Top == top + 30; }))
        << form->Left << "," << form->Top;
    delete form;
}

// The threads of this process that carry the given name.
int ThreadsNamed(const std::string& name) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        n += comm.rfind(name, 0) == 0;
    }
    return n;
}

// A stand-in notification area: a client of the same server that takes the
// tray's selection, as a panel's tray does, and gives it up.
class FakeTray {
public:
    FakeTray() : m_Connection(xcb_connect(nullptr, nullptr)) {}
    ~FakeTray() { xcb_disconnect(m_Connection); }
    FakeTray(const FakeTray&) = delete;
    FakeTray& operator=(const FakeTray&) = delete;
    bool Take() {
        if (xcb_connection_has_error(m_Connection)) return false;
        return Own(true);
    }
    // The selection goes at once, not when the server sees the client go.
    bool Give() { return Own(false); }

private:
    bool Own(bool take) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_Connection)).data;
        if (take && !m_Window) {
            m_Window = xcb_generate_id(m_Connection);
            xcb_create_window(m_Connection, XCB_COPY_FROM_PARENT, m_Window, screen->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        }
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_Connection, xcb_intern_atom(m_Connection, 0, sizeof name - 1, name), nullptr);
        if (!atom) return false;
        xcb_set_selection_owner(m_Connection, take ? m_Window : xcb_window_t(XCB_WINDOW_NONE), atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        // A round trip: the server has changed the owner before the test asks.
        std::free(xcb_get_input_focus_reply(m_Connection, xcb_get_input_focus(m_Connection), nullptr));
        return true;
    }

    xcb_connection_t* m_Connection;
    xcb_window_t m_Window = 0;
};

TEST_F(RealWindow, TheNotificationAreaIsThereWhileAProgramOwnsTheTraySelection) {
    HWND owner = AllocateHWnd([](TMessage&) {});
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = 7;
    data.uFlags = NIF_MESSAGE;
    data.uCallbackMessage = WM_USER + 1;

    // No tray yet, and no session bus: the answer is the X server's, without
    // the bus thread that Qt's own check starts.
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_EQ(ThreadsNamed("QDBusConnection"), 0);
    FakeTray tray;
    ASSERT_TRUE(tray.Take());
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_TRUE(tray.Give());
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data));
    DeallocateHWnd(owner);
}

// The start's second thread loads Xlib's locale tables while the application
// object is made on the window's thread: a program that ends right after its
// start ends cleanly, and its first window's title, which Qt writes through
// those tables, reads back whole.
TEST_F(RealWindow, AProgramStartedBesideXlibsLoadEndsCleanlyWithItsTitleWhole) {
    for (int i = 0; i < 10; ++i) {
        int code = -1;
        const std::string out = velquin::test::Capture({"env", "LC_ALL=C.UTF-8", VELQUIN_FONT_WARMUP_PROBE, "title"}, &code);
        EXPECT_EQ(code, 0) << "run " << i;
        EXPECT_EQ(out, "title Velquin \xe2\x80\x94 \xc3\x84\n") << "run " << i;
    }
}

}  // namespace
