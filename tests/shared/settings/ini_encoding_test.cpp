// Byte-order marks, the six decoders and the written byte forms.
#include <gtest/gtest.h>

#include "settings_test_util.h"

namespace {

using settings_test::Fixture;
using settings_test::IniProbe;
using settings_test::ReadBytes;
using Lines = std::vector<std::u16string>;
using namespace REGINI_MGR;

class IniEncoding : public settings_test::SettingsTest {};

// Fixtures made by iconv from one document (data/make_fixtures.sh).
TEST_F(IniEncoding, EveryFormLoadsAndSavesBackByteForByte) {
    struct Case {
        const char* file;
        int encoding;
    } cases[] = {{"sample_ansi.ini", INI_ENCODING_ANSI},       {"sample_utf8.ini", INI_ENCODING_UTF8},
                 {"sample_utf16le.ini", INI_ENCODING_UTF16LE}, {"sample_utf16be.ini", INI_ENCODING_UTF16BE},
                 {"sample_utf32le.ini", INI_ENCODING_UTF32LE}, {"sample_utf32be.ini", INI_ENCODING_UTF32BE}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        IniProbe ini;
        const std::string bytes = Fixture(c.file);
        ASSERT_EQ(ini.Load_File(Put("in.ini", bytes)), 0);
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.Read_Value(u"EQ_Setting", u"EQ_Name"), u"Caf\u00E9");
        EXPECT_EQ(ini.Read_Value(u"LED_Setting", u"LED_LastMode"), u"3");
        EXPECT_EQ(ini.Lines().size(), 7u);
        ASSERT_EQ(ini.Save_FileAs(Name("out.ini")), 0);
        EXPECT_EQ(ReadBytes(File("out.ini")), bytes);
    }
}

TEST_F(IniEncoding, MarkDetection) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        int encoding;
        std::size_t skipped;
    } cases[] = {
        {"", INI_ENCODING_ANSI, 0},
        {"\xFF", INI_ENCODING_ANSI, 0},
        {"\xEF", INI_ENCODING_ANSI, 0},
        {"\xEF\xBB", INI_ENCODING_ANSI, 0},
        {"\xEF\xBB\xBF", INI_ENCODING_UTF8, 3},
        {"\xFF\xFE", INI_ENCODING_UTF16LE, 2},
        {"\xFE\xFF", INI_ENCODING_UTF16BE, 2},
        {"\xFF\xFE\0"s, INI_ENCODING_UTF16LE, 2},
        {"\xFF\xFE\0\0"s, INI_ENCODING_UTF32LE, 4},  // also when meant as UTF-16 and a NUL
        {"\0\0\xFE\xFF"s, INI_ENCODING_UTF32BE, 4},
        {"ab", INI_ENCODING_ANSI, 0},
    };
    for (auto& c : cases) {
        IniProbe ini;
        std::string buf = c.bytes + std::string(2, '\0');
        std::size_t n = c.bytes.size();
        BYTE* start = reinterpret_cast<BYTE*>(buf.data());
        EXPECT_EQ(ini.Detect_Encoding(start, n) - start, std::ptrdiff_t(c.skipped));
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(n, c.bytes.size() - c.skipped);
    }
}

// Result of Load_File and the lines it leaves, for bytes after the mark.
struct DecodeCase {
    const char* what;
    std::string bytes;
    int result;
    Lines lines;
};

TEST_F(IniEncoding, DecodersOnGoodAndBadText) {
    using namespace std::string_literals;
    const DecodeCase cases[] = {
        {"empty file", ""s, 0, {}},
        {"one byte FF", "\xFF"s, 0, {u"\u00FF"}},
        {"UTF-16 mark only", "\xFF\xFE"s, 0, {}},
        {"UTF-8 mark only", "\xEF\xBB\xBF"s, 0, {}},
        {"UTF-32LE mark only", "\xFF\xFE\0\0"s, 0, {}},
        {"UTF-32BE mark only", "\0\0\xFE\xFF"s, 0, {}},
        {"UTF-8 e acute", "\xEF\xBB\xBF\xC3\xA9"s, 0, {u"\u00E9"}},
        {"UTF-8 above BMP", "\xEF\xBB\xBF\xF0\x9F\x98\x80"s, 5, {}},
        {"UTF-8 lone continuation", "\xEF\xBB\xBFk=\xA9"s, 5, {}},
        {"UTF-8 cut short", "\xEF\xBB\xBFk=\xE2\x82"s, 5, {}},
        {"UTF-8 overlong NUL ends text", "\xEF\xBB\xBF" "a\xC0\x80" "b\nc"s, 0, {u"a"}},
        {"UTF-8 bad byte after NUL", "\xEF\xBB\xBF" "a\0\xA9"s, 5, {}},
        {"UTF-8 surrogate kept", "\xEF\xBB\xBF\xED\xA0\x80"s, 0, {u"\xD800"}},
        {"UTF-16LE odd byte", "\xFF\xFE" "a\0" "b"s, 0, {u"ab"}},
        {"UTF-16BE odd byte", "\xFE\xFF\0a\xE9"s, 0, {u"a\u00E9"}},
        {"UTF-16LE lone surrogates", "\xFF\xFE\x00\xD8" "a\0\x00\xDC"s, 0, {u"\xD800" u"a" u"\xDC00"}},
        {"UTF-16LE NUL ends text", "\xFF\xFE" "a\0\n\0\0\0b\0"s, 0, {u"a"}},
        {"UTF-32LE not whole units", "\xFF\xFE\0\0" "a\0\0"s, 5, {}},
        {"UTF-32LE above BMP", "\xFF\xFE\0\0\x00\xF6\x01\x00"s, 5, {}},
        {"UTF-32BE", "\0\0\xFE\xFF\0\0\0a\0\0\0\xE9"s, 0, {u"a\u00E9"}},
        {"UTF-32BE bad unit after NUL", "\0\0\xFE\xFF\0\0\0\0\0\x01\0\0"s, 5, {}},
        {"ANSI NUL in the middle", "a=1\r\nb\0=2\r\nc=3"s, 0, {u"a=1", u"b"}},
        {"ANSI Windows-1252 line", "k=\xA9 1"s, 0, {u"k=\u00A9 1"}},
        {"ANSI line beginning A9", "\xA9k"s, 0, {u"\u00A9k"}},
        {"ANSI per line", "a=\xC3\xA9\n\x80"s, 0, {u"a=\u00E9", u"\u20AC"}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        IniProbe ini;
        EXPECT_EQ(ini.Load_File(Put("d.ini", c.bytes)), c.result);
        if (c.result == 0) {
            EXPECT_EQ(ini.Lines(), c.lines);
        } else {
            EXPECT_TRUE(ini.Lines().empty()) << "a failing decoder appends nothing";
        }
    }
}

TEST_F(IniEncoding, AnsiLineThatStepsAsUtf8IsNotReadAsWindows1252) {
    // E9 makes the stepping jump three bytes and reach the end: taken as UTF-8,
    // so it does not come out as U+00E9.
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("d.ini", "k=caf\xE9")), 0);
    ASSERT_EQ(ini.Lines().size(), 1u);
    EXPECT_EQ(ini.Lines()[0].substr(0, 5), u"k=caf");
    EXPECT_EQ(ini.Lines()[0].find(u'\u00E9'), std::u16string::npos);
}

TEST_F(IniEncoding, LongLinesAndLargeFiles) {
    const std::string value(2 * 1024 * 1024, 'v');
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        IniProbe ini;
        ASSERT_EQ(ini.Load_File(Put("big.ini", mark + "[S]\r\nk=" + value + "\r\nnext=1\r\n")), 0);
        EXPECT_EQ(ini.Read_Value(u"S", u"k").size(), value.size());
        EXPECT_EQ(ini.Read_Value(u"S", u"next"), u"1");
    }
}

TEST_F(IniEncoding, SupplementaryCharactersSurviveEveryForm) {
    // iconv made this UTF-16BE file with U+1F600 as a surrogate pair.
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("p.ini", Fixture("pair_utf16be.ini"))), 0);
    const std::u16string pair = u"\U0001F600";
    ASSERT_EQ(ini.Read_Value(u"S", u"K"), pair);

    struct Case {
        std::string mark;
        std::string written;  // the form of K=<pair>
    } cases[] = {
        {"\xEF\xBB\xBF", "K=\xED\xA0\xBD\xED\xB8\x80\r\n"},
        {std::string("\xFF\xFE\0\0", 4), std::string("K\0\0\0=\0\0\0\x3D\xD8\0\0\x00\xDE\0\0\r\0\0\0\n\0\0\0", 24)},
        {"", "K=\xF0\x9F\x98\x80\r\n"},
    };
    for (auto& c : cases) {
        IniProbe other;
        // A document of that form holding only [S].
        std::string header;
        if (c.mark.size() == 4) header = std::string("[\0\0\0S\0\0\0]\0\0\0\r\0\0\0\n\0\0\0", 20);
        else header = "[S]\r\n";
        std::string key = c.mark.size() == 4 ? std::string("K\0\0\0=\0\0\0\r\0\0\0\n\0\0\0", 16) : "K=\r\n";
        ASSERT_EQ(other.Load_File(Put("f.ini", c.mark + header + key)), 0);
        ASSERT_EQ(other.Write_Value(u"S", u"K", pair), 0);  // auto-save
        EXPECT_EQ(ReadBytes(File("f.ini")), c.mark + header + c.written);
        IniProbe back;
        ASSERT_EQ(back.Load_File(Name("f.ini")), 0);
        EXPECT_EQ(back.Read_Value(u"S", u"K"), pair);
    }
}

TEST_F(IniEncoding, SaveWritesCrLfAndKeepsTheMark) {
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("a.ini", "\xEF\xBB\xBF[S]\nk=1\n\n  x=2  \nlast=3")), 0);
    ASSERT_EQ(ini.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), "\xEF\xBB\xBF[S]\r\nk=1\r\nx=2\r\nlast=3\r\n");
    // Twice without change: the same bytes.
    ASSERT_EQ(ini.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), "\xEF\xBB\xBF[S]\r\nk=1\r\nx=2\r\nlast=3\r\n");
    // A line that is exactly CR LF is written alone.
    ini.MutableLines().insert(ini.MutableLines().begin() + 1, u"\r\n");
    ASSERT_EQ(ini.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), "\xEF\xBB\xBF[S]\r\n\r\nk=1\r\nx=2\r\nlast=3\r\n");
}

TEST_F(IniEncoding, AnsiFileKeepsItsTextThroughASave) {
    // A Windows-1252 line is written back as UTF-8, which loads back as the
    // same text; ASCII stays byte for byte.
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("a.ini", "[S]\r\nk=\xA9 1\r\n")), 0);
    ASSERT_EQ(ini.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), "[S]\r\nk=\xC2\xA9 1\r\n");
    IniProbe back;
    ASSERT_EQ(back.Load_File(Name("a.ini")), 0);
    EXPECT_EQ(back.Read_Value(u"S", u"k"), u"\u00A9 1");
}

}  // namespace

namespace {

// Found by the fuzzer: text without a mark that begins with U+FEFF saved as
// UTF-8 bytes would start with the UTF-8 mark and then fail to load.
TEST_F(IniEncoding, AnsiTextBeginningWithAByteOrderMarkCharacterLoadsAfterASave) {
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("a.ini", " \xEF\xBB\xBFx=1\r\n[S]\r\nk=\xF0\x9F\x98\x80\r\n")), 0);
    ASSERT_EQ(ini.Encoding(), INI_ENCODING_ANSI);
    ASSERT_EQ(ini.Lines().front(), u"\uFEFFx=1");
    ASSERT_EQ(ini.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), "\xEF\xBB\xBFx=1\r\n[S]\r\nk=\xED\xA0\xBD\xED\xB8\x80\r\n");
    IniProbe back;
    ASSERT_EQ(back.Load_File(Name("a.ini")), 0);
    EXPECT_EQ(back.Read_Value(u"S", u"k"), u"\U0001F600");
}

}  // namespace

namespace {

// A save narrows ASCII several units at a time: a character beyond ASCII at
// any place of a line, whether its low byte looks like ASCII or not, sends the
// whole line through the encoder, in either byte form.
TEST_F(IniEncoding, ACharacterBeyondAsciiAnywhereInALineIsEncodedWhole) {
    const std::string marks[] = {"", "\xEF\xBB\xBF"};
    const struct {
        char16_t unit;
        const char* utf8;
    } others[] = {{u'\u00E9', "\xC3\xA9"}, {u'\u0141', "\xC5\x81"}, {u'\u4E2D', "\xE4\xB8\xAD"}};
    for (const std::string& mark : marks) {
        for (std::size_t length = 0; length <= 9; ++length) {
            // place == length: the line is all ASCII.
            for (std::size_t place = 0; place <= length; ++place) {
                for (const auto& other : others) {
                    SCOPED_TRACE(testing::Message() << "mark " << mark.size() << ", length " << length << ", place "
                                                    << place << ", U+" << std::hex << unsigned(other.unit));
                    std::u16string line;
                    std::string bytes;
                    for (std::size_t i = 0; i < length; ++i) {
                        if (i == place) {
                            line += other.unit;
                            bytes += other.utf8;
                        } else {
                            line += char16_t(u'a' + i);
                            bytes += char('a' + i);
                        }
                    }
                    IniProbe ini;
                    ASSERT_EQ(ini.Load_File(Put("a.ini", mark + "[S]\r\nk=1\r\n")), 0);
                    ini.MutableLines()[1] = line;
                    ini.MutableLines().push_back(u"\r\n");
                    ini.MutableLines().push_back(u"last=2");
                    ASSERT_EQ(ini.Save_File(), 0);
                    EXPECT_EQ(ReadBytes(File("a.ini")), mark + "[S]\r\n" + bytes + "\r\n\r\nlast=2\r\n");
                }
                if (place == length) break;
            }
        }
    }
}

}  // namespace
