// Pictures read now and decoded when their pixels are first wanted.
#include <QFile>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/vcl/fixture.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

class DeferredPictureTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        dir = fs::path(std::getenv("VELQUIN_SYSTEM_ROOT")) / "deferred";
        fs::create_directories(dir);
        form = new TForm(Application);
        form->BorderStyle = bsNone;
        form->Color = clBlack;
        form->SetBounds(0, 0, 60, 40);
    }
    void TearDown() override {
        delete form;
        VclTest::TearDown();
    }
    // A picture whose left half is `left` and right half `right`.
    std::u16string Write(const char* name, int w, int h, QRgb left, QRgb right) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(left);
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x) img.setPixel(x, y, right);
        const fs::path path = dir / name;
        EXPECT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
        return win::FromUtf8(path.string());
    }
    TImage* Shown(TPicture* from) {
        auto* image = new TImage(form);
        image->Parent = form;
        image->AutoSize = true;
        image->Picture->Assign(from);
        return image;
    }

    fs::path dir;
    TForm* form = nullptr;
};

TEST_F(DeferredPictureTest, SizeFromTheHeaderPixelsAtTheFirstDraw) {
    const std::u16string path = Write("a.png", 20, 10, qRgb(255, 0, 0), qRgb(0, 0, 255));
    TPicture picture;
    picture.LoadFromFileDeferred(path);
    ASSERT_NE(picture.Png(), nullptr);
    EXPECT_EQ(picture.Width(), 20);
    EXPECT_EQ(picture.Height(), 10);
    EXPECT_FALSE(picture.Graphic()->Empty());
    EXPECT_FALSE(picture.Graphic()->Decoded());
    EXPECT_EQ(picture.Graphic()->ImageBytes(), std::size_t(20 * 10 * 4));

    TImage* image = Shown(&picture);
    EXPECT_EQ(image->Width, 20) << "AutoSize takes the header's size";
    EXPECT_EQ(image->Height, 10);
    EXPECT_FALSE(picture.Graphic()->Decoded()) << "an assigned copy decodes nothing";
    const QImage shot = vcl::test::Render(form);
    EXPECT_EQ(shot.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(17, 7), qRgb(0, 0, 255));
    EXPECT_EQ(shot.pixel(25, 5), qRgb(0, 0, 0));
    // Decoded once for both: the copy drew it, the original shares it.
    EXPECT_TRUE(image->Picture->Graphic()->Decoded());
    EXPECT_EQ(picture.Graphic()->Image().constBits(), image->Picture->Graphic()->Image().constBits());
    EXPECT_EQ(picture.Graphic()->GetPixel(15, 1), clBlue);
}

TEST_F(DeferredPictureTest, TheFileAsItWasWhenRead) {
    const std::u16string path = Write("b.png", 8, 6, qRgb(0, 255, 0), qRgb(0, 255, 0));
    TPicture picture;
    picture.LoadFromFileDeferred(path);
    // Rewritten, then removed, before the first draw: what was read shows.
    Write("b.png", 30, 3, qRgb(255, 0, 0), qRgb(255, 0, 0));
    fs::remove(dir / "b.png");
    EXPECT_EQ(picture.Width(), 8);
    EXPECT_EQ(picture.Graphic()->GetPixel(1, 1), clLime);
    EXPECT_EQ(picture.Graphic()->Image().size(), QSize(8, 6));
}

TEST_F(DeferredPictureTest, DrawingOnACopyLeavesTheOthersAlone) {
    const std::u16string path = Write("c.png", 10, 10, qRgb(0, 0, 255), qRgb(0, 0, 255));
    TPicture picture;
    picture.LoadFromFileDeferred(path);
    TPicture copy;
    copy.Assign(&picture);
    EXPECT_TRUE(copy.Graphic()->SharesPixelsWith(*picture.Graphic()));
    copy.Graphic()->Canvas()->SetPixel(0, 0, clRed);
    EXPECT_EQ(copy.Graphic()->GetPixel(0, 0), clRed);
    EXPECT_EQ(picture.Graphic()->GetPixel(0, 0), clBlue);
    EXPECT_FALSE(copy.Graphic()->SharesPixelsWith(*picture.Graphic()));
    // A canvas taken before a deferred load draws on the new pixels.
    TPngImage png;
    TCanvas* canvas = png.Canvas();
    png.LoadFromFileDeferred(path);
    canvas->SetPixel(9, 9, clLime);
    EXPECT_EQ(png.GetPixel(9, 9), clLime);
    EXPECT_EQ(png.GetPixel(8, 8), clBlue);
    EXPECT_EQ(picture.Graphic()->GetPixel(9, 9), clBlue);
}

// Pixels decoded from kept bytes go while no control shows them: a control
// hidden in its window lets go of them, a hidden window keeps them.
TEST_F(DeferredPictureTest, HiddenControlsLetGoOfPixelsTheyCanDecodeAgain) {
    const std::u16string path = Write("e.png", 12, 12, qRgb(255, 255, 0), qRgb(0, 255, 255));
    auto* page = new TPanel(form);
    page->Parent = form;
    page->SetBounds(0, 0, 60, 40);
    page->BevelOuter = bvNone;
    page->Color = clBlack;
    auto* a = new TImage(form);
    a->Parent = page;
    auto* b = new TImage(form);
    b->Parent = page;
    b->Left = 20;
    {
        TPicture picture;
        picture.LoadFromFileReleasable(path);
        EXPECT_TRUE(picture.Graphic()->Decoded());
        a->Picture->Assign(&picture);
        b->Picture->Assign(&picture);
    }
    ASSERT_TRUE(a->Picture->Graphic()->Decoded());
    b->Visible = false;
    EXPECT_FALSE(b->Picture->Graphic()->Decoded());
    EXPECT_TRUE(a->Picture->Graphic()->Decoded()) << "still shown by the other";
    EXPECT_EQ(b->Picture->Width(), 12);
    // The window hidden: nothing goes. The page hidden: everything on it.
    form->Visible = true;
    form->Visible = false;
    EXPECT_TRUE(a->Picture->Graphic()->Decoded());
    page->Visible = false;
    EXPECT_FALSE(a->Picture->Graphic()->Decoded());
    // Shown again: decoded again from the bytes, the file long gone.
    fs::remove(dir / "e.png");
    page->Visible = true;
    b->Visible = true;
    const QImage shot = vcl::test::Render(form);
    EXPECT_EQ(shot.pixel(2, 2), qRgb(255, 255, 0));
    EXPECT_EQ(shot.pixel(20 + 10, 10), qRgb(0, 255, 255));
    EXPECT_TRUE(a->Picture->Graphic()->SharesPixelsWith(*b->Picture->Graphic()));
    EXPECT_EQ(a->Picture->Graphic()->Image().constBits(), b->Picture->Graphic()->Image().constBits());
    // Drawn on, a picture is the control's own: it stays.
    a->Picture->Graphic()->Canvas()->SetPixel(0, 0, clRed);
    page->Visible = false;
    EXPECT_TRUE(a->Picture->Graphic()->Decoded());
    EXPECT_EQ(a->Picture->Graphic()->GetPixel(0, 0), clRed);
}

// The pixels of a file stay in memory only while a control shows them: once
// the last one moves on to another picture or goes, a new look decodes again.
TEST_F(DeferredPictureTest, PixelsGoWithTheLastControlThatShowedThem) {
    const std::u16string p = Write("p.png", 10, 6, qRgb(200, 10, 10), qRgb(10, 200, 10));
    const std::u16string q = Write("q.png", 10, 6, qRgb(10, 10, 200), qRgb(10, 10, 200));
    TPicture keeper;
    keeper.LoadFromFileReleasable(p);
    TImage* a = Shown(&keeper);
    TImage* b = Shown(&keeper);
    keeper.Graphic()->ReleasePixels();  // as the picture cache does: only controls hold them
    const qint64 shown = a->Picture->Graphic()->Image().cacheKey();
    auto look = [&keeper] {
        TPicture probe;
        probe.Assign(&keeper);
        return probe.Graphic()->Image().cacheKey();
    };
    TPicture other;
    other.LoadFromFileReleasable(q);
    a->Picture->Assign(&other);
    EXPECT_EQ(look(), shown) << "still shown by the other control";
    delete b;
    const qint64 again = look();
    EXPECT_NE(again, shown) << "the last control gone, the pixels went with it";
    TPicture probe;
    probe.Assign(&keeper);
    EXPECT_EQ(probe.Graphic()->GetPixel(1, 1), RGB(200, 10, 10)) << "decoded again from the bytes";
}

// A graphic that held pixels of its own (set, or drawn on) shows what it is
// given next: a file read for later, a file read now or one colour.
TEST_F(DeferredPictureTest, ALoadReplacesPixelsOfTheGraphicsOwn) {
    const std::u16string path = Write("own.png", 6, 4, qRgb(0, 200, 0), qRgb(0, 200, 0));
    struct Case {
        const char* what;
        std::function<void(TPngImage&)> load;
        TColor want;
    };
    const Case cases[] = {
        {"deferred", [&](TPngImage& g) { g.LoadFromFileDeferred(path); }, RGB(0, 200, 0)},
        {"releasable", [&](TPngImage& g) { g.LoadFromFileReleasable(path); }, RGB(0, 200, 0)},
        {"one colour", [](TPngImage& g) { g.FillSolid(6, 4, clBlue); }, clBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool drawn : {false, true}) {
            TPngImage g;
            QImage red(6, 4, QImage::Format_ARGB32);
            red.fill(qRgb(255, 0, 0));
            g.SetImage(red);
            if (drawn) g.Canvas()->SetPixel(0, 0, clYellow);
            c.load(g);
            EXPECT_EQ(g.GetPixel(3, 2), c.want) << (drawn ? "drawn on" : "set");
        }
    }
}

TEST_F(DeferredPictureTest, OneColourPicturesAreMadeWhenFirstDrawn) {
    TPngImage face;
    face.FillSolid(30, 20, clRed);
    EXPECT_EQ(face.Width(), 30);
    EXPECT_EQ(face.Height(), 20);
    EXPECT_FALSE(face.Decoded());
    auto* image = new TImage(form);
    image->Parent = form;
    image->AutoSize = true;
    image->Picture->SetGraphic(&face);
    EXPECT_EQ(image->Width, 30);
    const QImage shot = vcl::test::Render(form);
    EXPECT_EQ(shot.pixel(29, 19), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(31, 5), qRgb(0, 0, 0));
    // No colour drawn over a new picture's white leaves it white.
    TPngImage none;
    none.FillSolid(2, 2, clNone);
    EXPECT_EQ(none.GetPixel(1, 1), clWhite);
    EXPECT_EQ(none.GetAlpha(1, 1), 255);
    TPngImage empty;
    empty.FillSolid(0, 5, clRed);
    EXPECT_TRUE(empty.Empty());
}

// Every way a picture comes in leaves it undecoded until it is drawn or read,
// with its size known; drawn, it shows the pixels an eager decode gives.
TEST_F(DeferredPictureTest, APictureIsDecodedWhenFirstDrawnOrRead) {
    QImage edges(9, 7, QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) edges.setPixel(x, y, qRgba(x * 28, y * 36, 200, (x * 31 + y * 5) & 255));
    const std::u16string path = win::FromUtf8((dir / "edges.png").string());
    ASSERT_TRUE(edges.save(QString::fromStdU16String(path), "PNG"));
    const QImage eager = QImage(QString::fromStdU16String(path)).convertToFormat(QImage::Format_ARGB32);
    struct Case {
        const char* how;
        std::function<void(TPicture&)> load;
    };
    const Case cases[] = {
        {"the picture's LoadFromFile", [&](TPicture& p) { p.LoadFromFile(path); }},
        {"the graphic's LoadFromFile", [&](TPicture& p) {
             TPngImage png;
             png.LoadFromFile(path);
             p.Assign(&png);
         }},
        {"deferred", [&](TPicture& p) { p.LoadFromFileDeferred(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::size_t before = vcl::test::PictureDecodes();
        TPicture picture;
        c.load(picture);
        auto* hidden = new TImage(form);
        hidden->Parent = form;
        hidden->Visible = false;
        hidden->Picture->Assign(&picture);
        TImage* shown = Shown(&picture);
        EXPECT_EQ(shown->Width, 9);
        EXPECT_EQ(shown->Height, 7);
        EXPECT_EQ(vcl::test::PictureDecodes(), before) << "loaded, copied, sized: nothing decoded";
        EXPECT_FALSE(picture.Graphic()->Decoded());
        vcl::test::Render(form);
        vcl::test::Render(form);
        EXPECT_EQ(vcl::test::PictureDecodes(), before + 1) << "drawn twice, by two graphics: decoded once";
        EXPECT_EQ(shown->Picture->Graphic()->StraightImage(), eager);
        EXPECT_EQ(picture.Graphic()->StraightImage(), eager);
        delete shown;
        delete hidden;
    }
    // Read without a draw: the pixel, the copy source, the pixels themselves.
    const std::function<void(TPngImage&)> reads[] = {
        [](TPngImage& g) { EXPECT_EQ(g.GetPixel(8, 6), RGB(224, 216, 200)); },
        [](TPngImage& g) { EXPECT_EQ(g.Canvas()->GetPixel(0, 0), RGB(0, 0, 200)); },
        [&](TPngImage& g) { EXPECT_EQ(g.StraightImage(), eager); },
    };
    for (const auto& read : reads) {
        TPngImage g;
        g.LoadFromFile(path);
        const std::size_t before = vcl::test::PictureDecodes();
        read(g);
        EXPECT_EQ(vcl::test::PictureDecodes(), before + 1);
    }
}

// Graphics that share one file's bytes decode them once, whichever thread
// wants the pixels first.
TEST_F(DeferredPictureTest, TwoThreadsWantingSharedPixelsDecodeThemOnce) {
    const std::u16string path = Write("shared.png", 300, 200, qRgb(9, 99, 199), qRgb(199, 99, 9));
    TPicture original;
    original.LoadFromFile(path);
    TPicture a, b;
    a.Assign(&original);
    b.Assign(&original);
    const std::size_t before = vcl::test::PictureDecodes();
    const uchar* bits[2] = {};
    std::thread first([&] { bits[0] = a.Graphic()->Image().constBits(); });
    std::thread second([&] { bits[1] = b.Graphic()->Image().constBits(); });
    first.join();
    second.join();
    EXPECT_EQ(vcl::test::PictureDecodes(), before + 1);
    ASSERT_NE(bits[0], nullptr);
    EXPECT_EQ(bits[0], bits[1]);
    EXPECT_EQ(b.Graphic()->GetPixel(299, 0), RGB(199, 99, 9));
}

// The one damage the load's check cannot see, a compressed stream broken
// under chunks whose CRCs match: the picture is sized, draws nothing when
// first drawn and says so once.
TEST_F(DeferredPictureTest, AStreamDamagedUnderGoodChunksShowsNothingAndSaysSo) {
    const std::u16string good = Write("stream.png", 30, 20, qRgb(1, 2, 3), qRgb(4, 5, 6));
    QByteArray bytes;
    {
        QFile f(QString::fromStdU16String(good));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    const qsizetype type = bytes.indexOf("IDAT");
    const quint32 length = quint32(uchar(bytes[type - 4]) << 24 | uchar(bytes[type - 3]) << 16 |
                                   uchar(bytes[type - 2]) << 8 | uchar(bytes[type - 1]));
    ASSERT_GT(length, 4u);
    // Past the stream's header: a block type that does not exist.
    bytes[type + 6] = char(0xFF);
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData() + type), uInt(4 + length)));
    for (int i = 0; i < 4; ++i) bytes[type + 4 + qsizetype(length) + i] = char(crc >> (24 - 8 * i));
    const fs::path path = dir / "broken-stream.png";
    {
        QFile f(QString::fromStdString(path.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const std::u16string file = win::FromUtf8(path.string());
    win::DebugCapture log;
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(file));
    EXPECT_EQ(picture.Width(), 30);
    TImage* a = Shown(&picture);
    TImage* b = Shown(&picture);
    b->Left = 30;
    EXPECT_TRUE(log.Texts().empty());
    const QImage shot = vcl::test::Render(form);
    EXPECT_EQ(shot.pixel(5, 5), qRgb(0, 0, 0)) << "nothing drawn over the form";
    EXPECT_TRUE(a->Picture->Graphic()->Empty());
    EXPECT_TRUE(b->Picture->Graphic()->Empty());
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** Picture not decoded: " + file});
}

TEST_F(DeferredPictureTest, FilesThatCannotBeReadOrDecodedFailAtTheLoad) {
    const std::u16string good = Write("d.png", 40, 40, qRgb(1, 2, 3), qRgb(4, 5, 6));
    std::string bytes;
    {
        QFile f(QString::fromStdU16String(good));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll().toStdString();
    }
    struct Case {
        const char* name;
        std::string content;
        bool open;
    };
    const Case cases[] = {
        {"missing.png", "", false},
        {"cut.png", bytes.substr(0, bytes.size() / 2), true},  // header fine, rows cut short
        {"header.png", bytes.substr(0, 20), true},
        {"text.png", "not a picture", true},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        if (c.open) {
            QFile f(QString::fromStdString(path.string()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content.data(), qint64(c.content.size()));
        }
        const std::u16string file = win::FromUtf8(path.string());
        const std::function<void(TPicture&)> loads[] = {
            [&](TPicture& p) { p.LoadFromFile(file); },
            [&](TPicture& p) { p.LoadFromFileDeferred(file); },
            [&](TPicture& p) { p.Png()->LoadFromFile(file); },
        };
        for (const auto& load : loads) {
            TPicture picture;
            picture.LoadFromFile(good);
            if (c.open)
                EXPECT_THROW(load(picture), EInvalidGraphic) << c.name;
            else
                EXPECT_THROW(load(picture), EFOpenError) << c.name;
            EXPECT_EQ(picture.Width(), 40) << c.name << ": the picture stays as it was";
            EXPECT_EQ(picture.Graphic()->GetPixel(30, 30), RGB(4, 5, 6)) << c.name;
        }
    }
}

}  // namespace
