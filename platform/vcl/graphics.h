// Colours, fonts, brushes, pens, pictures and the canvas.
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/classes.h"

class QPainter;
class QFont;
class QColor;

// 0x00BBGGRR, or a system colour (0xFF0000nn), clNone or clDefault.
using TColor = std::int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clScrollBar = TColor(0xFF000000);
inline constexpr TColor clBackground = TColor(0xFF000001);
inline constexpr TColor clActiveCaption = TColor(0xFF000002);
inline constexpr TColor clMenu = TColor(0xFF000004);
inline constexpr TColor clWindow = TColor(0xFF000005);
inline constexpr TColor clWindowFrame = TColor(0xFF000006);
inline constexpr TColor clMenuText = TColor(0xFF000007);
inline constexpr TColor clWindowText = TColor(0xFF000008);
inline constexpr TColor clCaptionText = TColor(0xFF000009);
inline constexpr TColor clHighlight = TColor(0xFF00000D);
inline constexpr TColor clHighlightText = TColor(0xFF00000E);
inline constexpr TColor clBtnFace = TColor(0xFF00000F);
inline constexpr TColor clBtnShadow = TColor(0xFF000010);
inline constexpr TColor clGrayText = TColor(0xFF000011);
inline constexpr TColor clBtnText = TColor(0xFF000012);
inline constexpr TColor clInfoBk = TColor(0xFF000018);
inline constexpr TColor clMenuHighlight = TColor(0xFF00001D);

// A system colour resolved to its RGB value, the value of any other colour.
TColor ColorToRGB(TColor color);
inline constexpr TColor RGB(int r, int g, int b) { return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
inline constexpr int GetRValue(TColor c) { return c & 0xFF; }
inline constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = vcl::Set<TFontStyle>;
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
using TCopyMode = std::int32_t;
inline constexpr TCopyMode cmSrcCopy = 0x00CC0020;

// Each of these owns a change callback that its control sets to repaint.
class TGraphicsObject : public TPersistent {
public:
    std::function<void()> OnChange;

protected:
    void Changed() {
        if (OnChange) OnChange();
    }
    template <class T>
    void BindChanged(vcl::Property<T>& p) {
        p.Bind([this, &p](const T& v) {
            if (p() == v) return;
            p.Raw() = v;
            Changed();
        });
    }
};

class TFont : public TGraphicsObject {
public:
    TFont();
    vcl::StringProperty Name{u"Tahoma"};
    vcl::Property<TColor> Color{clWindowText};
    // Points, and the matching character height in pixels (negative).
    vcl::Property<int> Size{8};
    vcl::Property<int> Height{-11};
    vcl::Property<TFontStyles> Style;
    int PixelsPerInch = 96;
    void Assign(TPersistent* source) override;
    QFont ToQFont() const;
};

class TBrush : public TGraphicsObject {
public:
    TBrush();
    vcl::Property<TColor> Color{clWhite};
    vcl::Property<TBrushStyle> Style{bsSolid};
    void Assign(TPersistent* source) override;
};

class TPen : public TGraphicsObject {
public:
    TPen();
    vcl::Property<TColor> Color{clBlack};
    vcl::Property<int> Width{1};
    vcl::Property<TPenStyle> Style{psSolid};
    vcl::Property<TPenMode> Mode{pmCopy};
    void Assign(TPersistent* source) override;
};

class TCanvas;

namespace vcl::detail {
struct EncodedPicture;
struct PackedRows;
}

// A picture of one of the file formats; its pixels are a QImage in ARGB32,
// premultiplied when that loses nothing (see StraightImage).
// A PNG read with LoadFromFile keeps the file's bytes, checked by their
// chunks, and decodes them the first time its pixels are wanted (drawn, read,
// copied or drawn on); until then its size comes from the file's header. One
// read with LoadFromFileReleasable decodes now and keeps the bytes too, so
// that ReleasePixels can let the pixels go while nothing shows them.
// Until then a draw at its size by whole pixels decodes only the rows the
// painter's clip shows, and keeps them, or all rows of a large picture,
// packed (vcl::detail::PackedRows); reads and other draws decode it whole.
class TGraphic : public TPersistent {
public:
    TGraphic();
    ~TGraphic() override;
    int Width() const;
    int Height() const;
    bool Empty() const { return !m_Source && m_Image.isNull(); }
    bool Transparent = false;
    // Raises EFOpenError for a file that can't be read and EInvalidGraphic
    // for one that doesn't decode (a PNG: that is not whole by its chunks).
    virtual void LoadFromFile(const std::u16string& fileName);
    // The file read and checked now, its pixels decoded when first wanted;
    // for a PNG the same as LoadFromFile, the other formats decode now.
    virtual void LoadFromFileDeferred(const std::u16string& fileName);
    virtual void LoadFromFileReleasable(const std::u16string& fileName);
    // A picture of that size in one colour, made when first drawn.
    void FillSolid(int width, int height, TColor color);
    // Lets go of pixels decoded from kept bytes (they decode again when next
    // wanted); they stay in memory while another graphic shows them.
    void ReleasePixels();
    virtual void SaveToFile(const std::u16string& fileName);
    void Assign(TPersistent* source) override;
    virtual void SetSize(int width, int height);
    // Draws the picture with its alpha over what is below.
    virtual void Draw(QPainter& painter, const TRect& dest) const;
    // The pixel as 0x00BBGGRR (alpha dropped).
    TColor GetPixel(int x, int y) const;
    int GetAlpha(int x, int y) const;

    const QImage& Image() const;
    // The pixels in plain ARGB32, each exactly as it was given or read.
    QImage StraightImage() const;
    // Both show the same pixels, shared and not drawn on since.
    bool SharesPixelsWith(const TGraphic& other) const;
    // Shows the other's pixels, shared (a deferred picture decodes once for both).
    void SharePixelsOf(const TGraphic& other);
    // Whether the pixels are in memory (a deferred picture not yet wanted is not).
    bool Decoded() const;
    // The decoded pixels' size in memory, or what they will take.
    std::size_t ImageBytes() const;
    void SetImage(QImage image);
    // Drawing on the picture; a copy source for CopyRect.
    TCanvas* Canvas();
    std::function<void()> OnChange;

    // Pixels[x][y] as the picture classes offer it.
    class PixelIndexer {
    public:
        explicit PixelIndexer(const TGraphic* g) : m_G(g) {}
        class Column {
        public:
            Column(const TGraphic* g, int x) : m_G(g), m_X(x) {}
            TColor operator[](int y) const { return m_G->GetPixel(m_X, y); }

        private:
            const TGraphic* m_G;
            int m_X;
        };
        Column operator[](int x) const { return Column(m_G, x); }

    private:
        const TGraphic* m_G;
    };
    PixelIndexer Pixels{this};

protected:
    virtual const char* FormatName() const { return nullptr; }
    void Changed();
    // The file's bytes decoded now, when deferred; the pixels stay the
    // source's until someone draws on them.
    void Materialize() const;
    // Draws the rows of a deferred picture that the painter's clip shows,
    // decoding no others; false when the draw needs the whole picture.
    bool DrawRows(QPainter& painter, const QRect& target) const;
    // Drops the pixels, its own or the file's; the file's leave memory when
    // no other graphic shows them.
    void LetGoOfSource();
    mutable QImage m_Image;
    // Rows of the deferred file's pixels packed for drawing, while m_Image
    // is not decoded: those that draws clipped to them showed, or all of a
    // large picture.
    mutable std::shared_ptr<const vcl::detail::PackedRows> m_Rows;
    // Set while the pixels are the deferred file's, decoded or not.
    mutable std::shared_ptr<vcl::detail::EncodedPicture> m_Source;
    std::unique_ptr<TCanvas> m_Canvas;
};

class TBitmap : public TGraphic {
protected:
    const char* FormatName() const override { return "BMP"; }
};
class TPngImage : public TGraphic {
protected:
    const char* FormatName() const override { return "PNG"; }
};
class TJPEGImage : public TGraphic {
protected:
    const char* FormatName() const override { return "JPG"; }
};
class TIcon : public TGraphic {
public:
    ~TIcon() override;
    // A handle for the icon's current picture (Shell_NotifyIconW, window icons).
    HICON Handle();
    void LoadFromFile(const std::u16string& fileName) override;
    // An icon file holds several pictures: it is decoded at once.
    void LoadFromFileDeferred(const std::u16string& fileName) override;
    void LoadFromFileReleasable(const std::u16string& fileName) override;
    // An icon the program carries (RT_GROUP_ICON, "MAINICON" for its own);
    // raises EResNotFound when it carries none of that name.
    void LoadFromResourceName(HINSTANCE instance, const std::u16string& name);

protected:
    const char* FormatName() const override { return "ICO"; }

private:
    void LoadFromBytes(QByteArray bytes, const std::u16string& what);

    HICON m_Handle = nullptr;
    qint64 m_HandleKey = 0;
};

// The picture image of an HICON, empty for an unknown handle.
QImage IconImage(HICON icon);
HICON CreateIconFromImage(const QImage& image);
BOOL DestroyIcon(HICON icon);

class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    // The decoder follows the file's extension: .png, .bmp, .ico, .jpg.
    void LoadFromFile(const std::u16string& fileName);
    // The same, the pixels decoded when first wanted (TGraphic).
    void LoadFromFileDeferred(const std::u16string& fileName);
    void LoadFromFileReleasable(const std::u16string& fileName);
    // Reads one small picture as LoadFromFile reads, which makes the
    // decoders' shared objects now: pictures loaded on other threads then
    // share them, and what is registered to run at exit after this call runs
    // before they go.
    static void Prepare_Decoders();
    void SaveToFile(const std::u16string& fileName);
    void Assign(TPersistent* source) override;
    TGraphic* Graphic() const { return m_Graphic.get(); }
    void SetGraphic(TGraphic* graphic);  // copies it
    // The picture as a bitmap, made empty when it is none.
    TBitmap* Bitmap();
    TPngImage* Png() const { return dynamic_cast<TPngImage*>(m_Graphic.get()); }
    TIcon* Icon() const { return dynamic_cast<TIcon*>(m_Graphic.get()); }
    int Width() const { return m_Graphic ? m_Graphic->Width() : 0; }
    int Height() const { return m_Graphic ? m_Graphic->Height() : 0; }
    void Clear();
    std::function<void()> OnChange;

private:
    void Adopt(std::unique_ptr<TGraphic> g);
    std::unique_ptr<TGraphic> m_Graphic;
};

// Drawing through a QPainter: on a picture's pixels, or, while an owner-drawn
// menu item is painted, on the menu.
class TCanvas : public TPersistent {
public:
    TCanvas();
    ~TCanvas() override;
    TFont* const Font;
    TBrush* const Brush;
    TPen* const Pen;
    TCopyMode CopyMode = cmSrcCopy;

    void FillRect(const TRect& rect);
    void TextOut(int x, int y, const std::u16string& text);
    TSize TextExtent(const std::u16string& text);
    int TextWidth(const std::u16string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::u16string& text) { return TextExtent(text).cy; }
    // Copies source's rectangle into dest, scaled when the sizes differ.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    void Draw(int x, int y, TGraphic* graphic);
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Ellipse(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    TColor GetPixel(int x, int y);
    void SetPixel(int x, int y, TColor color);

    // The canvas's targets.
    // `prepare` runs before the image is drawn on or read.
    void AttachImage(QImage* image, std::function<void()> changed, std::function<void()> prepare = nullptr);
    void AttachPainter(QPainter* painter);
    void Detach();
    const QImage* SourceImage() const {
        Prepare();
        return m_Image;
    }

private:
    void Prepare() const;
    template <class F>
    void Paint(F&& f);
    QImage* m_Image = nullptr;
    QPainter* m_Painter = nullptr;
    std::function<void()> m_Changed;
    std::function<void()> m_Prepare;
    TPoint m_PenPos;
};

namespace vcl::detail {
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
}  // namespace vcl::detail
