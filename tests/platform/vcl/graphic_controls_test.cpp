// Picture, caption and shape controls have no window of their own: their
// parent draws them in its paint, in their stacking order and under its
// windowed children, and hands them the mouse that falls on them.
#include <QImage>
#include <QPaintEvent>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/text.h"
#include "tests/platform/vcl/fixture.h"

namespace {

// QRgb reads 0xAARRGGBB, while TColor keeps red in its lowest byte. Back's TColor(0x0000FF) is
// therefore expected as kRed, and the panel's TColor(0x00FFFF) as kYellow.
constexpr QRgb kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kLime = 0xFF00FF00,
               kYellow = 0xFFFFFF00;

// A form holding, bottom to top: Back and Front (overlapping shapes), Over
// (a caption on Front), Hidden (a shape over everything, not shown) and
// Panel (a windowed child over Front's right part).
//
//   0    10   30   35 45 55   70  85  100
//   +---------------------------------+ 0
//   |    Back(red) 10,10 40x30        |
//   |         Front(blue) 30,20 40x30 |
//   |          Over 35,42 10x6  Panel 55,25 30x30
//   +---------------------------------+ 60
class GraphicControlsTest : public VclTest {
protected:
    // Builds the layout from nothing. The order of creation is the stacking order the cases rely
    // on, so a control added in between changes what lies over what. The table tests call this
    // again for each row, which is why the event list is emptied here too.
    void SetUp() override {
        VclTest::SetUp();
        events.clear();
        form = new TForm(Application);
        form->BorderStyle = bsNone;
        form->Color = TColor(0xFFFFFF);
        form->SetBounds(200, 150, 100, 60);
        back = Shape(u"Back", 10, 10, 40, 30, TColor(0x0000FF));
        front = Shape(u"Front", 30, 20, 40, 30, TColor(0xFF0000));
        over = Add<TLabel>(u"Over");
        // Switched off before the bounds are set, so that the 10x6 rectangle holds and is not
        // fitted to the empty caption.
        over->AutoSize = false;
        over->Caption = u"";
        over->Color = TColor(0x00FF00);
        over->SetBounds(35, 42, 10, 6);
        hidden = Shape(u"Hidden", 0, 0, 100, 60, TColor(0x00FF00));
        hidden->Visible = false;
        panel = Add<TPanel>(u"Panel");
        panel->BevelOuter = bvNone;
        panel->Caption = u"";
        panel->Color = TColor(0x00FFFF);
        panel->SetBounds(55, 25, 30, 30);
        // The form is logged too. It is given no name, so its events start with a space, as in "
        // down 5,5".
        for (TControl* c : std::vector<TControl*>{form, back, front, over, hidden, panel}) Log(c);
        form->Show();
        Pump();
    }
    void TearDown() override {
        // The form goes first and takes the controls it owns with it. The base then destroys what
        // else the application owns and lets Qt handle what is pending.
        delete form;
        VclTest::TearDown();
    }
    // The form is the owner as well as the first parent. A case that moves a control to the panel
    // changes only its parent, so the form still frees it.
    template <class T>
    T* Add(const char16_t* name) {
        auto* c = new T(form);
        c->Name = name;
        c->Parent = form;
        return c;
    }
    TShape* Shape(const char16_t* name, int x, int y, int w, int h, TColor colour) {
        TShape* s = Add<TShape>(name);
        // Without an outline the shape shows the brush's colour alone, which lets a case compare a
        // pixel with one exact value.
        s->Pen->Style = psClear;
        s->Brush->Color = colour;
        s->SetBounds(x, y, w, h);
        return s;
    }
    void Log(TControl* c) {
        // The name is copied into each handler, so an entry is written without asking the control
        // for it again. Naming has to come before this call; Add sees to that.
        const std::string name = win::ToUtf8(c->Name());
        c->OnMouseDown = [this, name](TObject*, TMouseButton, TShiftState, int x, int y) {
            events.push_back(name + " down " + std::to_string(x) + "," + std::to_string(y));
        };
        c->OnMouseMove = [this, name](TObject*, TShiftState s, int x, int y) {
            // Only moves with the left button held are recorded. A plain hover leaves just its
            // enter and leave events in the list.
            if (s.Contains(ssLeft)) events.push_back(name + " drag " + std::to_string(x) + "," + std::to_string(y));
        };
        c->OnMouseUp = [this, name](TObject*, TMouseButton, TShiftState, int x, int y) {
            events.push_back(name + " up " + std::to_string(x) + "," + std::to_string(y));
        };
        c->OnClick = [this, name](TObject*) { events.push_back(name + " click"); };
        c->OnDblClick = [this, name](TObject*) { events.push_back(name + " dblclick"); };
        c->OnMouseEnter = [this, name](TObject*) { events.push_back(name + " enter"); };
        c->OnMouseLeave = [this, name](TObject*) { events.push_back(name + " leave"); };
    }
    // The events of those kinds ("down", "enter"...) or controls ("Back"), in order.
    std::vector<std::string> Only(const std::vector<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            // "Back down 5,5" splits into the name "Back" and the kind "down". In "Back click"
            // there is no second space: the length computed from npos is huge and substr stops at
            // the end, giving "click". An event of the form has its space at 0, so its name is
            // empty and it can be picked by kind only.
            const std::size_t gap = e.find(' ');
            const std::string name = e.substr(0, gap), kind = e.substr(gap + 1, e.find(' ', gap + 1) - gap - 1);
            if (std::find(wanted.begin(), wanted.end(), name) != wanted.end() ||
                std::find(wanted.begin(), wanted.end(), kind) != wanted.end())
                out.push_back(e);
        }
        return out;
    }
    // Asks for a rendering of the whole form at every call; the coordinates are the form's, also
    // for a pixel on the panel.
    QRgb Pixel(int x, int y) { return vcl::test::Render(form).pixel(x, y); }

public:  // for the cases' arrangements
    // A TEST_F body is a class derived from this one, and its lambdas take the fixture by base
    // reference. Protected members could not be reached through that reference.
    TForm* form = nullptr;
    TShape* back = nullptr;
    TShape* front = nullptr;
    TLabel* over = nullptr;
    TShape* hidden = nullptr;
    TPanel* panel = nullptr;
    std::vector<std::string> events;
};

// One press on a fresh layout. A null arrange leaves the layout as SetUp made it.
struct PressCase {
    const char* what;
    std::function<void(GraphicControlsTest&)> arrange;
    int x, y;           // in the form's client pixels
    const char* taker;  // "NAME down X,Y" in the taker's own pixels
};

// The expected coordinates are the press minus the taker's corner. At 35,25 Front, at 30,20, gets
// 5,5; once Front is disabled, hidden or moved, Back, at 10,10, gets 25,15. A graphic that cannot
// take the press lets it through to the next one below, and to the form when none is left.
TEST_F(GraphicControlsTest, APressGoesToTheTopmostShownEnabledGraphicOrTheWindowedChildAboveThem) {
    const std::vector<PressCase> cases = {
        {"on Back alone", nullptr, 15, 15, "Back down 5,5"},
        {"where Front lies over Back", nullptr, 35, 25, "Front down 5,5"},
        {"where the panel lies over Front", nullptr, 60, 30, "Panel down 5,5"},
        {"on the form, under the hidden shape", nullptr, 5, 5, " down 5,5"},
        {"on the form alone", nullptr, 95, 55, " down 95,55"},
        {"on Front, disabled", [](GraphicControlsTest& t) { t.front->Enabled = false; }, 35, 25, "Back down 25,15"},
        {"on Front, hidden", [](GraphicControlsTest& t) { t.front->Visible = false; }, 35, 25, "Back down 25,15"},
        {"on Back brought to the front", [](GraphicControlsTest& t) { t.back->BringToFront(); }, 35, 25,
         "Back down 25,15"},
        {"on Front sent to the back", [](GraphicControlsTest& t) { t.front->SendToBack(); }, 35, 25,
         "Back down 25,15"},
        {"on Front brought to the front: still under the panel", [](GraphicControlsTest& t) { t.front->BringToFront(); },
         60, 30, "Panel down 5,5"},
        {"on the hidden shape shown", [](GraphicControlsTest& t) { t.hidden->Visible = true; }, 35, 25,
         "Hidden down 35,25"},
        {"on Front moved away", [](GraphicControlsTest& t) { t.front->Left = 60; }, 35, 25, "Back down 25,15"},
        {"on a caption over Front", nullptr, 40, 45, "Over down 5,3"},
        {"on Back put on the panel",
         [](GraphicControlsTest& t) {
             // The parent is changed first, so the bounds are meant in the panel's pixels. With
             // the panel at 55,25 Back's corner lies at 65,35 of the form, and the press there is
             // Back's 0,0: the corner itself belongs to the control.
             t.back->Parent = t.panel;
             t.back->SetBounds(10, 10, 20, 20);
         },
         65, 35, "Back down 0,0"},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already run SetUp once, so each row first takes down the layout
        // before it. The last row's layout is left to the framework's own TearDown.
        TearDown();
        SetUp();
        if (c.arrange) c.arrange(*this);
        ASSERT_TRUE(vcl::test::MouseDown(form, mbLeft, c.x, c.y));
        vcl::test::MouseUp(form, mbLeft, c.x, c.y);
        // Exactly one control may report the press; neither the form nor a graphic further down
        // hears of it as well.
        ASSERT_EQ(Only({"down"}).size(), 1u);
        EXPECT_EQ(Only({"down"})[0], c.taker);
    }
}

// The second point on Back, 20,18, adds no event, since the mouse has not changed control. From
// 35,25 to 60,30 it passes from Front to the panel above it, and Front is left although the point
// is still inside its rectangle.
TEST_F(GraphicControlsTest, EnterAndLeaveFollowTheGraphicUnderTheMouse) {
    for (const QPoint p : {QPoint(95, 55), QPoint(15, 15), QPoint(20, 18), QPoint(35, 25), QPoint(60, 30),
                           QPoint(40, 30), QPoint(95, 55)})
        vcl::test::MouseMove(form, p.x(), p.y());
    const std::vector<std::string> hover = {"Back enter",  "Back leave",  "Front enter", "Front leave",
                                            "Panel enter", "Panel leave", "Front enter", "Front leave"};
    std::vector<std::string> seen;
    // The form's events begin with the space, so rfind gives 0 for them; for "Back enter" it gives
    // 4 and the event is kept.
    for (const std::string& e : Only({"enter", "leave"}))
        if (e.rfind(" enter") != 0 && e.rfind(" leave") != 0) seen.push_back(e);
    EXPECT_EQ(seen, hover) << "the form's own enter and leave aside";
}

// While the button is down the moves go to Back in Back's own pixels, even outside its rectangle:
// 90,55 becomes 80,45, and the release at 130,-20 becomes 120,-30. Front and the panel get no
// enter on the way, and Back's leave waits until after the release.
TEST_F(GraphicControlsTest, ThePressedGraphicKeepsTheMouseUntilTheRelease) {
    vcl::test::MouseMove(form, 15, 15);
    ASSERT_TRUE(vcl::test::MouseDown(form, mbLeft, 15, 15));
    // Over the form, over Front, over the panel, and out of the window.
    vcl::test::MouseMove(form, 90, 55, {ssLeft});
    vcl::test::MouseMove(form, 35, 25, {ssLeft});
    vcl::test::MouseMove(form, 60, 30, {ssLeft});
    vcl::test::MouseUp(form, mbLeft, 130, -20);
    const std::vector<std::string> want = {"Back enter",      "Back down 5,5",    "Back drag 80,45", "Back drag 25,15",
                                           "Back drag 50,20", "Back up 120,-30", "Back leave"};
    EXPECT_EQ(Only({"Back", "Front", "Panel"}), want) << "no click: the release was outside";
    // A click afterwards shows that the hold ended with the release and that the missed click has
    // left nothing behind.
    events.clear();
    vcl::test::Click(form, 20, 20);
    EXPECT_EQ(Only({"click"}), std::vector<std::string>{"Back click"});
}

// Only returns events in the order they happened, not in the order asked for. The first press and
// release give the click, and the second pair gives the double click without another click.
TEST_F(GraphicControlsTest, ADoubleClickGoesToTheGraphicUnderIt) {
    vcl::test::DblClick(form, 35, 25);
    EXPECT_EQ(Only({"dblclick", "click"}), (std::vector<std::string>{"Front click", "Front dblclick"}));
}

// Front goes between two moves while the mouse is on it, and Back goes inside its own press
// handler. The drag, the release and the click that follow must find their way without either of
// them.
TEST_F(GraphicControlsTest, AGraphicFreedWhileHoveredOrPressedLeavesTheMouseToTheRest) {
    vcl::test::MouseMove(form, 35, 25);
    delete front;
    vcl::test::MouseMove(form, 20, 20);
    back->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { delete back; };
    vcl::test::MouseDown(form, mbLeft, 20, 20);
    vcl::test::MouseMove(form, 25, 25, {ssLeft});
    vcl::test::MouseUp(form, mbLeft, 25, 25);
    vcl::test::Click(form, 5, 5);
    // The last of these events is the click at 5,5, where only the form is left to take it.
    EXPECT_EQ(Only({"enter", "leave", "click"}).back(), " click");
    // Of the five controls Over, Hidden and Panel remain, so both freed graphics have left the
    // form's list.
    EXPECT_EQ(form->ControlCount(), 3);
}

TEST_F(GraphicControlsTest, AGraphicWhoseClickFreesItGetsNothingMoreOfThatRelease) {
    // This replaces the handler that Log set, so it records the click itself, and does so before
    // the control is gone.
    front->OnClick = [this](TObject*) {
        events.push_back("Front click");
        delete front;
        front = nullptr;
    };
    vcl::test::Click(form, 35, 25);
    // The click comes before the mouse-up event. With Front freed in the click, no "Front up" may
    // follow.
    EXPECT_EQ(Only({"Front"}), (std::vector<std::string>{"Front enter", "Front down 5,5", "Front click"}));
    events.clear();
    vcl::test::Click(form, 35, 25);
    EXPECT_EQ(Only({"click"}), std::vector<std::string>{"Back click"}) << "the one below it now";
}

// Like PressCase, but with the colour expected at the point.
struct PixelCase {
    const char* what;
    std::function<void(GraphicControlsTest&)> arrange;
    int x, y;
    QRgb colour;
};

// Most points lie where two controls overlap, so the colour tells which was drawn last. At 35,25
// Front gives blue and Back red; at 60,30 the panel's yellow stays whatever the graphics' order,
// since windowed children are drawn above them all.
TEST_F(GraphicControlsTest, TheParentDrawsItsGraphicsInTheirOrderUnderItsWindowedChildren) {
    const std::vector<PixelCase> cases = {
        {"Back alone", nullptr, 15, 15, kRed},
        {"Front over Back", nullptr, 35, 25, kBlue},
        {"the panel over Front", nullptr, 60, 30, kYellow},
        {"the form where the hidden shape is", nullptr, 5, 5, kWhite},
        {"Back brought to the front", [](GraphicControlsTest& t) { t.back->BringToFront(); }, 35, 25, kRed},
        {"Back brought to the front, then sent back",
         [](GraphicControlsTest& t) {
             t.back->BringToFront();
             t.back->SendToBack();
         },
         35, 25, kBlue},
        {"Front sent to the back", [](GraphicControlsTest& t) { t.front->SendToBack(); }, 35, 25, kRed},
        {"Front brought to the front stays under the panel",
         [](GraphicControlsTest& t) { t.front->BringToFront(); }, 60, 30, kYellow},
        {"the hidden shape shown", [](GraphicControlsTest& t) { t.hidden->Visible = true; }, 60, 30, kYellow},
        {"the hidden shape shown, over Front", [](GraphicControlsTest& t) { t.hidden->Visible = true; }, 35, 25,
         kLime},
        {"an opaque caption", nullptr, 38, 44, kLime},
        {"a transparent caption shows Front", [](GraphicControlsTest& t) { t.over->Transparent = true; }, 38, 44,
         kBlue},
        {"a transparent caption over Back brought up",
         [](GraphicControlsTest& t) {
             // Back normally ends at y 40, above the point at 38,44. Moved to Top 30 it reaches
             // from 30 to 60 and covers it. Back is then raised over Front and the caption over
             // Back, so the red can only come through the caption.
             t.over->Transparent = true;
             t.back->Top = 30;
             t.back->BringToFront();
             t.over->BringToFront();
         },
         38, 44, kRed},
        {"Front moved: the old place is drawn again", [](GraphicControlsTest& t) { t.front->Top = 45; }, 35, 25,
         kRed},
        {"Back put on the panel, in the panel's pixels",
         [](GraphicControlsTest& t) {
             // The panel is at 55,25, so this 5x5 square covers 57,27 up to but not including
             // 62,32 of the form. The point 58,28 is inside.
             t.back->Parent = t.panel;
             t.back->SetBounds(2, 2, 5, 5);
         },
         58, 28, kRed},
        {"Back put on the panel leaves its old place", [](GraphicControlsTest& t) { t.back->Parent = t.panel; }, 15,
         15, kWhite},
        {"a disabled shape draws as before", [](GraphicControlsTest& t) { t.front->Enabled = false; }, 35, 25, kBlue},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.arrange) c.arrange(*this);
        // Whatever the arrangement left in the event queue is handled before the pixel is read.
        Pump();
        EXPECT_EQ(Pixel(c.x, c.y), c.colour) << std::hex << Pixel(c.x, c.y);
    }
}

// The regions that the form's window is asked to draw.
class PaintedRegions : public QObject {
public:
    explicit PaintedRegions(QWidget* w) { w->installEventFilter(this); }
    QRegion all;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Regions are added up, so several paints between two resets count as one area. Returning
        // false lets the window go on and draw.
        if (e->type() == QEvent::Paint) all += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

TEST_F(GraphicControlsTest, AGraphicRedrawsOnlyItsRectangleOnItsParent) {
    PaintedRegions painted(form->Widget());
    // The paints still due from showing the form are let through and forgotten, so that what
    // follows holds only what the test causes.
    Pump();
    painted.all = QRegion();
    over->Invalidate();
    Pump();
    EXPECT_EQ(painted.all, QRegion(35, 42, 10, 6));
    painted.all = QRegion();
    // Repaint draws before it returns, so no Pump stands between it and the check; Invalidate only
    // asks for a paint and needs one.
    over->Repaint();
    EXPECT_EQ(painted.all, QRegion(35, 42, 10, 6)) << "at once";
    painted.all = QRegion();
    over->Left = 5;
    Pump();
    EXPECT_EQ(painted.all, QRegion(35, 42, 10, 6) + QRegion(5, 42, 10, 6)) << "where it was and where it is";
    painted.all = QRegion();
    // The size and place stay the same here; the change of order alone must redraw Back's whole
    // rectangle, and nothing beyond it.
    back->BringToFront();
    Pump();
    EXPECT_EQ(painted.all, QRegion(10, 10, 40, 30));
}

TEST_F(GraphicControlsTest, AGraphicsPlacesAndHintsAreThoseOfItsParent) {
    // Front's corner is at 30,20, so its 1,2 is the form's 31,22.
    EXPECT_EQ(front->ClientToScreen(TPoint{1, 2}), form->ClientToScreen(TPoint{31, 22}));
    back->Parent = panel;
    back->SetBounds(3, 4, 5, 5);
    EXPECT_EQ(back->ClientToScreen(TPoint{0, 0}), panel->ClientToScreen(TPoint{3, 4}));
    EXPECT_EQ(back->ScreenToClient(panel->ClientToScreen(TPoint{3, 4})), (TPoint{0, 0}));
    EXPECT_TRUE(back->Showing());
    // Back's own Visible is not touched: a graphic on a hidden parent is not showing.
    panel->Visible = false;
    EXPECT_FALSE(back->Showing());
}

}  // namespace
