// Byte-order marks, the six decoders and the written byte forms.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/win/codepage.h"
#include "platform/win/debug.h"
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
        {"UTF-8 overlong NUL cuts the text", "\xEF\xBB\xBF" "a\xC0\x80" "b\nc"s, 7, {}},
        {"UTF-8 overlong NUL last", "\xEF\xBB\xBF" "a\nb\xC0\x80"s, 0, {u"a", u"b"}},
        {"UTF-8 bad byte after NUL", "\xEF\xBB\xBF" "a\0\xA9"s, 5, {}},
        {"UTF-8 surrogate kept", "\xEF\xBB\xBF\xED\xA0\x80"s, 0, {u"\xD800"}},
        {"UTF-16LE odd byte", "\xFF\xFE" "a\0" "b"s, 0, {u"ab"}},
        {"UTF-16BE odd byte", "\xFE\xFF\0a\xE9"s, 0, {u"a\u00E9"}},
        {"UTF-16LE lone surrogates", "\xFF\xFE\x00\xD8" "a\0\x00\xDC"s, 0, {u"\xD800" u"a" u"\xDC00"}},
        {"UTF-16LE NUL cuts the text", "\xFF\xFE" "a\0\n\0\0\0b\0"s, 7, {}},
        {"UTF-16LE without its mark", "[\0S\0]\0\r\0\n\0k\0=\0" "1\0"s, 7, {}},
        {"UTF-16BE without its mark", "\0[\0S\0]"s, 7, {}},
        {"UTF-32LE not whole units", "\xFF\xFE\0\0" "a\0\0"s, 5, {}},
        {"UTF-32LE above BMP", "\xFF\xFE\0\0\x00\xF6\x01\x00"s, 5, {}},
        {"UTF-32BE", "\0\0\xFE\xFF\0\0\0a\0\0\0\xE9"s, 0, {u"a\u00E9"}},
        {"UTF-32BE bad unit after NUL", "\0\0\xFE\xFF\0\0\0\0\0\x01\0\0"s, 5, {}},
        {"ANSI NUL in the middle", "a=1\r\nb\0=2\r\nc=3"s, 7, {}},
        {"ANSI NUL as the last byte", "a=1\r\nb=2\0"s, 0, {u"a=1", u"b=2"}},
        {"ANSI two NULs at the end", "a=1\0\0"s, 7, {}},
        {"ANSI Windows-1252 line", "k=\xA9 1"s, 0, {u"k=\u00A9 1"}},
        {"ANSI line beginning A9", "\xA9k"s, 0, {u"\u00A9k"}},
        {"ANSI per line", "a=\xC3\xA9\n\x80"s, 0, {u"a=\u00E9", u"\u20AC"}},
        {"ANSI letters that step as UTF-8", "; L\xE4nge \xFC"s, 0, {u"; L\u00E4nge \u00FC"}},
        {"ANSI bad continuation", "k=\xC3" "A"s, 0, {u"k=\u00C3A"}},
        {"ANSI overlong", "k=\xC0\xAF"s, 0, {u"k=\u00C0\u00AF"}},
        {"ANSI encoded surrogate", "k=\xED\xA0\x80"s, 0, {u"k=\u00ED\u00A0\u20AC"}},
        {"ANSI four-byte UTF-8", "k=\xF0\x9F\x98\x80"s, 0, {u"k=\U0001F600"}},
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

TEST_F(IniEncoding, AnsiLineThatStepsAsUtf8IsReadAsWindows1252) {
    // E9 would make a stepping by lead bytes jump three bytes and reach the
    // end; its continuation bytes are missing, so the line is Windows-1252.
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("d.ini", "k=caf\xE9")), 0);
    EXPECT_EQ(ini.Lines(), Lines{u"k=caf\u00E9"});
    ASSERT_EQ(ini.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("d.ini")), "k=caf\xE9\r\n");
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
    // Each line without a mark keeps the code page it was read in: the
    // Windows-1252 lines (the five bytes the code page leaves unassigned
    // among them) and the UTF-8 line come out as they went in. A value
    // written beyond ASCII goes as UTF-8, which reads back the same.
    const std::string untouched =
        "; L\xE4nge \xFC\r\n"
        "; Caf\xC3\xA9 \xE2\x82\xAC\r\n"
        "[S]\r\n"
        "sign=\xA9 1\r\n"
        "euro=\x80\x81\x8D\x8F\x90\x9D\r\n";
    IniProbe ini;
    ASSERT_EQ(ini.Load_File(Put("a.ini", untouched + "k=1\r\nw=1\r\n")), 0);
    EXPECT_EQ(ini.Read_Value(u"S", u"sign"), u"\u00A9 1");
    EXPECT_EQ(ini.Read_Value(u"S", u"euro"), u"\u20AC\u0081\u008D\u008F\u0090\u009D");
    ASSERT_EQ(ini.Write_Value(u"S", u"k", u"2"), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), untouched + "k=2\r\nw=1\r\n");
    ASSERT_EQ(ini.Write_Value(u"S", u"w", u"L\u00E4nge"), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), untouched + "k=2\r\nw=L\xC3\xA4nge\r\n");
    IniProbe back;
    ASSERT_EQ(back.Load_File(Name("a.ini")), 0);
    EXPECT_EQ(back.Lines(), ini.Lines());
    ASSERT_EQ(back.Save_File(), 0);
    EXPECT_EQ(ReadBytes(File("a.ini")), untouched + "k=2\r\nw=L\xC3\xA4nge\r\n");
}

// A document in one of the six forms: its mark, then each unit of text in the
// form's byte order. ANSI is Windows-1252 here, so its text must be of that
// code page.
std::string InForm(int encoding, std::u16string_view text) {
    static const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xFF\xFE\0\0", "\0\0\xFE\xFF"};
    static const std::size_t kMarkLength[] = {0, 3, 2, 2, 4, 4};
    std::string bytes(kMarks[encoding], kMarkLength[encoding]);
    for (char16_t u : text) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        switch (encoding) {
            case INI_ENCODING_ANSI: {
                char b = '?';
                EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, &u, 1, &b, 1, nullptr, nullptr), 1);
                bytes += b;
                break;
            }
            case INI_ENCODING_UTF8: bytes += win::ToUtf8(std::u16string_view(&u, 1)); break;
            case INI_ENCODING_UTF16LE: bytes += {lo, hi}; break;
            case INI_ENCODING_UTF16BE: bytes += {hi, lo}; break;
            case INI_ENCODING_UTF32LE: bytes += {lo, hi, '\0', '\0'}; break;
            default: bytes += {'\0', '\0', hi, lo}; break;
        }
    }
    return bytes;
}

constexpr int kEveryForm[] = {INI_ENCODING_ANSI,    INI_ENCODING_UTF8,    INI_ENCODING_UTF16LE,
                              INI_ENCODING_UTF16BE, INI_ENCODING_UTF32LE, INI_ENCODING_UTF32BE};

// The rules of a save, each in each form: a line that nobody changed comes
// out as it went in; a text cut short by a NUL is refused and its file never
// written; a NUL as the last character only ends the text.
TEST_F(IniEncoding, EachRuleHoldsInEveryForm) {
    const std::u16string head = u"; L\u00E4nge \u00FC \u00A9\r\n[S]\r\n";
    for (const int form : kEveryForm) {
        SCOPED_TRACE(testing::Message() << "form " << form);
        {
            SCOPED_TRACE("a line nobody changed");
            IniProbe ini;
            ASSERT_EQ(ini.Load_File(Put("f.ini", InForm(form, head + u"k=1\r\nm=\u00E9\r\n"))), 0);
            EXPECT_EQ(ini.Encoding(), form);
            ASSERT_EQ(ini.Write_Value(u"S", u"k", u"2"), 0);
            EXPECT_EQ(ReadBytes(File("f.ini")), InForm(form, head + u"k=2\r\nm=\u00E9\r\n"));
        }
        {
            SCOPED_TRACE("a text cut short by a NUL");
            const std::string bytes = InForm(form, head + u"k=1\r\n" + std::u16string(1, u'\0') + u"[T]\r\nm=2\r\n");
            win::DebugCapture log;
            IniProbe ini;
            EXPECT_EQ(ini.Load_File(Put("f.ini", bytes)), 7);
            EXPECT_TRUE(ini.Lines().empty());
            EXPECT_FALSE(ini.Is_SectionExist(u"S"));
            EXPECT_TRUE(log.Contains(Name("f.ini") + u" ERROR! (a NUL ends its text before the end")) << win::ToUtf8(log.All());
            EXPECT_EQ(ini.Write_Value(u"S", u"k", u"2"), 3);
            EXPECT_EQ(ini.Write_OrAddValue(u"S", u"k", u"2"), 2);
            EXPECT_EQ(ini.Save_File(), 2);
            EXPECT_EQ(ini.Save_EncryptedFile(), 2);
            ini.Set_FileName(Name("f.ini"));
            EXPECT_EQ(ini.Write_OrAddValue(u"T", u"m", u"3"), 2) << "the same name stays refused";
            EXPECT_EQ(ReadBytes(File("f.ini")), bytes);
            // Under another name the manager writes again: what it adds now.
            ini.Set_FileName(Name("other.ini"));
            EXPECT_EQ(ini.Write_OrAddValue(u"S", u"k", u"2"), 0);
            EXPECT_EQ(ReadBytes(File("other.ini")), InForm(form, u"[S]\r\nk=2\r\n"));
            EXPECT_EQ(ReadBytes(File("f.ini")), bytes);
        }
        {
            SCOPED_TRACE("a NUL as the last character");
            IniProbe ini;
            ASSERT_EQ(ini.Load_File(Put("f.ini", InForm(form, head + u"k=1\r\n" + std::u16string(1, u'\0')))), 0);
            EXPECT_EQ(ini.Read_Value(u"S", u"k"), u"1");
        }
    }
}

// A read ahead of a damaged file leaves the refusal, and its one line, to the
// load; a load of the same bytes again refuses them again.
TEST_F(IniEncoding, ADamagedFileReadAheadIsRefusedByItsLoadWithOneLine) {
    using namespace std::string_literals;
    const std::string bytes = "[S]\r\nk=1\r\n\0[T]\r\n"s;
    const std::u16string name = Put("p.ini", bytes);
    win::DebugCapture log;
    EXPECT_EQ(Prefetch_Document(name, true), 7);
    EXPECT_TRUE(log.Texts().empty());
    for (int load = 0; load < 2; ++load) {
        IniProbe ini;
        EXPECT_EQ(ini.Load_File(name), 7);
        EXPECT_FALSE(ini.Is_SectionExist(u"S"));
    }
    EXPECT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(ReadBytes(File("p.ini")), bytes);
}

// The same refusal for a file whose text is encrypted: its own result.
TEST_F(IniEncoding, AnEncryptedTextCutShortByANulIsRefused) {
    const std::string plain("[S]\r\nk=1\r\n\0[T]\r\nm=2\r\n", 21);
    const std::string bytes = kEncryptedFileMarker + settings_test::Encrypt(plain, "key", 3);
    IniProbe ini;
    ini.Set_Key("key", 3);
    EXPECT_EQ(ini.Load_EncryptedFile(Put("e.ini", bytes)), 9);
    EXPECT_TRUE(ini.Lines().empty());
    EXPECT_EQ(ini.Save_EncryptedFile(), 2);
    EXPECT_EQ(ini.Write_OrAddValue(u"S", u"k", u"2"), 2);
    EXPECT_EQ(ReadBytes(File("e.ini")), bytes);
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
// Found by the fuzzer: a Windows-1252 first line that the save would begin
// with the bytes of a mark (its leading space or blank line trimmed away)
// goes as UTF-8, so that the file still loads as the same text.
TEST_F(IniEncoding, AnAnsiFirstLineIsNeverWrittenAsAMark) {
    struct Case {
        std::string bytes, saved;
    } cases[] = {
        {" \xFE\xFFk=1\r\n[S]\r\n", "\xC3\xBE\xC3\xBFk=1\r\n[S]\r\n"},
        {"\n\xFF\xFE=\x81\r\n", "\xC3\xBF\xC3\xBE=\xC2\x81\r\n"},
        {" \xEF\xBB\xBF\xE4\r\nn=\xE4\r\n", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA4\r\nn=\xE4\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        IniProbe ini;
        ASSERT_EQ(ini.Load_File(Put("m.ini", c.bytes)), 0);
        ASSERT_EQ(ini.Save_File(), 0);
        EXPECT_EQ(ReadBytes(File("m.ini")), c.saved);
        IniProbe back;
        ASSERT_EQ(back.Load_File(Name("m.ini")), 0);
        EXPECT_EQ(back.Encoding(), INI_ENCODING_ANSI);
        EXPECT_EQ(back.Lines(), ini.Lines());
    }
}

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
