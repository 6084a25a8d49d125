// Slider conversions between a thumb position and a setting's step, for every
// bar of the panels.
#pragma once

// The number of steps of a bar; made by name only, so that a position or a
// step cannot silently stand in for it.
struct SliderParts {
    constexpr explicit SliderParts(int count) : Count(count) {}
    int Count;
};

// A bar: the thumb positions of step 0 (minimum) and of the last step
// (maximum), and the number of steps between them (at least 1).
struct SliderTrack {
    int Minimum;
    int Maximum;
    SliderParts Parts;
};

// A bar whose position grows with the step.
int ThumbPos_To_Step(const SliderTrack& track, int position);
int Step_To_ThumbPos(const SliderTrack& track, int step);
// A bar whose position falls as the step grows (maximum below minimum).
int ThumbPos_To_Step_Reverse(const SliderTrack& track, int position);
int Step_To_ThumbPos_Reverse(const SliderTrack& track, int step);
