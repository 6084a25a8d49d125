// Region objects: the handles of ExtCreateRegion and CreateRectRgn.
#include "platform/vcl/winuser.h"

#include <QRect>
#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/vcl/internal.h"

namespace {
struct Regions {
    std::mutex Lock;
    std::map<std::uintptr_t, QRegion> Table;
    std::uintptr_t Next = 0x20000;
};
Regions& RegionTable() {
    static auto* r = new Regions;
    return *r;
}
HRGN NewRegion(QRegion region) {
    auto& t = RegionTable();
    std::lock_guard lock(t.Lock);
    t.Next += 4;
    t.Table[t.Next] = std::move(region);
    return reinterpret_cast<HRGN>(t.Next);
}
}  // namespace

QRegion vcl::detail::RegionOf(HRGN region) {
    auto& t = RegionTable();
    std::lock_guard lock(t.Lock);
    auto it = t.Table.find(reinterpret_cast<std::uintptr_t>(region));
    return it == t.Table.end() ? QRegion() : it->second;
}

HRGN ExtCreateRegion(const XFORM* transform, DWORD count, const RGNDATA* data) {
    if (!data || count < sizeof(RGNDATAHEADER)) return nullptr;
    RGNDATAHEADER h;
    std::memcpy(static_cast<void*>(&h), data, sizeof h);
    if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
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
    return NewRegion(region);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return NewRegion(QRegion(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top))));
}

BOOL DeleteObject(void* object) {
    auto& t = RegionTable();
    std::lock_guard lock(t.Lock);
    return t.Table.erase(reinterpret_cast<std::uintptr_t>(object)) ? TRUE : FALSE;
}
