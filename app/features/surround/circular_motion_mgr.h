// The circular motion engine: points that orbit their centres one step per
// period of a thread timer of the user-interface thread, or, in sequence
// mode, an index stepped through a list of values, with a callback after
// every tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/winuser.h"
#include "platform/win/sync.h"

namespace CIRCULAR_MOTION_MGR {

// Screen pixels, y growing downward; offsets are kept y up.
struct _MOTION_POINT {
    std::int32_t x;
    std::int32_t y;
};

// (mode, value, positions, offsets): an orbit tick passes the number of
// motions and both arrays, a sequence step the entry and two nulls.
using CircularMotionCallback = int (*)(int mode, int value, const _MOTION_POINT* positions,
                                       const _MOTION_POINT* offsets);

inline constexpr int MOTION_MODE_SEQUENCE = 1;
inline constexpr int MOTION_DEFAULT_INTERVAL = 20;

class CCircularMotion {
public:
    CCircularMotion(std::u16string name, int centerX, int centerY, int startX, int startY, int step);

    void Set_Step(int step) { m_Step = step; }
    // The angle moves by the step, wrapped into 0..359, and the new point.
    _MOTION_POINT Step();
    _MOTION_POINT Get_Position() const;
    _MOTION_POINT Get_Offset() const;
    // Radius and angle from a screen point; the start stays.
    void Set_Position(int x, int y);
    // Radius and angle from the start vector again.
    void Reset();

    const std::u16string& Name() const { return m_Name; }
    float Radius() const { return m_Radius; }
    int Angle() const { return m_Angle; }
    int Step_Value() const { return m_Step; }

private:
    void Derive(_MOTION_POINT vector);

    std::u16string m_Name;
    // Kept as given; the motion works from the y-up points below.
    [[maybe_unused]] int m_CenterX, m_CenterY;
    [[maybe_unused]] int m_StartX, m_StartY;
    int m_Step;
    _MOTION_POINT m_Center;       // y up
    _MOTION_POINT m_BackOffset;   // the negated y-up centre
    _MOTION_POINT m_Start;        // y up
    _MOTION_POINT m_StartVector;  // from the centre, y up
    float m_Radius = 0;
    int m_Angle = 0;
};

class CCircularMotionMgr {
public:
    CCircularMotionMgr();
    ~CCircularMotionMgr();
    CCircularMotionMgr(const CCircularMotionMgr&) = delete;
    CCircularMotionMgr& operator=(const CCircularMotionMgr&) = delete;

    // The index of the new motion.
    int Add_Motion(const std::u16string& name, int centerX, int centerY, int startX, int startY, int step);
    void Set_Mode(int mode) { m_Mode = mode; }
    void Set_Callback(CircularMotionCallback callback) { m_Callback = callback; }
    // A period of 0 or less would never tick: it keeps the period it had.
    void Set_Interval(int milliseconds);
    // One value per motion: 0; 1 no motions; 2 no memory (no sequence left).
    int Set_Sequence(const int* values);
    // Index -1: every motion. An index outside the list changes nothing.
    void Set_Direction(int step, int index);
    // 0; 1 an index outside the list.
    int Set_Position(int x, int y, int index);
    int Reset_Motion(int index);
    // 0 started or running; 1 no motions; 2, 3 no memory for the points;
    // 4 the timer could not be made (the engine stays stopped).
    int Start();
    void Stop();

    // The timer procedure: one tick of the process's engine.
    static void CircularMotionTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
    void Tick();

    bool Is_Running() const { return m_Running != 0; }
    int Interval() const { return m_Interval; }
    int Mode() const { return m_Mode; }
    int Sequence_Index() const { return m_SequenceIndex; }
    std::size_t Motion_Count() const { return m_Motions.size(); }
    const CCircularMotion& Motion(std::size_t index) const { return *m_Motions.at(index); }
    const _MOTION_POINT* Positions() const { return m_Positions.empty() ? nullptr : m_Positions.data(); }
    const _MOTION_POINT* Offsets() const { return m_Offsets.empty() ? nullptr : m_Offsets.data(); }
    ULONG Timer_Resolution() const { return m_TimerResolution; }

    // The engine that the timer procedure ticks; null once it is destroyed.
    static CCircularMotionMgr* Instance();

private:
    bool Tick_Enabled();
    void Set_TickEnabled(bool enabled);

    std::vector<CCircularMotion*> m_Motions;
    CircularMotionCallback m_Callback = nullptr;
    UINT_PTR m_TimerId = 0;
    int m_Running = 0;
    int m_Interval = MOTION_DEFAULT_INTERVAL;
    ULONG m_TimerResolution = 0;
    CRITICAL_SECTION m_Lock;
    bool m_TickEnabled = false;
    int m_Mode = 0;
    std::vector<int> m_Sequence;
    int m_SequenceIndex = 0;
    int m_Direction = 0;
    std::size_t m_BufferCount = 0;
    std::vector<_MOTION_POINT> m_Positions;
    std::vector<_MOTION_POINT> m_Offsets;
};

// The cos/sin table, degrees 0 to 359, filled by every engine construction.
struct _COS_SIN {
    float cos;
    float sin;
};
const _COS_SIN& Cos_Sin(int degrees);

}  // namespace CIRCULAR_MOTION_MGR
