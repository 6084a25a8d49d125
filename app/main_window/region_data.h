// The region file of the type-1 window: one region data block of rectangles.
#pragma once

#include <string>

#include "platform/vcl/winuser.h"

namespace MAIN_FORM {

// True when bytes hold a rectangle list whose rectangles the block holds in
// full; its header is then copied out. Anything else would be read past its end.
bool Read_RegionHeader(const std::string& bytes, RGNDATAHEADER& header);

// The window size that a bounding rectangle asks for, bounded by `limit`
// (the background's and the screen's): false for a rectangle that has its
// right or bottom edge below 0 or before its left or top edge.
bool Bound_RegionSize(const RECT& bound, int limitWidth, int limitHeight, int& width, int& height);

}  // namespace MAIN_FORM
