// Slider conversions between a thumb position and a setting's step. minimum
// and maximum are the positions of step 0 and of the last step; parts is the
// number of steps between them (at least 1).
#pragma once

// A bar whose position grows with the step.
int ThumbPos_To_Step(int minimum, int maximum, int position, int parts);
int Step_To_ThumbPos(int minimum, int maximum, int step, int parts);
// A bar whose position falls as the step grows (maximum below minimum).
int ThumbPos_To_Step_Reverse(int minimum, int maximum, int position, int parts);
int Step_To_ThumbPos_Reverse(int minimum, int maximum, int step, int parts);
