// The pictures' own PNG reader against the image library's, on every kind of
// PNG, and on damaged files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <png.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "platform/vcl/png_decode.h"

namespace {

using vcl::detail::CheckPng;
using vcl::detail::DecodePng;

QByteArray Encode(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "PNG").write(image));
    return bytes;
}

// The library's answer is the reference that DecodePng is held to. QBuffer needs an array it may
// change, hence the copy; a file the library refuses comes back as a null image.
QImage ReadWithLibrary(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "PNG").read();
}

// libpng calls this for each piece of output it has ready. The io pointer is the QByteArray handed
// to png_set_write_fn, so both places must agree on that type.
void Append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// An interlaced RGB file, which the image library does not write.
QByteArray Interlaced(const QImage& rgb) {
    const QImage rows = rgb.convertToFormat(QImage::Format_RGB888);
    // The array lives on the heap and its pointer does not change after setjmp, so it is still
    // valid when libpng jumps back.
    auto bytes = std::make_unique<QByteArray>();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero result; the empty array then
    // tells the caller that nothing was encoded.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, bytes.get(), Append, nullptr);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    // Scan lines are padded to four bytes, so 37 pixels take 111 bytes in a line of 112, and a
    // pointer for each row steps over the padding. The pointers lead into rows, which must outlive
    // png_write_image: it goes over them again for the interlace passes.
    for (int y = 0; y < rows.height(); ++y) pointers.push_back(const_cast<png_bytep>(rows.constScanLine(y)));
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return *bytes;
}

// Colours, greys and alpha all over the picture.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // The masks wrap the values into a byte: (5, 2) gets red 185, green 118, blue 10 and alpha 11.
    // At 37 by 23 the alpha runs from 0 to 36 + 66 = 102, so no pixel is opaque and a reader that
    // lost the alpha would be noticed.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 37) & 255, (y * 59) & 255, (x * y) & 255, (x + y * 3) & 255));
    return image;
}

TEST(PngDecode, EveryKindOfFileDecodesAsTheImageLibraryDecodesIt) {
    const QImage pattern = Pattern(37, 23);
    QImage indexed = pattern.convertToFormat(QImage::Format_Indexed8);
    QImage mono = pattern.convertToFormat(QImage::Format_Mono);
    struct Case {
        const char* name;
        QByteArray bytes;
        // Whether the decoder must return a format with alpha. The RGB, grey and one-bit
        // conversions drop the pattern's alpha; the palette keeps it in its colours.
        bool alpha;
    } cases[] = {
        {"RGBA", Encode(pattern), true},
        {"RGB", Encode(pattern.convertToFormat(QImage::Format_RGB32)), false},
        {"palette with alpha", Encode(indexed), true},
        {"one bit", Encode(mono), false},
        {"grey", Encode(pattern.convertToFormat(QImage::Format_Grayscale8)), false},
        {"16-bit grey", Encode(pattern.convertToFormat(QImage::Format_Grayscale16)), false},
        {"16-bit RGBA", Encode(pattern.convertToFormat(QImage::Format_RGBA64)), true},
        {"interlaced", Interlaced(pattern), false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const QImage mine = DecodePng(c.bytes);
        ASSERT_FALSE(mine.isNull()) << c.name;
        EXPECT_EQ(mine.format(), c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32) << c.name;
        const QImage theirs = ReadWithLibrary(c.bytes);
        ASSERT_EQ(mine.size(), theirs.size()) << c.name;
        // The library may answer in an indexed, grey or 16-bit format, so both images are brought
        // to one format before the exact comparison.
        EXPECT_EQ(mine.convertToFormat(QImage::Format_ARGB32), theirs.convertToFormat(QImage::Format_ARGB32)) << c.name;
    }
}

TEST(PngDecode, ADamagedOrOversizedFileGivesNoPicture) {
    const QByteArray good = Encode(Pattern(40, 30));
    ASSERT_FALSE(DecodePng(good).isNull());
    // The chunk's data follows the four letters of its type, so data + 10 lies inside the
    // compressed stream.
    const qsizetype data = good.indexOf("IDAT") + 4;
    QByteArray flipped = good;
    flipped[data + 10] = char(flipped[data + 10] ^ 0x40);  // the chunk's CRC no longer matches
    QByteArray huge = good;
    // 60000 x 60000 in the header (its CRC made to match): past the allocation limit.
    const QByteArray size("\x00\x00\xEA\x60\x00\x00\xEA\x60", 8);
    // The signature takes 8 bytes and the chunk's length and type 8 more, so width and height
    // stand at 16 to 23, high byte first. At four bytes a pixel the new size would need 14.4
    // billion bytes.
    huge.replace(16, 8, size);
    // The CRC covers the type and the 13 header bytes, 17 in all from offset 12, and is stored at
    // 29 to 32. With the old value there, the file could be refused for its CRC and the size would
    // not be tested.
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(huge.constData() + 12), 17));
    for (int i = 0; i < 4; ++i) huge[29 + i] = char(crc >> (24 - 8 * i));
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"no signature", good.mid(8)},
        {"signature only", good.left(8)},
        {"cut in its data", good.left(data + 20)},
        {"cut before its end", good.left(good.size() - 6)},
        {"a flipped bit", flipped},
        {"oversized", huge},
    };
    for (const Case& c : cases) EXPECT_TRUE(DecodePng(c.bytes).isNull()) << c.name;
}

// The place is part of a case: a second palette is refused after the header but accepted after the
// data.
enum class Where { AfterTheHeader, BeforeTheEnd, BeforeTheHeader };

// The file with a chunk put in, its CRC right or wrong.
QByteArray WithChunk(const QByteArray& png, const char* type, const QByteArray& body, bool rightCrc,
                     Where where = Where::AfterTheHeader) {
    QByteArray chunk;
    // The length counts the body alone, without type or CRC: a 6-byte palette gives 0, 0, 0, 6.
    for (int i = 0; i < 4; ++i) chunk.append(char(quint32(body.size()) >> (24 - 8 * i)));
    chunk.append(type, 4).append(body);
    // Starts past the four length bytes, which a PNG's CRC leaves out.
    quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(4 + body.size())));
    if (!rightCrc) crc ^= 1;
    for (int i = 0; i < 4; ++i) chunk.append(char(crc >> (24 - 8 * i)));
    // The end chunk has no body and takes 12 bytes, so size - 12 is just before it. The signature
    // ends at 8, and the header chunk at 8 + 4 + 4 + 13 + 4 = 33.
    const qsizetype at = where == Where::BeforeTheEnd ? png.size() - 12 : where == Where::BeforeTheHeader ? 8 : 33;
    return QByteArray(png).insert(at, chunk);
}

// The check at the load reads no pixels, yet takes and refuses what the
// decoder takes and refuses: a file it passes fails only where its
// compressed stream is damaged under chunks whose CRCs match.
TEST(PngDecode, TheCheckByChunksAgreesWithTheDecoder) {
    const QImage pattern = Pattern(37, 23);
    const QByteArray good = Encode(pattern);
    const qsizetype data = good.indexOf("IDAT") + 4;
    QByteArray flipped = good;
    flipped[data + 10] = char(flipped[data + 10] ^ 0x40);
    QByteArray wide = good;  // a width of 2^31 with its CRC made to match
    // Turns the width 37, 0x00000025, into 0x80000025, past the 2^31 - 1 that PNG allows.
    wide[16] = char(0x80);
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(wide.constData() + 12), 17));
    for (int i = 0; i < 4; ++i) wide[29 + i] = char(crc >> (24 - 8 * i));
    QByteArray depth = good;  // RGBA of 4 bits a channel, CRC matching
    depth[24] = 4;
    const quint32 depthCrc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(depth.constData() + 12), 17));
    for (int i = 0; i < 4; ++i) depth[29 + i] = char(depthCrc >> (24 - 8 * i));
    const QByteArray indexed = Encode(pattern.convertToFormat(QImage::Format_Indexed8));
    const QByteArray grey = Encode(pattern.convertToFormat(QImage::Format_Grayscale8));
    QByteArray noPalette = indexed;
    const qsizetype plte = noPalette.indexOf("PLTE") - 4;
    // The casts to uchar keep a byte above 127 from widening to a negative number, whose sign bits
    // would spoil the result.
    const quint32 plteLength = quint32(uchar(noPalette[plte]) << 24 | uchar(noPalette[plte + 1]) << 16 |
                                       uchar(noPalette[plte + 2]) << 8 | uchar(noPalette[plte + 3]));
    // Length, type and CRC make the 12: a palette of 256 colours has a body of 768 bytes, so 780
    // would go.
    noPalette.remove(plte, qsizetype(12 + plteLength));
    struct Case {
        const char* name;
        QByteArray bytes;
        // True when DecodePng and CheckPng must both accept the bytes. No case here has a damaged
        // stream under matching CRCs, the one kind on which the two may differ.
        bool whole;
    } cases[] = {
        {"RGBA", good, true},
        {"palette", indexed, true},
        {"16-bit RGBA", Encode(pattern.convertToFormat(QImage::Format_RGBA64)), true},
        {"interlaced", Interlaced(pattern), true},
        {"a damaged text chunk", WithChunk(good, "tEXt", "Comment\0x", false), true},
        // Dropped, the transparency would turn see-through pixels opaque.
        {"a transparency chunk", WithChunk(grey, "tRNS", QByteArray("\0\x10", 2), true), true},
        {"a damaged transparency chunk", WithChunk(grey, "tRNS", QByteArray("\0\x10", 2), false), false},
        {"a text chunk", WithChunk(good, "tEXt", QByteArray("Comment\0x", 9), true), true},
        {"empty", QByteArray(), false},
        {"no signature", good.mid(8), false},
        {"signature only", good.left(8), false},
        {"cut in its header", good.left(20), false},
        {"cut in its data", good.left(data + 20), false},
        {"cut before its end", good.left(good.size() - 6), false},
        {"no end chunk", good.left(good.size() - 12), false},
        {"a flipped bit in its data", flipped, false},
        {"too wide", wide, false},
        {"a depth its colours do not allow", depth, false},
        {"an unknown critical chunk", WithChunk(good, "ZZZZ", "abc", true), false},
        {"a second header", WithChunk(good, "IHDR", good.mid(16, 13), true), false},
        {"a palette picture without its palette", noPalette, false},
        {"a second palette", WithChunk(indexed, "PLTE", QByteArray(6, 'p'), true), false},
        {"a colour picture with an empty palette", WithChunk(good, "PLTE", QByteArray(), true), false},
        {"a grey picture with a palette", WithChunk(grey, "PLTE", QByteArray(5, 'p'), true), true},
        {"a palette after the data", WithChunk(good, "PLTE", QByteArray(6, 'p'), true, Where::BeforeTheEnd), true},
        {"a second palette after the data", WithChunk(indexed, "PLTE", QByteArray(6, 'p'), true, Where::BeforeTheEnd),
         true},
        // The header comes first: a decoder that skips what stands before it
        // would take a file the check refuses.
        {"a chunk before its header", WithChunk(good, "ssss", "abc", true, Where::BeforeTheHeader), false},
        {"a damaged chunk before its header", WithChunk(good, "ssss", "abc", false, Where::BeforeTheHeader), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!DecodePng(c.bytes).isNull(), c.whole) << c.name << ": the decoder";
        // An invalid size is how CheckPng refuses a file.
        const QSize size = CheckPng(c.bytes);
        EXPECT_EQ(size.isValid(), c.whole) << c.name << ": the check";
        if (c.whole) {
            EXPECT_EQ(size, QSize(37, 23)) << c.name;
        }
    }
}

}  // namespace
