// Icon files read by the layer itself: the same pictures as the image
// library's icon reader gives, and a clean failure for damaged files.
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtGlobal>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/vcl/fixture.h"
#include "platform/vcl/ico_decode.h"
#include "platform/win/text.h"

namespace {

// How one picture is stored in the file: as a PNG stream, or as a bitmap of 32, 24 or 8 bits per
// pixel.
enum class EntryKind { Png, Bmp32, Bmp24, Bmp8 };

// Describes a test picture completely: the bytes of the file and the pixels expected from them are
// both computed from these fields.
struct Picture {
    EntryKind kind;
    int width;
    int height;
    int seed = 0;         // varies the colours
    bool opaque = false;  // a 32-bit picture whose alpha bytes are all 0
};

// Numbers in an icon file are little-endian: 0x0102 is written as 02 01. Put32 keeps to this by
// writing its low half first.
void Put16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A pattern of colours, of alpha levels and of mask bits that differ from
// pixel to pixel, so that a row or a channel out of place shows.
QRgb PixelAt(const Picture& p, int x, int y) {
    // The levels hold both ends, their neighbours and the middle, where an error in scaling
    // colours by alpha would show. Seven levels step by 1 along x and 2 along y: at 1,1 with seed
    // 0 the index is 3, alpha 128.
    static constexpr int kAlpha[] = {0, 1, 127, 128, 200, 254, 255};
    const int alpha = p.opaque ? 0 : kAlpha[(x + 2 * y + p.seed) % 7];
    return qRgba((x * 7 + p.seed) & 0xFF, (y * 5 + 3 * p.seed) & 0xFF, ((x + y) * 3) & 0xFF, alpha);
}
// A pixel is masked where x and y agree in their low two bits, and in the whole first column. So
// 0,0 is masked and 1,0 is not, which the 24-bit test relies on.
bool MaskedAt(int x, int y) { return ((x ^ y) & 3) == 0 || x == 0; }

// Builds one picture's data without its directory entry. A PNG stands alone; a bitmap is a header,
// a palette for 8 bits, the colour rows and then the mask rows.
QByteArray ImageData(const Picture& p) {
    QByteArray b;
    if (p.kind == EntryKind::Png) {
        QImage img(p.width, p.height, QImage::Format_ARGB32);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) img.setPixel(x, y, PixelAt(p, x, y));
        QBuffer out(&b);
        out.open(QIODevice::WriteOnly);
        img.save(&out, "PNG");
        return b;
    }
    const int bits = p.kind == EntryKind::Bmp32 ? 32 : p.kind == EntryKind::Bmp24 ? 24 : 8;
    // The header's own size. The fields below add up to it: three of 4 bytes, two of 2 and six
    // zeros of 4 make 28 more than the first 12, 40 in all.
    Put32(b, 40);
    Put32(b, std::uint32_t(p.width));
    // The height in the header counts the colour rows and the mask rows together, so a picture 16
    // high says 32.
    Put32(b, std::uint32_t(2 * p.height));
    Put16(b, 1);
    Put16(b, std::uint32_t(bits));
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    // The factor gives each entry three different channels, 0x010203 for entry 1. For the last
    // entries the product passes 24 bits, and the mask keeps the fourth byte 0.
    if (bits == 8)
        for (int i = 0; i < 256; ++i) Put32(b, std::uint32_t(i * 0x010203) & 0xFFFFFF);
    // Rows are filled up to a multiple of 4 bytes: 15 pixels of 24 bits take 45 bytes and are
    // stored in 48.
    const int row = (p.width * bits / 8 + 3) / 4 * 4;
    // Bitmap rows are stored from the bottom up, and so are the mask's below.
    for (int y = p.height - 1; y >= 0; --y) {
        QByteArray line;
        for (int x = 0; x < p.width; ++x) {
            const QRgb c = PixelAt(p, x, y);
            // An 8-bit pixel is an index into the palette, so PixelAt's colour is not used for it.
            if (bits == 8) {
                line.append(char((x + y) & 0xFF));
                continue;
            }
            // Channels are stored blue first; only the 32-bit form has an alpha byte after them.
            line.append(char(qBlue(c)));
            line.append(char(qGreen(c)));
            line.append(char(qRed(c)));
            if (bits == 32) line.append(char(qAlpha(c)));
        }
        line.resize(row, '\0');
        b.append(line);
    }
    // The mask has one bit for each pixel, in rows of whole 4-byte words: 15 pixels take 4 bytes,
    // 33 or 48 take 8. The leftmost pixel is the highest bit, so x = 9 is bit 0x40 of byte 1.
    const int maskRow = (p.width + 31) / 32 * 4;
    for (int y = p.height - 1; y >= 0; --y) {
        QByteArray line(maskRow, '\0');
        for (int x = 0; x < p.width; ++x)
            if (MaskedAt(x, y)) line[x / 8] = char(line[x / 8] | (0x80 >> (x % 8)));
        b.append(line);
    }
    return b;
}

// Puts the directory in front of the pictures' data. The two are built side by side, because each
// entry needs the length and the place of its data.
QByteArray IconFile(const std::vector<Picture>& pictures) {
    QByteArray head;
    QByteArray body;
    Put16(head, 0);
    Put16(head, 1);
    Put16(head, std::uint32_t(pictures.size()));
    // The data starts after a 6-byte header and 16 bytes for each entry: at 38 for two pictures.
    const std::uint32_t first = 6 + 16 * std::uint32_t(pictures.size());
    for (const Picture& p : pictures) {
        const QByteArray data = ImageData(p);
        // Width and height have one byte each, so 256 is written as 0.
        head.append(char(p.width == 256 ? 0 : p.width));
        head.append(char(p.height == 256 ? 0 : p.height));
        head.append(char(0));
        head.append(char(0));
        Put16(head, 1);
        Put16(head, p.kind == EntryKind::Bmp32 || p.kind == EntryKind::Png ? 32 : p.kind == EntryKind::Bmp24 ? 24 : 8);
        Put32(head, std::uint32_t(data.size()));
        // The offset is taken before this picture's data is appended; after it, the entry would
        // point to the next picture.
        Put32(head, first + std::uint32_t(body.size()));
        body.append(data);
    }
    return head + body;
}

// What the image library's icon reader makes of the bytes: its largest
// picture, the first of equal ones.
QImage LibraryIcon(QByteArray bytes) {
    // QBuffer works on a byte array it may change, hence the copy taken as parameter.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "ICO");
    // The reader must treat the bytes as an icon and not look for another format in them, which
    // matters for the GIF text among the damaged files.
    reader.setAutoDetectImageFormat(false);
    QImage best;
    do {
        QImage img = reader.read();
        // A null picture has no area, and the strict comparison keeps the first of equal ones.
        // When nothing can be read the result stays null.
        if (!img.isNull() && img.width() * img.height() > best.width() * best.height()) best = img;
    } while (reader.jumpToNextImage());
    return best;
}

// Where two pictures first differ, for the failure message.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format())
        return "size/format " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + "/" +
               std::to_string(int(a.format())) + " against " + std::to_string(b.width()) + "x" +
               std::to_string(b.height()) + "/" + std::to_string(int(b.format()));
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       QString::number(a.pixel(x, y), 16).toStdString() + " against " +
                       QString::number(b.pixel(x, y), 16).toStdString();
    return "no pixel differs";
}

// A 24-bit picture as its bytes say: the colours, and see-through where the
// mask bit is set.
QImage MaskedPicture(const Picture& p) {
    QImage img(p.width, p.height, QImage::Format_ARGB32);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const QRgb c = PixelAt(p, x, y);
            // 24-bit data holds no alpha, so PixelAt's is dropped: qRgb makes the pixel opaque
            // unless its mask bit is set.
            img.setPixel(x, y, MaskedAt(x, y) ? qRgba(0, 0, 0, 0) : qRgb(qRed(c), qGreen(c), qBlue(c)));
        }
    // Comparing two QImages also compares their formats, so the expected picture is brought to the
    // one the decoder gives.
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::u16string WriteFile(const std::string& name, const QByteArray& bytes) {
    // The variable must be set when this runs, since a string cannot be made from a null pointer.
    const std::string path = std::string(std::getenv("VELQUIN_SYSTEM_ROOT")) + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its name is handed on.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return win::FromUtf8(path);
}

// The picture TIcon loads from the bytes, null when it refuses them.
QImage LoadedIcon(const QByteArray& bytes) {
    TIcon icon;
    // Only EInvalidGraphic counts as a refusal. Another exception passes through and fails the
    // test.
    try {
        icon.LoadFromFile(WriteFile("icon-file-test.ico", bytes));
    } catch (const EInvalidGraphic&) {
        return QImage();
    }
    return icon.Image();
}

class IconFileTest : public VclTest {};

// Counts what Qt prints while it lives.
class QtMessages {
public:
    // Qt takes a plain function as handler, so the count has to be static. The constructor sets it
    // to 0, which allows one counter at a time; Qt's messages are counted and not printed until
    // the destructor puts the former handler back.
    QtMessages() {
        s_Count = 0;
        m_Previous = qInstallMessageHandler(&Note);
    }
    ~QtMessages() { qInstallMessageHandler(m_Previous); }
    int Count() const { return s_Count; }

private:
    static void Note(QtMsgType, const QMessageLogContext&, const QString&) { ++s_Count; }
    static inline int s_Count = 0;
    QtMessageHandler m_Previous;
};

// Each file is read three ways: by the image library, by the layer's decoder directly, and through
// TIcon from disk. The seeds make the equal-sized pictures differ, so taking a later one would
// show.
TEST_F(IconFileTest, PicturesMatchTheLibrarysIconReader) {
    const struct {
        const char* name;
        std::vector<Picture> pictures;
    } cases[] = {
        {"32-bit with alpha", {{EntryKind::Bmp32, 32, 32}}},
        {"32-bit, alpha all 0", {{EntryKind::Bmp32, 16, 16, 1, true}}},
        {"32-bit, 33 wide", {{EntryKind::Bmp32, 33, 5}}},
        {"PNG inside", {{EntryKind::Png, 48, 48}}},
        {"256 written as 0", {{EntryKind::Bmp32, 256, 256}}},
        {"several sizes, the largest kept", {{EntryKind::Bmp24, 16, 16}, {EntryKind::Png, 48, 48}, {EntryKind::Bmp32, 32, 32}}},
        {"equal sizes, the first kept", {{EntryKind::Bmp32, 24, 24, 1}, {EntryKind::Bmp32, 24, 24, 2}, {EntryKind::Png, 24, 24, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = IconFile(c.pictures);
        const QImage expected = LibraryIcon(bytes);
        // Without a picture from the library the comparisons below would have nothing to measure
        // against.
        ASSERT_FALSE(expected.isNull());
        const std::optional<QImage> own = vcl::detail::DecodeIconFile(bytes);
        ASSERT_TRUE(own.has_value()) << "read without the library's reader";
        EXPECT_EQ(own->format(), expected.format());
        EXPECT_TRUE(*own == expected) << FirstDifference(*own, expected);
        const QImage loaded = LoadedIcon(bytes);
        EXPECT_TRUE(loaded == expected) << FirstDifference(loaded, expected);
    }
}

// A bitmap without an alpha channel takes its transparency from the AND
// mask, which the image library's reader drops for 24 bits: the sides of
// such an icon drew black.
TEST_F(IconFileTest, TwentyFourBitPicturesAreSeeThroughWhereTheirMaskSays) {
    // The picture expected to win is given with each case and its pixels are computed from it,
    // since the library's reader is no measure here.
    const struct {
        const char* name;
        std::vector<Picture> pictures;
        Picture largest;
    } cases[] = {
        {"16 x 16", {{EntryKind::Bmp24, 16, 16}}, {EntryKind::Bmp24, 16, 16}},
        {"rows and mask rows padded", {{EntryKind::Bmp24, 15, 7}}, {EntryKind::Bmp24, 15, 7}},
        {"a mask row of two words", {{EntryKind::Bmp24, 48, 48, 2}}, {EntryKind::Bmp24, 48, 48, 2}},
        {"the largest of a 32-bit and a 24-bit",
         {{EntryKind::Bmp32, 16, 16}, {EntryKind::Bmp24, 33, 9, 1}},
         {EntryKind::Bmp24, 33, 9, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = IconFile(c.pictures);
        const QImage expected = MaskedPicture(c.largest);
        const std::optional<QImage> own = vcl::detail::DecodeIconFile(bytes);
        ASSERT_TRUE(own.has_value());
        EXPECT_EQ(own->format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(*own == expected) << FirstDifference(*own, expected);
        const QImage loaded = LoadedIcon(bytes);
        EXPECT_TRUE(loaded == expected) << FirstDifference(loaded, expected);
        // A check that does not depend on the computed picture: 0,0 has its mask bit set and 1,0
        // has not.
        EXPECT_EQ(qAlpha(loaded.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(loaded.pixel(1, 0)), 255);
    }
}

// The tray's icons as the program folder ships them.
TEST_F(IconFileTest, ShippedTrayIconsAreReadWithoutTheLibrarysReader) {
    for (const char* name : {"DeviceActive.ico", "DeviceUnactive.ico"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(VELQUIN_BINARY_DIR "/bin/") + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const std::optional<QImage> own = vcl::detail::DecodeIconFile(bytes);
        // The decoder is called directly, so a file it declines fails here even if another reader
        // could take it.
        ASSERT_TRUE(own.has_value());
        const QImage expected = LibraryIcon(bytes);
        EXPECT_TRUE(*own == expected) << FirstDifference(*own, expected);
    }
}

// For these files the library decides: TIcon must give the same picture, or none where the library
// gives none.
TEST_F(IconFileTest, OtherAndDamagedFilesGoAsTheLibrarysReaderTakesThem) {
    const QByteArray whole = IconFile({{EntryKind::Bmp32, 32, 32}, {EntryKind::Bmp24, 16, 16}});
    QByteArray pastTheEnd = whole;
    pastTheEnd[6 + 12] = char(0x7F);  // the first picture's offset
    QByteArray tooLong = whole;
    // This is the top byte of the little-endian length, which raises it to over 2,000 million
    // bytes.
    tooLong[6 + 11] = char(0x7F);  // the first picture's length
    QByteArray cursor = whole;
    // The header's type field: 1 is an icon, 2 a cursor.
    cursor[2] = 2;
    // The second picture takes 872 bytes at the end of the file: 40 of header, 768 of colours and
    // 64 of mask. Cutting 700 ends inside its colours and cutting 10 inside its mask, with the
    // first picture whole in both. The first 20 bytes end inside the first directory entry.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"8-bit with a palette", IconFile({{EntryKind::Bmp8, 16, 16}})},
        {"cut in the pixels", whole.left(whole.size() - 700)},
        {"cut in the last mask", whole.left(whole.size() - 10)},
        {"cut in the directory", whole.left(20)},
        {"header only", whole.left(6)},
        {"empty", QByteArray()},
        {"no pictures", QByteArray("\0\0\1\0\0\0", 6)},
        {"offset past the end", pastTheEnd},
        {"length past the end", tooLong},
        {"a cursor", cursor},
        {"not an icon", QByteArray("GIF89a, not an icon at all")},
    };
    // The direct call's result is dropped: it only has to return for such bytes. The comparison is
    // made on what TIcon loads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)vcl::detail::DecodeIconFile(c.bytes);
        const QImage expected = LibraryIcon(c.bytes);
        const QImage loaded = LoadedIcon(c.bytes);
        EXPECT_EQ(loaded.isNull(), expected.isNull());
        EXPECT_TRUE(loaded == expected) << FirstDifference(loaded, expected);
    }
}

// A directory that claims more entries than its file holds is refused before
// the image library's reader, which tried each of them with a warning: some
// 65,500 lines for a count of 65,535.
TEST_F(IconFileTest, ADirectoryLongerThanItsFileIsRefusedUnread) {
    const QByteArray one = IconFile({{EntryKind::Bmp32, 16, 16}});
    for (const int count : {100, 65535}) {
        SCOPED_TRACE(count);
        QByteArray bytes = one;
        // The entry count is the header's third field, low byte first. Only the claim changes; the
        // file still holds one picture.
        bytes[4] = char(count & 0xFF);
        bytes[5] = char(count >> 8);
        // Makes sure that the case is what it says: the file has 1,150 bytes, while 100 entries
        // alone would need 1,606.
        ASSERT_LT(bytes.size(), 6 + 16 * count);
        const QtMessages messages;
        EXPECT_TRUE(LoadedIcon(bytes).isNull());
        // A refusal alone is not enough. Silence shows that the claimed entries were not tried one
        // by one.
        EXPECT_EQ(messages.Count(), 0);
    }
    // A directory that the file holds whole still reads.
    const QtMessages messages;
    EXPECT_FALSE(LoadedIcon(one).isNull());
    EXPECT_EQ(messages.Count(), 0);
}

}  // namespace
