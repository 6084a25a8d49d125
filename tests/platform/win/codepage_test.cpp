/*
 * Checks the conversions between code page bytes and UTF-16 for Windows-1252 and UTF-8.
 * Well-formed input mostly goes through Convert, which makes the usual pair of calls, one for the
 * size and one for the text. Refusals are asked for directly with small fixed buffers, and the
 * reason is read from GetLastError right after the failing call.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/codepage.h"

namespace {

// With no output buffer the first call only counts UTF-16 units, and the second must fill exactly
// that many. The length is given as a byte count, so no terminator is counted or written.
std::u16string Convert(UINT codePage, const std::string& bytes) {
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
    return out;
}

TEST(MultiByteToWideChar, AnsiIsWindows1252AndUtf8ReplacesBadBytes) {
    EXPECT_EQ(Convert(CP_ACP, "a\x80\x81\x9F\xA9\xFF"), u"a\u20AC\u0081\u0178\u00A9\u00FF");
    EXPECT_EQ(Convert(CP_UTF8, "a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    // E9 opens a three-byte sequence, but "z" cannot continue it: only E9 is replaced and "z" is
    // kept.
    EXPECT_EQ(Convert(CP_UTF8, "a\xE9z"), u"a\uFFFDz");
}

TEST(MultiByteToWideChar, SizesTerminatorsAndBadArguments) {
    char16_t buf[4];
    // A length of -1 takes in the terminator, so "abc" needs 3 + 1 = 4 units and just fits.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buf, 4), 4);
    EXPECT_EQ(buf[3], u'\0');
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", 4, buf, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1251, 0, "a", 1, buf, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, buf, 4), 0);
}

TEST(MultiByteToWideChar, InvalidCharsFlagRefusesWhatWouldBeReplaced) {
    char16_t buf[16];
    struct Case {
        const char* bytes;
        bool wellFormed;
    } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"L\xE4nge \xFC", false},  // lead bytes whose continuation bytes are missing
        {"\xC3" "A", false},
        {"\xC0\xAF", false},       // overlong
        {"\xED\xA0\x80", false},   // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xE2\x82", false},       // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The length -1 adds a terminator to the count: the well-formed case gives 1 + 1 + 1 + 2 +
        // 1 = 6 units, the last character being a surrogate pair.
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, -1, buf, 16);
        EXPECT_EQ(n > 0, c.wellFormed);
        if (!c.wellFormed) {
            EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        }
    }
}

TEST(WideCharToMultiByte, AnsiIsWindows1252BothWays) {
    // Every byte comes back as it went in, the five unassigned ones too.
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    const std::u16string wide = Convert(CP_ACP, all);
    std::string back(all.size(), '\0');
    // Starts as TRUE, so the call has to clear it itself.
    BOOL defaulted = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), back.data(), int(back.size()), nullptr,
                                  &defaulted),
              int(all.size()));
    EXPECT_EQ(back, all);
    EXPECT_FALSE(defaulted);
    // A character the code page lacks becomes "?" and is told.
    char out[4] = {};
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u0141b", 3, out, 4, nullptr, &defaulted), 3);
    EXPECT_STREQ(out, "a?b");
    EXPECT_TRUE(defaulted);
    // Two bytes for the character and one for the terminator.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // UTF-8 has no default character to report, so asking for the flag is itself an invalid
    // parameter.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, out, 4, nullptr, &defaulted), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
