// The ANSI and UTF-8 decoders against a plain rendering of their rules built
// from the conversion functions: every line and every result must agree, on the
// edge inputs and on many generated ones. A line without a mark is UTF-8 when
// it is well-formed UTF-8 throughout, else Windows-1252; a text that a NUL
// ends before its last character is refused.
#include <gtest/gtest.h>

#include <random>
#include <string_view>

#include "platform/win/codepage.h"
#include "settings_test_util.h"
#include "shared/settings/string_helpers.h"
#include "shared/settings/utf_convert.h"

namespace {

using Lines = std::vector<std::u16string>;

struct Decoded {
    int result = 0;
    Lines lines;
    bool operator==(const Decoded&) const = default;
};

std::u16string Trimmed(std::u16string_view piece) { return std::u16string(TrimView(TrimView(piece, u' '), u'\r')); }

// The NUL of a text cut short: one that stands before its last character.
constexpr int kEndsAtNul = 4;
template <class Text>
bool CutShort(const Text& text) {
    const std::size_t nul = text.find(typename Text::value_type(0));
    return nul != Text::npos && nul + 1 < text.size();
}

// The line rule over units: end at NUL, cut at LF, drop empty pieces, trim.
Lines LineRule(std::u16string_view text) {
    text = text.substr(0, text.find(u'\0'));
    Lines out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find(u'\n', pos);
        if (lf == std::u16string_view::npos) lf = text.size();
        if (lf > pos) out.push_back(Trimmed(text.substr(pos, lf - pos)));
        pos = lf + 1;
    }
    return out;
}

// Well-formed UTF-8 by the code points it gives: no bad lead or continuation
// byte, no sequence cut short, nothing overlong, no surrogate, nothing above
// U+10FFFF.
bool WellFormed(std::string_view piece) {
    for (std::size_t at = 0; at < piece.size();) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data() + at);
        int length = 0;
        std::uint32_t cp = 0;
        if (Utf8_GetSequenceLength(bytes[0], &length) != 0 || length > 4 ||
            static_cast<std::size_t>(length) > piece.size() - at || Utf8_DecodeSequence(bytes, piece.size() - at, &cp, &length) != 0)
            return false;
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

Decoded ReferenceAnsi(const std::string& bytes) {
    if (CutShort(bytes)) return {kEndsAtNul, {}};
    const std::string text = bytes.substr(0, bytes.find('\0'));
    Decoded out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        if (lf == std::string::npos) lf = text.size();
        if (lf > pos) {
            const UINT codePage = WellFormed(std::string_view(text).substr(pos, lf - pos)) ? CP_UTF8 : CP_ACP;
            const int length = static_cast<int>(lf - pos);
            std::u16string wide(static_cast<std::size_t>(length) + 2, u'\0');
            const int units = MultiByteToWideChar(codePage, 0, text.data() + pos, length, wide.data(),
                                                  static_cast<int>(wide.size()));
            if (units <= 0) return {1, {}};
            out.lines.push_back(Trimmed(std::u16string_view(wide.data(), static_cast<std::size_t>(units))));
        }
        pos = lf + 1;
    }
    return out;
}

Decoded ReferenceUtf8(const std::string& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t units = 0;
    if (Utf8ToUtf16(data, bytes.size(), nullptr, &units) != 0) return {1, {}};
    std::u16string wide(units, u'\0');
    if (Utf8ToUtf16(data, bytes.size(), wide.data(), &units) != 0) return {3, {}};
    if (CutShort(wide)) return {kEndsAtNul, {}};
    return {0, LineRule(wide)};
}

Decoded Decode(const std::string& bytes, bool utf8) {
    settings_test::IniProbe ini;
    std::string buffer = bytes + std::string(2, '\0');
    auto* text = reinterpret_cast<BYTE*>(buffer.data());
    Decoded out;
    out.result = utf8 ? ini.Decode_Utf8(text, bytes.size()) : ini.Decode_Ansi(text, bytes.size());
    out.lines = ini.Lines();
    return out;
}

std::string Show(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", c);
        out += hex;
    }
    return out;
}

const std::string kEdgeInputs[] = {
    "",
    std::string("\0a=1\n", 5),
    "a=1\nb=2",
    "\n\n\na=1\n\n",
    "  [S]  \r\n  k = v  \r\n\r\n",
    "\r\r a \r\r\n",
    "plain ASCII line that is longer than one machine word=and a value\n",
    "Name=Caf\xC3\xA9\n",            // UTF-8 line
    "Name=Caf\xE9\n",                // ANSI line
    "Euro=\xE2\x82\xAC and \x80\n",  // UTF-8, then an ANSI byte in another line below
    "A=\x80\x81\x8D\x8F\x90\x9D\x9F\n",
    "B=\xC3\n",                      // lead byte cut short by the line end
    "C=\xC3" "A\n",                  // bad continuation inside a UTF-8 line
    "D=\xF0\x9F\x98\x80\n",          // four-byte sequence
    "E=\xF8\x88\x80\x80\x80\n",      // five-byte form
    "F=\xFC\x84\x80\x80\x80\x80\n",  // six-byte form
    "G=\xFE\xFF\n",
    "H=\xED\xA0\x80\n",              // lone surrogate
    "I=\xC0\x80 overlong NUL\n",
    "I=\xC0\xAF overlong slash\n",
    "L\xE4nge \xFC\n",              // Windows-1252 letters that step as UTF-8
    "M=\xF4\x90\x80\x80\n",          // above U+10FFFF
    std::string("N=1\0", 4),        // a NUL as the last byte
    "O=\xC3\xA9\r\nP=\xC3\r\n",        // one line UTF-8, the next not
    std::string("J=1\0\xFF\xFE", 7),  // bad bytes after the end of the text
    "\xEF\xBB\xBF" "K=1\n",
    "\xBF\n\x80",
};

TEST(IniDecoderReference, EdgeInputsDecodeAsTheRulesSay) {
    for (const std::string& bytes : kEdgeInputs) {
        SCOPED_TRACE(Show(bytes));
        EXPECT_EQ(Decode(bytes, false), ReferenceAnsi(bytes));
        EXPECT_EQ(Decode(bytes, true), ReferenceUtf8(bytes));
    }
}

TEST(IniDecoderReference, GeneratedInputsDecodeAsTheRulesSay) {
    // Bytes that matter to the rules, and some letters between them.
    static const unsigned char kAlphabet[] = {'a', 'b', '=', '[', ']', ';', ' ', '\r', '\n', '\0', 0x7F, 0x80, 0x9F,
                                              0xA9, 0xBF, 0xC0, 0xC3, 0xDF, 0xE2, 0x82, 0xAC, 0xED, 0xA0, 0xEF,
                                              0xF0, 0x9F, 0xF7, 0xF8, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1), length(0, 48);
    for (int i = 0; i < 4000; ++i) {
        std::string bytes(length(random), '\0');
        // Half of the inputs are mostly ASCII, as real files are.
        for (char& c : bytes) c = static_cast<char>(i % 2 && pick(random) % 4 ? 'x' : kAlphabet[pick(random)]);
        SCOPED_TRACE(Show(bytes));
        ASSERT_EQ(Decode(bytes, false), ReferenceAnsi(bytes));
        ASSERT_EQ(Decode(bytes, true), ReferenceUtf8(bytes));
    }
}

TEST(IniDecoderReference, FailingUtf8DecodeAppendsNoLine) {
    for (const std::string& bytes : {std::string("a=1\nb=\xC3"), std::string("a=1\nb=\xF0\x9F\x98\x80\n"),
                                    std::string("a=1\n\x80\n")}) {
        SCOPED_TRACE(Show(bytes));
        const Decoded got = Decode(bytes, true);
        EXPECT_NE(got.result, 0);
        EXPECT_TRUE(got.lines.empty());
    }
}

}  // namespace
