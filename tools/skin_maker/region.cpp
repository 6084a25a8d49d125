/*
 * Turns the solid part of a picture into rectangles and packs a list of rectangles into a region
 * record. The scan goes line by line and grows the rectangles of the line above while the runs
 * stay the same, so the list runs from top to bottom. The packing keeps that order and puts the
 * box around all rectangles in the header.
 */
#include "tools/skin_maker/region.h"

#include <algorithm>

namespace velquin::skin_maker {

std::vector<RegionRect> RegionFromImage(const QImage& source, int minAlpha) {
    // Gives each pixel the 32-bit QRgb layout that the cast and qAlpha below rely on, whatever the
    // source format.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::vector<RegionRect> out;
    std::vector<size_t> band;  // indices in `out` of the band that the previous line extends
    std::vector<std::pair<int, int>> previous;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < image.width();) {
            if (qAlpha(row[x]) < minAlpha) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) >= minAlpha) ++x;
            runs.emplace_back(start, x);
        }
        if (!runs.empty() && runs == previous) {
            for (size_t i : band) out[i].bottom = y + 1;
        } else {
            band.clear();
            for (const auto& [l, r] : runs) {
                band.push_back(out.size());
                out.push_back({l, y, r, y + 1});
            }
        }
        previous = std::move(runs);
    }
    return out;
}

std::vector<std::uint8_t> RegionData(const std::vector<RegionRect>& rects) {
    RegionRect bound;
    if (!rects.empty()) {
        // Starting from a real rectangle matters: from the zero bound, a positive left or top
        // would be lost to 0. An empty list keeps the zero bound.
        bound = rects.front();
        for (const auto& r : rects) {
            bound.left = std::min(bound.left, r.left);
            bound.top = std::min(bound.top, r.top);
            bound.right = std::max(bound.right, r.right);
            bound.bottom = std::max(bound.bottom, r.bottom);
        }
    }
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto putRect = [&](const RegionRect& r) {
        put(std::uint32_t(r.left));
        put(std::uint32_t(r.top));
        put(std::uint32_t(r.right));
        put(std::uint32_t(r.bottom));
    };
    put(32);
    put(1);
    put(std::uint32_t(rects.size()));
    // Four 4-byte fields make 16 bytes a rectangle: 3 rectangles give 48 here and 80 bytes in all.
    put(std::uint32_t(rects.size() * 16));
    putRect(bound);
    for (const auto& r : rects) putRect(r);
    return out;
}

}  // namespace velquin::skin_maker
