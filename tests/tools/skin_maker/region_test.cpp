/*
 * Checks how the opaque pixels of an image become a list of rectangles, and how that list is
 * written as a binary record. Shape() draws the image from rows of text, RegionFromImage turns it
 * into rectangles, and RegionData's bytes are compared with words spelled out through Le().
 */
#include <gtest/gtest.h>

#include <QImage>

#include "tools/skin_maker/region.h"

namespace sm = velquin::skin_maker;

namespace {

// A picture from rows of '#' (opaque) and '.' (transparent).
QImage Shape(const std::vector<std::string>& rows) {
    // The width comes from the first row, so there must be at least one row and none may be
    // shorter than the first.
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, rows[size_t(y)][size_t(x)] == '#' ? 0xFF102030u : 0x00000000u);
    return image;
}

// Writes each word as four bytes, lowest first: 32 becomes 20 00 00 00 in hex. The cast to
// unsigned makes the shift well defined for negative words too.
std::vector<std::uint8_t> Le(std::initializer_list<std::int32_t> words) {
    std::vector<std::uint8_t> out;
    for (std::int32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(std::uint32_t(w) >> (8 * i)));
    return out;
}

TEST(SkinRegion, RunsOfEqualLinesMergeIntoBands) {
    const auto rects = sm::RegionFromImage(Shape({
                                               "..##",
                                               "..##",
                                               "#..#",
                                               "....",
                                               "#..#",
                                           }),
                                           128);
    const std::vector<sm::RegionRect> want = {
        {2, 0, 4, 2},
        {0, 2, 1, 3},
        {3, 2, 4, 3},
        {0, 4, 1, 5},  // equal to line 2, but the empty line between starts a new band
        {3, 4, 4, 5},
    };
    EXPECT_EQ(rects, want);
}

TEST(SkinRegion, RecordHoldsHeaderBoundAndRectangles) {
    const auto bytes = sm::RegionData(sm::RegionFromImage(Shape({
                                                               ".##.",
                                                               ".##.",
                                                               "####",
                                                           }),
                                                           128));
    // Two rectangles of 16 bytes each give the count 2 and the size 32; the bound encloses both.
    EXPECT_EQ(bytes, Le({32, 1, 2, 32, /*bound*/ 0, 0, 4, 3, /*rects*/ 1, 0, 3, 2, 0, 2, 4, 3}));
}

TEST(SkinRegion, EmptyPictureGivesAnEmptyRegion) {
    // The header is written even with no rectangles, with count, size and bound all zero.
    EXPECT_EQ(sm::RegionData(sm::RegionFromImage(Shape({"...", "..."}), 128)), Le({32, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(SkinRegion, AlphaThresholdDecidesWhatIsOpaque) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 127));
    image.setPixel(1, 0, qRgba(255, 255, 255, 128));
    image.setPixel(2, 0, qRgba(255, 255, 255, 255));
    // The threshold itself counts as opaque: at 128 the pixel with alpha 128 is in and the one
    // with 127 is out.
    EXPECT_EQ(sm::RegionFromImage(image, 128), (std::vector<sm::RegionRect>{{1, 0, 3, 1}}));
    EXPECT_EQ(sm::RegionFromImage(image, 255), (std::vector<sm::RegionRect>{{2, 0, 3, 1}}));
    EXPECT_EQ(sm::RegionFromImage(image, 1), (std::vector<sm::RegionRect>{{0, 0, 3, 1}}));
}

}  // namespace
