// Entry texts of comma-separated fields: the exact piece count, what an
// empty piece gives, integer and float conversions, and the lines logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/common/field_parser.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"

namespace {

using namespace FEATURE_MGR;

// Both members are public and the struct is an aggregate, so the field lists can name the members
// by pointer and the case tables can give an expected record as a brace list.
struct Pair {
    int Value1, Value2;
};
struct Quad {
    int Value1, Value2, Value3;
    float Value4;
};
// Int and float members alternate in type so that one parse can give different empty values to
// different fields.
struct Scalars {
    int Value1;
    float Before, After;
    int Value4;
};

// The parser takes these texts by position: the line for a wrong piece count, the one for a failed
// allocation, then the one for a refused empty piece.
constexpr char16_t kCount[] = u"***** Test_Parse_ValueMap ERROR! *****\n";
constexpr char16_t kAlloc[] = u"***** Allocate memory for TEST_VALUE_MAP ERROR! *****\n";
constexpr char16_t kEmpty[] = u"***** parse_string_token for TestT ERROR! *****\n";

std::vector<std::u16string> Lines(const win::DebugCapture& log) { return log.Texts(); }

TEST(FieldParser, TwoIntegersWithTheirEmptyValue) {
    // Both fields take 1 for an empty piece, which keeps "empty" apart from "not a number": in "
    // 5,x" the second piece is not empty, so it gives 0 and not 1. "08" gives 8, so a leading zero
    // does not mean octal. A trailing comma opens one more piece, so "1,2," counts as three and is
    // refused.
    struct Case {
        const char16_t* text;
        int result;
        Pair pair;
    } const cases[] = {
        {u"3,4", 0, {3, 4}},
        {u",", 0, {1, 1}},
        {u"3,", 0, {3, 1}},
        {u",7", 0, {1, 7}},
        {u" 5,x", 0, {5, 0}},  // white space skipped, letters 0
        {u"-2,08", 0, {-2, 8}},
        {u"", 1, {}},
        {u"5", 1, {}},
        {u"1,2,3", 1, {}},
        {u"1,2,", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.text));
        // A new capture per case keeps the line of one case out of the comparison of the next.
        win::DebugCapture log;
        Pair* entry = nullptr;
        EXPECT_EQ(Parse_Entry(c.text, {Int_Field(&Pair::Value1, 1), Int_Field(&Pair::Value2, 1)}, {kCount, kAlloc},
                              &entry),
                  c.result);
        if (c.result == 0) {
            // ASSERT leaves the test here on a null entry, because the lines below dereference it.
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->Value1, c.pair.Value1);
            EXPECT_EQ(entry->Value2, c.pair.Value2);
            EXPECT_TRUE(Lines(log).empty());
            // A successful parse hands over a new entry that the caller must delete.
            delete entry;
        } else {
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(Lines(log), std::vector<std::u16string>{kCount});
        }
    }
}

TEST(FieldParser, IntegersAndFloatsByField) {
    // These fields name no empty value, so the missing second piece of "1,,3,x" gives 0. Four
    // fields need exactly four pieces: "1,2,3" has three and "1,2,3,4," has five.
    struct Case {
        const char16_t* text;
        int result;
        Quad quad;
    } const cases[] = {
        {u"1, 2, 3, 0.5", 0, {1, 2, 3, 0.5f}},
        {u"1,,3,x", 0, {1, 0, 3, 0.0f}},
        {u"1,2,3,-1.25", 0, {1, 2, 3, -1.25f}},
        {u"1,2,3", 1, {}},
        {u"1,2,3,4,", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.text));
        Quad* entry = nullptr;
        EXPECT_EQ(Parse_Entry(c.text,
                              {Int_Field(&Quad::Value1), Int_Field(&Quad::Value2), Int_Field(&Quad::Value3),
                               Float_Field(&Quad::Value4)},
                              {kCount, kAlloc}, &entry),
                  c.result);
        // A refused text gives no entry to compare or delete; its result was already checked
        // above.
        if (!entry) continue;
        EXPECT_EQ(entry->Value1, c.quad.Value1);
        EXPECT_EQ(entry->Value2, c.quad.Value2);
        EXPECT_EQ(entry->Value3, c.quad.Value3);
        EXPECT_FLOAT_EQ(entry->Value4, c.quad.Value4);
        delete entry;
    }
}

// An empty float piece can stand for a value other than 0.
TEST(FieldParser, AnEmptyFloatGivesItsOwnValue) {
    Scalars* entry = nullptr;
    // The four pieces are "4", "", "0.5" and "". Before is empty and takes its 1.0, After has text
    // and so ignores its own 1.0, and the empty piece behind the last comma takes 9.
    ASSERT_EQ(Parse_Entry(u"4,,0.5,", {Int_Field(&Scalars::Value1), Float_Field(&Scalars::Before, 1.0f),
                                        Float_Field(&Scalars::After, 1.0f), Int_Field(&Scalars::Value4, 9)},
                          {kCount, kAlloc}, &entry),
              0);
    EXPECT_EQ(entry->Value1, 4);
    EXPECT_FLOAT_EQ(entry->Before, 1.0f);
    EXPECT_FLOAT_EQ(entry->After, 0.5f);
    EXPECT_EQ(entry->Value4, 9);
    delete entry;
}

// Into a record that exists: a wrong count leaves it as it was; a refused
// empty piece zeroes it.
TEST(FieldParser, AnExistingRecordKeepsOrLosesItsValuesByTheRule) {
    struct Case {
        const char16_t* text;
        bool refuseEmpty;
        int result;
        Pair after;
        const char16_t* line;
    } const cases[] = {
        {u"1, 3", false, 0, {1, 3}, nullptr},
        {u"1,", false, 0, {1, 0}, nullptr},
        {u"1,3,1", false, 1, {7, 8}, kCount},
        {u"1,", true, 2, {0, 0}, kEmpty},
        {u",5", true, 2, {0, 0}, kEmpty},
        {u"2,5", true, 0, {2, 5}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.text));
        win::DebugCapture log;
        Pair record{7, 8};
        // The third line also acts as the switch: with a text there, an empty piece is refused
        // with result 2; with null it is converted to the field's empty value. So "1," gives {1,
        // 0} in one case and {0, 0} in the other.
        const _FIELD_LINES lines{kCount, nullptr, c.refuseEmpty ? kEmpty : nullptr};
        EXPECT_EQ(Parse_Fields(c.text, {Int_Field(&Pair::Value1), Int_Field(&Pair::Value2)}, lines, record),
                  c.result);
        EXPECT_EQ(record.Value1, c.after.Value1);
        EXPECT_EQ(record.Value2, c.after.Value2);
        if (c.line) EXPECT_EQ(Lines(log), std::vector<std::u16string>{c.line});
        else EXPECT_TRUE(Lines(log).empty());
    }
}

// The count of "3," is right and its first piece is good, yet the empty second piece fails the
// whole entry. The line logged is the one for the empty piece, not the one for the count.
TEST(FieldParser, ARefusedEmptyPieceHandsNoNewEntryBack) {
    win::DebugCapture log;
    Pair* entry = nullptr;
    EXPECT_EQ(Parse_Entry(u"3,", {Int_Field(&Pair::Value1), Int_Field(&Pair::Value2)}, {kCount, kAlloc, kEmpty},
                          &entry),
              2);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(Lines(log), std::vector<std::u16string>{kEmpty});
}

}  // namespace
