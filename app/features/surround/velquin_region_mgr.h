// The geometry of the surround page: each speaker's region (a ring round the
// region centre cut by an angle sector), the hit test of a drag, the polar
// values of the position block and the speakers in angle order.
#pragma once

namespace VELQUIN_REGION_MGR {

// An icon's Left and Top in its parent's client pixels.
struct SurroundDataT {
    int x;
    int y;
};

struct _REGION {
    double angleMin;
    double angleMax;
    double radiusMin;
    double radiusMax;
};

inline constexpr int SPEAKER_COUNT = 8;
// The speaker whose sector crosses 0 degrees.
inline constexpr int SPEAKER_RS = 5;

class CVelquinRegionMgr {
public:
    CVelquinRegionMgr();

    // Indices outside 0 to 7 are ignored.
    void Set_Region(int index, double angleMin, double angleMax, double radiusMin, double radiusMax);
    void Set_Center(int x, int y);
    void Set_HalfSize(int index, int half);

    static double Get_Distance(double dx, double dy);
    // Degrees in [0, 360); the centre point itself gives 0.
    static double Get_Angle(double dx, double dy);
    bool Is_InRing(int index, int dx, int dy) const;
    bool Is_InSector(int index, int dx, int dy) const;
    bool Is_InRegion(int index, int left, int top) const;
    // Distances scaled so that the outer radius is 1.7, angles in radians;
    // a speaker without a usable outer radius gets distance 0.
    void Get_DistanceAngle(const SurroundDataT positions[SPEAKER_COUNT], float angle[SPEAKER_COUNT],
                           float distance[SPEAKER_COUNT]) const;
    double Get_SpeakerAngle(int index, int left, int top) const;
    // Speakers counter-clockwise by angle, from start (a negative start: the
    // first at or past straight up).
    void Get_SpeakerOrder(int order[SPEAKER_COUNT], int start, const SurroundDataT positions[SPEAKER_COUNT]) const;

    _REGION m_Region[SPEAKER_COUNT];
    int m_HalfSize[SPEAKER_COUNT] = {};
    int m_CenterX = 0;
    int m_CenterY = 0;

private:
    static bool Is_Index(int index) { return index >= 0 && index < SPEAKER_COUNT; }
    void Get_Vector(int index, int left, int top, int& dx, int& dy) const;
};

}  // namespace VELQUIN_REGION_MGR
