// Mouse and keys through the window system's path: capture, clicks, key
// preview, the caption drag.
#include "tests/platform/vcl/fixture.h"
#include <QHelpEvent>
#include <QToolTip>

namespace {

// The closures hold a pointer to this log, so it has to outlive the handlers it sets. In InputTest
// the form and its images are deleted in TearDown, while the log is a member that goes later, with
// the fixture.
struct MouseLog {
    std::vector<std::string> Events;
    // Attach assigns the handlers, so a test that sets its own OnMouseDown or OnClick afterwards
    // replaces the logging of that event and the log stays silent about it.
    void Attach(TControl* c, const std::string& name) {
        c->OnMouseDown = [this, name](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            Events.push_back(name + " down " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y) +
                             (s.Contains(ssShift) ? " shift" : ""));
        };
        c->OnMouseMove = [this, name](TObject*, TShiftState s, int x, int y) {
            // Only moves with the left button held are logged, so plain hovering adds nothing to
            // the lists that the tests compare.
            if (s.Contains(ssLeft)) Events.push_back(name + " drag " + std::to_string(x) + "," + std::to_string(y));
        };
        c->OnMouseUp = [this, name](TObject*, TMouseButton b, TShiftState, int x, int y) {
            Events.push_back(name + " up " + std::to_string(int(b)) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        c->OnClick = [this, name](TObject*) { Events.push_back(name + " click"); };
        c->OnDblClick = [this, name](TObject*) { Events.push_back(name + " dblclick"); };
    }
};

class InputTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        form = new TForm(Application);
        // The expected numbers below rest on this layout: the form at 100,100, thumb covering 20
        // to 60 both ways in it, and other starting at 150,20 with a size of 100 by 100.
        form->BorderStyle = bsNone;
        form->SetBounds(100, 100, 300, 200);
        thumb = new TImage(form);
        thumb->Name = u"Image_Thumb";
        thumb->Parent = form;
        thumb->SetBounds(20, 20, 40, 40);
        other = new TImage(form);
        other->Name = u"Image_Other";
        other->Parent = form;
        other->SetBounds(150, 20, 100, 100);
        log.Attach(thumb, "thumb");
        log.Attach(other, "other");
        form->Show();
    }
    void TearDown() override {
        // This also frees the two images, which the form owns. It must come before the base
        // TearDown, and nothing may use thumb or other after it.
        delete form;
        VclTest::TearDown();
    }
    TForm* form = nullptr;
    TImage* thumb = nullptr;
    TImage* other = nullptr;
    MouseLog log;
};

TEST_F(InputTest, CaptureKeepsMovesAndReleaseAtThePressedControl) {
    ASSERT_TRUE(vcl::test::MouseDown(thumb, mbLeft, 5, 6));
    // Over the other picture, then outside the window altogether.
    vcl::test::MouseMove(other, 10, 10, {ssLeft});
    vcl::test::MouseMove(form, 290, 190, {ssLeft});
    vcl::test::MouseUp(other, mbLeft, 30, 40);
    // All events carry thumb's coordinates. Point 10,10 of other is 160,30 in the form, and less
    // thumb's corner at 20,20 that gives 140,10. Likewise 290,190 becomes 270,170, and the release
    // at 30,40 of other is 180,60 in the form, so 160,40.
    std::vector<std::string> want = {"thumb down 0 5,6", "thumb drag 140,10", "thumb drag 270,170", "thumb up 0 160,40"};
    EXPECT_EQ(log.Events, want) << "the release outside gives no click either";
}

TEST_F(InputTest, ClickOnlyWhenReleasedInsideAndOnlyForTheLeftButton) {
    EXPECT_FALSE(vcl::test::Click(form, u"Image_Missing"));
    // The image is named Image_Thumb, so this lookup also shows that the case of a name does not
    // matter.
    vcl::test::Click(form, u"image_thumb", 3, 4);
    vcl::test::MouseDown(thumb, mbRight, 1, 1);
    vcl::test::MouseUp(thumb, mbRight, 1, 1);
    vcl::test::MouseDown(other, mbLeft, 2, 2, {ssShift});
    vcl::test::MouseUp(other, mbLeft, 2, 2);
    // The click is raised before the mouse-up of the same release. The right button, logged as 1,
    // gives a down and an up with no click between them.
    std::vector<std::string> want = {"thumb down 0 3,4", "thumb click",      "thumb up 0 3,4",   "thumb down 1 1,1",
                                     "thumb up 1 1,1",   "other down 0 2,2 shift", "other click", "other up 0 2,2"};
    EXPECT_EQ(log.Events, want);
}

TEST_F(InputTest, DoubleClickRaisesOnDblClick) {
    vcl::test::DblClick(other, 5, 5);
    ASSERT_GE(log.Events.size(), 5u);
    // Index 3 follows the down, click and up of the first press. The second press raises the
    // double click before its own mouse-down.
    EXPECT_EQ(log.Events[3], "other dblclick");
    EXPECT_EQ(log.Events[4], "other down 0 5,5");
}

TEST_F(InputTest, MouseButtonsShowInGetKeyStateWhilePressed) {
    vcl::test::MouseDown(thumb, mbLeft, 1, 1);
    // GetKeyState sets the top bit of its signed result while a key is down, so a negative value
    // means pressed.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    vcl::test::MouseUp(thumb, mbLeft, 1, 1);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    POINT p;
    vcl::test::MouseMove(thumb, 7, 8);
    ASSERT_TRUE(GetCursorPos(&p));
    // The simulated move must also set the position that GetCursorPos reports, in screen
    // coordinates, hence the conversion from the picture's own.
    TPoint expected = thumb->ClientToScreen({7, 8});
    EXPECT_EQ(p.x, expected.X);
    EXPECT_EQ(p.y, expected.Y);
}

TEST_F(InputTest, CaptionDragMovesTheFormUntilTheButtonIsUp) {
    // The drag handler of a borderless skinned window.
    thumb->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) {
        // This handler replaces the logging one, so no down entry is written. The capture is given
        // up before the command, so that the picture no longer holds the mouse when the form
        // starts to move.
        if (b != mbLeft) return;
        ReleaseCapture();
        form->Perform(WM_SYSCOMMAND, 0xF012, 0);
    };
    vcl::test::MouseDown(thumb, mbLeft, 10, 10);
    vcl::test::MouseMove(thumb, 30, 15, {ssLeft});
    // The mouse went from 10,10 to 30,15, which is 20 right and 5 down, so the form goes from
    // 100,100 to 120,105.
    EXPECT_EQ(form->Left, 120);
    EXPECT_EQ(form->Top, 105);
    vcl::test::MouseUp(thumb, mbLeft, 30, 15);
    // A move without a button: if the drag were still running, the form would follow it and Left
    // would change.
    vcl::test::MouseMove(thumb, 0, 0);
    EXPECT_EQ(form->Left, 120) << "the drag ended with the release";
    EXPECT_TRUE(std::none_of(log.Events.begin(), log.Events.end(), [](auto& e) { return e.find(" up ") != std::string::npos; }))
        << "the move loop eats the release";
}

TEST_F(InputTest, KeyPreviewGivesTheFormEveryKeyFirst) {
    auto* edit = new TEdit(form);
    edit->Parent = form;
    std::vector<std::string> seen;
    form->KeyPreview = true;
    form->OnKeyUp = [&](TObject* sender, WORD& key, TShiftState shift) {
        seen.push_back("form " + std::to_string(key) + (shift.Contains(ssCtrl) && shift.Contains(ssAlt) && shift.Contains(ssShift) ? " cas" : ""));
        EXPECT_EQ(sender, form);
    };
    edit->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { seen.push_back("edit " + std::to_string(key)); };
    // The form leaves the key as it is, so it goes on to the edit. The codes are those of the
    // letters: 83 for S and 81 for Q.
    vcl::test::KeyUp(edit, 'S', {ssCtrl, ssAlt, ssShift});
    form->KeyPreview = false;
    vcl::test::KeyUp(edit, 'Q');
    std::vector<std::string> want = {"form 83 cas", "edit 83", "edit 81"};
    EXPECT_EQ(seen, want);
}

TEST_F(InputTest, AFormCanSwallowAKeyBeforeTheControl) {
    auto* edit = new TEdit(form);
    edit->Parent = form;
    form->KeyPreview = true;
    // The key comes by reference, and setting it to zero tells the caller that it is used up.
    form->OnKeyDown = [](TObject*, WORD& key, TShiftState) { key = 0; };
    bool reached = false;
    edit->OnKeyDown = [&](TObject*, WORD&, TShiftState) { reached = true; };
    vcl::test::KeyDown(edit, VK_RETURN);
    EXPECT_FALSE(reached);
}

TEST_F(InputTest, AnExceptionInAHandlerIsShownNotPropagated) {
    // The handler replaces the logging click. The exception must end in one recorded box, whose
    // text gains a full stop and whose caption is the application's title.
    thumb->OnClick = [](TObject*) { throw EConvertError(u"'x' is not a valid integer value"); };
    Application->Title = u"Some Title";
    vcl::test::Click(thumb);
    auto boxes = vcl::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, u"'x' is not a valid integer value.");
    EXPECT_EQ(boxes[0].Caption, u"Some Title");
    EXPECT_EQ(boxes[0].Type, MB_OK | MB_ICONSTOP);
}

}  // namespace

namespace {

TEST_F(InputTest, AfterReleaseCaptureTheControlUnderTheCursorGetsTheRelease) {
    thumb->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) { ReleaseCapture(); };
    vcl::test::MouseDown(thumb, mbLeft, 5, 5);
    vcl::test::MouseMove(other, 10, 12, {ssLeft});
    vcl::test::MouseUp(other, mbLeft, 11, 13);
    // Without capture the coordinates are those of other itself, unlike in the capture test, where
    // they stay relative to thumb. The press is missing since its handler was replaced.
    std::vector<std::string> want = {"other drag 10,12", "other up 0 11,13"};
    EXPECT_EQ(log.Events, want) << "no click: the press was not on it";
}

TEST_F(InputTest, EnterAndLeaveFollowTheMouse) {
    std::vector<std::string> seen;
    thumb->OnMouseEnter = [&](TObject*) { seen.push_back("enter"); };
    thumb->OnMouseExit = [&](TObject*) { seen.push_back("exit"); };
    vcl::test::MouseMove(thumb, 5, 5);
    // Point 5,5 of the form lies outside the picture, which begins at 20,20, so this move is the
    // exit.
    vcl::test::MouseMove(form, 5, 5);
    // Out of the window from over the picture.
    vcl::test::MouseMove(thumb, 5, 5);
    // No move follows when the mouse leaves the window, so the exit has to come from Qt's leave
    // event alone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form->Widget(), &leave);
    EXPECT_EQ(seen, (std::vector<std::string>{"enter", "exit", "enter", "exit"}));
    EXPECT_TRUE(thumb->OnMouseLeave) << "the same event under its other name";
}

TEST_F(InputTest, HintsAndCursorsShowOverTheControl) {
    // The tip that the window shows at the picture's place.
    const auto tip = [&] {
        // A tip left from an earlier call would otherwise pass for the answer to this one. The
        // point 25,25 is 5,5 inside the picture.
        QToolTip::hideText();
        const QPoint at = form->Widget()->mapToGlobal(QPoint(25, 25));
        QHelpEvent ask(QEvent::ToolTip, QPoint(25, 25), at);
        QCoreApplication::sendEvent(form->Widget(), &ask);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    thumb->Hint = u"Image_Thumb";
    EXPECT_TRUE(tip().isEmpty()) << "ShowHint is off";
    thumb->ShowHint = true;
    EXPECT_EQ(tip(), "Image_Thumb");
    QToolTip::hideText();
    thumb->Cursor = crHandPoint;
    // The cursor is read from the form's widget, and it is a move over the picture that puts the
    // picture's cursor there.
    vcl::test::MouseMove(thumb, 5, 5);
    EXPECT_EQ(form->Widget()->cursor().shape(), Qt::PointingHandCursor);
    vcl::test::MouseMove(form, 5, 5);
    EXPECT_EQ(form->Widget()->cursor().shape(), Qt::ArrowCursor) << "off the picture";
}

}  // namespace

namespace {

TEST_F(InputTest, ModifiersOfTheMouseShowInGetKeyStateAndKeyPressCanSwallow) {
    vcl::test::MouseDown(thumb, mbLeft, 1, 1, {ssShift, ssCtrl});
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_GE(GetKeyState(VK_MENU), 0);
    // This release names no modifiers, so the simulated state of Shift is cleared along with the
    // button.
    vcl::test::MouseUp(thumb, mbLeft, 1, 1);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);

    auto* edit = new TEdit(form);
    edit->Parent = form;
    edit->OnKeyPress = [](TObject*, char16_t& ch) {
        // The character comes by reference, and zero drops it before the edit inserts it.
        if (ch < u'0' || ch > u'9') ch = 0;
    };
    vcl::test::KeyDown(edit, 'A');
    vcl::test::KeyDown(edit, '7');
    EXPECT_EQ(edit->Text(), u"7") << "the letter was swallowed, the digit typed";
}

}  // namespace
