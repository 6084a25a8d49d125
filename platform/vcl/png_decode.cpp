#include "platform/vcl/png_decode.h"

#include <QImageReader>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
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
};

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
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4) return false;
    out.image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.image.isNull()) return false;
    out.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) out.rows[y] = out.image.scanLine(int(y));
    png_read_image(png, out.rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

QImage DecodePng(const QByteArray& bytes) {
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 rows are read as B, G, R, A");
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) != 0) return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    Source source{reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size())};
    png_set_read_fn(png, &source, ReadSource);
    const auto decoding = std::make_unique<Decoding>();
    const bool ok = Decode(png, info, *decoding);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok ? std::move(decoding->image) : QImage();
}

}  // namespace vcl::detail
