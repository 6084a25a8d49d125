// Lines, sections and entries of a loaded document.
#include <gtest/gtest.h>

#include "settings_test_util.h"

namespace {

using settings_test::IniProbe;
using Lines = std::vector<std::u16string>;

// Gives each test one probe, which reads its text from a real file.
class IniDocument : public settings_test::SettingsTest {
protected:
    IniProbe ini;
    // A failed ASSERT here leaves only Load, not the test that called it. Every load uses the same
    // file name and the same probe, so a second one overwrites both the file and the document.
    void Load(const std::string& bytes) { ASSERT_EQ(ini.Load_File(Put("t.ini", bytes)), 0); }
};

TEST_F(IniDocument, LineRuleCutsAtLfTrimsSpacesThenCr) {
    // Spaces are trimmed before the CR, so a CR shields the spaces in front of it: "  a = 1  "
    // with CR LF keeps its last two, "b=2  " with LF loses them. A piece with nothing between two
    // LFs is dropped, but one holding just a CR or spaces stays as an empty line.
    Load("  a = 1  \r\n\r\n\n[S]\nb=2  \n\n  \nc=3 \r\n\r");
    EXPECT_EQ(ini.Lines(), (Lines{u"a = 1  ", u"", u"[S]", u"b=2", u"", u"c=3 ", u""}));
}

TEST_F(IniDocument, KeysAndValuesAsTheyStand) {
    Load("[S]\r\n"
         "  lead=1\r\n"
         "k = v\r\n"
         "=novalue\r\n"
         "empty=\r\n"
         "eq=a=b;c\r\n"
         "  ; comment=1\r\n"
         "#hash=2\r\n"
         "\ttab=3\r\n"
         "noequals\r\n"
         "dup=first\r\n"
         "dup=second\r\n"
         "trail=x  \r\n");
    std::vector<std::u16string> keys;
    ini.Get_SectionKeys(u"S", keys);
    // Left out are the line with an empty key, the one that starts with ; once trimmed, and the
    // one without =. A tab is not trimmed and stays in the key, and a repeated key is listed each
    // time.
    EXPECT_EQ(keys, (Lines{u"lead", u"k ", u"empty", u"eq", u"#hash", u"\ttab", u"dup", u"dup", u"trail"}));
    EXPECT_EQ(ini.Read_Value(u"S", u"lead"), u"1");
    EXPECT_EQ(ini.Read_Value(u"S", u"k "), u" v");
    // The key is "k " with its space, so "k" finds nothing, and a miss reads as an empty string.
    EXPECT_EQ(ini.Read_Value(u"S", u"k"), u"");
    EXPECT_EQ(ini.Read_Value(u"S", u"eq"), u"a=b;c");
    EXPECT_EQ(ini.Read_Value(u"S", u"#hash"), u"2");
    EXPECT_EQ(ini.Read_Value(u"S", u"dup"), u"first");
    EXPECT_EQ(ini.Read_Value(u"S", u"trail"), u"x");  // the entry loses the spaces...
    EXPECT_EQ(ini.Lines().back(), u"trail=x  ");      // ...the line keeps them
    EXPECT_EQ(ini.Read_Value(u"S", u""), u"");
    EXPECT_EQ(ini.Read_Value(u"s", u"lead"), u"") << "names are case-sensitive";
}

TEST_F(IniDocument, HeadersDecideWhereLinesBelong) {
    Load("before=0\r\n"
         "[]\r\n"
         "e=1\r\n"
         "[A] x\r\n"
         "a=1\r\n"
         "[B]\r\n"
         "b=1\r\n"
         "[B]\r\n"
         "b=2\r\n"
         "only2=1\r\n"
         "[\r\n"
         "[C]  \r\n"
         "c=1\r\n");
    EXPECT_EQ(ini.Read_Value(u"", u"e"), u"1");
    EXPECT_FALSE(ini.Is_SectionExist(u"A"));
    EXPECT_EQ(ini.Read_Value(u"", u"a"), u"1") << "a line with text after ] is no header";
    EXPECT_EQ(ini.Read_Value(u"B", u"b"), u"1");
    // The lookup stops at the first B even when the key is not in it.
    EXPECT_EQ(ini.Read_Value(u"B", u"only2"), u"") << "the second B is unreachable";
    // "[C]  " with CR LF keeps its spaces and is no header: c lands in the
    // second B, whose body now carries the name C.
    EXPECT_FALSE(ini.Is_SectionExist(u"C"));
    // The three are the empty name and both B; the lone [ opens none. The check must stop the test
    // here, because index 2 is used next.
    ASSERT_EQ(ini.SectionCount(), 3u);
    EXPECT_EQ(ini.Section(2).m_Name, u"B");
    EXPECT_EQ(ini.Section(2).m_Body.m_Name, u"C");
    EXPECT_EQ(ini.Section(2).m_Body.Get_Value(u"c"), u"1");
    // Lines before the first header are kept but not readable.
    EXPECT_EQ(ini.Lines().front(), u"before=0");
}

TEST_F(IniDocument, HeaderWithSpacesIsRecognisedWithLfLineEnds) {
    // With no CR behind them the spaces after ] are trimmed, which leaves a plain header.
    Load("[C]  \nc=1\n");
    EXPECT_EQ(ini.Read_Value(u"C", u"c"), u"1");
}

TEST_F(IniDocument, NoHeaderGivesNoSectionsButKeepsTheLines) {
    Load("a=1\r\nb=2\r\n");
    EXPECT_EQ(ini.SectionCount(), 0u);
    EXPECT_EQ(ini.Lines(), (Lines{u"a=1", u"b=2"}));
}

// In file order, each name once, compared exactly (case, spaces, empty).
TEST_F(IniDocument, SectionNamesInFileOrderEachOnce) {
    Load("[B]\r\n[A]\r\n[]\r\n[B]\r\n[b]\r\n[ A]\r\n[A]\r\n[]\r\n[C]\r\n");
    EXPECT_EQ(ini.Get_SectionNames(), (Lines{u"B", u"A", u"", u"b", u" A", u"C"}));
    std::string many;
    // Three rounds of S0 to S999 make 3000 headers. Each name must keep the place of its first
    // appearance, so the result is the first round.
    for (int i = 0; i < 3000; ++i) many += "[S" + std::to_string(i % 1000) + "]\r\n";
    Load(many);
    const Lines names = ini.Get_SectionNames();
    ASSERT_EQ(names.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(names[std::size_t(i)], u"S" + win::FromUtf8(std::to_string(i)));
}

TEST_F(IniDocument, GetSectionKeysOfAMissingSectionLeavesTheList) {
    Load("[S]\r\na=1\r\n");
    std::vector<std::u16string> keys = {u"keep"};
    ini.Get_SectionKeys(u"T", keys);
    EXPECT_EQ(keys, Lines{u"keep"});
    // A section that is found replaces what the list held, while the missing one above left it
    // alone.
    ini.Get_SectionKeys(u"S", keys);
    EXPECT_EQ(keys, Lines{u"a"});
}

TEST_F(IniDocument, ALoadReplacesTheDocument) {
    Load("[S]\r\na=1\r\n");
    Load("[T]\r\nb=2\r\n");
    EXPECT_FALSE(ini.Is_SectionExist(u"S"));
    EXPECT_EQ(ini.Read_Value(u"T", u"b"), u"2");
    EXPECT_EQ(ini.Lines().size(), 2u);
}

}  // namespace

namespace {

// Taking a section's values gives what reading each of its keys gives, in
// file order, and uses the document up.
TEST_F(IniDocument, TakenSectionValuesAreTheValuesReadByKey) {
    std::string many = "[S]\r\n";
    // Twenty entries share seven keys, so k0 comes at 0, 7 and 14. Reading by key finds the first
    // each time, so " v0" is expected three times and " v7" not at all.
    for (int i = 0; i < 20; ++i) many += "k" + std::to_string(i % 7) + " = v" + std::to_string(i) + "  \r\n";
    const struct {
        const char* what;
        std::string text;
        const char16_t* written;  // key of S given "new" before the take, or null
    } cases[] = {
        {"keys and values as they stand",
         "x=0\r\n[T]\r\na=1\r\n[S]\r\n  lead=1\r\nk = v\r\n=novalue\r\nempty=\r\neq=a=b;c\r\n; c=1\r\n"
         "noequals\r\ndup=first\r\ndup=second\r\ntrail=x  \r\n[U]\r\nb=2\r\n",
         nullptr},
        {"a long, hashed section with repeated keys", many, nullptr},
        {"the first section of the name", "[S]\r\na=1\r\na=2\r\n[S]\r\nb=3\r\n", nullptr},
        {"a value written since the load", "[S]\r\na=1\r\nb=2\r\na=3\r\n", u"a"},
        {"a section without keys", "[S]\r\n; nothing\r\n[T]\r\nc=1\r\n", nullptr},
        {"no such section", "[T]\r\nc=1\r\n", nullptr},
    };
    for (const auto& c : cases) {
        Load(c.text);
        if (c.written) {
            ASSERT_EQ(ini.Write_Value(u"S", c.written, u"new"), 0) << c.what;
        }
        // The expected values have to be read before the take, which empties the document. A key
        // listed twice is read twice, so the list has one value for each entry.
        Lines expected;
        Lines keys;
        ini.Get_SectionKeys(u"S", keys);
        for (const std::u16string& key : keys) expected.push_back(ini.Read_Value(u"S", key));

        // The entry already in the list must survive, since the take appends. Its return value
        // counts just the values added, which is why "kept" joins the expected list only after
        // that check.
        Lines values = {u"kept"};
        EXPECT_EQ(ini.Take_SectionValues(u"S", values), expected.size()) << c.what;
        expected.insert(expected.begin(), u"kept");
        EXPECT_EQ(values, expected) << c.what;
        EXPECT_TRUE(ini.Lines().empty()) << c.what;
        // Section T goes as well, although only S was asked for.
        EXPECT_FALSE(ini.Is_SectionExist(u"T")) << c.what;

        // The take used the document up, and loading writes the original text to the file again,
        // so the changed value has to be written a second time.
        Load(c.text);
        if (c.written) {
            ASSERT_EQ(ini.Write_Value(u"S", c.written, u"new"), 0) << c.what;
        }
        Lines fresh;
        ini.Take_SectionValues(u"S", fresh);
        // The same values without the leading "kept": a list that starts empty must end up with
        // the same contents as one that was appended to.
        EXPECT_EQ(fresh, Lines(expected.begin() + 1, expected.end())) << c.what << ", into an empty list";
    }
}

}  // namespace
