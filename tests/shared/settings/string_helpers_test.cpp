/*
 * Pins the edge cases of trimming, splitting and set lookup on UTF-16 strings, mostly through
 * tables of input and expected result. The splitting tests fill the list beforehand, or reuse one,
 * to show that a call replaces the old contents, even when the text to split lives in that list.
 */
#include <gtest/gtest.h>

#include "shared/settings/string_helpers.h"

namespace {

TEST(TrimString, TrimsInPlaceAndReturnsTheSameText) {
    // Only the given character goes, and only from the ends: trimming CR from the fifth text stops
    // at the space, which stays.
    struct Case {
        std::u16string in;
        char16_t c;
        std::u16string want;
    } cases[] = {
        {u"", u' ', u""},
        {u"    ", u' ', u""},
        {u"  a b  ", u' ', u"a b"},
        {u"a \r", u' ', u"a \r"},  // the CR stands last, so no space goes
        {u"\r\r x\r", u'\r', u" x"},
        {u"xxaxx", u'x', u"a"},
    };
    for (auto& c : cases) {
        std::u16string s = c.in;
        const std::u16string& out = TrimString(s, c.c);
        // Compares addresses: the result must be the caller's own string, not a copy.
        EXPECT_EQ(&out, &s);
        EXPECT_EQ(s, c.want);
    }
}

TEST(SplitString, KeepsEmptyPiecesAndNeverTrims) {
    struct Case {
        std::u16string in;
        std::vector<std::u16string> want;
    } cases[] = {
        {u"a,b", {u"a", u"b"}},
        {u"a,,b", {u"a", u"", u"b"}},
        {u"a,", {u"a", u""}},
        {u",a", {u"", u"a"}},
        {u",", {u"", u""}},
        {u" a ", {u" a "}},
        {u"5, 6 ,7", {u"5", u" 6 ", u"7"}},
    };
    for (auto& c : cases) {
        // The old entry must be gone afterwards, since the pieces replace the list and are not
        // added to it.
        std::vector<std::u16string> list = {u"old"};
        SplitString(c.in, u',', list);
        EXPECT_EQ(list, c.want) << std::string(c.in.begin(), c.in.end());
    }
}

TEST(SplitString, LongListsAndANulDelimiter) {
    std::vector<std::u16string> list;
    SplitString(u"IMAGE,1,2,3,4,1,a long picture name.png,,b.png, c.png ", u',', list);
    EXPECT_EQ(list, (std::vector<std::u16string>{u"IMAGE", u"1", u"2", u"3", u"4", u"1", u"a long picture name.png",
                                                 u"", u"b.png", u" c.png "}));
    // The explicit length is needed because a plain literal would end at the NUL, leaving one unit
    // of the five. With NUL as the delimiter the text comes back as one piece, though it contains
    // both a NUL and a comma.
    const std::u16string withNul(u"a\0b,c", 5);
    SplitString(withNul, u'\0', list);
    EXPECT_EQ(list, std::vector<std::u16string>{withNul});
}

// The pieces are cut before the list is replaced: a text that is one of the
// list's own strings is read whole.
TEST(SplitString, TextThatIsAPieceOfTheListItself) {
    const std::u16string text = u"a long first piece of text,second piece that is long too,,last";
    std::vector<std::u16string> list = {u"before", text, u"after"};
    SplitString(list[1], u',', list);
    EXPECT_EQ(list, (std::vector<std::u16string>{u"a long first piece of text", u"second piece that is long too", u"",
                                                 u"last"}));
    // The uncut path has the same hazard: replacing the list before copying the text would destroy
    // the text.
    list = {text};
    SplitString(list[0], u'\0', list);
    EXPECT_EQ(list, std::vector<std::u16string>{text});
}

// Empty text gives no pieces at all, while a lone comma gives two empty ones.
TEST(SplitString, EmptyTextEmptiesTheList) {
    std::vector<std::u16string> list = {u"x", u"y"};
    SplitString(u"", u',', list);
    EXPECT_TRUE(list.empty());
}

TEST(IsCharInSet, FindsMembersButNeverTheTerminator) {
    EXPECT_EQ(IsCharInSet(u',', u";,"), 1);
    EXPECT_EQ(IsCharInSet(u'a', u";,"), 0);
    // A search that took the set's closing NUL for a member would answer 1 here.
    EXPECT_EQ(IsCharInSet(u'\0', u";,"), 0);
    EXPECT_EQ(IsCharInSet(u'\0', u""), 0);
}

}  // namespace
