// The panel slider on both axes: placing a step, the drag with its grip,
// the refused moves past either end, the fill rules and what a move brings
// to the front.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <string>

#include "app/core/slider.h"
#include "app/features/common/feature_slider.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/text.h"

namespace {

using namespace FEATURE_MGR;
using PANEL_BINDER::_BINDING;
using PANEL_BINDER::_PANEL_CONTROL;

// The names have to match those given to the controls in SetUp, as the panel ties a row to a
// control by name. The sliders in the tests refer to the same names.
constexpr _PANEL_CONTROL kRows[] = {
    {u"Image_S_Thumb", _BINDING::IMAGE},
    {u"Shape_S_Bar", _BINDING::SHAPE},
    {u"Label_S_Value", _BINDING::SKIN_LABEL},
    {u"Image_S_Other", _BINDING::IMAGE},
};

// Holds a small window with one thumb, fill and value label, and the numbers a slider works on.
// The tests build their own CSlider over these fields, which it reads and writes in place, so a
// test can change a setting or look at the drag state directly.
class SliderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        form = new TForm(Application);
        form->SetBounds(0, 0, 600, 600);
        thumb = Add<TImage>(u"Image_S_Thumb", 100, 400, 20, 24);
        fill = Add<TShape>(u"Shape_S_Bar", 90, 300, 5, 5);
        value = Add<TLabel>(u"Label_S_Value", 0, 0, 30, 16);
        other = Add<TImage>(u"Image_S_Other", 0, 0, 10, 10);  // a sibling stacked above the thumb
        // Comes after the controls are made, as they have to be on the window to be collected.
        panel.Collect(form, kRows, 2);
    }
    void TearDown() override {
        // Deleting the form also deletes the controls, which were created with it as their owner.
        // Events still waiting are run afterwards, so that none is left for the next test.
        delete form;
        vcl::test::Reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    template <class T>
    T* Add(const char16_t* name, int l, int t, int w, int h) {
        auto* c = new T(form);
        c->Name = name;
        // The parent puts the control into the form's Controls list, on which ThumbOnTop relies;
        // the owner given to the constructor only decides its lifetime.
        c->Parent = form;
        c->SetBounds(l, t, w, h);
        return c;
    }
    // The last control in the list is the one drawn on top.
    bool ThumbOnTop() const { return form->Controls(form->ControlCount() - 1) == thumb; }

    TForm* form = nullptr;
    TImage* thumb = nullptr;
    TShape* fill = nullptr;
    TLabel* value = nullptr;
    TImage* other = nullptr;
    PANEL_BINDER::CBoundPanel panel;
    // The default range is 120 pixels in 30 steps, 4 pixels each. Sliders get the addresses of
    // these numbers, so a change after construction counts from the next call.
    int minPos = 100, maxPos = 220, parts = 30, barShapePos = 536;
    // The drag state lives outside the slider, which takes references to it: Press sets the flag
    // and the grip, Release clears the flag.
    bool dragging = false;
    int gripX = 0, gripY = 0;
};

TEST_F(SliderTest, StepsAndPositionsFollowTheAxisAndItsPlacingRule) {
    const _SLIDER horizontal{u"Image_S_Thumb"};
    const _SLIDER vertical{u"Image_S_Thumb", nullptr, nullptr, _SLIDER_AXIS::VERTICAL};
    const _SLIDER verticalForward{u"Image_S_Thumb", nullptr, nullptr, _SLIDER_AXIS::VERTICAL,
                                  _FILL_REACH::PLUS_10, _FILL_SHORT::AS_IS, false, false, true,
                                  _VERTICAL_PLACE::FORWARD_SWAPPED};
    // Makes the range 115 pixels, or 3.83 a step, so that steps no longer fall on whole pixels and
    // the rounding can be seen.
    minPos = 105;
    struct Case {
        const _SLIDER* look;
        // Step 10 lies 38.33 pixels from its end. Horizontally that is 105 + 38.33, placed at 143,
        // and 38 / 3.83 = 9.91 reads back as 9. Vertically the exact place is 181.67: the reverse
        // rule gives 182, which reads back as 9, and the swapped forward rule gives 181, where 39
        // / 3.83 = 10.17 reads back as 10.
        int step, position, readBack;
    } const cases[] = {
        {&horizontal, 10, 143, 9},  // the read-back loses a step
        {&horizontal, 0, 105, 0},
        {&horizontal, 30, 220, 30},
        {&vertical, 10, 182, 9},
        {&verticalForward, 10, 181, 10},
        {&verticalForward, 30, 105, 30},
        {&vertical, 0, 220, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        CSlider slider(*c.look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
        // Ties the slider to the controls of the panel, which Show needs to move the thumb.
        // Position_Of and Step_Of are plain arithmetic and are used without it in the next test.
        slider.Resolve(panel);
        EXPECT_EQ(slider.Position_Of(c.step), c.position);
        EXPECT_EQ(slider.Step_Of(c.position), c.readBack);
        slider.Show(c.step);
        EXPECT_EQ(c.look->Axis == _SLIDER_AXIS::VERTICAL ? thumb->Top() : thumb->Left(), c.position);
        EXPECT_EQ(slider.Thumb_Step(), c.readBack);
    }
}

// Reading to the nearest step: every placed step reads back as itself on
// both axes, the ends and the positions past them give the end steps, and a
// position between two steps goes to the closer one.
TEST_F(SliderTest, TheNearestStepReadsEveryPlacedStepBack) {
    minPos = 105;
    // Over 115 pixels these give steps of 3.83, 16.43 and exactly 1 pixel. With more steps than
    // pixels two steps would share a position and could not both read back.
    for (int steps : {30, 7, 115}) {
        parts = steps;
        for (const _SLIDER_AXIS axis : {_SLIDER_AXIS::HORIZONTAL, _SLIDER_AXIS::VERTICAL}) {
            _SLIDER look{u"Image_S_Thumb", nullptr, nullptr, axis};
            look.VerticalPlace = _VERTICAL_PLACE::FORWARD_SWAPPED;
            look.NearestStep = true;
            CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
            const bool vertical = axis == _SLIDER_AXIS::VERTICAL;
            SCOPED_TRACE(std::to_string(steps) + (vertical ? " vertical" : " horizontal"));
            for (int step = 0; step <= steps; ++step) EXPECT_EQ(slider.Step_Of(slider.Position_Of(step)), step) << step;
            // Low is where step 0 lies, not the smaller number: on the vertical axis that is the
            // bottom end, 220. Outward then points down, so the positions tried are 260 and 65,
            // and on the horizontal axis 65 and 260.
            const int low = vertical ? maxPos : minPos, high = vertical ? minPos : maxPos;
            const int outward = vertical ? 1 : -1;
            EXPECT_EQ(slider.Step_Of(low + 40 * outward), 0);
            EXPECT_EQ(slider.Step_Of(high - 40 * outward), steps);
        }
    }
    // 30 steps over 105..220 are 3.83 pixels wide: 143 lies at 9.91 steps, 140 at 9.13.
    parts = 30;
    _SLIDER look{u"Image_S_Thumb"};
    look.NearestStep = true;
    CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
    EXPECT_EQ(slider.Step_Of(143), 10);
    EXPECT_EQ(slider.Step_Of(140), 9);
    parts = 0;  // no steps count as one
    // The whole 115 pixels are one step now: 65 / 115 = 0.57 goes to 1, and 55 / 115 = 0.48 goes
    // to 0.
    EXPECT_EQ(slider.Step_Of(170), 1);
    EXPECT_EQ(slider.Step_Of(160), 0);
}

TEST_F(SliderTest, ShowingAStepPlacesTheThumbTheFillAndTheValue) {
    const _SLIDER look{u"Image_S_Thumb", u"Shape_S_Bar", u"Label_S_Value"};
    CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
    slider.Resolve(panel);
    slider.Show(40);  // past the last step: not limited
    EXPECT_EQ(thumb->Left, Step_To_ThumbPos({100, 220, SliderParts(30)}, 40));
    // Step 40 puts the thumb at 100 + 40 * 4 = 260, so the fill is 260 - 90 + 10 = 180 wide.
    EXPECT_EQ(fill->Width, thumb->Left - 90 + 10);
    EXPECT_EQ(value->Caption(), u"40");
    // Steps of zero or less count as one.
    parts = 0;
    EXPECT_EQ(slider.Position_Of(1), 220);
    // Without NearestStep the part step is dropped: 60 of 120 pixels is half a step and reads as
    // 0.
    EXPECT_EQ(slider.Step_Of(160), 0);
}

// A drag on each axis: the grip stays under the pointer, the bounds are
// allowed, a move past either end is dropped as a whole.
TEST_F(SliderTest, ADragMovesWithTheGripAndDropsMovesOutsideTheRange) {
    struct Move {
        // The new position is the old one plus the pointer minus the grip, because the pointer is
        // measured from the thumb itself. From 160 with grip 10, a pointer at 22 gives 172.
        int pointer;  // X or Y inside the thumb
        _DRAG_MOVE result;
        int position;  // the thumb afterwards
    };
    struct Case {
        _SLIDER_AXIS axis;
        int start, grip;
        // The moves build on each other. At 100 a pointer of 9 would give 99 and is refused, so
        // the next move still starts from 100 and 130 takes it to 220.
        std::vector<Move> moves;
    } const cases[] = {
        {_SLIDER_AXIS::HORIZONTAL, 160, 10,
         {{22, _DRAG_MOVE::MOVED, 172}, {-62, _DRAG_MOVE::MOVED, 100}, {9, _DRAG_MOVE::REFUSED, 100},
          {130, _DRAG_MOVE::MOVED, 220}, {11, _DRAG_MOVE::REFUSED, 220}, {-500, _DRAG_MOVE::REFUSED, 220}}},
        {_SLIDER_AXIS::VERTICAL, 150, 5,
         {{8, _DRAG_MOVE::MOVED, 153}, {-48, _DRAG_MOVE::MOVED, 100}, {4, _DRAG_MOVE::REFUSED, 100},
          {125, _DRAG_MOVE::MOVED, 220}, {6, _DRAG_MOVE::REFUSED, 220}}},
    };
    for (const Case& c : cases) {
        const bool vertical = c.axis == _SLIDER_AXIS::VERTICAL;
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        const _SLIDER look{u"Image_S_Thumb", nullptr, u"Label_S_Value", c.axis};
        CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
        slider.Resolve(panel);
        thumb->SetBounds(vertical ? 100 : c.start, vertical ? c.start : 400, 20, 24);
        EXPECT_EQ(slider.Move(thumb, c.grip, c.grip), _DRAG_MOVE::IDLE);  // no press yet
        EXPECT_EQ(thumb->Left, vertical ? 100 : c.start);
        // The other axis gets 99, so a slider that took its grip from the wrong coordinate would
        // fail the check of the grip and the positions below.
        slider.Press(vertical ? 99 : c.grip, vertical ? c.grip : 99);
        EXPECT_TRUE(dragging);
        EXPECT_EQ(vertical ? gripY : gripX, c.grip);
        for (const Move& m : c.moves) {
            SCOPED_TRACE(m.pointer);
            // A refused move has to leave the label alone too, so its text is kept for comparison.
            const std::u16string before = value->Caption();
            EXPECT_EQ(slider.Move(thumb, vertical ? 0 : m.pointer, vertical ? m.pointer : 0), m.result);
            EXPECT_EQ(vertical ? thumb->Top() : thumb->Left(), m.position);
            EXPECT_EQ(vertical ? thumb->Left() : thumb->Top(), vertical ? 100 : 400);  // the other axis stays
            if (m.result == _DRAG_MOVE::MOVED) EXPECT_EQ(value->Caption(), win::Format(u"%i", slider.Step_Of(m.position)));
            else EXPECT_EQ(value->Caption(), before);
        }
        slider.Release();
        EXPECT_FALSE(dragging);
        EXPECT_EQ(slider.Move(thumb, 1, 1), _DRAG_MOVE::IDLE);
    }
}

TEST_F(SliderTest, AMoveOfNoControlIsRefused) {
    const _SLIDER look{u"Image_S_Thumb"};
    CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
    // Pressed first, because a move without a press is idle and would never reach the check of the
    // control.
    slider.Press(0, 0);
    EXPECT_EQ(slider.Move(nullptr, 5, 5), _DRAG_MOVE::REFUSED);
    EXPECT_TRUE(slider.Is_Thumb(thumb));
    EXPECT_FALSE(slider.Is_Thumb(other));
    EXPECT_FALSE(slider.Is_Thumb(nullptr));
}

// The fill rules: horizontally the width to the thumb's position plus the
// reach, vertically from the thumb down to the foot.
TEST_F(SliderTest, TheFillFollowsTheThumbByItsRule) {
    struct Case {
        const char* what;
        _SLIDER_AXIS axis;
        _FILL_REACH reach;
        _FILL_SHORT shortRule;
        // Where the thumb is after the drag. For a horizontal 150 the fill is 150 - 90 + 10 = 70
        // wide, or 72 with half of the thumb's height of 24. For a vertical 400 it starts at 412
        // and is 536 - 412 = 124 high.
        int position;
        // The lower end of a vertical fill. With the thumb at 395 and the foot at 400 the fill
        // would start below its foot: KEEP leaves the height of 5, ZERO makes it 0, and in both
        // cases the top still moves.
        int foot;
        TRect fill;  // the shape afterwards
    } const cases[] = {
        {"horizontal, 10 past the left edge", _SLIDER_AXIS::HORIZONTAL, _FILL_REACH::PLUS_10, _FILL_SHORT::AS_IS,
         150, 0, Bounds(90, 300, 70, 5)},
        {"horizontal, at the shape's left, as is", _SLIDER_AXIS::HORIZONTAL, _FILL_REACH::PLUS_10,
         _FILL_SHORT::AS_IS, 90, 0, Bounds(90, 300, 10, 5)},
        {"horizontal, at the shape's left, zero", _SLIDER_AXIS::HORIZONTAL, _FILL_REACH::PLUS_10, _FILL_SHORT::ZERO,
         90, 0, Bounds(90, 300, 0, 5)},
        {"horizontal, one past it, zero rule", _SLIDER_AXIS::HORIZONTAL, _FILL_REACH::PLUS_10, _FILL_SHORT::ZERO, 91,
         0, Bounds(90, 300, 11, 5)},
        {"horizontal, half the thumb's height", _SLIDER_AXIS::HORIZONTAL, _FILL_REACH::HALF_THUMB_HEIGHT,
         _FILL_SHORT::ZERO, 150, 0, Bounds(90, 300, 72, 5)},
        {"vertical, from the centre", _SLIDER_AXIS::VERTICAL, _FILL_REACH::HALF_THUMB_HEIGHT, _FILL_SHORT::KEEP, 400,
         536, Bounds(90, 412, 5, 124)},
        {"vertical, below the foot, kept", _SLIDER_AXIS::VERTICAL, _FILL_REACH::HALF_THUMB_HEIGHT, _FILL_SHORT::KEEP,
         395, 400, Bounds(90, 407, 5, 5)},
        {"vertical, below the foot, zero", _SLIDER_AXIS::VERTICAL, _FILL_REACH::PLUS_10, _FILL_SHORT::ZERO, 395, 400,
         Bounds(90, 405, 5, 0)},
        {"vertical, 10 below the thumb", _SLIDER_AXIS::VERTICAL, _FILL_REACH::PLUS_10, _FILL_SHORT::ZERO, 300, 400,
         Bounds(90, 310, 5, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill->SetBounds(90, 300, 5, 5);
        // A range wide enough that no position in the table is refused.
        minPos = 0;
        maxPos = 600;
        barShapePos = c.foot;
        const _SLIDER look{u"Image_S_Thumb", u"Shape_S_Bar", nullptr, c.axis, c.reach, c.shortRule};
        CSlider slider(look, {&minPos, &maxPos, &parts, &barShapePos}, {dragging, gripX, gripY});
        slider.Resolve(panel);
        // The thumb starts 10 short of the wanted position. A grip of 10 and a pointer at 20 then
        // move it by exactly 10.
        thumb->SetBounds(c.axis == _SLIDER_AXIS::VERTICAL ? 100 : c.position - 10,
                         c.axis == _SLIDER_AXIS::VERTICAL ? c.position - 10 : 400, 20, 24);
        slider.Press(10, 10);
        ASSERT_EQ(slider.Move(thumb, 20, 20), _DRAG_MOVE::MOVED);
        EXPECT_EQ(fill->BoundsRect(), c.fill);
    }
}

// A slider whose short rule holds for drags only: a shown step fills as is,
// a drag to the same place empties the fill.
TEST_F(SliderTest, AShortRuleForDragsOnlyLeavesShownStepsAsTheyAre) {
    minPos = 80;
    maxPos = 200;
    parts = 120;
    // The last true limits the short rule to drags. The range is 120 pixels in 120 steps, so a
    // step is one pixel.
    const _SLIDER look{u"Image_S_Thumb", u"Shape_S_Bar", nullptr, _SLIDER_AXIS::HORIZONTAL, _FILL_REACH::PLUS_10,
                       _FILL_SHORT::ZERO, false, false, true, _VERTICAL_PLACE::REVERSE, false, true};
    CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
    slider.Resolve(panel);
    slider.Show(5);  // Left 85, five short of the fill's left edge
    EXPECT_EQ(thumb->Left, 85);
    EXPECT_EQ(fill->Width, 5);
    slider.Press(0, 0);
    // The pointer is at the grip, so the thumb stays at 85, but the move still counts and the fill
    // is worked out again, this time with the short rule.
    ASSERT_EQ(slider.Move(thumb, 0, 0), _DRAG_MOVE::MOVED);
    EXPECT_EQ(fill->Width, 0);
}

// One vertical slider placed either way by the caller.
TEST_F(SliderTest, AShownStepTakesThePlacementItIsGiven) {
    minPos = 105;
    const _SLIDER look{u"Image_S_Thumb", nullptr, nullptr, _SLIDER_AXIS::VERTICAL};
    CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
    slider.Resolve(panel);
    // The placement holds for this call only; the last Show below is back at the look's own rule.
    slider.Show(10, _VERTICAL_PLACE::FORWARD_SWAPPED);
    EXPECT_EQ(thumb->Top, 181);
    slider.Show(10, _VERTICAL_PLACE::REVERSE);
    EXPECT_EQ(thumb->Top, 182);
    slider.Show(10);  // the look's own rule
    EXPECT_EQ(thumb->Top, 182);
}

// Which moves bring the thumb above its siblings and let pending messages
// run: none, only refused ones, or every one.
TEST_F(SliderTest, FrontAndMessagesAsTheSliderAsks) {
    struct Case {
        bool frontOnRefuse, frontOnMove;
        int pointer;
        bool front;
    } const cases[] = {
        {false, false, 500, false}, {false, false, 20, false}, {true, false, 500, true},
        {true, false, 20, false},   {true, true, 20, true},    {true, true, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frontOnRefuse << c.frontOnMove << " " << c.pointer);
        // Each case needs the thumb below its sibling at the start, as an earlier case may have
        // left it on top.
        other->BringToFront();
        ASSERT_FALSE(ThumbOnTop());
        thumb->SetBounds(150, 400, 20, 24);
        _SLIDER look{u"Image_S_Thumb"};
        look.FrontOnRefuse = c.frontOnRefuse;
        look.FrontOnMove = c.frontOnMove;
        CSlider slider(look, {&minPos, &maxPos, &parts}, {dragging, gripX, gripY});
        // With the thumb at 150 and a grip of 10, a pointer at 500 asks for 640 and is refused,
        // and one at 20 gives 160 and is allowed.
        slider.Press(10, 10);
        bool ran = false;
        // A queued call runs only when events are processed, so the flag tells whether Move let
        // pending messages run.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
        slider.Move(thumb, c.pointer, 0);
        EXPECT_EQ(ThumbOnTop(), c.front);
        EXPECT_EQ(ran, c.front);
        // Runs the queued call if Move did not. It holds a reference to a local of this round and
        // must not outlive it.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace
