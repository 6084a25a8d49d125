#include "platform/vcl/graphics.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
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
#include <map>
#include <optional>
#include <mutex>
#include <utility>

#include "platform/vcl/handle_table.h"
#include "platform/vcl/ico_decode.h"
#include "platform/vcl/png_decode.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"

namespace vcl::detail {

namespace {
// Opens a picture file for reading; inside the system root never through a
// link.
bool OpenPictureFile(QFile& file, const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | win::NoFollowInRoot(path));
    if (fd < 0) return false;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}
}  // namespace

QColor ToQColor(TColor color) {
    TColor rgb = ColorToRGB(color);
    if (color == clNone) return QColor(0, 0, 0, 0);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace vcl::detail

using vcl::detail::ToQColor;

TColor ColorToRGB(TColor color) {
    if (color == clDefault) return clWhite;
    if ((std::uint32_t(color) & 0xFF000000u) != 0xFF000000u) return color & 0xFFFFFF;
    // The light theme's system colours.
    switch (color & 0xFF) {
        case 0x00: return RGB(200, 200, 200);
        case 0x01: return clBlack;
        case 0x02: return RGB(153, 180, 209);
        case 0x04: return RGB(240, 240, 240);
        case 0x05: return clWhite;
        case 0x06: return RGB(100, 100, 100);
        case 0x07: return clBlack;
        case 0x08: return clBlack;
        case 0x09: return clBlack;
        case 0x0D: return RGB(0, 120, 215);
        case 0x0E: return clWhite;
        case 0x0F: return RGB(240, 240, 240);
        case 0x10: return RGB(160, 160, 160);
        case 0x11: return RGB(109, 109, 109);
        case 0x12: return clBlack;
        case 0x18: return RGB(255, 255, 225);
        case 0x1D: return RGB(0, 120, 215);
        default: return clBlack;
    }
}

// --- TFont, TBrush, TPen ---

TFont::TFont() {
    BindChanged(Name);
    BindChanged(Color);
    BindChanged(Style);
    Size.Bind([this](const int& v) {
        if (v == Size() && Height() == -((v * PixelsPerInch + 36) / 72)) return;
        Size.Raw() = v;
        Height.Raw() = -((v * PixelsPerInch + 36) / 72);
        Changed();
    });
    Height.Bind([this](const int& v) {
        if (v == Height()) return;
        Height.Raw() = v;
        int px = v < 0 ? -v : v;
        Size.Raw() = (px * 72 + PixelsPerInch / 2) / PixelsPerInch;
        Changed();
    });
}

void TFont::Assign(TPersistent* source) {
    auto* f = dynamic_cast<TFont*>(source);
    if (!f) return TPersistent::Assign(source);
    Name.Raw() = f->Name();
    Color.Raw() = f->Color();
    Size.Raw() = f->Size();
    Height.Raw() = f->Height();
    Style.Raw() = f->Style();
    Changed();
}

QFont TFont::ToQFont() const {
    QFont f(QString::fromStdU16String(Name()));
    // A negative height is the character height without the internal leading,
    // which is what a pixel size means to Qt.
    int h = Height();
    f.setPixelSize(h < 0 ? -h : (h * 4 + 2) / 5 > 0 ? (h * 4 + 2) / 5 : 1);
    f.setBold(Style().Contains(fsBold));
    f.setItalic(Style().Contains(fsItalic));
    f.setUnderline(Style().Contains(fsUnderline));
    f.setStrikeOut(Style().Contains(fsStrikeOut));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

TBrush::TBrush() {
    BindChanged(Color);
    BindChanged(Style);
}

void TBrush::Assign(TPersistent* source) {
    auto* b = dynamic_cast<TBrush*>(source);
    if (!b) return TPersistent::Assign(source);
    Color.Raw() = b->Color();
    Style.Raw() = b->Style();
    Changed();
}

TPen::TPen() {
    BindChanged(Color);
    BindChanged(Width);
    BindChanged(Style);
    BindChanged(Mode);
}

void TPen::Assign(TPersistent* source) {
    auto* p = dynamic_cast<TPen*>(source);
    if (!p) return TPersistent::Assign(source);
    Color.Raw() = p->Color();
    Width.Raw() = p->Width();
    Style.Raw() = p->Style();
    Mode.Raw() = p->Mode();
    Changed();
}

// --- TGraphic ---

namespace vcl::detail {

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

// A pixel as the picture holds it, unpremultiplied.
QRgb PixelAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return image.format() == kPixelFormat ? qUnpremultiply(p) : p;
}

bool IsPng(const char* format) { return format && std::strcmp(format, "PNG") == 0; }

// Files decoded into pixels since the start, for the tests.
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

// --- icons and their handles ---

namespace {
vcl::detail::HandleTable<HICON, QImage>& Icons() {
    static auto* table = new vcl::detail::HandleTable<HICON, QImage>(0x7000);
    return *table;
}
}  // namespace

QImage IconImage(HICON icon) { return Icons().Find(icon); }

HICON CreateIconFromImage(const QImage& image) { return Icons().Add(image); }

BOOL DestroyIcon(HICON icon) { return Icons().Erase(icon) ? TRUE : FALSE; }

TIcon::~TIcon() {
    if (m_Handle) DestroyIcon(m_Handle);
}

HICON TIcon::Handle() {
    if (m_Image.isNull()) return nullptr;
    if (!m_Handle || m_HandleKey != m_Image.cacheKey()) {
        if (m_Handle) DestroyIcon(m_Handle);
        m_Handle = CreateIconFromImage(m_Image);
        m_HandleKey = m_Image.cacheKey();
    }
    return m_Handle;
}

void TIcon::LoadFromFileDeferred(const std::u16string& fileName) { LoadFromFile(fileName); }
void TIcon::LoadFromFileReleasable(const std::u16string& fileName) { LoadFromFile(fileName); }

void TIcon::LoadFromFile(const std::u16string& fileName) {
    QFile file;
    if (!vcl::detail::OpenPictureFile(file, win::MapPath(fileName)))
        throw EFOpenError(u"Cannot open file \"" + fileName + u"\". The system cannot find the file specified");
    LoadFromBytes(file.readAll(), u"icon file \"" + fileName + u"\"");
}

void TIcon::LoadFromResourceName(HINSTANCE instance, const std::u16string& name) {
    HRSRC found = FindResourceW(instance, name.c_str(), RT_GROUP_ICON);
    const void* data = found ? LockResource(LoadResource(instance, found)) : nullptr;
    if (!data) throw EResNotFound(u"Resource " + name + u" not found");
    LoadFromBytes(QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(SizeofResource(instance, found))),
                  u"icon resource " + name);
}

void TIcon::LoadFromBytes(QByteArray bytes, const std::u16string& what) {
    ++vcl::detail::g_Decodes;
    // An icon file holds several sizes; the largest one is kept.
    std::optional<QImage> best = vcl::detail::DecodeIconFile(bytes);
    // A directory longer than the file is refused unread.
    if (!best && !vcl::detail::IconDirectoryFits(bytes)) best.emplace();
    if (!best) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ICO");
        reader.setAutoDetectImageFormat(false);
        best.emplace();
        do {
            QImage img = reader.read();
            if (!img.isNull() && img.width() * img.height() > best->width() * best->height()) *best = img;
        } while (reader.jumpToNextImage());
    }
    if (best->isNull()) throw EInvalidGraphic(u"Invalid " + what);
    SetImage(*best);
}

// --- TPicture ---

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Adopt(std::unique_ptr<TGraphic> g) {
    m_Graphic = std::move(g);
    if (m_Graphic)
        m_Graphic->OnChange = [this] {
            if (OnChange) OnChange();
        };
    if (OnChange) OnChange();
}

namespace {

// A transparent 1 x 1 PNG.
constexpr unsigned char kOnePixelPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
    0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00,
    0x01, 0x7A, 0x5E, 0xAB, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

}  // namespace

void TPicture::Prepare_Decoders() {
    QByteArray sample = QByteArray::fromRawData(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
    QBuffer buffer(&sample);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    reader.setAutoDetectImageFormat(false);
    (void)reader.read();
}

namespace {

std::unique_ptr<TGraphic> GraphicForFile(const std::u16string& fileName) {
    auto dot = fileName.rfind(u'.');
    std::u16string ext = dot == std::u16string::npos ? std::u16string() : win::ToLowerAscii(fileName.substr(dot + 1));
    std::unique_ptr<TGraphic> g;
    if (ext == u"png")
        g = std::make_unique<TPngImage>();
    else if (ext == u"bmp")
        g = std::make_unique<TBitmap>();
    else if (ext == u"ico")
        g = std::make_unique<TIcon>();
    else if (ext == u"jpg" || ext == u"jpeg")
        g = std::make_unique<TJPEGImage>();
    else
        throw EInvalidGraphic(u"Unknown picture file extension (." + ext + u")");
    return g;
}

}  // namespace

void TPicture::LoadFromFile(const std::u16string& fileName) {
    std::unique_ptr<TGraphic> g = GraphicForFile(fileName);
    g->LoadFromFile(fileName);
    Adopt(std::move(g));
}

void TPicture::LoadFromFileDeferred(const std::u16string& fileName) {
    std::unique_ptr<TGraphic> g = GraphicForFile(fileName);
    g->LoadFromFileDeferred(fileName);
    Adopt(std::move(g));
}

void TPicture::LoadFromFileReleasable(const std::u16string& fileName) {
    std::unique_ptr<TGraphic> g = GraphicForFile(fileName);
    g->LoadFromFileReleasable(fileName);
    Adopt(std::move(g));
}

void TPicture::SaveToFile(const std::u16string& fileName) {
    if (m_Graphic) m_Graphic->SaveToFile(fileName);
}

void TPicture::Assign(TPersistent* source) {
    if (!source) return Clear();
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        if (p == this) return;
        if (!p->m_Graphic) return Clear();
        return SetGraphic(p->m_Graphic.get());
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) return SetGraphic(g);
    TPersistent::Assign(source);
}

void TPicture::SetGraphic(TGraphic* graphic) {
    if (!graphic) return Clear();
    std::unique_ptr<TGraphic> copy;
    if (dynamic_cast<TPngImage*>(graphic))
        copy = std::make_unique<TPngImage>();
    else if (dynamic_cast<TIcon*>(graphic))
        copy = std::make_unique<TIcon>();
    else if (dynamic_cast<TJPEGImage*>(graphic))
        copy = std::make_unique<TJPEGImage>();
    else
        copy = std::make_unique<TBitmap>();
    copy->Assign(graphic);
    Adopt(std::move(copy));
}

TBitmap* TPicture::Bitmap() {
    if (auto* b = dynamic_cast<TBitmap*>(m_Graphic.get())) return b;
    auto b = std::make_unique<TBitmap>();
    if (m_Graphic) b->Assign(m_Graphic.get());
    TBitmap* raw = b.get();
    Adopt(std::move(b));
    return raw;
}

void TPicture::Clear() {
    if (!m_Graphic) return;
    Adopt(nullptr);
}

// --- TCanvas ---

TCanvas::TCanvas() : Font(new TFont), Brush(new TBrush), Pen(new TPen) {}
TCanvas::~TCanvas() {
    delete Font;
    delete Brush;
    delete Pen;
}

void TCanvas::AttachImage(QImage* image, std::function<void()> changed, std::function<void()> prepare) {
    m_Image = image;
    m_Painter = nullptr;
    m_Changed = std::move(changed);
    m_Prepare = std::move(prepare);
}
void TCanvas::AttachPainter(QPainter* painter) {
    m_Painter = painter;
    m_Image = nullptr;
    m_Changed = nullptr;
    m_Prepare = nullptr;
}
void TCanvas::Detach() {
    m_Painter = nullptr;
    m_Image = nullptr;
    m_Changed = nullptr;
    m_Prepare = nullptr;
}

void TCanvas::Prepare() const {
    if (m_Prepare) m_Prepare();
}

template <class F>
void TCanvas::Paint(F&& f) {
    if (m_Painter) {
        m_Painter->save();
        f(*m_Painter);
        m_Painter->restore();
        return;
    }
    Prepare();
    if (!m_Image || m_Image->isNull()) return;
    {
        QPainter p(m_Image);
        f(p);
    }
    if (m_Changed) m_Changed();
}

void TCanvas::FillRect(const TRect& rect) {
    if (Brush->Style() == bsClear) return;
    Paint([&](QPainter& p) { p.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQColor(Brush->Color())); });
}

void TCanvas::TextOut(int x, int y, const std::u16string& text) {
    QFont f = Font->ToQFont();
    Paint([&](QPainter& p) {
        p.setFont(f);
        QFontMetrics fm(f);
        QString s = QString::fromStdU16String(text);
        if (Brush->Style() != bsClear)
            p.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), ToQColor(Brush->Color()));
        p.setPen(ToQColor(Font->Color()));
        p.drawText(x, y + fm.ascent(), s);
    });
    m_PenPos = {x + TextExtent(text).cx, y};
}

TSize TCanvas::TextExtent(const std::u16string& text) {
    QFontMetrics fm(Font->ToQFont());
    return {fm.horizontalAdvance(QString::fromStdU16String(text)), fm.height()};
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
    if (!source) return;
    source->Prepare();
    if (!source->m_Image || source->m_Image->isNull()) return;
    QImage src = source->m_Image->copy(QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
    Paint([&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), src);
    });
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    Paint([&](QPainter& p) { graphic->Draw(p, Bounds(x, y, graphic->Width(), graphic->Height())); });
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    if (!graphic || graphic->Empty()) return;
    Paint([&](QPainter& p) { graphic->Draw(p, rect); });
}

namespace {
void SetupShapePainter(QPainter& p, TPen* pen, TBrush* brush) {
    if (pen->Style() == psClear) {
        p.setPen(Qt::NoPen);
    } else {
        QPen qp(ToQColor(pen->Color()));
        qp.setWidth(std::max(1, pen->Width()));
        qp.setJoinStyle(Qt::MiterJoin);
        p.setPen(qp);
    }
    if (brush->Style() == bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ToQColor(brush->Color()));
}
}  // namespace

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Paint([&](QPainter& p) {
        SetupShapePainter(p, Pen, Brush);
        int w = std::max(1, Pen->Width());
        // GDI draws the frame inside the rectangle's right and bottom edges.
        p.drawRect(QRectF(x1 + w / 2.0, y1 + w / 2.0, x2 - x1 - w, y2 - y1 - w));
    });
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Paint([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        SetupShapePainter(p, Pen, Brush);
        int w = std::max(1, Pen->Width());
        p.drawEllipse(QRectF(x1 + w / 2.0, y1 + w / 2.0, x2 - x1 - w, y2 - y1 - w));
    });
}

void TCanvas::MoveTo(int x, int y) { m_PenPos = {x, y}; }

void TCanvas::LineTo(int x, int y) {
    TPoint from = m_PenPos;
    Paint([&](QPainter& p) {
        SetupShapePainter(p, Pen, Brush);
        p.drawLine(from.X, from.Y, x, y);
    });
    m_PenPos = {x, y};
}

TColor TCanvas::GetPixel(int x, int y) {
    Prepare();
    if (!m_Image || x < 0 || y < 0 || x >= m_Image->width() || y >= m_Image->height()) return clNone;
    const QRgb p = PixelAt(*m_Image, x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    Prepare();
    if (!m_Image || x < 0 || y < 0 || x >= m_Image->width() || y >= m_Image->height()) return;
    m_Image->setPixel(x, y, ToQColor(color).rgba());
    if (m_Changed) m_Changed();
}

namespace vcl::test {
std::size_t PictureDecodes() { return vcl::detail::g_Decodes; }
}  // namespace vcl::test
