// Region objects: the handles of ExtCreateRegion and CreateRectRgn.
#include "platform/vcl/winuser.h"

#include <QRect>
#include <QRegion>

#include <algorithm>
#include <cstring>

#include "platform/vcl/handle_table.h"
#include "platform/vcl/internal.h"

namespace {
// Turns rectangles into QRegion objects kept in one table, and hands out their handles.
// ExtCreateRegion and CreateRectRgn add, RegionOf looks up, and DeleteObject erases, so an entry
// stays until its handle is deleted.
vcl::detail::HandleTable<HRGN, QRegion>& RegionTable() {
    static auto* t = new vcl::detail::HandleTable<HRGN, QRegion>(0x20000);
    return *t;
}
}  // namespace

QRegion vcl::detail::RegionOf(HRGN region) { return RegionTable().Find(region); }

HRGN ExtCreateRegion(const XFORM* transform, DWORD count, const RGNDATA* data) {
    if (!data || count < sizeof(RGNDATAHEADER)) return nullptr;
    RGNDATAHEADER h;
    std::memcpy(static_cast<void*>(&h), data, sizeof h);
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
    // Dividing the bytes left, rather than multiplying nCount, cannot overflow; the size check
    // above keeps the subtraction from wrapping. With 16-byte RECTs, 40 bytes after the header
    // allow 2 rectangles.
    if (h.nCount > (count - sizeof h) / sizeof(RECT)) return nullptr;
    QRegion region;
    const char* rects = reinterpret_cast<const char*>(data) + sizeof h;
    for (DWORD i = 0; i < h.nCount; ++i) {
        RECT r;
        std::memcpy(static_cast<void*>(&r), rects + i * sizeof(RECT), sizeof r);
        if (r.right > r.left && r.bottom > r.top) region += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    if (transform) {
        // Only the translation of a transform is honoured; scale and shear
        // would need a non-rectangular region.
        region.translate(int(transform->eDx), int(transform->eDy));
    }
    return RegionTable().Add(region);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // Reversed edges give an empty region: left 10, right 4 makes the width 0, not -6.
    return RegionTable().Add(QRegion(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top))));
}

BOOL DeleteObject(void* object) { return RegionTable().Erase(object) ? TRUE : FALSE; }
