// The speaker regions: the ring and sector tests with their strict borders,
// the distances and angles of the position block and the angle order.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/features/surround/velquin_region_mgr.h"

using VELQUIN_REGION_MGR::CVelquinRegionMgr;
using VELQUIN_REGION_MGR::SurroundDataT;

namespace {

constexpr int kCX = 200, kCY = 150, kHalf = 10;

// Every speaker: ring 40..100 (icon centre distance + 10), sector 30..150;
// RS (5) takes 30 and 330 as the wedge round 0 degrees.
CVelquinRegionMgr Regions() {
    CVelquinRegionMgr r;
    r.Set_Center(kCX, kCY);
    for (int i = 0; i < 8; ++i) {
        r.Set_HalfSize(i, kHalf);
        r.Set_Region(i, 30, i == 5 ? 330 : 150, 40, 100);
    }
    return r;
}

// The top-left of an icon whose centre lies at (dx, dy) from the centre, y up.
SurroundDataT At(int dx, int dy) { return {kCX + dx - kHalf, kCY - dy - kHalf}; }

}  // namespace

TEST(SpeakerRegions, NothingIsInsideBeforeTheSetUp) {
    CVelquinRegionMgr r;
    r.Set_Center(0, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(r.Is_InRegion(i, 0, 0)) << i;
        EXPECT_FALSE(r.Is_InRegion(i, -5, -60)) << i;
    }
}

TEST(SpeakerRegions, RingAndSectorBordersAreStrict) {
    const CVelquinRegionMgr r = Regions();
    struct Case {
        int speaker, dx, dy;
        bool inside;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 60, true, "inside both"},
        {0, 0, 30, false, "distance + half = 40: the inner border"},
        {0, 0, 31, true, "just past the inner border"},
        {0, 0, 90, false, "distance + half = 100: the outer border"},
        {0, 0, 89, true, "just inside the outer border"},
        {0, 52, 31, true, "30.8 degrees, just inside"},
        {0, 52, 30, false, "29.98 degrees, just outside"},
        {0, 60, 0, false, "0 degrees: outside the sector"},
        {0, -60, 0, false, "180 degrees"},
        {0, 0, -60, false, "270 degrees"},
        {5, 60, 0, true, "RS at 0 degrees"},
        {5, 60, 20, true, "RS at 18 degrees"},
        {5, 60, -20, true, "RS at 342 degrees"},
        {5, 0, 60, false, "RS at 90 degrees"},
        {4, 0, 60, true, "LS with 30 and 330 takes 90"},
        {4, 60, 0, false, "LS with 30 and 330 refuses 0"},
        {0, 0, 0, false, "centred on the centre: the ring sees only half the icon"},
    };
    for (const Case& c : cases) {
        const SurroundDataT p = At(c.dx, c.dy);
        EXPECT_EQ(r.Is_InRegion(c.speaker, p.x, p.y), c.inside) << c.why;
    }
    // Whole pixels rarely lie on 30 degrees exactly: a bound set to the
    // angle of a vector is hit exactly.
    CVelquinRegionMgr exact = Regions();
    const double a = CVelquinRegionMgr::Get_Angle(60, 35);
    exact.Set_Region(2, a, 150, 40, 100);
    EXPECT_FALSE(exact.Is_InSector(2, 60, 35));
    exact.Set_Region(2, 0, a, 40, 100);
    EXPECT_FALSE(exact.Is_InSector(2, 60, 35));
    exact.Set_Region(2, 0, a + 1e-9, 40, 100);
    EXPECT_TRUE(exact.Is_InSector(2, 60, 35));
}

TEST(SpeakerRegions, TheCentreItselfNeedsARingThatStartsInsideHalfTheIcon) {
    CVelquinRegionMgr r = Regions();
    r.Set_Region(3, 0, 360, 5, 100);  // the ring takes half the icon (10)
    const SurroundDataT p = At(0, 0);
    EXPECT_FALSE(r.Is_InRegion(3, p.x, p.y));  // the centre's angle counts as 0, outside (0, 360)
    r.Set_Region(3, -1, 360, 5, 100);
    EXPECT_TRUE(r.Is_InRegion(3, p.x, p.y));
    EXPECT_EQ(CVelquinRegionMgr::Get_Angle(0, 0), 0.0);
}

TEST(SpeakerRegions, DistancesAreScaledToTheOuterRadiusAndAnglesAreRadians) {
    CVelquinRegionMgr r = Regions();
    SurroundDataT p[8];
    p[0] = At(0, 50);    // straight up, 50 px
    p[1] = At(0, -50);   // straight down
    p[2] = At(-30, 0);   // left
    p[3] = At(30, 40);   // 50 px at 53.13 degrees
    p[4] = At(0, 0);     // the centre
    p[5] = At(100, 0);   // right, on the outer radius
    p[6] = At(-40, -30);
    p[7] = At(1, -1);
    float angle[8], distance[8];
    r.Get_DistanceAngle(p, angle, distance);
    EXPECT_EQ(distance[0], 0.85f);
    EXPECT_EQ(angle[0], 1.5707964f);
    EXPECT_EQ(distance[1], 0.85f);
    EXPECT_EQ(angle[1], float(3 * std::numbers::pi / 2));
    EXPECT_EQ(angle[2], float(std::numbers::pi));
    EXPECT_EQ(distance[2], float(30 * double(1.7f) / 100));
    EXPECT_EQ(distance[3], 0.85f);
    EXPECT_EQ(distance[4], 0.0f);
    EXPECT_EQ(angle[4], 0.0f);
    EXPECT_EQ(distance[5], float(100 * double(1.7f) / 100));
    EXPECT_EQ(angle[5], 0.0f);
    EXPECT_GT(angle[7], 5.49f);  // 315 degrees
    EXPECT_LT(angle[7], 5.50f);
}

TEST(SpeakerRegions, NoOuterRadiusGivesAFiniteDistance) {
    for (double radiusMax : {0.0, -20.0}) {
        CVelquinRegionMgr r = Regions();
        r.Set_Region(6, 30, 150, 0, radiusMax);
        SurroundDataT p[8];
        for (SurroundDataT& q : p) q = At(0, 60);
        float angle[8], distance[8];
        r.Get_DistanceAngle(p, angle, distance);
        EXPECT_EQ(distance[6], 0.0f) << radiusMax;
        EXPECT_TRUE(std::isfinite(angle[6]));
        EXPECT_FALSE(r.Is_InRegion(6, p[6].x, p[6].y));
    }
}

// Icons placed at the angles (degrees) of the example; LF and C share one place.
TEST(SpeakerRegions, TheSpeakerOrderFollowsTheExchangeSortAndItsStart) {
    const CVelquinRegionMgr r = Regions();
    auto atAngle = [](double degrees) {
        const double rad = degrees * std::numbers::pi / 180;
        return At(int(std::lround(80 * std::cos(rad))), int(std::lround(80 * std::sin(rad))));
    };
    SurroundDataT p[8];
    const double angles[8] = {30, 20, 30, 10, 200, 250, 300, 350};  // LF RF C S LS RS LR RR
    for (int i = 0; i < 8; ++i) p[i] = atAngle(angles[i]);
    struct Case {
        int start;
        int order[8];
    };
    const Case cases[] = {
        {3, {3, 1, 2, 0, 4, 5, 6, 7}},   // from S: S, RF, C, LF (C ahead of LF), LS, RS, LR, RR
        {-1, {4, 5, 6, 7, 3, 1, 2, 0}},  // the first at or past straight up: LS
        {2, {2, 0, 4, 5, 6, 7, 3, 1}},   // from C
        {8, {3, 1, 2, 0, 4, 5, 6, 7}},   // no such speaker: the smallest angle
    };
    for (const Case& c : cases) {
        int order[8];
        r.Get_SpeakerOrder(order, c.start, p);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(order[k], c.order[k]) << "start " << c.start << " slot " << k;
    }
}
