/*
 * Checks a region block's header against the bytes present and turns a bounding rectangle into a
 * clamped window size.
 */
#include "app/main_window/region_data.h"

#include <algorithm>
#include <cstring>

namespace MAIN_FORM {

static_assert(sizeof(RGNDATAHEADER) == 32 && sizeof(RECT) == 16, "the file's layout");

bool Read_RegionHeader(const std::string& bytes, RGNDATAHEADER& header) {
    if (bytes.size() < sizeof(header)) return false;
    std::memcpy(&header, bytes.data(), sizeof(header));
    // Dividing the bytes left cannot overflow: 70 bytes leave 38, room for 2 rectangles, so nCount
    // 3 fails. By then header is already overwritten.
    return header.dwSize == sizeof(header) && header.iType == RDH_RECTANGLES &&
           header.nCount <= (bytes.size() - sizeof(header)) / sizeof(RECT);
}

bool Bound_RegionSize(const RECT& bound, int limitWidth, int limitHeight, int& width, int& height) {
    if (bound.right < 0 || bound.bottom < 0 || bound.right < bound.left || bound.bottom < bound.top) return false;
    // The right edge alone gives the width, so 10 to 300 makes 300, not 290. A negative limit
    // counts as 0.
    width = int(std::min<LONG>(bound.right, std::max(limitWidth, 0)));
    height = int(std::min<LONG>(bound.bottom, std::max(limitHeight, 0)));
    return true;
}

}  // namespace MAIN_FORM
