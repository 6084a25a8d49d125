/*
 * Feeds small skin descriptions to the parser and checks both what it builds and how it refuses.
 * Text cases go through Parse, which names the source t.txt, so a diagnostic can be matched on
 * file, line and message without a file on disk. Include cases need real files, so their fixture
 * writes them into a temporary folder and calls ParseDescriptionFile. In both ways a successful
 * parse fills a Description with palette, pictures and layers, and a failed one fills a
 * Diagnostic.
 */
#include <gtest/gtest.h>

#include "tests/tools/skin_maker/temp_folder.h"
#include "tools/skin_maker/description.h"

namespace sm = velquin::skin_maker;

namespace {

// The third argument stays empty because the text has no file behind it. That is why the include
// case in the table below expects to be told that include needs a description file on disk.
bool Parse(const std::string& text, sm::Description& d, sm::Diagnostic& e) {
    return sm::ParseDescriptionText(text, "t.txt", {}, d, e);
}

TEST(SkinDescription, ReadsPaletteStatesKeysAndOverrides) {
    // CRLF and LF endings, and space and tab indents, are mixed on purpose: all must parse alike
    // and still count as one line each.
    const std::string text =
        "# comment\r\n"
        "\n"
        "color accent #27B4E8\r\n"
        "color glass  #4027B4E8\n"
        "color same   accent\n"
        "picture Main\\Close_{State}.png 48x40 states=normal,hover,pressed background=glass\n"
        "    button 6 6 36 28 glyph=close color=accent color@hover=#FFFFFFFF fill@pressed=same offset@pressed=0,1\n"
        "\tline 0 -1 10 -1 color=accent width=3\n"
        "picture Switch.png 20x10 states=on\n"
        "  switch off track=glass knob=#FF000000\n"
        "  text \"Say \\\"hi\\\"\" color=accent size=9 bold=1 align=left font=\"DejaVu Sans\"\n"
        "  region Switch.rgn alpha=200\n";
    sm::Description d;
    sm::Diagnostic e;
    ASSERT_TRUE(Parse(text, d, e)) << e.Text();
    // Six digits mean an opaque colour, so #27B4E8 gains the alpha FF. Eight digits carry their
    // own alpha first, as in 40 for glass, and a colour given by name takes the value already
    // stored under that name.
    EXPECT_EQ(d.palette.at("accent"), 0xFF27B4E8u);
    EXPECT_EQ(d.palette.at("glass"), 0x4027B4E8u);
    EXPECT_EQ(d.palette.at("same"), 0xFF27B4E8u);
    ASSERT_EQ(d.pictures.size(), 2u);

    // The stored path has forward slashes and keeps its placeholder. PathFor fills it in for one
    // state, and {State} with a capital gives a capital first letter: hover becomes
    // Close_Hover.png.
    const sm::Picture& close = d.pictures[0];
    EXPECT_EQ(close.path, "Main/Close_{State}.png");
    EXPECT_EQ(close.PathFor("hover"), "Main/Close_Hover.png");
    EXPECT_EQ(close.width, 48);
    EXPECT_EQ(close.height, 40);
    EXPECT_EQ(close.states, (std::vector<std::string>{"normal", "hover", "pressed"}));
    EXPECT_EQ(*close.background, 0x4027B4E8u);
    // Comment and blank lines count, so pictures and layers keep the line an editor would show,
    // which later diagnostics rely on.
    EXPECT_EQ(close.line, 6);
    ASSERT_EQ(close.layers.size(), 2u);
    const sm::Layer& button = close.layers[0];
    EXPECT_EQ(button.kind, "button");
    EXPECT_EQ(button.line, 7);
    EXPECT_EQ(button.numbers, (std::vector<int>{6, 6, 36, 28}));
    EXPECT_EQ(button.Find("glyph", "normal")->word, "close");
    // Find looks for key@state first and falls back to the plain key. The flag tells which one
    // answered: normal has no color of its own and gets accent with exact false, while hover has
    // color@hover and gets white with exact true.
    bool exact = true;
    EXPECT_EQ(button.Find("color", "normal", &exact)->color, 0xFF27B4E8u);
    EXPECT_FALSE(exact);
    EXPECT_EQ(button.Find("color", "hover", &exact)->color, 0xFFFFFFFFu);
    EXPECT_TRUE(exact);
    // There is no plain fill to fall back to, only fill@pressed, so the normal state gets a null
    // pointer. Code that calls Find has to test for it before reading a value.
    EXPECT_EQ(button.Find("fill", "normal"), nullptr);
    EXPECT_EQ(button.Find("fill", "pressed")->color, 0xFF27B4E8u);
    EXPECT_EQ(button.Find("offset", "pressed")->second, 1);
    // Line points may be negative, unlike a picture's size, so a stroke can begin outside the
    // picture.
    EXPECT_EQ(close.layers[1].numbers, (std::vector<int>{0, -1, 10, -1}));

    const sm::Picture& sw = d.pictures[1];
    EXPECT_EQ(sw.PathFor("on"), "Switch.png");  // one listed state needs no {state}
    EXPECT_EQ(sw.layers[0].word, "off");
    EXPECT_EQ(sw.layers[1].word, "Say \"hi\"");
    EXPECT_EQ(sw.layers[1].Find("font", "on")->word, "DejaVu Sans");
    // A region line fills fields of the picture itself instead of a layer, which is why its values
    // are read from sw here.
    EXPECT_EQ(sw.regionPath, "Switch.rgn");
    EXPECT_EQ(sw.regionAlpha, 200);
}

TEST(SkinDescription, BadLinesNameTheirLine) {
    const std::string pic = "picture a.png 4x4\n";
    // Each case gives the text, the line the diagnostic must name and a part of its message. Where
    // two lines clash, the later one is blamed and the message points back to the earlier. Output
    // names clash without regard to letter case, and after states are filled in: a_{State}.png
    // with the state on already writes a_On.png.
    struct Case {
        std::string text;
        int line;
        std::string says;
    } cases[] = {
        {"frobnicate 1 2", 1, "unknown command 'frobnicate'"},
        {"# c\n\n  rect fill=#FFFFFF", 3, "'rect' must follow a picture line"},
        {"\"picture\" a.png 4x4", 1, "begins with a command"},
        {"picture a.png", 1, "a picture line is"},
        {"picture a.png 10", 1, "size '10' is not WIDTHxHEIGHT"},
        {"picture a.png 10x0", 1, "size '10x0'"},
        {"picture a.png 9000x10", 1, "size '9000x10'"},
        {"picture a.gif 10x10", 1, "is not a .png, .bmp, .jpg or .ico file"},
        {"picture a.png 4x4 shiny=1", 1, "unexpected 'shiny=1'"},
        {"color x #12345", 1, "colour '#12345' is not #RRGGBB or #AARRGGBB"},
        {"color x #GG0000", 1, "is not #RRGGBB"},
        {"color 1x #000000", 1, "is not a colour name"},
        {"color x", 1, "a colour line is"},
        {"color a #000000\ncolor a #111111", 2, "colour 'a' is already defined at t.txt:1"},
        {"color a b", 1, "unknown colour 'b'"},
        {pic + "rect fill=nope", 2, "unknown colour 'nope'"},
        {pic + "rect glyph=close", 2, "'rect' has no key 'glyph'"},
        {pic + "icon color=#FFFFFF", 2, "'icon' needs glyph="},
        {pic + "gradient from=#FFFFFF", 2, "'gradient' needs to="},
        {pic + "rect 1 2 3 fill=#FFFFFF", 2, "a box is four numbers"},
        {pic + "rect 0 0 0 4", 2, "at least 1"},
        {pic + "line 0 0 4 color=#FFFFFF", 2, "needs two points"},
        {pic + "rect radius=x", 2, "radius=x: a whole number from 0"},
        {pic + "track fill=#FFFFFF level=101", 2, "level=101: a whole number from 0 to 100"},
        {pic + "rect offset=3", 2, "offset=3: two numbers DX,DY"},
        {pic + "icon glyph=bell color=#FFFFFF", 2, "glyph=bell: one of minimise, close"},
        {pic + "gradient from=#FFFFFF to=#000000 dir=up", 2, "dir=up: one of down, right, radial"},
        {pic + "text \"abc color=#FFFFFF", 2, "unterminated quote"},
        {pic + "text hello color=#FFFFFF", 2, "written in double quotes"},
        {pic + "text color=#FFFFFF", 2, "'text' needs its text"},
        {pic + "switch maybe track=#FFFFFF knob=#000000", 2, "unexpected 'maybe'"},
        {pic + "rect fill=#FFFFFF 3", 2, "the numbers of 'rect' come right after it"},
        {pic + "rect fill=#FFFFFFFF fill=#00000000", 2, "key 'fill' is given twice"},
        {pic + "rect fill@hover=#FFFFFFFF", 2, "the picture has no state 'hover' (states: normal)"},
        {"picture a_{state}.png 4x4", 1, "{state} in the path needs states="},
        {"picture a.png 4x4 states=on,off", 1, "needs {state} or {State} in its path"},
        {"picture a_{state}.png 4x4 states=on,on", 1, "state 'on' is listed twice"},
        {"picture a_{state}.png 4x4 states=on,", 1, "'' is not a state name"},
        {"picture a.png 4x4\npicture A.PNG 8x8", 2, "'A.PNG' is already written by t.txt:1"},
        {"picture a_{State}.png 4x4 states=on,off\npicture a_On.png 4x4", 2, "already written by t.txt:1"},
        {pic + "region b.txt", 2, "is not a .rgn file"},
        {pic + "region a.rgn alpha=0", 2, "alpha=1..255"},
        {pic + "region a.rgn\nregion b.rgn", 3, "already has a region"},
        {"picture a_{state}.png 4x4 states=x,y\nregion a.rgn", 2, "a region is cut from a picture of one state"},
        {"region a.rgn", 1, "'region' must follow a picture line"},
        {"include other.txt", 1, "include needs a description file on disk"},
        // Paths that would leave the skin folder, or that Windows could not hold.
        {"picture ../a.png 4x4", 1, "path '../a.png' leaves the skin folder"},
        {"picture x\\..\\..\\a.png 4x4", 1, "leaves the skin folder"},
        {"picture /tmp/a.png 4x4", 1, "absolute path '/tmp/a.png'"},
        {"picture \\a.png 4x4", 1, "absolute path"},
        {"picture C:\\a.png 4x4", 1, "drive path 'C:\\a.png'"},
        {"picture a//b.png 4x4", 1, "has an empty or '.' part"},
        {"picture ./a.png 4x4", 1, "has an empty or '.' part"},
        {"picture a?.png 4x4", 1, "a character that Windows refuses"},
        {"picture \"dir. /a.png\" 4x4", 1, "ending in a space or '.'"},
        {pic + "region ../a.rgn", 2, "leaves the skin folder"},
    };
    // Both objects are new for each case. A palette or picture list carried over would make later
    // cases fail as duplicates instead of for their own reason.
    for (const auto& c : cases) {
        sm::Description d;
        sm::Diagnostic e;
        EXPECT_FALSE(Parse(c.text, d, e)) << c.text;
        EXPECT_EQ(e.file, "t.txt") << c.text;
        EXPECT_EQ(e.line, c.line) << c.text << "\n -> " << e.Text();
        EXPECT_NE(e.message.find(c.says), std::string::npos) << c.text << "\n -> " << e.Text();
        // Searching backwards from position 0 can only match at the start, so this checks that the
        // printed form begins with file, line and a colon.
        EXPECT_EQ(e.Text().rfind("t.txt:" + std::to_string(c.line) + ": ", 0), 0u) << e.Text();
    }
}

// The result is the path with forward slashes, or an empty optional when refused. Parts are judged
// whole: '..a' is an ordinary name, 'a/' ends in an empty part, and 'a\..' is refused although it
// climbs no higher than the skin folder.
TEST(SkinDescription, RelativePathsAreNormalised) {
    std::string why;
    EXPECT_EQ(sm::CheckRelativePath("AppMain\\Sub/a b.png", &why), "AppMain/Sub/a b.png");
    EXPECT_EQ(sm::CheckRelativePath("..a/b..c.png", &why), "..a/b..c.png");  // dots inside names are fine
    EXPECT_FALSE(sm::CheckRelativePath("", &why));
    EXPECT_FALSE(sm::CheckRelativePath("a/", &why));
    EXPECT_FALSE(sm::CheckRelativePath("a\\..", &why));
}

class SkinDescriptionFiles : public velquin::test::TempFolderTest {};

TEST_F(SkinDescriptionFiles, IncludesShareThePaletteAndReportTheirOwnLines) {
    Write(Dir() / "skin.txt", "include parts/colours.txt\npicture a.png 4x4\n  rect fill=accent\n");
    Write(Dir() / "parts/colours.txt", "# colours\ncolor accent #27B4E8\n");
    sm::Description d;
    sm::Diagnostic e;
    ASSERT_TRUE(sm::ParseDescriptionFile(Dir() / "skin.txt", d, e)) << e.Text();
    EXPECT_EQ(d.pictures.at(0).layers.at(0).Find("fill", "normal")->color, 0xFF27B4E8u);
    // Files are listed in the order they are opened, so the including file comes before the one it
    // includes.
    EXPECT_EQ(d.files, (std::vector<std::filesystem::path>{Dir() / "skin.txt", Dir() / "parts/colours.txt"}));

    Write(Dir() / "parts/colours.txt", "color accent #27B4E8\ncolor bad #12\n");
    d = {};
    ASSERT_FALSE(sm::ParseDescriptionFile(Dir() / "skin.txt", d, e));
    EXPECT_EQ(e.file, (Dir() / "parts/colours.txt").string());
    EXPECT_EQ(e.line, 2);
}

TEST_F(SkinDescriptionFiles, AnIncludedFileCannotAddLayersToThePictureBeforeIt) {
    Write(Dir() / "skin.txt", "picture a.png 4x4\ninclude more.txt\n  rect fill=#FFFFFFFF\n");
    Write(Dir() / "more.txt", "# nothing\n");
    sm::Description d;
    sm::Diagnostic e;
    ASSERT_FALSE(sm::ParseDescriptionFile(Dir() / "skin.txt", d, e));
    EXPECT_EQ(e.line, 3);
    EXPECT_NE(e.message.find("must follow a picture line"), std::string::npos);

    Write(Dir() / "skin.txt", "include more.txt\n");
    Write(Dir() / "more.txt", "  rect fill=#FFFFFFFF\n");
    d = {};
    ASSERT_FALSE(sm::ParseDescriptionFile(Dir() / "skin.txt", d, e));
    EXPECT_EQ(e.file, (Dir() / "more.txt").string());
    EXPECT_EQ(e.line, 1);
}

TEST_F(SkinDescriptionFiles, MissingCyclicAndEscapingIncludesAreRefused) {
    struct Case {
        std::string text;
        std::string says;
    } cases[] = {
        {"include none.txt", "include 'none.txt': cannot read"},
        {"include skin.txt", "include 'skin.txt': includes itself"},
        {"include ../outside.txt", "leaves the skin folder"},
        {"include /etc/passwd", "absolute path"},
    };
    // The skin lies one folder down so that ../outside.txt names a file that exists and would
    // parse. Its refusal must then come from the path and not from a failed read.
    const auto skin = Dir() / "skin";
    Write(Dir() / "outside.txt", "color x #000000\n");
    for (const auto& c : cases) {
        Write(skin / "skin.txt", "color a #000000\n" + c.text + "\n");
        sm::Description d;
        sm::Diagnostic e;
        EXPECT_FALSE(sm::ParseDescriptionFile(skin / "skin.txt", d, e)) << c.text;
        EXPECT_EQ(e.file, (skin / "skin.txt").string()) << c.text;
        EXPECT_EQ(e.line, 2) << c.text;
        EXPECT_NE(e.message.find(c.says), std::string::npos) << c.text << " -> " << e.Text();
    }
}

}  // namespace
