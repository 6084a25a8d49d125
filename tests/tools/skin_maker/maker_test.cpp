/*
 * Runs the skin maker from a source folder to an output folder and checks the files it leaves
 * there, down to the bytes of regions, icons and PNG rows. Most tests write a small skin.txt into
 * a temporary folder, call MakeSkin through Make or MakeFailing, and then read the output back
 * with QImage or as raw bytes. Make turns each diagnostic into a test failure, while MakeFailing
 * only collects them for a test to inspect. Others draw the test skin and the shipped skins, call
 * WriteInside directly, or start the built program through the shell.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>

#include "tests/tools/skin_maker/temp_folder.h"
#include "tools/skin_maker/maker.h"
#include "tools/skin_maker/painter.h"

namespace fs = std::filesystem;
namespace sm = velquin::skin_maker;

namespace {

// The file tokens of a SkinSetting.ini: value pieces that end in a picture or
// region extension, backslashes turned into slashes.
std::vector<std::string> FileTokens(const std::string& ini) {
    // For example, 'Image_A=1, 0, A\a.png, , 0' splits at its commas and leaves one token,
    // A/a.png, since the numbers and blanks have no file extension.
    std::vector<std::string> out;
    std::istringstream lines(ini);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '[' || line[0] == ';') continue;
        // A line without '=' is taken whole: find gives npos, and adding 1 wraps it to 0.
        std::istringstream pieces(line.substr(line.find('=') + 1));
        for (std::string t; std::getline(pieces, t, ',');) {
            // A piece of spaces only is erased completely here, because npos as a length means up
            // to the end. The next line also takes off the carriage return that getline leaves at
            // the end of a CRLF line.
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(" \r") + 1);
            for (const char* ext : {".png", ".bmp", ".jpg", ".rgn"}) {
                if (t.size() > 4 && t.compare(t.size() - 4, 4, ext) == 0) {
                    for (auto& c : t)
                        if (c == '\\') c = '/';
                    out.push_back(t);
                }
            }
        }
    }
    return out;
}

void ExpectComplete(const fs::path& skin) {
    const std::string ini = velquin::test::TempFolderTest::Read(skin / "SkinSetting.ini");
    const auto tokens = FileTokens(ini);
    // Without a least number of tokens, an empty or misread ini would pass, as the loop below
    // would have nothing to check.
    EXPECT_GE(tokens.size(), 10u);
    for (const auto& t : tokens) {
        EXPECT_TRUE(fs::is_regular_file(skin / t)) << t;
        QImage image(QString::fromStdString((skin / t).string()));
        EXPECT_FALSE(image.isNull()) << t;
    }
}

class SkinMaker : public velquin::test::TempFolderTest {
protected:
    // Runs once before the suite's first test, so the Qt side is ready before any picture is drawn
    // or loaded.
    static void SetUpTestSuite() { sm::EnsureGui(); }

    // For makes that should succeed. It goes through the whole error list, so a list that still
    // holds diagnostics from an earlier failing make must be cleared first, or those are reported
    // again.
    bool Make(const fs::path& source, const fs::path& output, std::vector<sm::Diagnostic>& errors,
              sm::MakeReport* report = nullptr, const fs::path& manifest = {}) {
        sm::MakeOptions o;
        o.source = source;
        o.output = output;
        o.manifest = manifest;
        sm::MakeReport r;
        const bool ok = sm::MakeSkin(o, report ? *report : r, errors);
        // The failure is placed at the description's own file and line, so the test output leads
        // to the faulty skin line and not to this helper.
        for (const auto& e : errors) ADD_FAILURE_AT(e.file.c_str(), e.line) << "diagnostic: " << e.Text();
        return ok;
    }
    // Returns MakeSkin's result without failing the test, and leaves the diagnostics in errors.
    // They may pile up over several calls, so tests that count them start with an empty list.
    bool MakeFailing(const fs::path& source, const fs::path& output, std::vector<sm::Diagnostic>& errors) {
        sm::MakeOptions o;
        o.source = source;
        o.output = output;
        sm::MakeReport r;
        return sm::MakeSkin(o, r, errors);
    }
    // Gives paths relative to root with forward slashes, for comparing whole folders at once. A
    // missing root gives an empty set, and folders themselves are not listed, so an empty folder
    // goes unnoticed.
    static std::set<std::string> Files(const fs::path& root) {
        std::set<std::string> out;
        if (!fs::exists(root)) return out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
        return out;
    }
    const fs::path m_TestSkin = fs::path(VELQUIN_TEST_DATA) / "Skin/TestSkin";
};

TEST_F(SkinMaker, TestSkinIsCompleteAndHoldsNoDescription) {
    std::vector<sm::Diagnostic> errors;
    sm::MakeReport report;
    ASSERT_TRUE(Make(m_TestSkin, Dir() / "TestSkin", errors, &report));
    ExpectComplete(Dir() / "TestSkin");
    EXPECT_EQ(Read(Dir() / "TestSkin/SkinSetting.ini"), Read(m_TestSkin / "SkinSetting.ini"));
    EXPECT_FALSE(fs::exists(Dir() / "TestSkin/skin.txt"));
    EXPECT_FALSE(fs::exists(Dir() / "TestSkin/palette.txt"));
    // The ini is the one file taken over as it is; the description files are read but must stay
    // out of the finished skin.
    EXPECT_EQ(report.copied, std::vector<std::string>{"SkinSetting.ini"});

    const std::string rgn = Read(Dir() / "TestSkin/AppMain/App_Background.rgn");
    ASSERT_GE(rgn.size(), 32u);
    // Reads the i-th 32-bit little-endian word, highest byte first: the bytes 20 00 00 00 give 32.
    // The cast keeps bytes above 7F from being sign-extended into the upper bits.
    auto word = [&](size_t i) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | (unsigned char)rgn[i * 4 + size_t(b)];
        return v;
    };
    // The file follows the Windows RGNDATA layout: a header of 32 bytes holding its own size, the
    // type 1 for rectangles, their count, their size in bytes and the bounding box. Each rectangle
    // takes 16 bytes, so 10 of them would make a file of 32 + 160 = 192 bytes.
    EXPECT_EQ(word(0), 32u);
    EXPECT_EQ(word(1), 1u);
    EXPECT_GT(word(2), 2u);  // round corners need several bands
    EXPECT_EQ(word(3), word(2) * 16);
    EXPECT_EQ(rgn.size(), 32 + word(3));
    EXPECT_EQ(word(6), 200u);  // bounding right and bottom: the picture's size
    EXPECT_EQ(word(7), 120u);

    // Drawing is repeatable: a second run writes the same bytes.
    const std::string once = Read(Dir() / "TestSkin/Speaker/Speaker_On.png");
    errors.clear();
    ASSERT_TRUE(Make(m_TestSkin, Dir() / "Again", errors));
    EXPECT_EQ(Read(Dir() / "Again/Speaker/Speaker_On.png"), once);
}

// Nothing is made here. The folder has to be filled by the build before this test runs, so a
// failure points at the build step and not at MakeSkin in this process.
TEST_F(SkinMaker, BuildDrewTheTestSkin) { ExpectComplete(VELQUIN_TEST_SKIN_BUILT); }

TEST_F(SkinMaker, EveryShippedSkinIsComplete) {
    const fs::path root = fs::path(VELQUIN_SOURCE_DIR) / "data/Skin";
    int skins = 0;
    for (const auto& e : fs::directory_iterator(root)) {
        if (!e.is_directory()) continue;
        ++skins;
        // A new list for each skin, so one broken skin does not make the following ones report its
        // diagnostics too.
        std::vector<sm::Diagnostic> errors;
        EXPECT_TRUE(Make(e.path(), Dir() / e.path().filename(), errors)) << e.path();
        EXPECT_TRUE(fs::exists(Dir() / e.path().filename() / "SkinSetting.ini")) << e.path();
    }
    // Guards against passing with no skin found, in which case the loop would have checked
    // nothing.
    EXPECT_GE(skins, 1);
}

TEST_F(SkinMaker, NamedPictureThatIsNotDrawnFailsWithItsIniLine) {
    Write(Dir() / "src/skin.txt", "picture A/a.png 4x4\n rect fill=#FFFFFFFF\n");
    Write(Dir() / "src/SkinSetting.ini",
          "[AppMain]\r\nImage_A=1, 0, A\\a.png, , , , 0, 0, 4, 4\r\n"
          "Image_B=1, 0, A\\b.png\r\nImage_C=1, 0, ..\\..\\x.png\r\nImage_D=1, 0, a\\A.PNG\r\n");
    std::vector<sm::Diagnostic> errors;
    EXPECT_FALSE(MakeFailing(Dir() / "src", Dir() / "out", errors));
    // The check goes on after the first fault, so one run names every wrong line in the order of
    // the file.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].line, 3);
    EXPECT_NE(errors[0].Text().find("SkinSetting.ini:3: 'A\\b.png' is not in the skin"), std::string::npos);
    EXPECT_EQ(errors[1].line, 4);
    EXPECT_NE(errors[1].message.find("leaves the skin folder"), std::string::npos);
    EXPECT_EQ(errors[2].line, 5);  // letter case must match what the description draws
}

TEST_F(SkinMaker, Utf16SkinSettingIsChecked) {
    Write(Dir() / "src/skin.txt", "picture a.png 4x4\n");
    // The mark FF FE announces UTF-16LE, and each ASCII character is then followed by a zero byte.
    // Read as plain bytes, the file name would not be recognised and the missing picture would go
    // unnoticed.
    std::string ini = "\xFF\xFE";
    for (char c : std::string("[S]\r\nImage_X=1, 0, gone.png\r\n")) ini += std::string{c, '\0'};
    Write(Dir() / "src/SkinSetting.ini", ini);
    std::vector<sm::Diagnostic> errors;
    EXPECT_FALSE(MakeFailing(Dir() / "src", Dir() / "out", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].line, 2);
}

TEST_F(SkinMaker, BadDescriptionWritesNothing) {
    Write(Dir() / "src/skin.txt", "picture a.png 4x4\n\n rect fill=#12\n");
    std::vector<sm::Diagnostic> errors;
    EXPECT_FALSE(MakeFailing(Dir() / "src", Dir() / "out", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text(), (Dir() / "src/skin.txt").string() + ":3: colour '#12' is not #RRGGBB or #AARRGGBB");
    // Not even the output folder may appear: the description has to be parsed in full before
    // anything is created.
    EXPECT_FALSE(fs::exists(Dir() / "out"));

    errors.clear();
    // Three sources that cannot be used: a folder that does not exist, a file in place of a
    // folder, and a folder without skin.txt. Their diagnostics are not examined, only that each
    // make fails and writes nothing.
    EXPECT_FALSE(MakeFailing(Dir() / "none", Dir() / "out", errors));
    EXPECT_FALSE(MakeFailing(Dir() / "src/skin.txt", Dir() / "out", errors));
    fs::remove(Dir() / "src/skin.txt");
    EXPECT_FALSE(MakeFailing(Dir() / "src", Dir() / "out", errors));
    EXPECT_FALSE(fs::exists(Dir() / "out"));
}

TEST_F(SkinMaker, NothingIsWrittenOutsideTheOutputFolder) {
    std::string why;
    EXPECT_FALSE(sm::WriteInside(Dir() / "out", "../escape.bin", {1, 2}, why));
    EXPECT_FALSE(sm::WriteInside(Dir() / "out", "/tmp/escape.bin", {1, 2}, why));
    fs::create_directories(Dir() / "out");
    fs::create_directories(Dir() / "elsewhere");
    // The path link/escape.bin looks harmless as text. Only following the link shows that it ends
    // in another folder, so checking the path's wording alone would let this write through.
    fs::create_directory_symlink(Dir() / "elsewhere", Dir() / "out/link");
    EXPECT_FALSE(sm::WriteInside(Dir() / "out", "link/escape.bin", {1, 2}, why));
    EXPECT_NE(why.find("leads out of the output folder"), std::string::npos);
    // This link points to a file that does not exist yet. Opening it for writing would create
    // target.bin in the other folder, which the check for an empty folder below would reveal.
    fs::create_symlink(Dir() / "elsewhere/target.bin", Dir() / "out/file.bin");
    EXPECT_FALSE(sm::WriteInside(Dir() / "out", "file.bin", {1, 2}, why));
    EXPECT_TRUE(Files(Dir() / "elsewhere").empty());
    EXPECT_FALSE(fs::exists(Dir() / "escape.bin"));
    // Backslashes count as folder separators here too, and the missing folder Sub is created on
    // the way.
    EXPECT_TRUE(sm::WriteInside(Dir() / "out", "Sub\\ok.bin", {1, 2}, why)) << why;
    EXPECT_EQ(Read(Dir() / "out/Sub/ok.bin"), std::string("\x01\x02"));

    // The same through a description: refused before anything is drawn.
    Write(Dir() / "src/skin.txt", "picture ok.png 2x2\npicture ..\\up.png 2x2\n");
    std::vector<sm::Diagnostic> errors;
    EXPECT_FALSE(MakeFailing(Dir() / "src", Dir() / "out2", errors));
    EXPECT_FALSE(fs::exists(Dir() / "up.png"));
    // The first picture is valid, yet it is not written either: one refused path stops the whole
    // make.
    EXPECT_FALSE(fs::exists(Dir() / "out2"));
}

TEST_F(SkinMaker, OtherFilesAreCopiedAndMayNotShadowPictures) {
    Write(Dir() / "src/skin.txt", "picture A/a.png 4x4\n rect fill=#FFFFFFFF\n");
    Write(Dir() / "src/SkinSetting.ini", "[S]\nImage_A=1, 0, A\\a.png\n");
    Write(Dir() / "src/Extra/readme.bin", "x");
    // Names that begin with a dot, both files and folders, are left behind; the comparison of the
    // whole output below would show them.
    Write(Dir() / "src/.hidden", "x");
    Write(Dir() / "src/.git/config", "x");
    std::vector<sm::Diagnostic> errors;
    ASSERT_TRUE(Make(Dir() / "src", Dir() / "out", errors));
    EXPECT_EQ(Files(Dir() / "out"), (std::set<std::string>{"A/a.png", "Extra/readme.bin", "SkinSetting.ini"}));

    // Differs from the drawn A/a.png only in letter case. A file system that tells case apart
    // could hold both, but Windows could not, so it counts as a clash.
    Write(Dir() / "src/a/A.png", "not a picture");
    EXPECT_FALSE(MakeFailing(Dir() / "src", Dir() / "out2", errors));
    ASSERT_FALSE(errors.empty());
    // The new diagnostic is looked for at the end because the list is shared with the make above.
    EXPECT_NE(errors.back().message.find("is drawn by the description and also lies in the source folder"),
              std::string::npos);
}

TEST_F(SkinMaker, IconsAreWrittenAsIconFiles) {
    Write(Dir() / "src/skin.txt", "picture Tray.ico 32x32\n circle fill=#FF27B4E8\n");
    std::vector<sm::Diagnostic> errors;
    ASSERT_TRUE(Make(Dir() / "src", Dir() / "out", errors));
    const std::string bytes = Read(Dir() / "out/Tray.ico");
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\1\0", 4));  // an icon directory, not a PNG
    QImage icon(QString::fromStdString((Dir() / "out/Tray.ico").string()));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // The corner lies outside the circle and must stay fully transparent, which shows that the
    // alpha survives the icon format. The centre is compared without its alpha byte.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(icon.pixel(16, 16) & 0xFFFFFFu, 0x27B4E8u);
}

// Two makes share one output folder and one manifest. The first records what it wrote; the second
// compares that list with the new description, deletes what is no longer drawn and rewrites the
// list. Without the manifest the maker could not tell its own old files from those somebody else
// put there.
TEST_F(SkinMaker, ManifestRemovesWhatTheDescriptionNoLongerDraws) {
    const fs::path manifest = Dir() / "build/skin.files";
    std::vector<sm::Diagnostic> errors;
    // The source has no SkinSetting.ini, and the make still succeeds: the ini is checked only
    // where there is one.
    Write(Dir() / "src/skin.txt", "picture a.png 4x4\npicture b.png 4x4\nregion b.rgn\n");
    ASSERT_TRUE(Make(Dir() / "src", Dir() / "out", errors, nullptr, manifest));
    Write(Dir() / "out/mine.txt", "kept");  // not the maker's: never removed
    EXPECT_EQ(Read(manifest), "a.png\nb.png\nb.rgn\n");

    Write(Dir() / "src/skin.txt", "picture a.png 4x4\n");
    sm::MakeReport report;
    ASSERT_TRUE(Make(Dir() / "src", Dir() / "out", errors, &report, manifest));
    EXPECT_EQ(report.removed, (std::vector<std::string>{"b.png", "b.rgn"}));
    EXPECT_EQ(Files(Dir() / "out"), (std::set<std::string>{"a.png", "mine.txt"}));
    EXPECT_EQ(Read(manifest), "a.png\n");
}

// The filter byte in front of every row of a PNG of 8-bit RGBA rows.
std::vector<int> RowFilters(const std::string& png, int width, int height) {
    std::string packed;
    // Starts behind the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type, the
    // data and a 4-byte checksum, so the next one begins 12 + length bytes further on.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(png[i])); };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        // A PNG may split its image over several IDAT chunks. Together they form one zlib stream,
        // so they are joined before unpacking.
        if (png.compare(at + 4, 4, "IDAT") == 0) packed += png.substr(at + 8, length);
        at += 12 + length;
    }
    // Each row is one filter byte and four bytes per pixel: a 6x5 picture has rows of 25 bytes and
    // unpacks to 125.
    const std::size_t stride = std::size_t(width) * 4 + 1;
    std::string rows(stride * std::size_t(height), '\0');
    uLongf size = uLongf(rows.size());
    // The unpacked size must match exactly. A PNG with another pixel format gives a different size
    // and so an empty list, which cannot equal the row of zeros the test expects.
    if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   uLong(packed.size())) != Z_OK || size != rows.size())
        return {};
    std::vector<int> filters;
    for (int y = 0; y < height; ++y) filters.push_back(static_cast<unsigned char>(rows[std::size_t(y) * stride]));
    return filters;
}

TEST_F(SkinMaker, PicturesAreWrittenWithUnfilteredRowsAndReadBackExactly) {
    Write(Dir() / "src/skin.txt",
          "picture a.png 6x5\n rect fill=#80FF2040\n"
          "picture b.png 7x3\n rect fill=#FF10E0A0\n");
    std::vector<sm::Diagnostic> errors;
    ASSERT_TRUE(Make(Dir() / "src", Dir() / "out", errors));
    struct Case {
        const char* name;
        int width, height;
        QRgb at11;
    } cases[] = {{"a.png", 6, 5, 0x80FF2040u}, {"b.png", 7, 3, 0xFF10E0A0u}};
    for (const Case& c : cases) {
        const fs::path file = Dir() / "out" / c.name;
        // Filter 0 means the row is stored as plain pixel bytes. One is expected for each row, so
        // the list's length checks the height as well.
        EXPECT_EQ(RowFilters(Read(file), c.width, c.height), std::vector<int>(std::size_t(c.height), 0)) << c.name;
        // ARGB32 keeps colour and alpha unmultiplied, so the half-transparent 80FF2040 can be
        // compared with the value written in the description.
        const QImage image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(c.width, c.height)) << c.name;
        EXPECT_EQ(image.pixel(1, 1), c.at11) << c.name;
    }
}

TEST_F(SkinMaker, ProgramExitsNonZeroAndNamesTheLine) {
    Write(Dir() / "src/skin.txt", "color a #000000\npicture a.png 4x4\n  circle fill=b\n");
    // The shell gets both folders in single quotes, and the program's error output goes to a file
    // outside source and output, so it can be compared as a whole.
    const std::string command = std::string(VELQUIN_SKIN_MAKER) + " '" + (Dir() / "src").string() + "' '" +
                                (Dir() / "out").string() + "' 2>'" + (Dir() / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
    EXPECT_EQ(Read(Dir() / "err.txt"), (Dir() / "src/skin.txt").string() + ":3: unknown colour 'b'\n");

    Write(Dir() / "src/skin.txt", "picture a.png 4x4\n  circle fill=#FF000000\n");
    // The same command runs again after the description is mended, into the same folders, so only
    // the description can account for the different result.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::is_regular_file(Dir() / "out/a.png"));
    // A single argument lacks the output folder and has to fail as well, with its message thrown
    // away.
    EXPECT_NE(std::system((std::string(VELQUIN_SKIN_MAKER) + " only-one 2>/dev/null").c_str()), 0);
}

TEST_F(SkinMaker, ContactSheetShowsEveryPicture) {
    // The options are filled in here because the fixture's Make has no parameter for the contact
    // sheet.
    sm::MakeOptions o;
    o.source = m_TestSkin;
    o.output = Dir() / "out";
    o.contactSheet = Dir() / "sheet.png";
    sm::MakeReport report;
    std::vector<sm::Diagnostic> errors;
    ASSERT_TRUE(sm::MakeSkin(o, report, errors));
    QImage sheet(QString::fromStdString(o.contactSheet.string()));
    ASSERT_FALSE(sheet.isNull());
    // Only a rough lower limit: it shows that the sheet holds more than one small picture, without
    // fixing its layout.
    EXPECT_GT(sheet.width(), 500);
}

}  // namespace
