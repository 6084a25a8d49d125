/*
 * Turns an icon's top-left corner into a vector from the region centre and derives the rest from
 * it: the hit test of a drag, the scaled distances and radians for the driver, and the speakers
 * sorted by angle. The centre, the half sizes and the regions are shared state that has to be set
 * before a query, since each result is computed from them anew. Until a region is set its bounds
 * are all 0 and no position passes its hit test.
 */
#include "app/features/surround/velquin_region_mgr.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace VELQUIN_REGION_MGR {

namespace {
// The scale of the outer radius, in single precision as the driver expects it.
constexpr float kOuterDistance = 1.7f;
}  // namespace

CVelquinRegionMgr::CVelquinRegionMgr() {
    for (_REGION& r : m_Region) r = {0.0, 0.0, 0.0, 0.0};
}

void CVelquinRegionMgr::Set_Region(int index, double angleMin, double angleMax, double radiusMin,
                                   double radiusMax) {
    if (Is_Index(index)) m_Region[index] = {angleMin, angleMax, radiusMin, radiusMax};
}

void CVelquinRegionMgr::Set_Center(int x, int y) {
    m_CenterX = x;
    m_CenterY = y;
}

void CVelquinRegionMgr::Set_HalfSize(int index, int half) {
    if (Is_Index(index)) m_HalfSize[index] = half;
}

double CVelquinRegionMgr::Get_Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

double CVelquinRegionMgr::Get_Angle(double dx, double dy) {
    // atan2(0, 0) is 0: the centre point counts as straight right.
    double a = std::atan2(dy, dx) * 180 * (1 / std::numbers::pi);
    if (a < 0) a += 360;
    return a;
}

// Screen y grows downwards, so dy is flipped to make angles run counter-clockwise. With centre
// (200, 200) and half size 16, an icon at Left 284, Top 184 gives (100, 0), which is 0 degrees.
// The index is not checked here; callers pass a valid one.
void CVelquinRegionMgr::Get_Vector(int index, int left, int top, int& dx, int& dy) const {
    const int half = m_HalfSize[index];
    dx = left + half - m_CenterX;
    dy = m_CenterY - top - half;
}

bool CVelquinRegionMgr::Is_InRing(int index, int dx, int dy) const {
    if (!Is_Index(index)) return false;
    // Adding the half size measures to the icon's outer edge: with half 16 and radiusMax 120 the
    // icon's centre must stay closer than 104.
    const double d = Get_Distance(dx, dy) + m_HalfSize[index];
    return m_Region[index].radiusMin < d && d < m_Region[index].radiusMax;
}

bool CVelquinRegionMgr::Is_InSector(int index, int dx, int dy) const {
    if (!Is_Index(index)) return false;
    const double a = Get_Angle(dx, dy);
    const _REGION& r = m_Region[index];
    // This sector wraps through 0, so the test is inverted: with angleMin 20 and angleMax 340, 350
    // and 10 are inside and 180 is outside.
    if (index == SPEAKER_RS) return (a >= 0 && a < r.angleMin) || (r.angleMax < a && a < 360);
    return r.angleMin < a && a < r.angleMax;
}

bool CVelquinRegionMgr::Is_InRegion(int index, int left, int top) const {
    if (!Is_Index(index)) return false;
    int dx = 0, dy = 0;
    Get_Vector(index, left, top, dx, dy);
    if (!Is_InRing(index, dx, dy)) return false;
    return Is_InSector(index, dx, dy);
}

void CVelquinRegionMgr::Get_DistanceAngle(const SurroundDataT positions[SPEAKER_COUNT], float angle[SPEAKER_COUNT],
                                          float distance[SPEAKER_COUNT]) const {
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        int dx = 0, dy = 0;
        Get_Vector(i, positions[i].x, positions[i].y, dx, dy);
        const float r = float(Get_Distance(dx, dy));
        const double radiusMax = m_Region[i].radiusMax;
        // No outer radius gives no scale: the driver gets the centre, never inf or NaN.
        const double d = radiusMax > 0 ? double(r) * double(kOuterDistance) / radiusMax : 0.0;
        distance[i] = std::isfinite(d) ? float(d) : 0.0f;
        angle[i] = float(Get_Angle(dx, dy) * (1.0 / 180) * std::numbers::pi);
    }
}

double CVelquinRegionMgr::Get_SpeakerAngle(int index, int left, int top) const {
    if (!Is_Index(index)) return 0.0;
    int dx = 0, dy = 0;
    Get_Vector(index, left, top, dx, dy);
    return Get_Angle(dx, dy);
}

void CVelquinRegionMgr::Get_SpeakerOrder(int order[SPEAKER_COUNT], int start,
                                         const SurroundDataT positions[SPEAKER_COUNT]) const {
    float ang[SPEAKER_COUNT];
    int id[SPEAKER_COUNT];
    for (int i = 0; i < SPEAKER_COUNT; ++i) {
        ang[i] = float(Get_SpeakerAngle(i, positions[i].x, positions[i].y));
        id[i] = i;
    }
    // This exchange sort fixes where equal angles end up.
    for (int a = 0; a < SPEAKER_COUNT; ++a)
        for (int b = a; b < SPEAKER_COUNT; ++b)
            if (ang[a] > ang[b]) {
                std::swap(ang[a], ang[b]);
                std::swap(id[a], id[b]);
            }
    // The sorted list is read as a ring from p. If nothing matches, p stays 0: with a negative
    // start and every angle below 90, the order begins at the smallest angle.
    int p = 0;
    for (int k = 0; k < SPEAKER_COUNT; ++k) {
        if (start >= 0 ? id[k] == start : ang[k] >= 90.0f) {
            p = k;
            break;
        }
    }
    for (int k = 0; k < SPEAKER_COUNT; ++k) order[k] = id[(p + k) % SPEAKER_COUNT];
}

}  // namespace VELQUIN_REGION_MGR
