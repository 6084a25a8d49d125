/*
 * Turns fonts, brushes, pens, icons and pictures into Qt objects and draws them through a canvas.
 * A canvas works on either a borrowed painter or an attached image, and its drawing methods go
 * through one Paint template that picks the target. For an image, a prepare callback runs before
 * the pixels are touched and a changed callback after drawing. A picture owns one graphic, swaps
 * it only through Adopt, and passes that graphic's change notices on to its own listener. Icon
 * handles live in one table for the whole process, and each icon owns the handle it made.
 */
#include "platform/vcl/graphics.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/vcl/graphics_internal.h"
#include "platform/vcl/handle_table.h"
#include "platform/vcl/ico_decode.h"
#include "platform/win/files.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"

namespace vcl::detail {

// clNone is tested on the value as passed, because ColorToRGB keeps only a plain colour and the
// distinction would be lost. It gives alpha 0; other colours come out opaque.
QColor ToQColor(TColor color) {
    TColor rgb = ColorToRGB(color);
    if (color == clNone) return QColor(0, 0, 0, 0);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Alpha is dropped, so a transparent colour does not come back as clNone.
TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

}  // namespace vcl::detail

using vcl::detail::PixelAt;
using vcl::detail::ToQColor;

// A top byte of 0xFF marks a system colour whose low byte is the index: 0xFF00000F gives 240, 240,
// 240. With another top byte the low 24 bits are the colour itself, so 0x02112233 gives 0x112233.
// clDefault is taken out first and becomes white; an unlisted index becomes black.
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
    // Size and Height describe one thing, so setting either rewrites the other. At 96 pixels per
    // inch, Size 10 gives (960 + 36) / 72 = 13, stored as Height -13; the 36 rounds to nearest.
    Size.Bind([this](const int& v) {
        // Comparing Size alone would not do. At 96 pixels per inch a Height of -14 yields Size 11,
        // yet Size 11 stands for Height -15, so setting 11 again must still change the height.
        if (v == Size() && Height() == -((v * PixelsPerInch + 36) / 72)) return;
        Size.Raw() = v;
        Height.Raw() = -((v * PixelsPerInch + 36) / 72);
        Changed();
    });
    Height.Bind([this](const int& v) {
        if (v == Height()) return;
        Height.Raw() = v;
        // Size is worked out from the magnitude, so Height 13 and Height -13 both give Size 10 at
        // 96 pixels per inch. The sign stays in Height, where ToQFont needs it.
        int px = v < 0 ? -v : v;
        Size.Raw() = (px * 72 + PixelsPerInch / 2) / PixelsPerInch;
        Changed();
    });
}

// Values are copied through Raw and Changed is called once at the end, so listeners see the
// finished font and not a half-copied one. Height is copied as well as Size because it can't
// always be recomputed from it.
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
    // A positive height includes the leading, so about four fifths of it is used, rounded: 20
    // gives 82 / 5 = 16. Height 0 would give 0, which Qt refuses as a pixel size, so 1 is the
    // floor.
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

// --- icons and their handles ---

namespace {
vcl::detail::HandleTable<HICON, QImage>& Icons() {
    // The table is allocated once and never deleted, so icons destroyed during program exit can
    // still release their handles.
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

// The handle is made on first use and kept while the image's cache key stays the same. Once the
// image changes, the next call destroys the old handle, so callers must neither destroy the result
// nor hold on to it across a change.
HICON TIcon::Handle() {
    if (m_Image.isNull()) return nullptr;
    if (!m_Handle || m_HandleKey != m_Image.cacheKey()) {
        if (m_Handle) DestroyIcon(m_Handle);
        m_Handle = CreateIconFromImage(m_Image);
        m_HandleKey = m_Image.cacheKey();
    }
    return m_Handle;
}

// Icons have no delayed loading: both variants read and decode at once, and so throw at once.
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
    // fromRawData makes no copy; the bytes stay in the resource's memory and are only read while
    // decoding.
    LoadFromBytes(QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(SizeofResource(instance, found))),
                  u"icon resource " + name);
}

void TIcon::LoadFromBytes(QByteArray bytes, const std::u16string& what) {
    // Counted before decoding, so input that fails to decode counts too.
    ++vcl::detail::g_Decodes;
    // An icon file holds several sizes; the largest one is kept.
    std::optional<QImage> best = vcl::detail::DecodeIconFile(bytes);
    // A directory longer than the file is refused unread.
    if (!best && !vcl::detail::IconDirectoryFits(bytes)) best.emplace();
    // Qt's reader is the fallback when the first decoder gives no result. A refused directory has
    // already put a null image in best, which skips this block and ends in the throw below.
    if (!best) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ICO");
        // Without this Qt could pick another format from the content; here only an ICO is
        // accepted.
        reader.setAutoDetectImageFormat(false);
        best.emplace();
        do {
            QImage img = reader.read();
            // A null image has area 0, so the first readable one is taken. Sizes 16, 48 and 32
            // square give 256, 2304 and 1024, leaving the 48; on a tie the earlier image stays.
            if (!img.isNull() && img.width() * img.height() > best->width() * best->height()) *best = img;
        } while (reader.jumpToNextImage());
    }
    if (best->isNull()) throw EInvalidGraphic(u"Invalid " + what);
    SetImage(*best);
}

// --- TPicture ---

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// The old graphic is destroyed here, before the notice goes out, so pointers to it are dead by the
// time a listener runs. The new graphic arrives already loaded, so its loading is not reported and
// a swap gives one notice. A null graphic is allowed and empties the picture.
void TPicture::Adopt(std::unique_ptr<TGraphic> g) {
    m_Graphic = std::move(g);
    if (m_Graphic)
        m_Graphic->OnChange = [this] {
            // Looked up at the time of the change, so a listener set or replaced after the swap is
            // still reached.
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

// Decodes a tiny built-in PNG and drops the result, so what Qt sets up on a first PNG read is done
// before a real picture needs it. The decode counter is not touched.
void TPicture::Prepare_Decoders() {
    QByteArray sample = QByteArray::fromRawData(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
    QBuffer buffer(&sample);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    reader.setAutoDetectImageFormat(false);
    (void)reader.read();
}

namespace {

// The type is chosen from the text after the last dot, ignoring ASCII case, and never from the
// contents: "Logo.PNG" gives a PNG object. A name without a dot has an empty extension and throws.
// The object returned is still empty.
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
    // Loading comes before Adopt, so if it throws, the picture keeps its present graphic and no
    // notice is sent.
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
        // Assigning a picture to itself changes nothing and sends no notice.
        if (p == this) return;
        if (!p->m_Graphic) return Clear();
        return SetGraphic(p->m_Graphic.get());
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) return SetGraphic(g);
    TPersistent::Assign(source);
}

// The picture stores its own copy and the caller keeps the argument. The copy is complete before
// Adopt destroys the old graphic, so passing the picture's own graphic works. A graphic that is
// none of the three tested types is stored as a bitmap.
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

// Asking for the bitmap converts the picture: another kind of graphic is replaced by a bitmap
// copy, and an empty picture gets an empty bitmap, both with a change notice. The picture owns the
// result, which lasts until the next swap.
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

// The canvas borrows the image, which must stay alive until Detach or another attach. Image and
// painter exclude each other, so each attach clears the other.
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
    // The painter belongs to someone else, so save and restore keep pens, fonts and hints set by
    // the drawing code from leaking into later painting. The callbacks play no part here.
    if (m_Painter) {
        m_Painter->save();
        f(*m_Painter);
        m_Painter->restore();
        return;
    }
    // Runs before the null test, since the callback may be what fills the image.
    Prepare();
    if (!m_Image || m_Image->isNull()) return;
    {
        // The inner scope ends the painter before the changed callback runs, so a listener can
        // read the image or paint on it without a second painter being active.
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
        // Qt places text by its baseline while y is the top of the line, hence the added ascent.
        p.drawText(x, y + fm.ascent(), s);
    });
    // The pen moves to the end of the text even when there was nothing to draw on: text 30 wide at
    // x 10 leaves it at 40.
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
    // The source area is copied out first, so a canvas can copy onto itself with overlapping
    // rectangles. A source attached to a painter has no image to read and was turned away above.
    QImage src = source->m_Image->copy(QRect(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
    Paint([&](QPainter& p) {
        // Replaces the target pixels, alpha included, where the default mode would blend
        // transparent source pixels with what is there. Rectangles of different sizes stretch the
        // copy.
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
        // Keeps the corners of wide frames square; Qt's default join would cut them off.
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
        // Insetting by half the pen width keeps the stroke inside. With width 1, corners 0, 0 and
        // 10, 10 give a rectangle at 0.5, 0.5 sized 9 by 9, so the stroke spans 0 to 10; with
        // width 3 it starts at 1.5 and is 7 wide, with the same outer edge.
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
    // Drawing starts where the last MoveTo, LineTo or TextOut left the pen, so a run of LineTo
    // calls makes a connected path.
    TPoint from = m_PenPos;
    Paint([&](QPainter& p) {
        SetupShapePainter(p, Pen, Brush);
        p.drawLine(from.X, from.Y, x, y);
    });
    m_PenPos = {x, y};
}

// Only an attached image can be read; with a painter, or outside the image, the answer is clNone.
// Alpha is ignored.
TColor TCanvas::GetPixel(int x, int y) {
    Prepare();
    if (!m_Image || x < 0 || y < 0 || x >= m_Image->width() || y >= m_Image->height()) return clNone;
    const QRgb p = PixelAt(*m_Image, x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Writes straight into the image without a painter and does nothing when one is attached or the
// point lies outside. Each call sends its own change notice, which adds up in a loop over many
// pixels.
void TCanvas::SetPixel(int x, int y, TColor color) {
    Prepare();
    if (!m_Image || x < 0 || y < 0 || x >= m_Image->width() || y >= m_Image->height()) return;
    m_Image->setPixel(x, y, ToQColor(color).rgba());
    if (m_Changed) m_Changed();
}

namespace vcl::test {
// A running total, so a test compares the values before and after a step.
std::size_t PictureDecodes() { return vcl::detail::g_Decodes; }
}  // namespace vcl::test
