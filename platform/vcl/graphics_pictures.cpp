// The picture classes' pixels: their format, the files' bytes decoded once
// for every graphic that shows them, and TGraphic over them.
#include "platform/vcl/graphics.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPainter>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/vcl/graphics_internal.h"
#include "platform/vcl/png_decode.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace vcl::detail {

// Opens a picture file for reading; inside the system root never through a
// link.
bool OpenPictureFile(QFile& file, const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | win::NoFollowInRoot(path));
    if (fd < 0) return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

// Pictures are held premultiplied, the painter's own format, whenever that
// keeps every pixel as it was: drawn as they are, with no conversion of each
// pixel at every draw (nor the thread-pool hand-offs the painter splits such a
// conversion into). A picture whose colours premultiplying would round (a
// translucent pixel not made by a painter, a colour under a clear one) stays
// as it came, so that its pixels read back exactly. The pixels are converted
// here one by one, with the same rounding that reads them back.
constexpr QImage::Format kPixelFormat = QImage::Format_ARGB32_Premultiplied;

// Which channel values, at each alpha, premultiplying and unpremultiplying
// give back: the two work on each channel alone, so one table of alpha and
// value answers for a whole pixel with three looks instead of a division.
class LosslessChannels {
public:
    LosslessChannels() {
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned v = 0; v < 256; ++v) {
                const QRgb grey = qRgba(int(v), int(v), int(v), int(a));
                if (qUnpremultiply(qPremultiply(grey)) == grey) m_Kept[a][v >> 6] |= std::uint64_t(1) << (v & 63);
            }
    }
    bool Keeps(QRgb p) const {
        const Row& row = m_Kept[unsigned(qAlpha(p))];
        auto has = [&row](unsigned v) { return (row[v >> 6] >> (v & 63) & 1) != 0; };
        return has(unsigned(qRed(p))) && has(unsigned(qGreen(p))) && has(unsigned(qBlue(p)));
    }

private:
    using Row = std::array<std::uint64_t, 4>;
    std::array<Row, 256> m_Kept{};
};

// Opaque pixels and clear black ones are the same premultiplied; the rest,
// the translucent edges (and a colour under a clear pixel, which never comes
// back), are what premultiplying changes.
bool Changes(QRgb p) { return (p != 0) & (p < 0xFF000000u); }

// Whether any of eight pixels changes, tested all at once: a loop of a fixed
// count the compiler turns into vector instructions, since most runs of
// pixels are all opaque or all clear.
constexpr int kRun = 8;
bool RunChanges(const QRgb* pixels) {
    unsigned any = 0;
    for (int i = 0; i < kRun; ++i) any |= unsigned(Changes(pixels[i]));
    return any != 0;
}

QImage ToPixelFormat(QImage image) {
    if (image.isNull() || image.format() == kPixelFormat) return image;
    if (!image.hasAlphaChannel()) return std::move(image).convertToFormat(kPixelFormat);
    image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    static const LosslessChannels lossless;
    const int width = image.width(), height = image.height();
    // One pass, premultiplying as it goes; a pixel that would not come back
    // sends the pixels done so far back, each exactly, as each was checked.
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (x % kRun == 0 && x + kRun <= width && !RunChanges(line + x)) {
                x += kRun - 1;
                continue;
            }
            const QRgb p = line[x];
            if (!Changes(p)) continue;
            if (!lossless.Keeps(p)) {
                for (int undo = x; undo-- > 0;) line[undo] = qUnpremultiply(line[undo]);
                while (y-- > 0) {
                    line = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int undo = 0; undo < width; ++undo) line[undo] = qUnpremultiply(line[undo]);
                }
                return image;
            }
            line[x] = qPremultiply(p);
        }
    }
    image.reinterpretAsFormat(kPixelFormat);
    return image;
}

// The pixels unpremultiplied with the rounding ToPixelFormat checked them with.
QImage Straight(const QImage& image) {
    if (image.format() != kPixelFormat) return image.convertToFormat(QImage::Format_ARGB32);
    QImage straight = image.copy();
    straight.reinterpretAsFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(straight.scanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            if (unsigned(qAlpha(line[x])) - 1u < 254u) line[x] = qUnpremultiply(line[x]);
    }
    return straight;
}

QRgb PixelAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return image.format() == kPixelFormat ? qUnpremultiply(p) : p;
}

bool IsPng(const char* format) { return format && std::strcmp(format, "PNG") == 0; }

std::atomic<std::size_t> g_Decodes{0};

// A file's bytes and the pixels decoded from them, once, for every graphic
// that shows them; the pixels go when none does, the bytes stay to decode
// them again.
struct EncodedPicture {
    QByteArray bytes;
    const char* format = nullptr;
    QSize size;
    std::mutex lock;
    bool done = false;
    QImage pixels;
    // A picture of one colour has no bytes: it is filled.
    std::optional<QColor> fill;
    // The file's name, for the line of a decode that fails.
    std::u16string fileName;

    QImage Decode() {
        std::lock_guard guard(lock);
        return DecodeWhole();
    }
    // What a draw of rows top to bottom - 1 draws from: the whole picture
    // once decoded (a small one is decoded whole), else rows of a PNG
    // packed, those drawn before with these. A null whole picture for one
    // that does not decode.
    struct Rows {
        QImage whole;
        std::shared_ptr<const PackedRows> packed;
    };
    Rows DecodeRows(int top, int bottom) {
        std::lock_guard guard(lock);
        if (done || fill || !IsPng(format)) return {DecodeWhole(), nullptr};
        if (band) {
            if (top >= band->top && bottom <= band->top + band->height) return {QImage(), band};
            top = std::min(top, band->top);
            bottom = std::max(bottom, band->top + band->height);
        }
        top = std::max(top, 0);
        bottom = std::min(bottom, size.height());
        const bool large = std::size_t(size.width()) * std::size_t(size.height()) * 4 >= kPackedBytes;
        if (!large && top == 0 && bottom == size.height()) return {DecodeWhole(), nullptr};
        std::unique_ptr<PackedRows> rows = DecodePngPacked(bytes, top, bottom);
        // An interlaced file, or a stream damaged there: the whole decode
        // gives what there is to give, and says so when nothing.
        if (!rows) return {DecodeWhole(), nullptr};
        ++g_Decodes;
        for (PackedRows::Run& run : rows->runs)
            for (PackedRows::Part& part : run.parts)
                if (part.pixels.format() != QImage::Format_RGB888) part.pixels = ToPixelFormat(std::move(part.pixels));
        band = std::move(rows);
        return {QImage(), band};
    }
    void ReleaseIfUnused() {
        std::lock_guard guard(lock);
        if (band.use_count() == 1) band.reset();
        if (!done || pixels.isNull() || !pixels.isDetached()) return;
        pixels = QImage();
        done = false;
    }

private:
    // Pictures from this size on are drawn from their packed rows.
    static constexpr std::size_t kPackedBytes = 128 * 1024;

    QImage DecodeWhole() {
        band.reset();
        if (!done && fill) {
            done = true;
            pixels = QImage(size, kPixelFormat);
            pixels.fill(*fill);
        } else if (!done) {
            done = true;
            ++g_Decodes;
            QImage img;
            if (IsPng(format)) {
                img = DecodePng(bytes);
            } else {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, format);
                reader.setAutoDetectImageFormat(false);
                img = reader.read();
            }
            // The header said this size: a picture that decodes to another
            // one is as damaged as one that does not decode.
            if (!img.isNull() && img.size() == size) pixels = ToPixelFormat(std::move(img));
            // Its chunks were whole when read: what fails now is the
            // compressed stream under them, and nothing shows.
            if (pixels.isNull()) OutputDebugStringW((u"***** Picture not decoded: " + fileName).c_str());
        }
        return pixels;
    }
    // Rows drawn while the rest was hidden, or a large picture, packed.
    std::shared_ptr<const PackedRows> band;
};

namespace {

// The PNG file's bytes with the size its header gives; raises as an eager
// decode would for a file that can't be read or is not a whole PNG.
std::shared_ptr<EncodedPicture> ReadEncoded(const std::u16string& fileName, const char* format) {
    QFile file;
    if (!OpenPictureFile(file, win::MapPath(fileName)))
        throw EFOpenError(u"Cannot open file \"" + fileName + u"\". The system cannot find the file specified");
    auto source = std::make_shared<EncodedPicture>();
    source->bytes = file.readAll();
    source->format = format;
    source->fileName = fileName;
    source->size = CheckPng(source->bytes);
    if (!source->size.isValid() || source->size.isEmpty()) throw EInvalidGraphic(u"Invalid " + win::FromUtf8(format) + u" file \"" + fileName + u"\"");
    return source;
}

bool KeepsBytes(const char* format) { return IsPng(format); }

}  // namespace

}  // namespace vcl::detail

using vcl::detail::kPixelFormat;
using vcl::detail::PixelAt;
using vcl::detail::Straight;
using vcl::detail::ToPixelFormat;
using vcl::detail::ToQColor;

TGraphic::TGraphic() = default;
TGraphic::~TGraphic() { LetGoOfSource(); }

void TGraphic::LetGoOfSource() {
    m_Image = QImage();
    m_Rows.reset();
    if (!m_Source) return;
    const std::shared_ptr<vcl::detail::EncodedPicture> source = std::move(m_Source);
    // The file's pixels leave memory with the last graphic that showed them.
    source->ReleaseIfUnused();
}

void TGraphic::Changed() {
    if (OnChange) OnChange();
}

int TGraphic::Width() const { return m_Source ? m_Source->size.width() : m_Image.width(); }
int TGraphic::Height() const { return m_Source ? m_Source->size.height() : m_Image.height(); }

void TGraphic::Materialize() const {
    if (!m_Source || !m_Image.isNull()) return;
    m_Image = m_Source->Decode();
    m_Rows.reset();
    // It checked out when read; what fails now shows nothing.
    if (m_Image.isNull()) m_Source.reset();
}

const QImage& TGraphic::Image() const {
    Materialize();
    return m_Image;
}

QImage TGraphic::StraightImage() const { return Straight(Image()); }

bool TGraphic::SharesPixelsWith(const TGraphic& other) const {
    if (m_Source && m_Source == other.m_Source) return true;
    return !m_Image.isNull() && m_Image.cacheKey() == other.m_Image.cacheKey();
}

void TGraphic::SharePixelsOf(const TGraphic& other) {
    if (m_Source != other.m_Source) LetGoOfSource();
    m_Source = other.m_Source;
    m_Image = other.m_Image;
    m_Rows = other.m_Rows;
    Changed();
}

std::size_t TGraphic::ImageBytes() const {
    if (m_Source && m_Image.isNull()) return std::size_t(Width()) * std::size_t(Height()) * 4;
    return std::size_t(m_Image.sizeInBytes());
}

void TGraphic::SetImage(QImage image) {
    LetGoOfSource();
    m_Image = ToPixelFormat(std::move(image));
    Changed();
}

void TGraphic::SetSize(int width, int height) {
    QImage img(std::max(width, 0), std::max(height, 0), kPixelFormat);
    img.fill(Qt::white);
    Materialize();
    if (!m_Image.isNull()) {
        QPainter p(&img);
        p.drawImage(0, 0, m_Image);
    }
    SetImage(img);
}

void TGraphic::LoadFromFile(const std::u16string& fileName) {
    // A PNG is checked now and decoded when first drawn or read.
    if (vcl::detail::KeepsBytes(FormatName())) return LoadFromFileDeferred(fileName);
    QFile file;
    if (!vcl::detail::OpenPictureFile(file, win::MapPath(fileName)))
        throw EFOpenError(u"Cannot open file \"" + fileName + u"\". The system cannot find the file specified");
    QImageReader reader(&file, FormatName());
    // The class names its format: asking every format plugin to look at the
    // content would load them all, and no other format is read as this one.
    if (FormatName()) reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
    ++vcl::detail::g_Decodes;
    if (img.isNull()) throw EInvalidGraphic(u"Invalid " + win::FromUtf8(FormatName() ? FormatName() : "picture") + u" file \"" + fileName + u"\"");
    SetImage(std::move(img));
}

void TGraphic::LoadFromFileDeferred(const std::u16string& fileName) {
    // Only PNG bytes are kept: the other formats decode now.
    if (!vcl::detail::KeepsBytes(FormatName())) return LoadFromFile(fileName);
    auto source = vcl::detail::ReadEncoded(fileName, FormatName());
    LetGoOfSource();
    m_Source = std::move(source);
    Changed();
}

void TGraphic::LoadFromFileReleasable(const std::u16string& fileName) {
    if (!vcl::detail::KeepsBytes(FormatName())) return LoadFromFile(fileName);
    auto source = vcl::detail::ReadEncoded(fileName, FormatName());
    QImage pixels = source->Decode();
    if (pixels.isNull()) throw EInvalidGraphic(u"Invalid " + win::FromUtf8(FormatName()) + u" file \"" + fileName + u"\"");
    LetGoOfSource();
    m_Image = std::move(pixels);
    m_Source = std::move(source);
    Changed();
}

void TGraphic::FillSolid(int width, int height, TColor color) {
    auto source = std::make_shared<vcl::detail::EncodedPicture>();
    source->size = QSize(std::max(width, 0), std::max(height, 0));
    // Drawn over the white of a new picture, as FillRect would draw it.
    const QColor c = ToQColor(color);
    source->fill = c.alpha() == 255 ? c : QColor(Qt::white);
    LetGoOfSource();
    m_Source = source->size.isEmpty() ? nullptr : std::move(source);
    Changed();
}

void TGraphic::ReleasePixels() {
    if (!m_Source || (m_Image.isNull() && !m_Rows)) return;
    m_Image = QImage();
    m_Rows.reset();
    m_Source->ReleaseIfUnused();
}

void TGraphic::SaveToFile(const std::u16string& fileName) {
    QImageWriter writer(QString::fromStdString(win::MapPath(fileName).string()), FormatName() ? FormatName() : "PNG");
    if (!writer.write(StraightImage())) throw EFOpenError(u"Cannot create file \"" + fileName + u"\"");
}

void TGraphic::Assign(TPersistent* source) {
    auto* g = dynamic_cast<TGraphic*>(source);
    if (!g) return TPersistent::Assign(source);
    Transparent = g->Transparent;
    // The pixels are shared until either side draws on them (Qt copies them then).
    if (g->m_Source) return SharePixelsOf(*g);
    SetImage(g->m_Image);
}

namespace {

// Whether the painter draws the picture into the target one pixel for one,
// each on its own: at its own size, moved by whole pixels.
bool OneForOne(const QPainter& painter, const QRect& target, const QSize& picture) {
    const QTransform& device = painter.deviceTransform();
    return target.size() == picture && device.type() <= QTransform::TxTranslate &&
           device.dx() == std::floor(device.dx()) && device.dy() == std::floor(device.dy());
}

// Whether the raster painter puts each pixel over what is below as it is,
// unfaded: then a part of the picture in RGB888 or left unpremultiplied
// draws as the whole picture in the pixel format draws.
bool DrawsPixelsAsTheyAre(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && painter.opacity() == 1.0 &&
           (painter.compositionMode() == QPainter::CompositionMode_SourceOver ||
            painter.compositionMode() == QPainter::CompositionMode_Source);
}

}  // namespace

bool TGraphic::DrawRows(QPainter& painter, const QRect& target) const {
    // Pixels of a file are in the pixel format: a bitmap's transparent key
    // colour, which needs the whole picture, never applies to them.
    if (!m_Image.isNull() || !m_Source) return false;
    const QSize picture(Width(), Height());
    // Packed rows are drawn one for one, as they are; other draws take the
    // whole picture.
    if (!OneForOne(painter, target, picture) || !DrawsPixelsAsTheyAre(painter)) return false;
    // The rows the painter's clip lets through; all of them without one.
    int top = 0, bottom = picture.height();
    if (painter.hasClipping()) {
        const QRect shown = painter.clipBoundingRect().toAlignedRect() & target;
        if (shown.isEmpty()) return true;
        top = shown.top() - target.top();
        bottom = shown.bottom() + 1 - target.top();
    }
    if (!m_Rows || top < m_Rows->top || bottom > m_Rows->top + m_Rows->height) {
        vcl::detail::EncodedPicture::Rows rows = m_Source->DecodeRows(top, bottom);
        m_Rows.reset();
        if (!rows.packed) {
            // It checked out when read; what fails now shows nothing.
            if (rows.whole.isNull()) {
                m_Source.reset();
                return true;
            }
            m_Image = std::move(rows.whole);
            return false;
        }
        m_Rows = std::move(rows.packed);
    }
    for (const vcl::detail::PackedRows::Run& run : m_Rows->runs)
        for (const vcl::detail::PackedRows::Part& part : run.parts)
            painter.drawImage(QRect(target.left() + part.left, target.top() + m_Rows->top + run.top,
                                    part.pixels.width(), run.height),
                              part.pixels);
    return true;
}

bool TGraphic::Decoded() const { return !m_Source || !m_Image.isNull() || (m_Rows && m_Rows->height == Height()); }

void TGraphic::Draw(QPainter& painter, const TRect& dest) const {
    QRect target(dest.Left, dest.Top, dest.Width(), dest.Height());
    // While the rest is clipped away, only the rows that show are decoded.
    if (DrawRows(painter, target)) return;
    Materialize();
    if (m_Image.isNull()) return;
    if (Transparent && !m_Image.hasAlphaChannel()) {
        // A bitmap shown transparent drops the colour of its bottom-left pixel.
        QImage masked = m_Image.convertToFormat(QImage::Format_ARGB32);
        QRgb key = masked.pixel(0, masked.height() - 1) | 0xFF000000u;
        for (int y = 0; y < masked.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
            for (int x = 0; x < masked.width(); ++x)
                if ((line[x] | 0xFF000000u) == key) line[x] = 0;
        }
        painter.drawImage(target, masked);
        return;
    }
    painter.drawImage(target, m_Image);
}

TColor TGraphic::GetPixel(int x, int y) const {
    Materialize();
    if (x < 0 || y < 0 || x >= m_Image.width() || y >= m_Image.height()) return clNone;
    const QRgb p = PixelAt(m_Image, x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

int TGraphic::GetAlpha(int x, int y) const {
    Materialize();
    if (x < 0 || y < 0 || x >= m_Image.width() || y >= m_Image.height()) return 0;
    return qAlpha(m_Image.pixel(x, y));
}

TCanvas* TGraphic::Canvas() {
    if (!m_Canvas) {
        m_Canvas = std::make_unique<TCanvas>();
        // What the canvas draws or reads are this graphic's own pixels.
        m_Canvas->AttachImage(&m_Image, [this] { Changed(); }, [this] {
            Materialize();
            m_Source.reset();
        });
    }
    return m_Canvas.get();
}
