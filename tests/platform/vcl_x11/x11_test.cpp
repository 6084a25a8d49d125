// A real window under Xvfb: a click from xdotool reaches the picture's
// OnMouseDown at the right client pixel. The program makes its own X server
// on a free display and stops it at the end.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>

#include "platform/vcl/vcl.h"
#include "tests/support/desktop.h"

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

TEST(RealWindow, XdotoolClickReachesTheImagesOnMouseDown) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    ASSERT_TRUE(server.Start("800x600x24"));
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    char tmpl[] = "/tmp/velquin-x11-XXXXXX";
    setenv("VELQUIN_SYSTEM_ROOT", mkdtemp(tmpl), 1);
    Application->Initialize();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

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

}  // namespace
