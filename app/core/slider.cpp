#include "app/core/slider.h"

namespace {

// The step width is held in single precision, as the panels' positions are.
float StepWidth(int minimum, int maximum, int parts) {
    return static_cast<float>(static_cast<double>(maximum - minimum) / parts);
}

}  // namespace

int ThumbPos_To_Step(int minimum, int maximum, int position, int parts) {
    if (position <= minimum) return 0;
    if (position >= maximum) return parts;
    const float q = static_cast<float>(static_cast<double>(position - minimum) / StepWidth(minimum, maximum, parts));
    return static_cast<int>(q);
}

int Step_To_ThumbPos(int minimum, int maximum, int step, int parts) {
    const float p = static_cast<float>(static_cast<double>(step) * StepWidth(minimum, maximum, parts) + minimum);
    return static_cast<int>(p);
}

int ThumbPos_To_Step_Reverse(int minimum, int maximum, int position, int parts) {
    if (position >= minimum) return 0;
    if (position <= maximum) return parts;
    const double q = static_cast<double>(position - minimum) / StepWidth(minimum, maximum, parts);
    return static_cast<int>(q);
}

int Step_To_ThumbPos_Reverse(int minimum, int maximum, int step, int parts) {
    const double d = static_cast<double>(step) * StepWidth(minimum, maximum, parts);
    return minimum + static_cast<int>(d);
}
