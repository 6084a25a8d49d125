/*
 * Checks the UTF-8 and UTF-16 converters from the bottom up: sequence length, decoding and
 * encoding of one code point, then whole strings and byte swapping. The string converters are
 * called twice, first with a null buffer to get the size and then to write. The tables also fix
 * the failure codes and the leniency of the decoder, on which the round trip of surrogates
 * depends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/settings/utf_convert.h"

namespace {

// Turns each char into its unsigned byte, so \xC3 arrives as 0xC3 even where char is signed.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Utf8Sequence, LengthFromTheLeadByte) {
    struct Case {
        std::uint8_t lead;
        int result, length;
    } cases[] = {{0x00, 0, 1}, {0x7F, 0, 1}, {0xC0, 0, 2}, {0xDF, 0, 2}, {0xE0, 0, 3}, {0xEF, 0, 3},
                 {0xF0, 0, 4}, {0xF7, 0, 4}, {0xF8, 0, 5}, {0xFB, 0, 5}, {0xFC, 0, 6}, {0xFD, 0, 6},
                 {0x80, 1, -1}, {0xBF, 1, -1}, {0xFE, 1, -1}, {0xFF, 1, -1}};
    for (auto& c : cases) {
        // Starts at -1, the length expected in the failing rows, which shows that a refused lead
        // byte leaves the output alone.
        int length = -1;
        EXPECT_EQ(Utf8_GetSequenceLength(c.lead, &length), c.result) << int(c.lead);
        EXPECT_EQ(length, c.length) << int(c.lead);
    }
}

TEST(Utf8Sequence, DecodesUpToSixBytesWithoutOverlongOrSurrogateChecks) {
    // In these rows a failure is the one-based position of the byte that broke the sequence: 2 for
    // C3 41, 3 where the third byte is missing, 5 for a bad fifth byte. A good one joins the
    // payload bits: C3 A9 gives 3 * 64 + 41 = 233, or 0xE9.
    struct Case {
        std::string bytes;
        int result;
        std::uint32_t cp;
    } cases[] = {
        {"A", 0, 0x41},
        {"\xC3\xA9", 0, 0xE9},
        {"\xC0\x80", 0, 0},            // overlong NUL accepted
        {"\xED\xA0\x80", 0, 0xD800},   // lone surrogate accepted
        {"\xF0\x9F\x98\x80", 0, 0x1F600},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 0, 0x7FFFFFFF},
        {"\xA9", 1, 0},
        {"\xC3\x41", 2, 0},
        {"\xE2\x82", 3, 0},            // cut short by the end of the data
        {"\xF8\x88\x80\x80\x41", 5, 0},
    };
    for (auto& c : cases) {
        auto b = Bytes(c.bytes);
        std::uint32_t cp = 0;
        int length = 0;
        EXPECT_EQ(Utf8_DecodeSequence(b.data(), b.size(), &cp, &length), c.result) << c.bytes;
        if (c.result == 0) {
            EXPECT_EQ(cp, c.cp) << c.bytes;
        }
    }
}

TEST(Utf8ToUtf16, CountsThenConvertsAndRefusesCharactersAboveTheBmp) {
    auto b = Bytes("a\xC3\xA9\xE2\x82\xAC");
    std::size_t n = 0;
    // The six bytes hold characters of one, two and three bytes, so the count is three units; the
    // buffer is sized from it.
    ASSERT_EQ(Utf8ToUtf16(b.data(), b.size(), nullptr, &n), 0);
    ASSERT_EQ(n, 3u);
    std::u16string out(n, u'\0');
    ASSERT_EQ(Utf8ToUtf16(b.data(), b.size(), out.data(), &n), 0);
    EXPECT_EQ(out, u"a\u00E9\u20AC");

    // These codes are the converter's own and do not follow the byte position: C3 41 is 2 when
    // decoded alone but 3 here.
    struct Case {
        std::string bytes;
        int counting, writing;
    } cases[] = {
        {"\xA9", 1, 1},              // bad lead byte fails the counting pass
        {"\xC3\x41", 3, 3},          // bad continuation fails the decoding pass
        {"\xF0\x9F\x98\x80", 0, 4},  // above U+FFFF: refused only when writing
    };
    for (auto& c : cases) {
        auto bytes = Bytes(c.bytes);
        std::u16string buf(8, u'\0');
        EXPECT_EQ(Utf8ToUtf16(bytes.data(), bytes.size(), nullptr, &n), c.counting) << c.bytes;
        EXPECT_EQ(Utf8ToUtf16(bytes.data(), bytes.size(), buf.data(), &n), c.writing) << c.bytes;
    }
}

TEST(Utf8Encode, ShortestFormByRange) {
    // The values sit on the edges of the ranges: 0x7FF is the last to fit two bytes, 0xFFFF the
    // last for three, and 0x10000 and 0x200000 are the first to need four and five.
    struct Case {
        std::uint32_t cp;
        std::string want;
    } cases[] = {{0x41, "A"},
                 {0x7FF, "\xDF\xBF"},
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x10000, "\xF0\x90\x80\x80"},
                 {0x200000, "\xF8\x88\x80\x80\x80"},
                 {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"}};
    for (auto& c : cases) {
        std::uint8_t buf[6] = {};
        int length = 0;
        ASSERT_EQ(Utf8_EncodeCodePoint(c.cp, buf, &length), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), length), c.want);
    }
    int length = 0;
    // Six bytes carry 31 bits, so this value has no form; the null buffer means it must be refused
    // before anything is written.
    EXPECT_EQ(Utf8_EncodeCodePoint(0x80000000u, nullptr, &length), 1);
}

TEST(Utf16ToUtf8, SurrogatesBecomeSequencesOfTheirOwn) {
    // Each half is encoded alone as three bytes, six in all. Joined into one four-byte sequence,
    // the pair could not be read back, since Utf8ToUtf16 refuses those when writing.
    const char16_t pair[] = {0xD83D, 0xDE00};
    std::size_t n = 0;
    ASSERT_EQ(Utf16ToUtf8(pair, 2, nullptr, &n), 0);
    ASSERT_EQ(n, 6u);
    std::uint8_t out[6];
    ASSERT_EQ(Utf16ToUtf8(pair, 2, out, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "\xED\xA0\xBD\xED\xB8\x80");

    // ... and read back as the same two units.
    std::u16string back(2, u'\0');
    ASSERT_EQ(Utf8ToUtf16(out, 6, back.data(), &n), 0);
    EXPECT_EQ(back, std::u16string(pair, 2));
}

TEST(SwapBytes, ReversesEachUnitInPlace) {
    std::uint16_t u16[] = {0x1234, 0xFEFF};
    // The count is in units, not bytes.
    SwapBytes16(u16, 2);
    EXPECT_EQ(u16[0], 0x3412);
    EXPECT_EQ(u16[1], 0xFFFE);
    std::uint32_t u32[] = {0x11223344};
    SwapBytes32(u32, 1);
    EXPECT_EQ(u32[0], 0x44332211u);
}

}  // namespace
