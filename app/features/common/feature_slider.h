// A panel slider: a thumb dragged along one axis between two configured
// positions, with a fill shape that follows it and a label that shows its
// step. The manager keeps its drag state in its own members; the slider
// works on them through references.
#pragma once

#include "app/features/common/panel_binder.h"
#include "platform/vcl/vcl.h"

namespace FEATURE_MGR {

// Horizontal: Left grows with the step. Vertical: Top falls as the step grows.
enum class _SLIDER_AXIS { HORIZONTAL, VERTICAL };

// How far the fill shape reaches past the thumb's position: horizontally its
// width ends there, vertically its top starts there.
enum class _FILL_REACH { PLUS_10, HALF_THUMB_HEIGHT };
// A fill that comes out empty or negative: horizontally when the thumb is
// at or before the shape's left edge, vertically when the shape's top is
// below the configured foot.
enum class _FILL_SHORT { AS_IS, ZERO, KEEP };

// A vertical slider places a step either with the reversed rule (end plus
// the truncated offset) or with the forward rule on swapped ends.
enum class _VERTICAL_PLACE { REVERSE, FORWARD_SWAPPED };

struct _SLIDER {
    const char16_t* Thumb;
    const char16_t* Fill = nullptr;   // none: no fill
    const char16_t* Value = nullptr;  // the label that shows the step, none: no label
    _SLIDER_AXIS Axis = _SLIDER_AXIS::HORIZONTAL;
    _FILL_REACH Reach = _FILL_REACH::PLUS_10;
    _FILL_SHORT Short = _FILL_SHORT::AS_IS;
    // A refused move brings the thumb to the front and lets pending messages run.
    bool FrontOnRefuse = false;
    // So does an accepted one.
    bool FrontOnMove = false;
    // The value label follows the drag (else only Show sets it).
    bool ValueOnMove = true;
    _VERTICAL_PLACE VerticalPlace = _VERTICAL_PLACE::REVERSE;
    // A position reads as its nearest step, so a placed step reads back as
    // itself (truncation reads most steps one low).
    bool NearestStep = false;
    // The short rule holds for drags only; a step shown from the device fills as is.
    bool ShortOnDragOnly = false;
};

// The configuration fields the slider reads, each time it needs them.
struct _SLIDER_RANGE {
    const int* ThumbMinPos;
    const int* ThumbMaxPos;
    const int* Parts;
    const int* BarShapePos = nullptr;  // the fill's foot on a vertical slider
};

// The manager's drag members.
struct _SLIDER_DRAG {
    bool& Dragging;
    int& GripX;
    int& GripY;
};

enum class _DRAG_MOVE {
    IDLE,     // no drag in progress
    REFUSED,  // outside the range: the thumb stays where it was
    MOVED,
};

class CSlider {
public:
    CSlider(const _SLIDER& look, _SLIDER_RANGE range, _SLIDER_DRAG drag) : m_Look(look), m_Range(range), m_Drag(drag) {}
    CSlider(const CSlider&) = delete;
    CSlider& operator=(const CSlider&) = delete;

    // Takes the thumb, the fill and the label from the bound panel (none
    // when the panel has not collected them).
    void Resolve(const PANEL_BINDER::CBoundPanel& panel);

    // Position to step and back on this slider's axis; the steps are at least 1.
    int Step_Of(int position) const;
    int Position_Of(int step) const;
    // The step of the thumb where it stands; 0 without a thumb.
    int Thumb_Step() const;
    // The thumb at the step's position, the fill after it and the step on
    // the label; the step is not limited to the range.
    void Show(int step);
    // The same with the vertical placement given, for a panel that places a
    // step one way at bring-up and the other way when a poll moves it.
    void Show(int step, _VERTICAL_PLACE place);

    bool Is_Thumb(TObject* sender) const;
    // A press on the thumb at (x, y) of the thumb: the grip on the slider's axis.
    void Press(int x, int y);
    // A move of the pressed control to (x, y) of its own; past either end
    // the move is dropped, not clamped.
    _DRAG_MOVE Move(TObject* sender, int x, int y);
    void Release() { m_Drag.Dragging = false; }
    // The thumb moved since its last press: a press and release that did not
    // move it must write nothing, as its position reads back a step off.
    bool Moved() const { return m_Moved; }

    TControl* Thumb() const { return m_Thumb; }
    TShape* Fill() const { return m_Fill; }
    TControl* Value() const { return m_Value; }

private:
    bool Vertical() const { return m_Look.Axis == _SLIDER_AXIS::VERTICAL; }
    int Parts() const;
    int Position_Of(int step, _VERTICAL_PLACE place) const;
    int Nearest_Step(int position) const;
    void Fill_To(const TControl* thumb, int position, bool dragging);
    void Show_Value(int step);

    const _SLIDER m_Look;
    _SLIDER_RANGE m_Range;
    _SLIDER_DRAG m_Drag;
    TControl* m_Thumb = nullptr;
    TShape* m_Fill = nullptr;
    TControl* m_Value = nullptr;
    bool m_Moved = false;
};

}  // namespace FEATURE_MGR
