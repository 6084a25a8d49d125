// The circular motion engine against the window layer's thread timers,
// fired by hand: orbits from the cos/sin table, the wrap of the angle, the
// sequence mode, and the timer's life.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/features/surround/circular_motion_mgr.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/sync.h"

using CIRCULAR_MOTION_MGR::_MOTION_POINT;
using CIRCULAR_MOTION_MGR::CCircularMotionMgr;

namespace {

// The centre in screen pixels, where y grows downwards. Offsets have y upwards, so an offset y of
// 40 shows as screen y 160.
constexpr int kCX = 300, kCY = 200;

// One callback as it arrived. The arrays are copied, so a check after several ticks still reads
// what each tick passed.
struct Call {
    int mode, value;
    std::vector<_MOTION_POINT> positions, offsets;
    bool nullArrays;
};
// Global because Record is a plain function with nowhere to carry a test object; SetUp empties it,
// or one test would count the calls of another.
std::vector<Call> g_Calls;

// With arrays present, value is their length; in sequence mode they are null and value is a
// sequence entry such as 11. The null checks therefore decide whether value may be used as a
// count.
int Record(int mode, int value, const _MOTION_POINT* positions, const _MOTION_POINT* offsets) {
    Call c{mode, value, {}, {}, positions == nullptr && offsets == nullptr};
    if (positions) c.positions.assign(positions, positions + value);
    if (offsets) c.offsets.assign(offsets, offsets + value);
    g_Calls.push_back(std::move(c));
    return 0;
}

class MotionEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        vcl::test::SetManualThreadTimers(true);
        g_Calls.clear();
        engine = std::make_unique<CCircularMotionMgr>();
        engine->Set_Callback(&Record);
    }
    void TearDown() override {
        // The engine goes before the Reset, so its timer is ended by its own destructor and not by
        // the test layer.
        engine.reset();
        vcl::test::Reset();
    }
    // A motion starting dx right of and dy above the centre.
    int Add(int dx, int dy, int step = 1) { return engine->Add_Motion(u"M", kCX, kCY, kCX + dx, kCY - dy, step); }
    // One period of every thread timer.
    int Tick() { return vcl::test::FireThreadTimers(); }
    std::vector<vcl::test::ThreadTimerRecord> Timers() const { return vcl::test::ThreadTimers(); }

    std::unique_ptr<CCircularMotionMgr> engine;
};

}  // namespace

TEST_F(MotionEngine, AStartVectorGivesRadiusAndWholeDegrees) {
    Add(30, 40);
    // The vector (30, 40) has the length sqrt(900 + 1600) = 50 and the angle 53.13 degrees, of
    // which the whole degrees, 53, are kept.
    EXPECT_EQ(engine->Motion(0).Radius(), 50.0f);
    EXPECT_EQ(engine->Motion(0).Angle(), 53);
    // At 53 degrees on radius 50 the products are 30.09 and 39.93. The fraction is cut, not
    // rounded, which gives 30 and 39; at 54 degrees 29.39 and 40.45 give 29 and 40.
    const _MOTION_POINT o = engine->Motion(0).Get_Offset();
    EXPECT_EQ(o.x, 30);
    EXPECT_EQ(o.y, 39);  // not quite the start point
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_EQ(Tick(), 1);
    EXPECT_EQ(engine->Motion(0).Angle(), 54);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].mode, 0);
    EXPECT_EQ(g_Calls[0].value, 1);
    EXPECT_EQ(g_Calls[0].offsets[0].x, 29);
    EXPECT_EQ(g_Calls[0].offsets[0].y, 40);
    EXPECT_EQ(g_Calls[0].positions[0].x, kCX + 29);
    EXPECT_EQ(g_Calls[0].positions[0].y, kCY - 40);
}

TEST_F(MotionEngine, StepsTurnBothWaysAndWrapThroughZero) {
    struct Case {
        int dx, dy, step, startAngle, angle, offX, offY;
    };
    // The cut goes towards zero on both sides: at 91 degrees 100 * cos is -1.75 and gives -1, not
    // -2. The vector (100, -1) lies at 359.43 degrees, starts as 359 and wraps to 0 with one step.
    const Case cases[] = {
        {0, 100, 1, 90, 91, -1, 99},
        {0, 100, -1, 90, 89, 1, 99},
        {100, -1, 1, 359, 0, 100, 0},
        {100, 0, -1, 0, 359, 99, -1},
        {0, 0, 1, 0, 1, 0, 0},  // the centre stays the centre
    };
    for (const Case& c : cases) {
        // Each case gets a fresh engine and an empty call list. After the loop the framework runs
        // TearDown once more, where resetting the null pointer does nothing.
        SetUp();
        Add(c.dx, c.dy, c.step);
        EXPECT_EQ(engine->Motion(0).Angle(), c.startAngle);
        ASSERT_EQ(engine->Start(), 0);
        Tick();
        EXPECT_EQ(engine->Motion(0).Angle(), c.angle) << c.dx << "," << c.dy << " step " << c.step;
        ASSERT_EQ(g_Calls.size(), 1u);
        EXPECT_EQ(g_Calls[0].offsets[0].x, c.offX);
        EXPECT_EQ(g_Calls[0].offsets[0].y, c.offY);
        TearDown();
    }
}

TEST_F(MotionEngine, StartStopAndTheTimerPeriod) {
    // Start with no motions returns 1 and must not leave a timer behind.
    EXPECT_EQ(engine->Start(), 1);  // no motions
    EXPECT_TRUE(Timers().empty());
    engine->Stop();  // stopped: nothing
    Add(50, 0);
    engine->Set_Interval(35);
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_EQ(Timers().size(), 1u);
    EXPECT_EQ(Timers()[0].Elapse, 35u);
    // Start while running keeps the timer and its period.
    engine->Set_Interval(70);
    EXPECT_EQ(engine->Start(), 0);
    ASSERT_EQ(Timers().size(), 1u);
    EXPECT_EQ(Timers()[0].Elapse, 35u);
    engine->Stop();
    EXPECT_TRUE(Timers().empty());
    EXPECT_FALSE(engine->Is_Running());
    EXPECT_EQ(Tick(), 0);
    EXPECT_TRUE(g_Calls.empty());
    ASSERT_EQ(engine->Start(), 0);
    // The period is read when the timer is made, so the 70 set during the first run counts only
    // after Stop and Start.
    EXPECT_EQ(Timers()[0].Elapse, 70u);
}

TEST_F(MotionEngine, APeriodOfZeroOrLessKeepsThePeriodItHad) {
    Add(50, 0);
    for (int bad : {0, -20}) {
        engine->Set_Interval(bad);
        // 20 is the period a new engine has; neither refused value may replace it.
        EXPECT_EQ(engine->Interval(), 20) << bad;
    }
    ASSERT_EQ(engine->Start(), 0);
    EXPECT_EQ(Timers()[0].Elapse, 20u);
}

TEST_F(MotionEngine, AFailedTimerIsReportedAndLeavesTheEngineStopped) {
    Add(50, 0);
    vcl::test::SetThreadTimerFailure(true);
    EXPECT_EQ(engine->Start(), 4);
    EXPECT_FALSE(engine->Is_Running());
    vcl::test::SetThreadTimerFailure(false);
    // Not counted as running, so the next Start makes the timer.
    ASSERT_EQ(engine->Start(), 0);
    EXPECT_TRUE(engine->Is_Running());
    EXPECT_EQ(Timers().size(), 1u);
}

TEST_F(MotionEngine, ATickAfterTheEngineIsGoneReachesNothing) {
    Add(50, 0);
    ASSERT_EQ(engine->Start(), 0);
    engine.reset();
    EXPECT_EQ(CCircularMotionMgr::Instance(), nullptr);
    EXPECT_TRUE(Timers().empty());
    // The timer procedure is static and gets no engine pointer, so it has to notice by itself that
    // no instance exists.
    CCircularMotionMgr::CircularMotionTimerProc(nullptr, WM_TIMER, 1, 0);  // as a message already queued
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(MotionEngine, TheTimerResolutionIsAskedForTheEnginesLife) {
    // Counted from the present value, as the fixture's own engine is alive and has its request
    // open too.
    const int before = win::TimerResolutionRequests();
    {
        CCircularMotionMgr second;
        EXPECT_EQ(win::TimerResolutionRequests(), before + 1);
        EXPECT_EQ(second.Timer_Resolution(), 10000u);
    }
    EXPECT_EQ(win::TimerResolutionRequests(), before);
}

TEST_F(MotionEngine, SequenceModeStepsTheStoredValuesBothWays) {
    // Set_Sequence gets a bare pointer without a length, so the number of motions has to match the
    // eight values.
    for (int i = 0; i < 8; ++i) Add(50, i);
    engine->Set_Mode(1);
    const int values[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    ASSERT_EQ(engine->Set_Sequence(values), 0);
    engine->Set_Direction(1, -1);
    ASSERT_EQ(engine->Start(), 0);
    // Eight ticks visit the entries 1 to 7 and then 0, one full round.
    for (int i = 0; i < 8; ++i) Tick();
    ASSERT_EQ(g_Calls.size(), 8u);
    EXPECT_EQ(g_Calls[0].value, 11);  // from index 0 forwards: entry 1 first
    EXPECT_EQ(g_Calls[6].value, 17);
    EXPECT_EQ(g_Calls[7].value, 10);  // past the end: entry 0
    EXPECT_TRUE(g_Calls[0].nullArrays);
    EXPECT_EQ(g_Calls[0].mode, 1);

    g_Calls.clear();
    ASSERT_EQ(engine->Set_Sequence(values), 0);
    // The timer still runs: a new sequence and a new direction count without a Stop and Start.
    engine->Set_Direction(-1, -1);
    Tick();
    Tick();
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[0].value, 17);  // backwards from 0: the last entry
    EXPECT_EQ(g_Calls[1].value, 16);
}

TEST_F(MotionEngine, ASequenceTickWithoutASequenceDoesNothing) {
    Add(50, 0);
    engine->Set_Mode(1);
    ASSERT_EQ(engine->Start(), 0);
    // The timer itself fires, hence 1, but without stored values no callback may follow.
    EXPECT_EQ(Tick(), 1);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(MotionEngine, SetSequenceWithoutMotionsKeepsNothingNew) {
    const int values[1] = {4};
    EXPECT_EQ(engine->Set_Sequence(values), 1);
}

TEST_F(MotionEngine, PositionsAndResetsDeriveAgainAndRefuseIndicesPastTheEnd) {
    Add(100, 0);
    Add(0, 60);
    // Two motions have the indices 0 and 1, so 2 is the first one past the end; -1 is not refused,
    // it means all of them.
    EXPECT_EQ(engine->Set_Position(kCX, kCY - 40, 2), 1);
    EXPECT_EQ(engine->Reset_Motion(2), 1);
    ASSERT_EQ(engine->Set_Position(kCX - 20, kCY, 0), 0);
    EXPECT_EQ(engine->Motion(0).Radius(), 20.0f);
    EXPECT_EQ(engine->Motion(0).Angle(), 180);
    // -1: every motion from the same screen point.
    ASSERT_EQ(engine->Set_Position(kCX, kCY + 30, -1), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(engine->Motion(i).Radius(), 30.0f);
        EXPECT_EQ(engine->Motion(i).Angle(), 270);
    }
    // The reset goes back to the points given to Add_Motion, not to those of Set_Position: radius
    // 100 at 0 degrees and radius 60 at 90.
    ASSERT_EQ(engine->Reset_Motion(-1), 0);
    EXPECT_EQ(engine->Motion(0).Angle(), 0);
    EXPECT_EQ(engine->Motion(0).Radius(), 100.0f);
    EXPECT_EQ(engine->Motion(1).Angle(), 90);
    EXPECT_EQ(engine->Motion(1).Radius(), 60.0f);
}

TEST_F(MotionEngine, DirectionChangesAtTheNextTickAndANullCallbackStillAdvances) {
    Add(0, 100);
    engine->Set_Callback(nullptr);
    ASSERT_EQ(engine->Start(), 0);
    Tick();
    EXPECT_EQ(engine->Motion(0).Angle(), 91);
    ASSERT_NE(engine->Positions(), nullptr);
    EXPECT_EQ(engine->Positions()[0].x, kCX - 1);
    engine->Set_Direction(-1, -1);
    // From 91 degrees two ticks backwards pass 90 and end at 89.
    Tick();
    Tick();
    EXPECT_EQ(engine->Motion(0).Angle(), 89);
}

TEST_F(MotionEngine, BuffersFollowTheMotionsCountedAtStart) {
    Add(50, 0);
    ASSERT_EQ(engine->Start(), 0);
    Add(0, 50);  // while running: no room in the buffers yet
    Tick();
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].value, 1);
    engine->Stop();
    ASSERT_EQ(engine->Start(), 0);
    Tick();
    ASSERT_EQ(g_Calls.size(), 2u);
    EXPECT_EQ(g_Calls[1].value, 2);
    EXPECT_EQ(g_Calls[1].positions[1].y, kCY - 49);  // 91 degrees on radius 50
}
