/*
 * Checks the text layer: UTF-8/UTF-16 conversion, printf-style formatting, number parsing,
 * case-insensitive comparison and debug output capture. Most tests are tables or single calls
 * compared with fixed results, so the literals are the contract. Two tests touch process-wide
 * state: one changes the C locale and puts it back, the other relies on scopes to start and end
 * captures.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <thread>

#include "platform/win/debug.h"
#include "platform/win/text.h"

namespace {

TEST(Utf, RoundTripsEveryPlane) {
    const std::u16string samples[] = {
        u"", u"plain ASCII", u"caf\u00E9 \u00FC\u00DF", u"\u4E2D\u6587\u8A9E",
        u"emoji \U0001F600 and \U0010FFFF", u"\uFFFD\uFEFF"};
    for (const auto& s : samples) EXPECT_EQ(win::FromUtf8(win::ToUtf8(s)), s);
    // A round trip would also pass if both directions shared a mistake, so exact bytes are pinned
    // too: the pair D83D DE00 must become one four-byte sequence, not two three-byte ones.
    EXPECT_EQ(win::ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // ASCII runs at either end and between other characters, a NUL among them.
    EXPECT_EQ(win::ToUtf8(std::u16string(u"ab\u00E9c\0d\U0001F600ef", 10)), std::string("ab\xC3\xA9" "c\0d\xF0\x9F\x98\x80" "ef", 13));
}

TEST(Utf, LoneSurrogatesBecomeReplacement) {
    // The literal is split because a hex escape takes every hex digit after it, and b is one.
    EXPECT_EQ(win::ToUtf8(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(win::ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    // high surrogate at the very end
    EXPECT_EQ(win::ToUtf8(std::u16string(u"x") + char16_t(0xDBFF)), "x\xEF\xBF\xBD");
}

TEST(Utf, InvalidUtf8IsReplacedNeverCrashes) {
    // The number of replacements matters. E0 80 gives one per byte because 80 cannot follow E0,
    // while E2 82 is a valid start cut short and gives a single one.
    struct Case {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"\x80", u"\uFFFD"},                       // stray continuation
        {"a\xC3", u"a\uFFFD"},                     // truncated at end
        {"\xC0\x80", u"\uFFFD\uFFFD"},             // overlong NUL
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},   // overlong three-byte
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE2\x82" "A", u"\uFFFDA"},              // bad continuation resumes at it
        {"\xFF\xFE", u"\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(win::FromUtf8(c.in), c.out) << c.in.size();
    std::string noise;
    // 7919 is odd, so the low byte runs through all 256 values before repeating, 16 times in 4096
    // steps.
    for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919) & 0xFF));
    EXPECT_FALSE(win::FromUtf8(noise).empty());
}

TEST(Format, ConversionsTheSystemUses) {
    // Exact ties round to even: 2.25 prints as 2.2 and 2.5 as 2. The sign counts towards a
    // zero-padded width, so -42 in %05d is -0042.
    struct Case {
        std::u16string got, want;
    } cases[] = {
        {win::Format(u"VID_%.4X&PID_%.4X", 0x1A2Bu, 0x3u), u"VID_1A2B&PID_0003"},
        {win::Format(u"%0.4X", 0xABu), u"00AB"},
        {win::Format(u"%d|%u|%X|%x", -5, 4000000000u, 255u, 255u), u"-5|4000000000|FF|ff"},
        {win::Format(u"(ret = %d)", 0), u"(ret = 0)"},
        {win::Format(u"%s=%s", u"key", u"\u00E9"), u"key=\u00E9"},
        {win::Format(u"%S", "narrow"), u"narrow"},
        {win::Format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {win::Format(u"%f|%.1f|%.0f", 1.5, 2.25, 2.5), u"1.500000|2.2|2"},
        {win::Format(u"%5d|%-5d|%05d", 42, 42, -42), u"   42|42   |-0042"},
        {win::Format(u"%.3s", u"abcdef"), u"abc"},
        {win::Format(u" (%X)", 0xF0000003u), u" (F0000003)"},
        {win::Format(u"100%%"), u"100%"},
        {win::Format(u"%lld %I64u", -1LL, 18446744073709551615ULL), u"-1 18446744073709551615"},
        {win::Format(u"%c%c", u'o', u'k'), u"ok"},
        {win::Format(u"%*d", 4, 7), u"   7"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << win::ToUtf8(c.want);
    // Two digits per pointer byte: 0x1F is padded to 16 characters where pointers have 8 bytes.
    EXPECT_EQ(win::Format(u"%p", reinterpret_cast<void*>(0x1F)).size(), sizeof(void*) * 2);
}

TEST(Format, IgnoresTheProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    std::string saved = old ? old : "C";
    // Any locale with a decimal comma would show here; C.UTF-8 at least exists.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(win::Format(u"%.2f", 3.25), u"3.25");
    EXPECT_EQ(win::ParseDouble(u"3.25").value_or(0), 3.25);
    // Reached even when a check above fails, since EXPECT does not leave the test; later tests
    // would otherwise inherit the locale.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Format, BoundedBufferAlwaysTerminates) {
    char16_t buf[8];
    EXPECT_EQ(swprintf_s(buf, 8, u"%d", 1234), 4);
    EXPECT_EQ(std::u16string(buf), u"1234");
    // Eight units hold seven characters and the terminator, so the text is cut to "far too" and
    // the result is -1, not a length.
    EXPECT_EQ(swprintf_s(buf, 8, u"%s", u"far too long"), -1);
    EXPECT_EQ(std::u16string(buf), u"far too");
    EXPECT_EQ(swprintf_s(buf, 0, u"x"), -1);
}

TEST(Numbers, CRunTimeConversions) {
    EXPECT_EQ(_wtoi(u"  -42abc"), -42);
    EXPECT_EQ(_wtoi(u"+7"), 7);
    EXPECT_EQ(_wtoi(u"abc"), 0);
    EXPECT_EQ(_wtoi(u""), 0);
    EXPECT_EQ(_wtoi(nullptr), 0);
    // 4294967297 is 2^32 + 1, so the low 32 bits leave 1. The wcstol cases below clamp to the
    // 32-bit limits instead.
    EXPECT_EQ(_wtoi(u"4294967297"), 1);  // wraps like a 32-bit int
    EXPECT_FLOAT_EQ(_wtof(u" 1.5e1x"), 15.0);
    EXPECT_FLOAT_EQ(_wtof(u"-0.25"), -0.25);
    EXPECT_FLOAT_EQ(_wtof(u"."), 0.0);
    char16_t* end = nullptr;
    const char16_t* text = u"0x1Fz";
    EXPECT_EQ(wcstol(text, &end, 16), 0x1F);
    // Parsing stops at z, after the four characters of 0x1F.
    EXPECT_EQ(end, text + 4);
    EXPECT_EQ(wcstol(u"zz", &end, 16), 0);
    EXPECT_EQ(wcstol(u"99999999999", nullptr, 10), INT32_MAX);
    EXPECT_EQ(wcstol(u"-99999999999", nullptr, 10), INT32_MIN);
    // Base 0 lets the prefix decide: a leading 0 means octal.
    EXPECT_EQ(wcstol(u"010", nullptr, 0), 8);
    EXPECT_EQ(wcstoul(u"FFFFFFFF", nullptr, 16), 0xFFFFFFFFu);
}

TEST(Numbers, StrictParseAndPrint) {
    EXPECT_EQ(win::ParseInteger(u"-12"), -12);
    EXPECT_EQ(win::ParseInteger(u"ff", 16), 255);
    EXPECT_EQ(win::ParseInteger(u"0x10", 16), 16);
    // Unlike _wtoi, surrounding spaces, trailing text and overflow are all refused, as is a
    // full-width digit.
    for (const char16_t* bad : {u"", u"-", u"12a", u" 1", u"1 ", u"--1", u"99999999999999999999",
                                u"\uFF11"})
        EXPECT_FALSE(win::ParseInteger(bad).has_value()) << win::ToUtf8(bad);
    // Written as a subtraction because 9223372036854775808 alone does not fit a long long.
    EXPECT_EQ(win::ToWide(-9223372036854775807LL - 1), u"-9223372036854775808");
    EXPECT_EQ(win::ToWideHex(0xAB, 4), u"00AB");
    EXPECT_EQ(win::ToWide(0.5, 1), u"0.5");
    EXPECT_FALSE(win::ParseDouble(u"1,5").has_value());
}

TEST(Case, AsciiFoldingOnly) {
    EXPECT_TRUE(win::EqualsNoCase(u"AppMain", u"APPMAIN"));
    EXPECT_FALSE(win::EqualsNoCase(u"\u00E9", u"\u00C9"));  // only ASCII letters fold
    EXPECT_LT(win::CompareNoCase(u"abc", u"ABD"), 0);
    // With equal letters so far, the shorter text sorts first.
    EXPECT_LT(win::CompareNoCase(u"ab", u"ABC"), 0);
    EXPECT_TRUE(win::StartsWithNoCase(u"USB#VID_1", u"usb#"));
}

TEST(DebugOutput, CaptureSeesEveryThreadInOrder) {
    win::DebugCapture outer;
    OutputDebugStringW(u"##### one #####\n");
    {
        // Opened after the first message, so it must not see it; the outer capture still receives
        // what arrives meanwhile.
        win::DebugCapture inner;
        std::thread t([] { OutputDebugStringW(u"@@@@@ two @@@@@\n"); });
        // Joining first guarantees that the thread's message is recorded before the checks and
        // fixes its place in the order.
        t.join();
        EXPECT_EQ(inner.Texts().size(), 1u);
        EXPECT_TRUE(inner.Contains(u"two"));
        EXPECT_FALSE(inner.Contains(u"one"));
    }
    // A null text must add nothing, which the exact comparison below confirms.
    OutputDebugStringW(nullptr);
    EXPECT_EQ(outer.All(), u"##### one #####\n@@@@@ two @@@@@\n");
    outer.Clear();
    EXPECT_TRUE(outer.Texts().empty());
}

}  // namespace
