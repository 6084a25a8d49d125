#include "app/main_window/region_data.h"

#include <cstring>

namespace MAIN_FORM {

static_assert(sizeof(RGNDATAHEADER) == 32 && sizeof(RECT) == 16, "the file's layout");

bool Read_RegionHeader(const std::string& bytes, RGNDATAHEADER& header) {
    if (bytes.size() < sizeof(header)) return false;
    std::memcpy(&header, bytes.data(), sizeof(header));
    return header.dwSize == sizeof(header) && header.iType == RDH_RECTANGLES &&
           header.nCount <= (bytes.size() - sizeof(header)) / sizeof(RECT);
}

}  // namespace MAIN_FORM
