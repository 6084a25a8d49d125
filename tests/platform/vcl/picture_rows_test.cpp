// Pictures drawn from fewer bytes than their whole pixels: large ones from
// packed rows, and any from only the rows a draw can show while opaque
// windowed controls cover the rest. Each must draw exactly what the whole
// picture draws, and every read must see the whole picture.
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/vcl/fixture.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

// A picture whose every pixel differs from its neighbours.
QImage Gradient(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 5 + x * 3) & 0xFF, (x ^ y) & 0xFF));
    return img;
}

// The kinds of pictures the packed rows split differently.
struct Kind {
    const char* name;
    std::function<void(QImage&)> alpha;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds{
        {"opaque", [](QImage&) {}},
        // A translucent frame three pixels wide with round corners: rows
        // wide at the top and bottom, opaque runs between translucent edges.
        {"frame",
         [](QImage& img) {
             const int w = img.width(), h = img.height();
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; ++x) {
                     const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
                     const int corner = std::min(x, w - 1 - x) + std::min(y, h - 1 - y);
                     if (edge < 3 || corner < 12) img.setPixel(x, y, (img.pixel(x, y) & 0xFFFFFF) | uint(40 + 20 * edge) << 24);
                 }
         }},
        // Translucent pixels across the rows, some in colours premultiplying
        // would round, and clear ones hiding a colour.
        {"scattered",
         [](QImage& img) {
             for (int y = 0; y < img.height(); ++y)
                 for (int x = (y * 13) % 17; x < img.width(); x += 17 + y % 5)
                     img.setPixel(x, y, qRgba(200, 101, 7, y % 3 == 0 ? 0 : 3 + y % 250));
         }},
        // Opaque runs shorter than a few pixels, and rows wholly clear.
        {"stripes",
         [](QImage& img) {
             for (int y = 0; y < img.height(); ++y)
                 for (int x = 0; x < img.width(); ++x)
                     if (y % 9 == 4 || x % 6 == 0) img.setPixel(x, y, (img.pixel(x, y) & 0xFFFFFF) | uint(y % 9 == 4 ? 0 : 128) << 24);
         }},
    };
    return kinds;
}

class PictureRowsTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        dir = fs::path(std::getenv("VELQUIN_SYSTEM_ROOT")) / "rows";
        fs::create_directories(dir);
    }
    std::u16string Save(const std::string& name, const QImage& img) {
        const fs::path path = dir / (name + ".png");
        EXPECT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
        return win::FromUtf8(path.string());
    }
    // A picture of that kind in a file, large enough to be kept packed.
    std::u16string Picture(const Kind& kind, int w = 240, int h = 180) {
        QImage img = Gradient(w, h);
        kind.alpha(img);
        return Save(kind.name, img);
    }
    // The file's pixels given whole, as a picture decoded at once holds them.
    static void GiveWhole(TImage* image, const std::u16string& path) {
        TPngImage whole;
        whole.SetImage(QImage(QString::fromStdU16String(path)));
        image->Picture->Assign(&whole);
    }
    TForm* Form(int w, int h) {
        auto* form = new TForm(Application);
        form->BorderStyle = bsNone;
        form->Color = clNavy;
        form->SetBounds(0, 0, w, h);
        return form;
    }
    static TImage* Image(TForm* form, const TRect& bounds) {
        auto* image = new TImage(form);
        image->Parent = form;
        image->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        return image;
    }
    // Where the two renders first differ; empty when they are the same.
    static std::string FirstDifference(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return "sizes differ";
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a.pixel(x, y)) +
                           " against " + std::to_string(b.pixel(x, y));
        return "";
    }

    fs::path dir;
};

// Each kind, at its size, stretched and shown transparent, on a form, draws
// as the same pixels given whole draw.
TEST_F(PictureRowsTest, PackedPicturesDrawAsTheWholePicturesDraw) {
    struct Way {
        const char* name;
        std::function<void(TImage*)> set;
    };
    const std::vector<Way> ways{
        {"as it is", [](TImage*) {}},
        {"stretched", [](TImage* i) { i->Stretch = true; }},
        {"transparent", [](TImage* i) { i->Transparent = true; }},
    };
    for (const Kind& kind : Kinds()) {
        const std::u16string path = Picture(kind);
        for (const Way& way : ways) {
            TForm* packed = Form(300, 220);
            TForm* whole = Form(300, 220);
            TImage* a = Image(packed, Bounds(7, 5, 280, 200));
            TImage* b = Image(whole, Bounds(7, 5, 280, 200));
            way.set(a);
            way.set(b);
            a->Picture->LoadFromFile(path);
            GiveWhole(b, path);
            const QImage shot = vcl::test::Render(packed);
            EXPECT_EQ(FirstDifference(shot, vcl::test::Render(whole)), "") << kind.name << ", " << way.name;
            EXPECT_TRUE(a->Picture->Graphic()->Decoded()) << kind.name << ", " << way.name;
            delete packed;
            delete whole;
        }
    }
}

// Drawn straight through painters that copy, blend, fade, move, turn or clip,
// the packed rows give what the whole pixels give.
TEST_F(PictureRowsTest, PackedPicturesDrawAsTheWholeOnEveryPainter) {
    struct Painter {
        const char* name;
        std::function<void(QPainter&)> set;
    };
    const std::vector<Painter> painters{
        {"plain", [](QPainter&) {}},
        {"faded", [](QPainter& p) { p.setOpacity(0.45); }},
        {"multiplied", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
        {"copied", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); }},
        {"moved", [](QPainter& p) { p.translate(3, -2); }},
        {"clipped", [](QPainter& p) { p.setClipRect(QRect(20, 30, 100, 41)); }},
        {"clipped and faded",
         [](QPainter& p) {
             p.setClipRegion(QRegion(0, 100, 50, 20) + QRegion(200, 150, 30, 30));
             p.setOpacity(0.7);
         }},
        {"moved by a fraction", [](QPainter& p) { p.translate(0.5, 0.25); }},
        {"scaled smooth",
         [](QPainter& p) {
             p.setRenderHint(QPainter::SmoothPixmapTransform);
             p.scale(1.3, 0.8);
         }},
        {"turned", [](QPainter& p) { p.rotate(7); }},
    };
    const QImage below = Gradient(260, 200).mirrored(true, false).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const Kind& kind : Kinds()) {
        const std::u16string path = Picture(kind);
        TPngImage whole;
        whole.SetImage(QImage(QString::fromStdU16String(path)));
        for (const Painter& way : painters) {
            TPngImage packed;
            packed.LoadFromFile(path);
            QImage a = below, b = below;
            for (auto [target, graphic] : {std::pair<QImage*, TGraphic*>(&a, &packed), std::pair<QImage*, TGraphic*>(&b, &whole)}) {
                QPainter p(target);
                way.set(p);
                graphic->Draw(p, Bounds(4, 6, 240, 180));
            }
            EXPECT_EQ(FirstDifference(a, b), "") << kind.name << ", " << way.name;
        }
    }
}

// A picture under an opaque page decodes only the rows above it; the page
// moved, hidden or turned to one that lets it through, the rest shows, each
// time as the whole picture draws under a panel of the page's colour (which
// the form does not count on to cover it).
TEST_F(PictureRowsTest, APicturePartlyCoveredThenUncoveredDrawsExactly) {
    for (const Kind& kind : Kinds()) {
        const std::u16string path = Picture(kind, 240, 160);
        TForm* covered = Form(240, 160);
        TImage* rows = Image(covered, Bounds(0, 0, 240, 160));
        rows->Picture->LoadFromFile(path);
        auto* book = new TNotebook(covered);
        book->Parent = covered;
        book->SetBounds(0, 30, 240, 130);
        book->Pages->Clear();
        book->Pages->Add(u"Shut");
        book->Pages->Add(u"Open");
        book->Page(0)->Color = clGreen;
        book->Page(1)->Color = clNone;
        book->PageIndex = 0;
        TForm* reference = Form(240, 160);
        GiveWhole(Image(reference, Bounds(0, 0, 240, 160)), path);
        auto* panel = new TPanel(reference);
        panel->Parent = reference;
        panel->BevelOuter = bvNone;
        panel->ShowCaption = false;
        panel->Color = clGreen;
        panel->SetBounds(0, 30, 240, 130);
        covered->Show();
        reference->Show();
        auto same = [&](const char* step) {
            EXPECT_EQ(FirstDifference(vcl::test::Render(covered), vcl::test::Render(reference)), "")
                << kind.name << ", " << step;
        };
        same("covered");
        EXPECT_FALSE(rows->Picture->Graphic()->Decoded()) << kind.name << ": the rows under the page are not decoded";
        book->Top = 50;
        panel->Top = 50;
        same("moved down");
        EXPECT_FALSE(rows->Picture->Graphic()->Decoded()) << kind.name;
        book->PageIndex = 1;
        panel->Visible = false;
        same("a page that lets it through");
        book->PageIndex = 0;
        panel->Visible = true;
        same("covered again");
        book->Visible = false;
        panel->Visible = false;
        same("uncovered");
        EXPECT_TRUE(rows->Picture->Graphic()->Decoded()) << kind.name;
        delete covered;
        delete reference;
    }
}

// Every read of a picture drawn only in part sees the whole picture.
TEST_F(PictureRowsTest, ReadsOfAPartlyDecodedPictureAreExact) {
    const Kind& kind = Kinds()[2];
    const std::u16string path = Picture(kind, 240, 160);
    const QImage file(QString::fromStdU16String(path));
    TForm* form = Form(240, 160);
    TImage* image = Image(form, Bounds(0, 0, 240, 160));
    auto* panel = new TNotebook(form);
    panel->Parent = form;
    panel->SetBounds(0, 20, 240, 140);
    panel->Page(0)->Color = clGreen;
    form->Show();
    struct Read {
        const char* name;
        std::function<void(TGraphic*)> check;
    };
    const std::vector<Read> reads{
        {"pixel",
         [&](TGraphic* g) {
             for (QPoint at : {QPoint(5, 2), QPoint(100, 90), QPoint(239, 159), QPoint(30, 21)}) {
                 const QRgb p = file.pixel(at);
                 EXPECT_EQ(g->GetPixel(at.x(), at.y()), RGB(qRed(p), qGreen(p), qBlue(p))) << at.x() << "," << at.y();
                 EXPECT_EQ(g->GetAlpha(at.x(), at.y()), qAlpha(p)) << at.x() << "," << at.y();
             }
         }},
        {"canvas pixel",
         [&](TGraphic* g) {
             const QRgb p = file.pixel(120, 150);
             EXPECT_EQ(g->Canvas()->GetPixel(120, 150), RGB(qRed(p), qGreen(p), qBlue(p)));
         }},
        {"straight pixels", [&](TGraphic* g) { EXPECT_EQ(g->StraightImage(), file.convertToFormat(QImage::Format_ARGB32)); }},
        {"copy",
         [&](TGraphic* g) {
             TPngImage copy;
             copy.Assign(g);
             EXPECT_EQ(copy.StraightImage(), file.convertToFormat(QImage::Format_ARGB32));
         }},
    };
    for (const Read& read : reads) {
        image->Picture->LoadFromFile(path);
        (void)vcl::test::Render(form);
        TGraphic* g = image->Picture->Graphic();
        ASSERT_FALSE(g->Decoded()) << read.name;
        read.check(g);
    }
}

}  // namespace
