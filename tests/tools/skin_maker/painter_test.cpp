/*
 * Renders small pictures from description text and checks single pixels, so that a change in
 * drawing shows as a wrong colour or alpha at a known place. Text goes through One() and the
 * parser to a Picture, which DrawPicture paints for a named state; At() then reads the result.
 * Sample points sit away from edges, or exactly beside them where the edge itself is the question.
 * The tests share no pictures, only the GUI setup made for the suite.
 */
#include <gtest/gtest.h>

#include <QColor>

#include "tools/skin_maker/description.h"
#include "tools/skin_maker/painter.h"

namespace sm = velquin::skin_maker;

namespace {

class SkinPainter : public ::testing::Test {
protected:
    // Runs once before the suite's first test, not before each one.
    static void SetUpTestSuite() { sm::EnsureGui(); }

    // Parses a description of one picture; fails the test on a parse error.
    sm::Picture One(const std::string& text) {
        sm::Description d;
        sm::Diagnostic e;
        // EXPECT and not ASSERT, because ASSERT returns without a value and doesn't compile in a
        // function that returns one. The code therefore goes on after a parse error.
        EXPECT_TRUE(sm::ParseDescriptionText(text, "t.txt", {}, d, e)) << e.Text();
        // Without a picture an empty one is returned, so a failed parse doesn't index an empty
        // vector.
        return d.pictures.empty() ? sm::Picture{} : d.pictures[0];
    }
    static QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y); }
    // The sum runs from 0 to 765 and leaves alpha out, so fading alone doesn't count as darker.
    static int Brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }
};

TEST_F(SkinPainter, FilledAreasHaveTheirColourAndTheRestStaysTransparent) {
    // The rect is x, y, width, height: it covers pixels 2 to 5 both ways. So (5,5) is filled and
    // (6,6) is not; read as a second corner, 4 4 would leave (5,5) empty.
    const QImage image = sm::DrawPicture(One("picture a.png 10x10\n rect 2 2 4 4 fill=#FF3366CC\n"), "normal");
    ASSERT_EQ(image.size(), QSize(10, 10));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(At(image, 3, 3), 0xFF3366CCu);
    EXPECT_EQ(At(image, 5, 5), 0xFF3366CCu);
    EXPECT_EQ(qAlpha(At(image, 1, 1)), 0);
    EXPECT_EQ(qAlpha(At(image, 6, 6)), 0);
    EXPECT_EQ(qAlpha(At(image, 9, 0)), 0);

    const QImage back = sm::DrawPicture(One("picture a.png 4x4 background=#80102030\n"), "normal");
    EXPECT_EQ(qAlpha(At(back, 0, 0)), 0x80);
    // Alpha must match exactly, but a colour channel under partial alpha may be off by one step of
    // rounding.
    EXPECT_NEAR(qRed(At(back, 3, 3)), 0x10, 1);
}

TEST_F(SkinPainter, StatesShiftColoursUnlessAStateGivesItsOwn) {
    // The first rect has no box and covers the whole picture; the second lies over pixels 0 to 1.
    // So (4,4) reads the plain rect and (1,1) the one with its own pressed colour.
    const sm::Picture p = One(
        "picture b_{state}.png 8x8 states=normal,hover,pressed,disabled,on\n"
        " rect fill=#FF4080C0\n"
        " rect 0 0 2 2 fill=#FF4080C0 fill@pressed=#FF00FF00\n");
    const QRgb normal = At(sm::DrawPicture(p, "normal"), 4, 4);
    const QRgb hover = At(sm::DrawPicture(p, "hover"), 4, 4);
    const QRgb pressed = At(sm::DrawPicture(p, "pressed"), 4, 4);
    const QRgb disabled = At(sm::DrawPicture(p, "disabled"), 4, 4);
    EXPECT_EQ(normal, 0xFF4080C0u);
    EXPECT_EQ(At(sm::DrawPicture(p, "on"), 4, 4), normal);  // a state that is no face shifts nothing
    EXPECT_GT(Brightness(hover), Brightness(normal));
    EXPECT_LT(Brightness(pressed), Brightness(normal));
    EXPECT_EQ(qAlpha(hover), 255);
    EXPECT_EQ(qAlpha(pressed), 255);
    EXPECT_LT(qAlpha(disabled), 160);
    EXPECT_EQ(At(sm::DrawPicture(p, "pressed"), 1, 1), 0xFF00FF00u);  // written for the state: as is
    // The small rect names no colour for hover, so it is shifted from its base just like the large
    // one.
    EXPECT_EQ(At(sm::DrawPicture(p, "hover"), 1, 1), hover);

    // White has no room to get lighter: the channels must stop at 255 and not wrap round.
    EXPECT_EQ(sm::ShiftColor(0xFFFFFFFFu, "hover"), 0xFFFFFFFFu);
    EXPECT_EQ(sm::ShiftColor(0x00000000u, "hover") >> 24, 0u);  // transparent stays transparent
    EXPECT_EQ(sm::ShiftColor(0x80FF0000u, "pressed") >> 24, 0x80u);
}

TEST_F(SkinPainter, SwitchKnobSitsLeftWhenOffAndRightWhenOn) {
    const sm::Picture p = One(
        "picture s_{state}.png 48x24 states=off,on\n"
        " switch track=#FF3A414D track@on=#FF27B4E8 knob=#FFFFFFFF\n");
    const QImage off = sm::DrawPicture(p, "off"), on = sm::DrawPicture(p, "on");
    // In 48x24 each half is 24 wide, with centres at x 12 and 36. The knob covers one centre and
    // leaves the track visible at the other.
    EXPECT_EQ(At(off, 12, 11), 0xFFFFFFFFu);
    EXPECT_EQ(At(off, 36, 11), 0xFF3A414Du);
    EXPECT_EQ(At(on, 36, 11), 0xFFFFFFFFu);
    EXPECT_EQ(At(on, 12, 11), 0xFF27B4E8u);
    EXPECT_EQ(qAlpha(At(on, 0, 0)), 0);  // round ends

    // A picture without states can still show a switch turned on, through the word "on" in its
    // line.
    const sm::Picture fixed = One("picture s.png 48x24\n switch on track=#FF3A414D knob=#FFFFFFFF\n");
    EXPECT_EQ(At(sm::DrawPicture(fixed, "normal"), 36, 11), 0xFFFFFFFFu);
}

TEST_F(SkinPainter, EveryGlyphDrawsInsideItsBoxOnly) {
    // The names come from the painter's own list, so a glyph added there is tested without a
    // change here.
    for (const auto& glyph : sm::GlyphNames()) {
        const QImage image =
            sm::DrawPicture(One("picture g.png 40x40\n icon 8 8 24 24 glyph=" + glyph + " color=#FFFFFFFF\n"), "normal");
        int inside = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // The box covers 8 to 31; one pixel more on each side gives 7 to 32.
                const bool in = x >= 7 && x < 33 && y >= 7 && y < 33;  // a pixel of antialiasing allowed
                if (qAlpha(image.pixel(x, y)) > 0) ++(in ? inside : outside);
            }
        // The box has 576 pixels; more than 20 of them is enough to tell a thin glyph from one
        // that draws nothing.
        EXPECT_GT(inside, 20) << glyph;
        EXPECT_EQ(outside, 0) << glyph;
    }
}

TEST_F(SkinPainter, ButtonsChangeGlyphAndBackgroundByState) {
    const sm::Picture p = One(
        "picture b_{state}.png 24x24 states=off,on\n"
        " button glyph=speaker_mute glyph@on=speaker fill=#FF202020 color=#FFFFFFFF shape=square\n");
    const QImage off = sm::DrawPicture(p, "off"), on = sm::DrawPicture(p, "on");
    EXPECT_EQ(At(off, 0, 0), 0xFF202020u);  // square corners
    // Only the glyph differs between the states in this description, so unequal images mean that
    // glyph@on was used.
    EXPECT_NE(off, on);
    const QImage circle =
        sm::DrawPicture(One("picture c.png 24x24\n button fill=#FF202020 shape=circle\n"), "normal");
    EXPECT_EQ(qAlpha(At(circle, 0, 0)), 0);
    EXPECT_EQ(At(circle, 12, 12), 0xFF202020u);
}

TEST_F(SkinPainter, LinesOfOddWidthStayOnOnePixelRow) {
    // A line one pixel wide centred on y=5 would half cover rows 4 and 5. The checks ask for a
    // full row 5 and nothing in its neighbours.
    const QImage image = sm::DrawPicture(One("picture l.png 10x10\n line 0 5 10 5 color=#FFFFFFFF\n"), "normal");
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(At(image, x, 5), 0xFFFFFFFFu) << x;
        EXPECT_EQ(qAlpha(At(image, x, 4)), 0) << x;
        EXPECT_EQ(qAlpha(At(image, x, 6)), 0) << x;
    }
}

TEST_F(SkinPainter, GradientsRunFromTheFirstColourToTheSecond) {
    const QImage down = sm::DrawPicture(
        One("picture g.png 10x100\n gradient from=#FF000000 to=#FFFFFFFF\n"), "normal");
    // The first and last rows lie half a step inside the ends, about 1 and 254 of 255, so the
    // bounds leave room for that and for rounding.
    EXPECT_LT(qRed(At(down, 5, 0)), 8);
    EXPECT_GT(qRed(At(down, 5, 99)), 247);
    EXPECT_LT(qRed(At(down, 5, 40)), qRed(At(down, 5, 60)));
    const QImage right = sm::DrawPicture(
        One("picture g.png 100x10\n gradient from=#FF000000 to=#FFFFFFFF dir=right\n"), "normal");
    EXPECT_LT(qRed(At(right, 0, 5)), qRed(At(right, 99, 5)));
    const QImage radial = sm::DrawPicture(
        One("picture g.png 40x40\n gradient from=#FFFFFFFF to=#00FFFFFF dir=radial\n"), "normal");
    EXPECT_GT(qAlpha(At(radial, 20, 20)), 240);
    // By the corner the gradient must have reached its second colour, which is fully transparent.
    EXPECT_EQ(qAlpha(At(radial, 0, 0)), 0);
}

TEST_F(SkinPainter, TrackFillsItsLevelAndThumbIsARoundKnob) {
    const QImage track = sm::DrawPicture(
        One("picture t.png 100x20\n track fill=#FF303030 height=6 level=50 active=#FF27B4E8\n"), "normal");
    // Level 50 of 100 pixels ends the active part near x=50; 25 and 75 are well clear of that
    // edge.
    EXPECT_EQ(At(track, 25, 10), 0xFF27B4E8u);
    EXPECT_EQ(At(track, 75, 10), 0xFF303030u);
    EXPECT_EQ(qAlpha(At(track, 50, 2)), 0);  // above the groove
    const QImage bar = sm::DrawPicture(
        One("picture v.png 20x100\n track fill=#FF303030 orient=vertical level=25 active=#FF27B4E8\n"), "normal");
    // A vertical track fills from the bottom: level 25 reaches up to about y=75, so y=90 is active
    // and y=40 is not.
    EXPECT_EQ(At(bar, 10, 90), 0xFF27B4E8u);
    EXPECT_EQ(At(bar, 10, 40), 0xFF303030u);
    EXPECT_EQ(qAlpha(At(bar, 2, 50)), 0);  // beside the groove
    const QImage thumb = sm::DrawPicture(One("picture k.png 28x28\n thumb fill=#FFEEEEEE dot=#FF27B4E8\n"), "normal");
    EXPECT_EQ(At(thumb, 14, 14), 0xFF27B4E8u);
    EXPECT_EQ(qAlpha(At(thumb, 0, 0)), 0);
    EXPECT_EQ(qAlpha(At(thumb, 14, 5)), 255);
}

TEST_F(SkinPainter, TextIsDrawnInsideItsBox) {
    // The picture is twice as high as the text box, so text that leaves the box at the bottom
    // lands on pixels that are counted.
    const QImage image = sm::DrawPicture(
        One("picture t.png 80x40\n text 0 0 80 20 \"SPK\" color=#FFFF0000 size=14 bold=1\n"), "normal");
    int red = 0, below = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++(y < 20 ? red : below);
    EXPECT_GT(red, 30);
    EXPECT_EQ(below, 0);
}

TEST_F(SkinPainter, OffsetMovesALayer) {
    const sm::Picture p = One(
        "picture o_{state}.png 10x10 states=normal,pressed\n rect 0 0 4 4 fill=#FFFFFFFF offset@pressed=5,5\n");
    EXPECT_EQ(At(sm::DrawPicture(p, "normal"), 1, 1), 0xFFFFFFFFu);
    const QImage moved = sm::DrawPicture(p, "pressed");
    // The rect moves from pixels 0 to 3 to pixels 5 to 8. Only alpha is compared, because the
    // pressed state also darkens the white.
    EXPECT_EQ(qAlpha(At(moved, 1, 1)), 0);
    EXPECT_EQ(qAlpha(At(moved, 6, 6)), 255);
}

}  // namespace
