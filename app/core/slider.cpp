/*
 * Converts between thumb positions and steps with one signed step width. Positions at or beyond
 * either end give step 0 or the last step, while a step passed in is not clamped. Fractions are
 * cut, not rounded.
 */
#include "app/core/slider.h"

namespace {

// The step width is held in single precision, as the panels' positions are.
float StepWidth(const SliderTrack& t) {
    return static_cast<float>(static_cast<double>(t.Maximum - t.Minimum) / t.Parts.Count);
}

}  // namespace

int ThumbPos_To_Step(const SliderTrack& t, int position) {
    if (position <= t.Minimum) return 0;
    if (position >= t.Maximum) return t.Parts.Count;
    const float q = static_cast<float>(static_cast<double>(position - t.Minimum) / StepWidth(t));
    return static_cast<int>(q);
}

int Step_To_ThumbPos(const SliderTrack& t, int step) {
    const float p = static_cast<float>(static_cast<double>(step) * StepWidth(t) + t.Minimum);
    return static_cast<int>(p);
}

int ThumbPos_To_Step_Reverse(const SliderTrack& t, int position) {
    if (position >= t.Minimum) return 0;
    if (position <= t.Maximum) return t.Parts.Count;
    // Both signs are negative and cancel: with Minimum 200, Maximum 100 and 4 parts, position 150
    // gives -50 / -25 = 2.
    const double q = static_cast<double>(position - t.Minimum) / StepWidth(t);
    return static_cast<int>(q);
}

int Step_To_ThumbPos_Reverse(const SliderTrack& t, int step) {
    const double d = static_cast<double>(step) * StepWidth(t);
    return t.Minimum + static_cast<int>(d);
}
