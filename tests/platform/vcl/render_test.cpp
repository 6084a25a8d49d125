// A small skinned form built in code, rendered offscreen and checked pixel
// by pixel; and the picture classes it stands on.
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <fstream>

#include "tests/platform/vcl/fixture.h"
#include "platform/win/text.h"

namespace {

std::u16string Root() { return win::FromUtf8(std::getenv("VELQUIN_SYSTEM_ROOT")); }

std::u16string WritePng(const std::string& name, const QImage& image) {
    std::string path = std::string(std::getenv("VELQUIN_SYSTEM_ROOT")) + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return win::FromUtf8(path);
}

QImage Solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

// Compares channel by channel and leaves the alpha out. With a tolerance of 6, a wanted 64 accepts
// 58 to 70.
bool Near(QRgb p, int r, int g, int b, int tol = 12) {
    return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol && std::abs(qBlue(p) - b) <= tol;
}

// The pictures, label and circle stand over a background that ends at y = 200, with the notebook
// below it. The order of creation matters: the circle, made after the overlay, lies above it when
// a test moves the two together.
class SkinnedForm : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        form = new TForm(Application);
        form->BorderStyle = bsNone;
        form->ClientWidth = 300;
        form->ClientHeight = 260;

        background = new TImage(form);
        background->Name = u"Image_Background";
        background->Parent = form;
        background->SetBounds(0, 0, 300, 200);
        background->Picture->LoadFromFile(WritePng("bg.png", Solid(300, 200, QColor(0, 0, 128))));

        // Left half opaque red, then a half-transparent band, then nothing.
        QImage overlay(90, 60, QImage::Format_ARGB32);
        overlay.fill(Qt::transparent);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) overlay.setPixel(x, y, x < 30 ? qRgba(255, 0, 0, 255) : qRgba(255, 0, 0, 128));
        picture = new TImage(form);
        picture->Name = u"Image_Overlay";
        picture->Parent = form;
        picture->AutoSize = true;
        picture->Transparent = true;
        picture->Left = 10;
        picture->Top = 10;
        picture->Picture->LoadFromFile(WritePng("overlay.png", overlay));

        label = new TLabel(form);
        label->Name = u"Label_Title";
        label->Parent = form;
        label->Transparent = true;
        label->Color = clRed;  // would show if the label painted its background
        label->Font->Name = u"DejaVu Sans";
        label->Font->Size = 20;
        label->Font->Style = TFontStyles{fsBold};
        label->Font->Color = clYellow;
        label->Left = 10;
        label->Top = 120;
        label->Caption = u"MW\r\nMW";

        circle = new TShape(form);
        circle->Name = u"Shape_Circle";
        circle->Parent = form;
        circle->Shape = stCircle;
        circle->Brush->Color = clLime;
        circle->Pen->Color = clBlack;
        circle->SetBounds(200, 20, 60, 60);

        notebook = new TNotebook(form);
        notebook->Name = u"Notebook_Pages";
        notebook->Parent = form;
        notebook->SetBounds(0, 200, 300, 60);
        notebook->Color = clWhite;
        notebook->Pages->Clear();
        notebook->Pages->Add(u"FirstPage");
        notebook->Pages->Add(u"SecondPage");
        mark = new TShape(notebook);
        // The parent is the page, not the notebook, so the mark shows and hides with that page.
        // Its bounds count from the page's corner: with the notebook at y = 200 it covers 100 to
        // 139 across and 210 to 249 down on the form.
        mark->Parent = notebook->PageByName(u"SecondPage");
        mark->Brush->Color = clBlue;
        mark->SetBounds(100, 10, 40, 40);
    }
    void TearDown() override {
        // The form owns the controls, mark through the notebook, so this one delete frees them and
        // the pointers below must not be used afterwards. It comes before the base class's
        // teardown, the reverse of the order in SetUp.
        delete form;
        VclTest::TearDown();
    }
    TForm* form = nullptr;
    TImage* background = nullptr;
    TImage* picture = nullptr;
    TLabel* label = nullptr;
    TShape* circle = nullptr;
    TNotebook* notebook = nullptr;
    TShape* mark = nullptr;
};

TEST_F(SkinnedForm, RendersEveryElementAsTheClassLibraryDraws) {
    QImage img = vcl::test::Render(form);
    ASSERT_EQ(img.size(), QSize(300, 260));
    ASSERT_TRUE(vcl::test::SaveRender(form, Root() + u"/form.png"));

    // Background, and the overlay composited over it by its alpha.
    EXPECT_TRUE(Near(img.pixel(5, 5), 0, 0, 128));
    EXPECT_TRUE(Near(img.pixel(20, 30), 255, 0, 0));
    // This is column 40 of the overlay, with alpha 128: red is 255 * 128 / 255 = 128, and the
    // background leaves 128 * 127 / 255 = 64 of its blue.
    EXPECT_TRUE(Near(img.pixel(50, 30), 128, 0, 64, 6)) << std::hex << img.pixel(50, 30);
    EXPECT_TRUE(Near(img.pixel(80, 30), 0, 0, 128)) << "the transparent part shows the background";
    EXPECT_EQ(picture->Width, 90) << "AutoSize took the picture's size";

    // The label: yellow glyphs, the background between them, never its Color.
    int yellow = 0, red = 0, blue = 0;
    // Blended pixels at the glyphs' edges may fall into none of the three counts, so yellow and
    // blue are held to lower bounds, while a single red pixel fails the test.
    for (int y = label->Top; y < label->Top + label->Height; ++y)
        for (int x = label->Left; x < label->Left + label->Width; ++x) {
            QRgb p = img.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80) ++yellow;
            if (qRed(p) > 200 && qGreen(p) < 60) ++red;
            if (Near(p, 0, 0, 128)) ++blue;
        }
    EXPECT_GT(yellow, 50);
    EXPECT_EQ(red, 0);
    EXPECT_GT(blue, yellow / 2);
    QFontMetrics fm(label->Font->ToQFont());
    EXPECT_EQ(QFontInfo(label->Font->ToQFont()).family(), "DejaVu Sans");
    EXPECT_GE(label->Height, 2 * fm.height()) << "the line break gives a second line";

    // The circle: filled inside, its frame, and nothing in the corners.
    EXPECT_TRUE(Near(img.pixel(230, 50), 0, 255, 0));
    // The centre is (230, 50) and the radius about 30. This point is 28 away in both directions,
    // about 40 in a straight line, so it lies outside the circle.
    EXPECT_TRUE(Near(img.pixel(202, 22), 0, 0, 128));
    EXPECT_TRUE(Near(img.pixel(230, 20), 0, 0, 0, 60)) << std::hex << img.pixel(230, 20);

    // First page shown: white, no mark of the second page.
    EXPECT_TRUE(Near(img.pixel(120, 230), 255, 255, 255));
    notebook->PageIndex = 1;
    img = vcl::test::Render(form);
    EXPECT_TRUE(Near(img.pixel(120, 230), 0, 0, 255));
    EXPECT_TRUE(Near(img.pixel(20, 230), 255, 255, 255));
}

TEST_F(SkinnedForm, StateIsReadFromTheControlsThemselves) {
    EXPECT_EQ(vcl::test::FindControl(form, u"label_title"), label);
    EXPECT_EQ(label->Caption(), u"MW\r\nMW");
    EXPECT_EQ(label->Font->Color, clYellow);
    // A negative height gives the characters' size in pixels: 20 points at 96 dots per inch are 20
    // * 96 / 72 = 26.7, rounded to 27.
    EXPECT_EQ(label->Font->Height, -27);
    EXPECT_TRUE(label->Font->Style().Contains(fsBold));
    EXPECT_TRUE(picture->Transparent);
    EXPECT_EQ(circle->Shape, stCircle);
    EXPECT_EQ(notebook->PageCount(), 2);
    EXPECT_EQ(notebook->ActivePage(), u"FirstPage");
    notebook->ActivePage = u"secondpage";
    EXPECT_EQ(notebook->PageIndex, 1);
    notebook->PageIndex = 7;  // out of range: ignored
    EXPECT_EQ(notebook->PageIndex, 1);
    // The mark's page is the active one, but the form has not been shown: Showing depends on the
    // parents as well as on the control.
    EXPECT_FALSE(mark->Showing());
    form->Show();
    EXPECT_TRUE(mark->Showing());
    notebook->PageIndex = 0;
    EXPECT_FALSE(mark->Showing());
}

TEST_F(SkinnedForm, GraphicControlsStayBelowWindowedSiblings) {
    // A picture brought to front still lies under the notebook.
    auto* img = new TImage(form);
    img->Parent = form;
    // Rows 190 to 229: the first ten lie above the notebook's top at 200, and the other thirty
    // would hide part of it if BringToFront could lift a graphic control over a windowed one.
    img->SetBounds(0, 190, 300, 40);
    img->Picture->Assign(background->Picture);
    img->Stretch = true;
    img->BringToFront();
    QImage shot = vcl::test::Render(form);
    EXPECT_TRUE(Near(shot.pixel(150, 195), 0, 0, 128));
    EXPECT_TRUE(Near(shot.pixel(20, 225), 255, 255, 255));
    // Controls added later keep the order too: a shape under the notebook,
    // a panel over the shape and the notebook.
    auto* band = new TShape(form);
    band->Parent = form;
    band->Brush->Color = clRed;
    band->Pen->Color = clRed;
    // The band covers rows 194 to 205, across the notebook's top edge, so row 197 must be red and
    // row 203 still the page's white.
    band->SetBounds(0, 194, 300, 12);
    shot = vcl::test::Render(form);
    EXPECT_TRUE(Near(shot.pixel(150, 197), 255, 0, 0));
    EXPECT_TRUE(Near(shot.pixel(150, 203), 255, 255, 255));
    // A panel is a windowed control like the notebook, so these two are ordered between
    // themselves, and the later one is on top.
    auto* panel = new TPanel(form);
    panel->Parent = form;
    panel->Caption = u"";
    panel->BevelOuter = bvNone;
    panel->Color = clLime;
    panel->SetBounds(140, 190, 20, 20);
    shot = vcl::test::Render(form);
    EXPECT_TRUE(Near(shot.pixel(150, 197), 0, 255, 0));
    EXPECT_TRUE(Near(shot.pixel(150, 203), 0, 255, 0));
    // Among graphic controls the order follows BringToFront.
    circle->Left = 10;
    // The circle now shares the overlay's corner and, made later, hides it at (40, 40). The point
    // (20, 40) is 20 from the circle's centre, inside it, so it turns red only because the
    // overlay's opaque half has come to the front.
    circle->Top = 10;
    EXPECT_TRUE(Near(vcl::test::Render(form).pixel(40, 40), 0, 255, 0));
    picture->BringToFront();
    EXPECT_TRUE(Near(vcl::test::Render(form).pixel(20, 40), 255, 0, 0));
}

TEST_F(VclTest, PictureLoadFailuresRaiseTheClassLibraryErrors) {
    std::string dir = std::getenv("VELQUIN_SYSTEM_ROOT");
    std::ofstream(dir + "/broken.png") << "not a png";
    struct Case {
        std::string file;
        const char* error;
    } cases[] = {
        {"/missing.png", "EFOpenError"},
        {"/broken.png", "EInvalidGraphic"},
        {"/picture.xyz", "EInvalidGraphic"},
    };
    // The test does not write picture.xyz either, yet it expects EInvalidGraphic and not
    // EFOpenError: the extension must be judged before the file is opened.
    for (const auto& c : cases) {
        TPicture picture;
        // Stays empty when nothing is thrown, which then fails the comparison with the expected
        // class name.
        std::string raised;
        try {
            picture.LoadFromFile(win::FromUtf8(dir + c.file));
        } catch (const Exception& e) {
            raised = win::ToUtf8(e.ClassName());
        }
        EXPECT_EQ(raised, c.error) << c.file;
        EXPECT_EQ(picture.Graphic(), nullptr) << "a failed load keeps the old picture";
    }
}

TEST_F(VclTest, PictureAssignCopiesAndPixelsReadBack) {
    QImage src(4, 3, QImage::Format_ARGB32);
    src.fill(qRgba(10, 20, 30, 255));
    src.setPixel(1, 2, qRgba(200, 100, 50, 77));
    TPicture a;
    a.LoadFromFile(WritePng("small.png", src));
    ASSERT_NE(a.Png(), nullptr);
    // The column comes first, then the row. The colour read is the straight one: multiplied by its
    // alpha of 77, the red would be 60 and not 200.
    EXPECT_EQ(a.Png()->Pixels[1][2], RGB(200, 100, 50));
    EXPECT_EQ(a.Png()->GetAlpha(1, 2), 77);
    EXPECT_EQ(a.Png()->Pixels[9][9], clNone);

    TPicture b;
    b.Assign(&a);
    a.Png()->Canvas()->SetPixel(0, 0, clWhite);
    EXPECT_EQ(b.Graphic()->GetPixel(0, 0), RGB(10, 20, 30)) << "Assign made a copy";
    EXPECT_NE(b.Png(), nullptr);

    // A canvas copies a rectangle of another picture's canvas.
    TBitmap target;
    target.SetSize(4, 3);
    target.Canvas()->CopyRect(Rect(0, 0, 2, 1), a.Png()->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(target.GetPixel(0, 0), clWhite);
    // This pixel proves the copy: an untouched bitmap is white too, so (0, 0) would pass without
    // one.
    EXPECT_EQ(target.GetPixel(1, 0), RGB(10, 20, 30));
    EXPECT_EQ(target.GetPixel(3, 2), clWhite) << "outside the rectangle nothing changed";
}

// Pictures are held premultiplied only when every pixel reads back as it was
// read: a painter's translucent pixels do, an arbitrary one or a colour under
// a clear pixel does not. Either way each pixel, read or saved, is the file's.
TEST_F(VclTest, PicturesHeldPremultipliedReadAndSaveBackEveryPixel) {
    // Every alpha and colour level, as a painter leaves them (premultiplied, then straight).
    QImage painted(256, 256, QImage::Format_ARGB32);
    // Red follows x and alpha follows y, so the 65536 pixels start from every pair of the two. The
    // round trip leaves colours that survive being premultiplied again; in row 0, where the alpha
    // is 0, the colour is gone altogether.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            painted.setPixel(x, y, qUnpremultiply(qPremultiply(qRgba(x, 255 - x, (x * 7) & 255, y))));
    QImage arbitrary = Solid(4, 3, QColor(10, 20, 30));
    // Premultiplied, the red becomes 200 * 77 / 255 = 60, and 60 * 255 / 77 gives back 199. One
    // level is lost, so this picture must be held straight.
    arbitrary.setPixel(1, 2, qRgba(200, 100, 50, 77));
    QImage underClear = Solid(4, 3, QColor(10, 20, 30));
    // Premultiplying by an alpha of 0 leaves 0 in each channel, so 90, 80, 70 could not be read
    // back.
    underClear.setPixel(2, 1, qRgba(90, 80, 70, 0));
    // Clean pixels first, then one that is not: those already premultiplied go back.
    QImage lateLossy = painted.copy();
    lateLossy.setPixel(200, 128, qRgba(200, 100, 50, 77));
    QImage opaque(5, 5, QImage::Format_RGB32);
    opaque.fill(QColor(1, 2, 3));
    struct Case {
        const char* name;
        QImage image;
        bool premultiplied;
    };
    for (const Case& c : {Case{"painted.png", painted, true}, Case{"arbitrary.png", arbitrary, false},
                          Case{"under-clear.png", underClear, false}, Case{"late-lossy.png", lateLossy, false},
                          Case{"opaque.png", opaque, true}}) {
        const QImage straight = c.image.convertToFormat(QImage::Format_ARGB32);
        TPicture picture;
        picture.LoadFromFile(WritePng(c.name, c.image));
        ASSERT_NE(picture.Graphic(), nullptr) << c.name;
        const TGraphic* g = picture.Graphic();
        EXPECT_EQ(g->Image().format() == QImage::Format_ARGB32_Premultiplied, c.premultiplied) << c.name;
        EXPECT_EQ(g->StraightImage(), straight) << c.name;
        int wrong = 0;
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) {
                const QRgb p = straight.pixel(x, y);
                // The whole condition is added as 0 or 1, so a pixel wrong in both colour and
                // alpha counts once, and a failure gives one number instead of a message for each
                // pixel.
                wrong += g->GetPixel(x, y) != RGB(qRed(p), qGreen(p), qBlue(p)) || g->GetAlpha(x, y) != qAlpha(p);
            }
        EXPECT_EQ(wrong, 0) << c.name;

        // The prefix keeps the saved file from overwriting its source. It is read back through
        // QImage, so the check of the writing does not rest on the picture classes' own loading.
        const std::u16string saved = Root() + u"/saved-" + win::FromUtf8(c.name);
        picture.Graphic()->SaveToFile(saved);
        EXPECT_EQ(QImage(QString::fromStdU16String(saved)).convertToFormat(QImage::Format_ARGB32), straight) << c.name;
    }
}

TEST_F(VclTest, CanvasTextAndFill) {
    TBitmap bmp;
    bmp.SetSize(80, 30);
    TCanvas* c = bmp.Canvas();
    c->Brush->Color = clNavy;
    c->FillRect(Rect(0, 0, 80, 30));
    EXPECT_EQ(bmp.GetPixel(40, 15), clNavy);
    c->Font->Name = u"DejaVu Sans";
    c->Font->Height = -14;
    TSize one = c->TextExtent(u"W");
    TSize two = c->TextExtent(u"WW");
    EXPECT_GT(one.cx, 5);
    EXPECT_EQ(two.cx, 2 * one.cx);
    // With a clear brush the glyphs are drawn alone, without a filled box behind them.
    c->Brush->Style = bsClear;
    c->Font->Color = clYellow;
    c->TextOut(2, 2, u"WW");
    int yellow = 0;
    // The comparison is exact, so blended pixels at the glyphs' edges do not count; more than ten
    // must be pure yellow.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            if (bmp.GetPixel(x, y) == clYellow) ++yellow;
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(bmp.GetPixel(78, 28), clNavy) << "a clear brush leaves the ground";
}

}  // namespace
