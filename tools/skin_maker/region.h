// Window regions cut from a picture: the rectangle-list region record that the
// type-1 main window reads from "App_Background.rgn".
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace velquin::skin_maker {

// Right and bottom are exclusive, as in a Windows RECT.
struct RegionRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RegionRect&) const = default;
};

// The opaque pixels (alpha >= minAlpha) as rectangles: one per run of a scan line,
// with equal runs of consecutive lines merged into one band.
std::vector<RegionRect> RegionFromImage(const QImage& image, int minAlpha);

// The region record, little-endian: a 32-byte header (size 32, type 1 = rectangles,
// count, size of the rectangle part, bounding rectangle), then the rectangles.
std::vector<std::uint8_t> RegionData(const std::vector<RegionRect>& rects);

}  // namespace velquin::skin_maker
