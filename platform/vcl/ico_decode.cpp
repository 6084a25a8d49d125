#include "platform/vcl/ico_decode.h"

#include <cstdint>

namespace {

std::uint32_t Le16(const QByteArray& b, qsizetype at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t Le32(const QByteArray& b, qsizetype at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// One picture of an icon file: a PNG as a PNG, a 32-bit or 24-bit bitmap as
// premultiplied ARGB, as the image library's icon reader gives them, but for
// the AND mask of a 24-bit bitmap, which that reader drops. Loading that
// reader costs more than the start's two small tray icons take to decode.
// Nothing when the entry is of another kind or not whole: that reader then
// decides (it honours the masks of the palette bitmaps).
std::optional<QImage> DecodeIconEntry(const QByteArray& file, int index) {
    const qsizetype entry = 6 + 16 * qsizetype(index);
    const int entryWidth = std::uint8_t(file[entry]);
    const int entryHeight = std::uint8_t(file[entry + 1]);
    const qsizetype size = Le32(file, entry + 8);
    const qsizetype offset = Le32(file, entry + 12);
    if (offset > file.size() || size > file.size() - offset) return std::nullopt;
    const QByteArray bytes = QByteArray::fromRawData(file.constData() + offset, size);
    static constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.startsWith(QByteArrayView(kPngSignature, 8))) {
        QImage png = QImage::fromData(bytes, "png");
        if (png.isNull()) return std::nullopt;
        return png;
    }
    constexpr qsizetype kHeader = 40;
    if (size < kHeader || Le32(bytes, 0) != kHeader || Le16(bytes, 12) != 1 || Le32(bytes, 16) != 0) return std::nullopt;
    const int bits = int(Le16(bytes, 14));
    const int width = entryWidth ? entryWidth : int(std::int32_t(Le32(bytes, 4)));
    const int height = entryHeight ? entryHeight : int(std::int32_t(Le32(bytes, 8))) / 2;
    if ((bits != 32 && bits != 24) || width != int(std::int32_t(Le32(bytes, 4))) ||
        2 * height != int(std::int32_t(Le32(bytes, 8))) || width <= 0 || height <= 0 || width > 256 || height > 256)
        return std::nullopt;
    const qsizetype row = (qsizetype(width) * bits / 8 + 3) / 4 * 4;
    const qsizetype maskRow = (qsizetype(width) + 31) / 32 * 4;
    if (size < kHeader + (row + maskRow) * height) return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return std::nullopt;
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + kHeader;
    const std::uint8_t* mask = pixels + row * height;
    const int step = bits / 8;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = pixels + row * (height - 1 - y);
        const std::uint8_t* maskIn = mask + maskRow * (height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += step) {
            if (bits == 32) {
                out[x] = qRgba(in[2], in[1], in[0], in[3]);
                continue;
            }
            // Without an alpha channel the mask says which pixels are see-through.
            const bool masked = (maskIn[x / 8] & (0x80 >> (x % 8))) != 0;
            out[x] = masked ? qRgba(0, 0, 0, 0) : qRgb(in[2], in[1], in[0]);
        }
    }
    // A 32-bit picture's alpha is its own; its mask is only checked for
    // being whole, as that reader checks it.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

namespace vcl::detail {

bool IconDirectoryFits(const QByteArray& file) {
    return file.size() >= 6 && file.size() >= 6 + 16 * qsizetype(Le16(file, 4));
}

std::optional<QImage> DecodeIconFile(const QByteArray& file) {
    if (!IconDirectoryFits(file) || Le16(file, 0) != 0 || Le16(file, 2) != 1) return std::nullopt;
    const int count = int(Le16(file, 4));
    if (count == 0) return std::nullopt;
    QImage best;
    for (int i = 0; i < count; ++i) {
        std::optional<QImage> img = DecodeIconEntry(file, i);
        if (!img) return std::nullopt;
        if (img->width() * img->height() > best.width() * best.height()) best = *img;
    }
    return best;
}

}  // namespace vcl::detail
