// The equaliser's display rules: the dB scale of the band sliders on both
// layouts, where a value puts a thumb and its bar, and the two comparisons
// of rows at a tenth of a dB.
#include <climits>

#include "tests/app/features/equaliser/eq_fixture.h"

using namespace eq_test;

namespace {

class EqDisplayTest : public EqTest {};

TEST_F(EqDisplayTest, TheScaleRunsFromTheBaseUpByParts) {
    struct Case {
        int layout, minPos, maxPos, parts, position;
        float dB;
    } const cases[] = {
        {1, 60, 232, 24, 232, -12.0f}, {1, 60, 232, 24, 60, 12.0f},   {1, 60, 232, 24, 146, 0.0f},
        {2, 345, 520, 12, 520, -6.0f}, {2, 345, 520, 12, 345, 6.0f},  {2, 345, 520, 12, 403, 2.022857f},
        {2, 345, 520, 12, 550, -8.057143f},  // not clamped
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.layout << " " << k.position);
        mgr.m_UIType = k.layout;
        mgr.m_Config.Min_dB = -6.0f;
        EXPECT_NEAR(mgr.ThumbPos_To_dB(k.minPos, k.maxPos, k.parts, k.position), k.dB, 1e-4);
    }
    // The way back truncates toward zero.
    mgr.m_UIType = 2;
    EXPECT_EQ(mgr.dB_To_ThumbPos(345, 520, 12, 2.0f), 403);
    EXPECT_EQ(mgr.dB_To_ThumbPos(345, 520, 12, 0.0f), 432);
    EXPECT_EQ(mgr.dB_To_ThumbPos(345, 520, 12, 9.0f), 301);
    // A place past int's range stays on its side of the track.
    EXPECT_EQ(mgr.dB_To_ThumbPos(0, 1000000000, 1, -100.0f), INT_MAX);
    EXPECT_EQ(mgr.dB_To_ThumbPos(0, 1000000000, 1, 100.0f), INT_MIN);
}

TEST_F(EqDisplayTest, ThumbsAndBarsStayOnTheirTrack) {
    ASSERT_EQ(StartUp(EqConfig()), 0);
    const float row[10] = {2.0f, 9.0f, -9.0f, 6.0f, -6.0f, 0, 0, 0, 0, 0};
    mgr.Refresh_Band_UI(row, 5);
    const int tops[5] = {403, 345, 520, 345, 520};
    for (int b = 1; b <= 5; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Thumb(b)->Top, tops[b - 1]);
        EXPECT_EQ(BarShape(b)->Top, tops[b - 1] + 12);
        EXPECT_EQ(BarShape(b)->Height, std::max(536 - (tops[b - 1] + 12), 0));
    }
    // A foot above the thumb gives an empty bar.
    mgr.m_Config.BarShapePos = 400;
    mgr.Refresh_Band_UI(row, 1);
    EXPECT_EQ(BarShape(1)->Height, 0);
    // Bands past the count stay where they are.
    EXPECT_EQ(Thumb(6)->Top, 446);
}

TEST_F(EqDisplayTest, RowsCompareAtATenthOfADb) {
    struct Case {
        float a, b;
        bool changed;
    } const cases[] = {{1.04f, 1.0f, false}, {1.1f, 1.0f, true}, {-0.05f, 0.05f, false}, {-0.1f, 0.0f, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.a << " " << k.b);
        const float a[2] = {0.0f, k.a}, b[2] = {0.0f, k.b};
        EXPECT_EQ(EQ_MGR::CEqMgr::Is_Profile_dB_Changed(a, b, 2), k.changed);
        EXPECT_FALSE(EQ_MGR::CEqMgr::Is_Profile_dB_Changed(a, b, 1));
    }
    const float zeros[3] = {0.09f, -0.09f, 0.0f}, notZero[3] = {0.0f, 0.0f, -0.1f};
    win::DebugCapture log;
    EXPECT_TRUE(EQ_MGR::CEqMgr::Is_All_dB_Zero(zeros, 3));
    EXPECT_TRUE(log.Contains(u"@@@@@ ALL current EQ dB ZERO! @@@@@\n"));
    EXPECT_FALSE(EQ_MGR::CEqMgr::Is_All_dB_Zero(notZero, 3));
    EXPECT_TRUE(EQ_MGR::CEqMgr::Is_All_dB_Zero(notZero, 0));
}

}  // namespace
