/*
 * Turns thumb positions into steps and back, and keeps a slider's thumb, fill and label in line
 * with them. Resolve comes first, since until then the control pointers are null and Show has
 * nothing to draw on. A drag runs from Press through Move to the release over the manager's own
 * drag members, while Show places a step without a drag. The range is read through pointers on
 * each call, so a changed configuration counts from the next one.
 */
#include "app/features/common/feature_slider.h"

#include <algorithm>
#include <cmath>

#include "app/core/slider.h"
#include "platform/win/text.h"

namespace FEATURE_MGR {

namespace {

// ProcessMessages handles the waiting messages before it returns, so other event handlers can run
// in the middle of a move.
void BringFront(TControl* control) {
    control->BringToFront();
    if (Application) Application->ProcessMessages();
}

}  // namespace

void CSlider::Resolve(const PANEL_BINDER::CBoundPanel& panel) {
    m_Thumb = panel.Get<TControl>(m_Look.Thumb);
    m_Fill = m_Look.Fill ? panel.Get<TShape>(m_Look.Fill) : nullptr;
    m_Value = m_Look.Value ? panel.Get<TControl>(m_Look.Value) : nullptr;
}

// A configuration without steps would divide by zero in the conversions.
int CSlider::Parts() const { return std::max(*m_Range.Parts, 1); }

int CSlider::Step_Of(int position) const {
    const int minPos = *m_Range.ThumbMinPos, maxPos = *m_Range.ThumbMaxPos;
    if (m_Look.NearestStep) return Nearest_Step(position);
    return Vertical() ? ThumbPos_To_Step_Reverse({maxPos, minPos, SliderParts(Parts())}, position)
                      : ThumbPos_To_Step({minPos, maxPos, SliderParts(Parts())}, position);
}

// Rounds the distance from the step 0 end to whole step widths. With ends 10 and 110 and 20 parts
// a step is 5 wide, so a horizontal position of 57 gives 47 / 5 = 9.4, step 9.
int CSlider::Nearest_Step(int position) const {
    const int minPos = *m_Range.ThumbMinPos, maxPos = *m_Range.ThumbMaxPos, parts = Parts();
    const int offset = Vertical() ? maxPos - position : position - minPos;
    if (offset <= 0) return 0;
    // The step width in single precision, as the placing rule has it.
    const float width = static_cast<float>(static_cast<double>(maxPos - minPos) / parts);
    // Ends that coincide or are swapped leave no width to divide by, so a position past the step 0
    // end reads as the top step.
    if (!(width > 0.0f)) return parts;
    const long step = std::lround(static_cast<double>(offset) / width);
    return static_cast<int>(std::clamp<long>(step, 0, parts));
}

int CSlider::Position_Of(int step) const { return Position_Of(step, m_Look.VerticalPlace); }

int CSlider::Position_Of(int step, _VERTICAL_PLACE place) const {
    const int minPos = *m_Range.ThumbMinPos, maxPos = *m_Range.ThumbMaxPos;
    if (!Vertical()) return Step_To_ThumbPos({minPos, maxPos, SliderParts(Parts())}, step);
    if (place == _VERTICAL_PLACE::REVERSE)
        return Step_To_ThumbPos_Reverse({maxPos, minPos, SliderParts(Parts())}, step);
    const int position = Step_To_ThumbPos({maxPos, minPos, SliderParts(Parts())}, step);
    // The step width in single precision can put the top step a pixel past
    // the track's end; a step of the range stays on it.
    if (step >= 0 && step <= Parts() && minPos <= maxPos) return std::clamp(position, minPos, maxPos);
    return position;
}

int CSlider::Thumb_Step() const {
    if (!m_Thumb) return 0;
    return Step_Of(Vertical() ? m_Thumb->Top : m_Thumb->Left);
}

void CSlider::Show(int step) { Show(step, m_Look.VerticalPlace); }

void CSlider::Show(int step, _VERTICAL_PLACE place) {
    const int position = Position_Of(step, place);
    if (m_Thumb) {
        if (Vertical()) m_Thumb->Top = position;
        else m_Thumb->Left = position;
    }
    Fill_To(m_Thumb, position, false);
    Show_Value(step);
}

bool CSlider::Is_Thumb(TObject* sender) const {
    const auto* component = dynamic_cast<TComponent*>(sender);
    return component && component->Name() == m_Look.Thumb;
}

void CSlider::Press(int x, int y) {
    if (Vertical()) m_Drag.GripY = y;
    else m_Drag.GripX = x;
    m_Drag.Dragging = true;
    // Cleared here and not at the release, so Moved still answers for the drag just ended.
    m_Moved = false;
}

_DRAG_MOVE CSlider::Move(TObject* sender, int x, int y) {
    if (!m_Drag.Dragging) return _DRAG_MOVE::IDLE;
    auto* thumb = dynamic_cast<TControl*>(sender);
    if (!thumb) return _DRAG_MOVE::REFUSED;
    // x and y are relative to the control, which moves along, so the grip stays fixed: Left 40,
    // grip 6 and x 9 give 43.
    const int position = Vertical() ? thumb->Top + y - m_Drag.GripY : thumb->Left + x - m_Drag.GripX;
    if (position < *m_Range.ThumbMinPos || position > *m_Range.ThumbMaxPos) {
        if (m_Look.FrontOnRefuse) BringFront(thumb);
        return _DRAG_MOVE::REFUSED;
    }
    Fill_To(thumb, position, true);
    if (Vertical()) thumb->Top = position;
    else thumb->Left = position;
    if (m_Look.ValueOnMove) Show_Value(Step_Of(position));
    if (m_Look.FrontOnMove) BringFront(thumb);
    m_Moved = true;
    return _DRAG_MOVE::MOVED;
}

void CSlider::Fill_To(const TControl* thumb, int position, bool dragging) {
    if (!m_Fill) return;
    const int halfHeight = thumb ? thumb->Height / 2 : 0;
    const int reach = m_Look.Reach == _FILL_REACH::PLUS_10 ? 10 : halfHeight;
    const _FILL_SHORT rule = m_Look.ShortOnDragOnly && !dragging ? _FILL_SHORT::AS_IS : m_Look.Short;
    if (!Vertical()) {
        // With a reach of 10, position 60 and Left 20 give d = 40 and a width of 50.
        const int d = position - m_Fill->Left;
        if (d <= 0 && rule == _FILL_SHORT::ZERO) m_Fill->Width = 0;
        else if (!(d <= 0 && rule == _FILL_SHORT::KEEP)) m_Fill->Width = d + reach;
        return;
    }
    // Top moves first because the height is measured from it: foot 200, position 120 and reach 10
    // give Top 130 and height 70.
    m_Fill->Top = position + reach;
    const int h = (m_Range.BarShapePos ? *m_Range.BarShapePos : 0) - m_Fill->Top;
    if (h >= 0 || rule == _FILL_SHORT::AS_IS) m_Fill->Height = h;
    else if (rule == _FILL_SHORT::ZERO) m_Fill->Height = 0;
}

void CSlider::Show_Value(int step) {
    if (m_Value) m_Value->Caption = win::Format(u"%i", step);
}

}  // namespace FEATURE_MGR
