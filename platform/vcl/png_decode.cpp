#include "platform/vcl/png_decode.h"

#include <QImageReader>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace vcl::detail {
namespace {

struct Source {
    const unsigned char* data;
    std::size_t size;
    std::size_t at = 0;
};

void ReadSource(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (length > source->size - source->at) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Ignore(png_structp, png_const_charp) {}

// What the decode changes after the error jump's target is set lives behind a
// pointer that does not change: a local changed there may not be readable
// after the jump.
struct Decoding {
    QImage image;
    std::vector<png_bytep> rows;
    // The rows wanted, of a picture stored row after row: a band, or all
    // (bottom -1, the file read to its end).
    int top = 0;
    int bottom = -1;
    bool pack = false;
    std::vector<unsigned char> row;
    std::unique_ptr<PackedRows> packed;
    // Where each run of packed rows lies in the block.
    struct Layout {
        int top, height, left, right;
        std::size_t at, line;
    };
    std::vector<Layout> layout;
};

// The row's longest run of opaque pixels, B, G, R, A; none when shorter
// than a few pixels, where the parts it would split the row in cost more.
std::pair<int, int> OpaqueRun(const unsigned char* row, int width) {
    // Most rows are opaque throughout: one pass the compiler vectorises
    // tells them.
    std::uint32_t all = 0xFFFFFFFFu;
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + 4 * x, 4);
        all &= pixel;
    }
    if (all >> 24 == 0xFF) return {0, width};
    // Opaque stretches are passed eight pixels at a time.
    auto opaqueEight = [row](int x) {
        std::uint32_t eight[8];
        std::memcpy(eight, row + 4 * x, sizeof eight);
        std::uint32_t every = 0xFFFFFFFFu;
        for (std::uint32_t pixel : eight) every &= pixel;
        return every >> 24 == 0xFF;
    };
    int best = 0, bestEnd = 0;
    for (int x = 0, start = 0; x <= width; ++x) {
        while (x + 8 <= width && opaqueEight(x)) x += 8;
        if (x < width && row[4 * x + 3] == 0xFF) continue;
        if (x - start > best) {
            best = x - start;
            bestEnd = x;
        }
        start = x + 1;
    }
    constexpr int kShortest = 8;
    if (best < kShortest && best < width) return {width, width};
    return {bestEnd - best, bestEnd};
}

// Pixels of B, G, R, A as R, G, B: four at a time as three words, the rest
// byte by byte. A pixel's word, its bytes reversed and moved down a byte,
// holds R, G, B in memory order.
void Pack(const unsigned char* from, int count, unsigned char* to) {
    int x = 0;
    for (; x + 4 <= count; x += 4, from += 16, to += 12) {
        std::uint32_t p[4];
        std::memcpy(p, from, 16);
        for (std::uint32_t& q : p) q = __builtin_bswap32(q) >> 8;
        const std::uint32_t words[3] = {p[0] | p[1] << 24, p[1] >> 8 | p[2] << 16, p[2] >> 16 | p[3] << 8};
        std::memcpy(to, words, 12);
    }
    for (; x < count; ++x, from += 4, to += 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

std::size_t PackedBytes(int pixels) { return (std::size_t(pixels) * 3 + 3) & ~std::size_t(3); }

// Rows top to bottom - 1 read into the packed form: each row where the rows
// before it end, never past where four bytes a pixel would put it, so the
// block's tail, never touched, takes no memory until it goes back. What
// lives on after an error's jump lives in the decoding.
bool ReadPacked(png_structp png, Decoding& out, int width, int top, int bottom, QImage::Format wide) {
    const std::size_t wideLine = std::size_t(width) * 4;
    out.packed = std::make_unique<PackedRows>();
    PackedRows* packed = out.packed.get();
    packed->top = top;
    packed->height = bottom - top;
    packed->block.reset(static_cast<unsigned char*>(std::malloc(wideLine * std::size_t(packed->height))));
    if (!packed->block) return false;
    std::vector<Decoding::Layout>& runs = out.layout;
    std::size_t used = 0;
    for (int y = 0; y < packed->height; ++y) {
        png_read_row(png, out.row.data(), nullptr);
        const unsigned char* row = out.row.data();
        const auto [left, right] = OpaqueRun(row, width);
        const std::size_t line = std::size_t(left) * 4 + PackedBytes(right - left) + std::size_t(width - right) * 4;
        if (runs.empty() || runs.back().left != left || runs.back().right != right)
            runs.push_back({y, 0, left, right, used, line});
        ++runs.back().height;
        unsigned char* to = packed->block.get() + used;
        std::memcpy(to, row, std::size_t(left) * 4);
        to += std::size_t(left) * 4;
        Pack(row + std::size_t(left) * 4, right - left, to);
        to = packed->block.get() + used + std::size_t(left) * 4 + PackedBytes(right - left);
        std::memcpy(to, row + std::size_t(right) * 4, std::size_t(width - right) * 4);
        used += line;
    }
    if (void* smaller = std::realloc(packed->block.get(), std::max<std::size_t>(used, 1))) {
        (void)packed->block.release();
        packed->block.reset(static_cast<unsigned char*>(smaller));
    }
    for (const Decoding::Layout& run : runs) {
        PackedRows::Run made{run.top, run.height, {}};
        unsigned char* at = packed->block.get() + run.at;
        const auto line = qsizetype(run.line);
        if (run.left > 0) made.parts.push_back({0, QImage(at, run.left, run.height, line, wide)});
        at += std::size_t(run.left) * 4;
        if (run.right > run.left)
            made.parts.push_back({run.left, QImage(at, run.right - run.left, run.height, line, QImage::Format_RGB888)});
        at += PackedBytes(run.right - run.left);
        if (width > run.right) made.parts.push_back({run.right, QImage(at, width - run.right, run.height, line, wide)});
        packed->runs.push_back(std::move(made));
    }
    return true;
}

bool Decode(png_structp png, png_infop info, Decoding& out) {
    if (setjmp(png_jmpbuf(png))) return false;
#ifdef PNG_IGNORE_ADLER32
    // The chunks' CRCs already cover every byte of the stream.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    const quint64 limit = quint64(std::max(QImageReader::allocationLimit(), 0)) * 1024 * 1024;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu / 4 || height > 0x7FFFFFFFu ||
        (limit != 0 && quint64(width) * height * 4 > limit))
        return false;
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    // ARGB32 is B, G, R, A in memory on this byte order.
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const bool all = out.bottom < 0;
    const int top = all ? 0 : out.top, bottom = all ? int(height) : out.bottom;
    if (top < 0 || top >= bottom || png_uint_32(bottom) > height) return false;
    const bool whole = top == 0 && png_uint_32(bottom) == height;
    // An interlaced picture's rows come in passes: only the whole of it.
    if (interlace != PNG_INTERLACE_NONE && (!whole || out.pack)) return false;
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) return false;
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (interlace != PNG_INTERLACE_NONE) {
        out.image = QImage(int(width), int(height), format);
        if (out.image.isNull()) return false;
        out.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) out.rows[y] = out.image.scanLine(int(y));
        png_read_image(png, out.rows.data());
        png_read_end(png, nullptr);
        return true;
    }
    // Row by row: the rows above the band are inflated into one row that
    // is dropped, and nothing past the band is read.
    out.row.resize(png_size_t(width) * 4);
    for (int y = 0; y < top; ++y) png_read_row(png, out.row.data(), nullptr);
    if (out.pack) {
        if (!ReadPacked(png, out, int(width), top, bottom, format)) return false;
    } else {
        out.image = QImage(int(width), bottom - top, format);
        if (out.image.isNull()) return false;
        for (int y = top; y < bottom; ++y) png_read_row(png, out.image.scanLine(y - top), nullptr);
    }
    if (png_uint_32(bottom) == height) png_read_end(png, nullptr);
    return true;
}

std::uint32_t BigEndian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The bit depths each colour type allows.
bool ValidDepth(int colour, int depth) {
    switch (colour) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// The largest picture the decoder takes: libpng's default width and height
// limits and the image library's allocation limit.
bool WithinLimits(quint64 width, quint64 height) {
    constexpr quint64 kMaxSide = 1000000;
    const quint64 limit = quint64(std::max(QImageReader::allocationLimit(), 0)) * 1024 * 1024;
    return width != 0 && height != 0 && width <= kMaxSide && height <= kMaxSide &&
           (limit == 0 || width * height * 4 <= limit);
}

// Each chunk's length, up to the end chunk, within the bytes left; and no
// transparency chunk damaged: libpng would drop it as any ancillary chunk
// and draw what it made see-through as opaque.
bool ChunksSound(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    for (std::size_t at = 8; size - at >= 8;) {
        const std::uint32_t length = BigEndian(data + at);
        const unsigned char* type = data + at + 4;
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        if (size - at - 8 < length) return false;
        at += 8 + std::size_t(length);
        if (size - at < 4) return true;  // cut in a CRC: the decoder finds it
        if (std::memcmp(type, "tRNS", 4) == 0 && crc32(crc32(0, type, 4), type + 4, length) != BigEndian(data + at))
            return false;
        at += 4;
    }
    return true;
}

}  // namespace

QSize CheckPng(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return {};
    QSize picture;
    int colour = -1;
    bool palette = false, imageData = false;
    for (std::size_t at = 8;;) {
        if (size - at < 12) return {};
        const std::uint32_t length = BigEndian(data + at);
        const unsigned char* type = data + at + 4;
        if (length > 0x7FFFFFFFu || size - at - 12 < length) return {};
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return {};
        const unsigned char* body = type + 4;
        const bool critical = (type[0] & 0x20) == 0;
        const std::string_view name(reinterpret_cast<const char*>(type), 4);
        // A damaged ancillary chunk is dropped by the decoder, a critical one
        // fails it; so does a damaged transparency, which changes pixels.
        if ((critical || name == "tRNS") && crc32(crc32(0, type, 4), body, length) != BigEndian(body + length))
            return {};
        if (at == 8) {
            if (name != "IHDR" || length != 13) return {};
            const std::uint32_t width = BigEndian(body), height = BigEndian(body + 4);
            const int depth = body[8];
            colour = body[9];
            if (!WithinLimits(width, height) || !ValidDepth(colour, depth) || body[10] != 0 || body[11] != 0 ||
                body[12] > 1)
                return {};
            picture = QSize(int(width), int(height));
        } else if (name == "IHDR") {
            return {};
        } else if (name == "PLTE") {
            // As the decoder takes a palette: one after the image data, a
            // second one there included, is dropped; a second one before it
            // fails; one in a grey picture is dropped; a bad length fails a
            // palette picture and is dropped elsewhere; none fails.
            if (!imageData) {
                if (palette) return {};
                palette = true;
                const bool bad = length % 3 != 0 || length > 256 * 3;
                if ((colour & 2) != 0 && ((bad && colour == 3) || length == 0)) return {};
            }
        } else if (name == "IDAT") {
            if (colour == 3 && !palette) return {};
            // The compressed stream's own header: deflate, a window it allows, its check bits.
            if (!imageData && length >= 2 &&
                ((body[0] & 0x0F) != 8 || (body[0] >> 4) > 7 || ((body[0] << 8) | body[1]) % 31 != 0))
                return {};
            imageData = true;
        } else if (name == "IEND") {
            return imageData ? picture : QSize();
        } else if (critical) {
            return {};
        }
        at += 12 + length;
    }
}

namespace {

// What the decode of those rows gives, packed or not.
std::unique_ptr<Decoding> DecodeRows(const QByteArray& bytes, int top, int bottom, bool pack) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 rows are read as B, G, R, A");
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) != 0) return {};
    // libpng passes over an unknown ancillary chunk ahead of the header; the
    // format puts the header first, and so does the check at the load.
    if (bytes.size() < 16 || std::memcmp(bytes.constData() + 12, "IHDR", 4) != 0) return {};
    // libpng takes a buffer of a chunk's length before it reads the chunk: a
    // length that runs past the file's end fails here, before a few bytes
    // can ask for gigabytes.
    if (!ChunksSound(bytes)) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    Source source{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
    png_set_read_fn(png, &source, ReadSource);
    auto decoding = std::make_unique<Decoding>();
    decoding->top = top;
    decoding->bottom = bottom;
    decoding->pack = pack;
    const bool ok = Decode(png, info, *decoding);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return {};
    return decoding;
}

}  // namespace

QImage DecodePng(const QByteArray& bytes) {
    const std::unique_ptr<Decoding> decoding = DecodeRows(bytes, 0, -1, false);
    return decoding ? std::move(decoding->image) : QImage();
}

std::unique_ptr<PackedRows> DecodePngPacked(const QByteArray& bytes, int top, int bottom) {
    const std::unique_ptr<Decoding> decoding = DecodeRows(bytes, top, bottom, true);
    return decoding ? std::move(decoding->packed) : nullptr;
}

}  // namespace vcl::detail
