#pragma once
// The PNG reader the pictures decode with: libpng straight into the picture's
// rows, without the image library's format plugin in between.
#include <QByteArray>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <vector>

namespace vcl::detail {

// The file's pixels in ARGB32 (RGB32 when it has no alpha), 8 bits a channel
// whatever the file holds; a null image for bytes that are not a whole,
// intact PNG or a picture past the image library's allocation limit. Each
// chunk's CRC is checked; the zlib stream's own checksum, which repeats what
// the CRCs of its chunks already cover, is not computed.
QImage DecodePng(const QByteArray& bytes);

// Rows of a picture in fewer bytes, exactly: in each row the longest run of
// opaque pixels in RGB888, three bytes of the same colours a pixel, and the
// pixels left and right of it as DecodePng gives them. Rows alike follow
// each other in one run, drawn as its parts side by side.
struct PackedRows {
    struct Part {
        int left;
        QImage pixels;  // in the block
    };
    struct Run {
        int top;  // from the first row
        int height;
        std::vector<Part> parts;
    };
    int top = 0;  // the first row's in the picture
    int height = 0;
    std::vector<Run> runs;
    struct Free {
        void operator()(unsigned char* block) const { std::free(block); }
    };
    std::unique_ptr<unsigned char, Free> block;
};

// Rows top to bottom - 1 packed, the rows below not inflated; with bottom
// the picture's height the file is checked to its end, as DecodePng checks
// it. Null for a band outside the picture, an interlaced file (its rows
// come in passes) and what DecodePng fails.
std::unique_ptr<PackedRows> DecodePngPacked(const QByteArray& bytes, int top, int bottom);

// The picture's size when the bytes are a whole PNG by their chunks: the
// signature, a valid header first, each critical chunk's CRC, no unknown
// critical chunk, a palette where one is needed, image data and the end
// chunk. An invalid size otherwise. Nothing is inflated: it costs one pass
// over the file's bytes, and what it accepts DecodePng decodes unless the
// compressed stream itself is damaged under valid CRCs.
QSize CheckPng(const QByteArray& bytes);

}  // namespace vcl::detail
