/*
 * Moves points round circles on a Windows timer and hands the new places to a callback. Each
 * motion holds a radius and a whole-degree angle and works them out again when it is given a
 * position; the engine owns the motions and steps them on every tick. In sequence mode the tick
 * walks through a stored list of numbers instead. Motions must be added before Start, and before
 * Set_Sequence, which takes its length from their number. A flag under a lock decides whether a
 * tick does any work.
 */
#include "app/features/surround/circular_motion_mgr.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace CIRCULAR_MOTION_MGR {

namespace {

// One entry per whole degree, filled by the engine's constructor. Positions asked of a motion
// before that would all fall on its centre.
_COS_SIN g_CosSin[360];
// The timer callback carries no pointer of the engine's own, so it finds the engine here. The one
// constructed last is the one that gets the ticks.
CCircularMotionMgr* g_Instance = nullptr;

void Fill_CosSin() {
    for (int i = 0; i < 360; ++i) {
        const double radians = i * std::numbers::pi * (1.0 / 180);
        g_CosSin[i] = {float(std::cos(radians)), float(std::sin(radians))};
    }
}

float Length(_MOTION_POINT v) { return float(std::sqrt(std::pow(double(v.x), 2.0) + std::pow(double(v.y), 2.0))); }

// atan2 gives -180 to 180 degrees, which is moved to 0 to 359 and cut to whole degrees. The vector
// (0, -10) gives -90 and so 270.
int Angle_Of(_MOTION_POINT v) {
    float a = float(std::atan2(double(v.y), double(v.x)) * 180 * (1 / std::numbers::pi));
    if (a < 0) a += 360.0f;
    // A float just below 360 would round to 360: that is angle 0 again.
    const int degrees = int(a);
    return degrees >= 360 ? degrees - 360 : degrees;
}

}  // namespace

// The double remainder also takes negative angles: -90 becomes 270, and 725 becomes 5.
const _COS_SIN& Cos_Sin(int degrees) { return g_CosSin[((degrees % 360) + 360) % 360]; }

// ---- One motion ----

CCircularMotion::CCircularMotion(std::u16string name, int centerX, int centerY, int startX, int startY, int step)
    : m_Name(std::move(name)),
      m_CenterX(centerX),
      m_CenterY(centerY),
      m_StartX(startX),
      m_StartY(startY),
      m_Step(step),
      m_Center{centerX, -centerY},
      m_BackOffset{-centerX, centerY},
      m_Start{startX, -startY},
      m_StartVector{m_Start.x - m_Center.x, m_Start.y - m_Center.y} {
    // Screen y grows downwards, so the y values are negated to let angles grow anticlockwise.
    // Centre (100, 100) and start (100, 50) give the vector (0, 50): radius 50, angle 90.
    Derive(m_StartVector);
}

void CCircularMotion::Derive(_MOTION_POINT v) {
    m_Radius = Length(v);
    m_Angle = Angle_Of(v);
}

// The angle loses its fraction here, so the point may shift a little. A place 100 right of the
// centre and 1 above it becomes angle 0 and is reported level with the centre.
void CCircularMotion::Set_Position(int x, int y) { Derive({x - m_Center.x, -y - m_Center.y}); }

// Restores the starting radius and angle; the step stays as last set.
void CCircularMotion::Reset() { Derive(m_StartVector); }

_MOTION_POINT CCircularMotion::Get_Offset() const {
    const _COS_SIN& cs = Cos_Sin(m_Angle);
    return {std::int32_t(double(cs.cos) * double(m_Radius)), std::int32_t(double(cs.sin) * double(m_Radius))};
}

_MOTION_POINT CCircularMotion::Get_Position() const {
    const _MOTION_POINT offset = Get_Offset();
    // Taking off the back offset adds the centre again, and the minus returns to screen y. With
    // centre (100, 100), radius 50 and angle 90 the offset (0, 50) becomes (100, 50).
    return {offset.x - m_BackOffset.x, -(offset.y - m_BackOffset.y)};
}

_MOTION_POINT CCircularMotion::Step() {
    // One correction is enough for steps up to 360 either way: 350 plus 20 becomes 10, and 5 minus
    // 10 becomes 355.
    m_Angle += m_Step;
    if (m_Angle < 0) m_Angle += 360;
    if (m_Angle >= 360) m_Angle -= 360;
    return Get_Position();
}

// ---- The engine ----

CCircularMotionMgr::CCircularMotionMgr() {
    InitializeCriticalSection(&m_Lock);
    g_Instance = this;
    // 1 ms, for the whole life of the engine.
    NtSetTimerResolution(10000, TRUE, &m_TimerResolution);
    Fill_CosSin();
}

CCircularMotionMgr::~CCircularMotionMgr() {
    // The timer goes before the motions are deleted, since a tick uses them.
    if (m_Running) {
        m_Running = 0;
        KillTimer(nullptr, m_TimerId);
    }
    for (auto it = m_Motions.rbegin(); it != m_Motions.rend(); ++it) delete *it;
    m_Motions.clear();
    DeleteCriticalSection(&m_Lock);
    NtSetTimerResolution(m_TimerResolution, FALSE, &m_TimerResolution);
    // A tick already on its way finds no engine.
    if (g_Instance == this) g_Instance = nullptr;
}

CCircularMotionMgr* CCircularMotionMgr::Instance() { return g_Instance; }

int CCircularMotionMgr::Add_Motion(const std::u16string& name, int centerX, int centerY, int startX, int startY,
                                   int step) {
    // Sequence mode takes its direction from the sign of this value, so the motion added last
    // decides it until Set_Direction is called.
    m_Direction = step;
    m_Motions.push_back(new CCircularMotion(name, centerX, centerY, startX, startY, step));
    return int(m_Motions.size()) - 1;
}

void CCircularMotionMgr::Set_Interval(int milliseconds) {
    // Zero and negative values are ignored. A running timer keeps its interval until the next
    // Start.
    if (milliseconds > 0) m_Interval = milliseconds;
}

int CCircularMotionMgr::Set_Sequence(const int* values) {
    if (m_Motions.empty()) return 1;
    m_Sequence.clear();
    try {
        // The caller's array must hold at least as many values as there are motions. They are
        // copied, so it may be released afterwards.
        m_Sequence.assign(values, values + m_Motions.size());
    } catch (const std::bad_alloc&) {
        m_Sequence.clear();
        return 2;
    }
    m_SequenceIndex = 0;
    return 0;
}

void CCircularMotionMgr::Set_Direction(int step, int index) {
    // Set even when the index names one motion or none, so it can turn the sequence without
    // touching a step.
    m_Direction = step;
    if (index == -1) {
        for (CCircularMotion* m : m_Motions) m->Set_Step(step);
    } else if (index >= 0 && std::size_t(index) < m_Motions.size()) {
        m_Motions[index]->Set_Step(step);
    }
}

int CCircularMotionMgr::Set_Position(int x, int y, int index) {
    if (index == -1) {
        for (CCircularMotion* m : m_Motions) m->Set_Position(x, y);
        return 0;
    }
    if (index < 0 || std::size_t(index) >= m_Motions.size()) return 1;
    m_Motions[index]->Set_Position(x, y);
    return 0;
}

int CCircularMotionMgr::Reset_Motion(int index) {
    if (index == -1) {
        for (CCircularMotion* m : m_Motions) m->Reset();
        return 0;
    }
    if (index < 0 || std::size_t(index) >= m_Motions.size()) return 1;
    m_Motions[index]->Reset();
    return 0;
}

bool CCircularMotionMgr::Tick_Enabled() {
    EnterCriticalSection(&m_Lock);
    const bool enabled = m_TickEnabled;
    LeaveCriticalSection(&m_Lock);
    return enabled;
}

void CCircularMotionMgr::Set_TickEnabled(bool enabled) {
    EnterCriticalSection(&m_Lock);
    m_TickEnabled = enabled;
    LeaveCriticalSection(&m_Lock);
}

int CCircularMotionMgr::Start() {
    // A second Start is a success that leaves the running timer alone.
    if (m_Running) return 0;
    if (m_Motions.empty()) return 1;
    if (m_Mode != MOTION_MODE_SEQUENCE) {
        // The buffers are kept between runs and made anew only when the number of motions has
        // changed.
        if (m_Motions.size() != m_BufferCount) {
            m_BufferCount = m_Motions.size();
            m_Positions.clear();
            m_Offsets.clear();
        }
        try {
            if (m_Positions.empty()) m_Positions.resize(m_BufferCount);
        } catch (const std::bad_alloc&) {
            return 2;
        }
        try {
            if (m_Offsets.empty()) m_Offsets.resize(m_BufferCount);
        } catch (const std::bad_alloc&) {
            m_Positions.clear();
            return 3;
        }
    }
    Set_TickEnabled(true);
    // Without a window the system chooses the timer id, which KillTimer needs later. Ticks arrive
    // through the message loop of the thread that calls Start.
    m_TimerId = SetTimer(nullptr, 0, UINT(m_Interval), &CCircularMotionMgr::CircularMotionTimerProc);
    if (m_TimerId == 0) {
        // No timer, no ticks: the engine is not running.
        Set_TickEnabled(false);
        return 4;
    }
    m_Running = 1;
    return 0;
}

void CCircularMotionMgr::Stop() {
    if (!m_Running) return;
    // KillTimer does not remove a timer message already in the queue; with the flag down such a
    // tick returns at once.
    Set_TickEnabled(false);
    m_Running = 0;
    KillTimer(nullptr, m_TimerId);
    m_TimerId = 0;
}

void CCircularMotionMgr::CircularMotionTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (CCircularMotionMgr* engine = g_Instance) engine->Tick();
}

void CCircularMotionMgr::Tick() {
    if (!Tick_Enabled()) return;
    if (m_Mode == MOTION_MODE_SEQUENCE) {
        // Nothing to step through before a sequence was stored.
        const int count = int(m_Sequence.size());
        if (count == 0) return;
        // The index moves before the value is reported. From 0 in a list of four, the first tick
        // gives element 1 going forward and element 3 going back.
        m_SequenceIndex += m_Direction > 0 ? 1 : -1;
        if (m_SequenceIndex >= count) m_SequenceIndex = 0;
        if (m_SequenceIndex < 0) m_SequenceIndex = count - 1;
        if (m_Callback) m_Callback(m_Mode, m_Sequence[std::size_t(m_SequenceIndex)], nullptr, nullptr);
        return;
    }
    if (m_Positions.empty() || m_Offsets.empty()) return;
    // Motions added since Start have no room in the buffers.
    const std::size_t count = std::min(m_Motions.size(), m_BufferCount);
    for (std::size_t i = 0; i < count; ++i) {
        // Step must come before Get_Offset, so that both entries describe the same new angle.
        m_Positions[i] = m_Motions[i]->Step();
        m_Offsets[i] = m_Motions[i]->Get_Offset();
    }
    // The arrays belong to the engine and are overwritten by the next tick, so a callback that
    // needs them longer must copy them.
    if (m_Callback) m_Callback(m_Mode, int(count), m_Positions.data(), m_Offsets.data());
}

}  // namespace CIRCULAR_MOTION_MGR
