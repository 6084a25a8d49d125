// The region file of the type-1 window: one region data block of rectangles.
#pragma once

#include <string>

#include "platform/vcl/winuser.h"

namespace MAIN_FORM {

// True when bytes hold a rectangle list whose rectangles the block holds in
// full; its header is then copied out. Anything else would be read past its end.
bool Read_RegionHeader(const std::string& bytes, RGNDATAHEADER& header);

}  // namespace MAIN_FORM
