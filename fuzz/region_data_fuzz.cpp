// The type-1 window's region file: a header that passes the check must never
// lead a reader of its rectangles past the end of the file.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/main_window/region_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RGNDATAHEADER header;
    if (!MAIN_FORM::Read_RegionHeader(bytes, header)) return 0;
    // As the region maker reads them, from a copy of exactly the file's size.
    const std::string copy = bytes;
    long long area = 0;
    for (DWORD i = 0; i < header.nCount; ++i) {
        RECT r;
        std::memcpy(&r, copy.data() + sizeof header + i * sizeof r, sizeof r);
        area += (long long)(r.right) - r.left;
    }
    volatile long long sink = area;
    (void)sink;
    return 0;
}
