/*
 * Converts text between UTF-16 and UTF-8, formats numbers and strings printf-style into UTF-16,
 * and parses numbers back out of UTF-16. FormatV is the centre of the formatting half: it reads
 * one % item at a time into a Conversion, FormatInteger or FormatFloat builds the digits, and Pad
 * brings the result to its width; Format, the ToWide family and the swprintf_s pair all end up
 * there. Parsing comes in two kinds: ParseInteger and ParseDouble accept a text whole or not at
 * all, while the C-style functions at the end take the leading number and ignore what follows.
 * Those functions sit outside the namespace but use its unnamed-namespace helpers, so they must
 * stay in the same translation unit. No function keeps state between calls.
 */
#include "platform/win/text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace win {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Expects a code point up to 0x10FFFF that is no surrogate; ToUtf8 sees to both before it calls.
// The lead byte carries the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Above 0xFFFF the code point is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
// whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
// Unicode spaces such as U+00A0 do not count.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    // Larger than the highest base, 36, so a plain "less than base" test ends a digit run at any
    // other character, the terminating zero included.
    return 99;
}

// The C library's strtol walk on UTF-16 text, in 64 bits; `overflow` set when the
// digits exceed the 64-bit range.
unsigned long long ParseCLong(const char16_t* text, const char16_t** end, int base,
                              bool& negative, bool& overflow, bool& any) {
    // The text must be zero-terminated; no length is passed, and the terminator is what stops the
    // walk.
    const char16_t* p = text;
    negative = false;
    overflow = false;
    any = false;
    while (IsSpace(*p)) ++p;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    // The prefix counts only when a hex digit follows it. For "0xg" the number is just the "0" and
    // the end points at the x. The tests run left to right and stop at the first mismatch, so
    // nothing beyond the terminator is read.
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
        DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == u'0' ? 8 : 10;
    }
    unsigned long long value = 0;
    // A base outside 2 to 36 reads no digits, so the result is 0 and the end is the start of the
    // text.
    if (base >= 2 && base <= 36) {
        for (int d; (d = DigitValue(*p)) < base; ++p) {
            any = true;
            // Tested before the multiplication, because an unsigned product would wrap silently.
            // The loop goes on after an overflow so that the end still lands behind the last
            // digit.
            if (value > (ULLONG_MAX - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
                overflow = true;
            else
                value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
    }
    // Without digits the end goes back to the very start, before any white space and sign already
    // passed: for "  -x" it is the first space.
    if (end) *end = any ? p : text;
    return value;
}

// ---- formatting ----

struct Conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // -1 means no width was given.
    int width = -1;
    // -1 means no precision was given, which differs from 0: "%d" prints zero as "0", "%.0d"
    // prints it as nothing.
    int precision = -1;
    int length = 0;  // 0 int, 1 long, 2 long long, -1 short, -2 char, 3 size_t
    char16_t conv = 0;
};

// The width is a minimum, so a longer body goes out uncut. `signLen` is the length of the sign and
// 0x prefix at the front of `body`, which zero padding must not push away from the left edge. Left
// alignment is tested first and so wins over the zero flag, as in C.
void Pad(std::u16string& out, const std::u16string& body, const Conversion& s, bool numeric,
         std::size_t signLen) {
    std::size_t width = s.width < 0 ? 0 : static_cast<std::size_t>(s.width);
    if (body.size() >= width) {
        out += body;
        return;
    }
    std::size_t fill = width - body.size();
    if (s.left) {
        out += body;
        out.append(fill, u' ');
    } else if (s.zero && numeric) {
        // With "%06d" and -42 the sign goes first, then three zeros, then the digits: "-00042".
        out.append(body, 0, signLen);
        out.append(fill, u'0');
        out.append(body, signLen, std::u16string::npos);
    } else {
        out.append(fill, u' ');
        out += body;
    }
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The loop runs at least once, so 0 gives "0" rather than an empty string.
std::u16string Digits(unsigned long long v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string d;
    do {
        d.insert(d.begin(), static_cast<char16_t>(set[v % base]));
        v /= base;
    } while (v);
    return d;
}

// Takes the magnitude and the sign apart, so that one path serves signed and unsigned values and
// the most negative 64-bit number needs no special case.
void FormatInteger(std::u16string& out, const Conversion& s, unsigned long long magnitude, bool negative,
                   bool isSigned) {
    unsigned base = 10;
    bool upper = false;
    if (s.conv == u'x' || s.conv == u'X' || s.conv == u'p') base = 16;
    if (s.conv == u'X') upper = true;
    if (s.conv == u'o') base = 8;
    std::u16string digits = Digits(magnitude, base, upper);
    if (s.precision == 0 && magnitude == 0) digits.clear();
    // Precision is a minimum number of digits, not counting the sign: "%.5d" with -42 prints
    // "-00042".
    if (s.precision > 0 && digits.size() < static_cast<std::size_t>(s.precision))
        digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), u'0');
    std::u16string prefix;
    if (isSigned) {
        if (negative) prefix = u"-";
        else if (s.plus) prefix = u"+";
        else if (s.space) prefix = u" ";
    }
    // The 0x joins the prefix, so zero padding falls behind it: "%#06x" with 255 gives "0x00ff".
    // The octal zero is a digit instead, and is left out when precision has already put a zero in
    // front.
    if (s.alt && magnitude != 0) {
        if (base == 16) prefix += upper ? u"0X" : u"0x";
        if (base == 8 && (digits.empty() || digits[0] != u'0')) digits.insert(0, 1, u'0');
    }
    Conversion padded = s;
    if (s.precision >= 0) padded.zero = false;  // C: a precision turns off 0-padding
    Pad(out, prefix + digits, padded, true, prefix.size());
}

void FormatFloat(std::u16string& out, const Conversion& s, double v) {
    std::u16string body;
    // signbit rather than a comparison with 0, because -0.0 is not less than 0 but still prints
    // its minus sign.
    bool negative = std::signbit(v);
    double a = std::fabs(v);
    std::u16string prefix = negative ? u"-" : (s.plus ? u"+" : (s.space ? u" " : u""));
    bool upper = s.conv == u'F' || s.conv == u'E' || s.conv == u'G';
    if (std::isnan(a) || std::isinf(a)) {
        body = std::isnan(a) ? (upper ? u"NAN" : u"nan") : (upper ? u"INF" : u"inf");
        // Zeros in front of "inf" or "nan" would make no sense, so the zero flag is dropped and
        // the width is filled with spaces.
        Conversion noZero = s;
        noZero.zero = false;
        Pad(out, prefix + body, noZero, true, prefix.size());
        return;
    }
    int precision = s.precision < 0 ? 6 : s.precision;
    // The largest double in fixed form has 309 digits before the point, so the default six
    // decimals fit easily. A text that does not fit, such as 1.0 with 600 decimals, makes to_chars
    // report an error, and "?" is printed in its place. to_chars ignores the C locale, so the
    // decimal point stays a dot.
    char buf[512];
    std::to_chars_result r{};
    switch (s.conv) {
        case u'e': case u'E':
            r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, precision);
            break;
        case u'g': case u'G':
            // C reads a precision of 0 as 1 here, since this form counts significant digits.
            r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::general,
                              precision == 0 ? 1 : precision);
            break;
        default:
            r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, precision);
            break;
    }
    if (r.ec != std::errc()) {
        body = u"?";
    } else {
        std::string text(buf, r.ptr);
        // to_chars writes the exponent letter in lower case, so the upper-case conversions change
        // it afterwards.
        if (upper)
            for (char& c : text) c = static_cast<char>(c == 'e' ? 'E' : c);
        if (s.alt && precision == 0 && text.find('.') == std::string::npos) text += '.';
        body = Widen(text);
    }
    Pad(out, prefix + body, s, true, prefix.size());
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs of ASCII, nearly all of every path and log line, go over whole.
        if (text[i] < 0x80) {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] < 0x80) ++end;
            const std::size_t at = out.size();
            out.resize(at + (end - i));
            for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
            // The loop's own ++i then moves on to the first unit after the run.
            i = end - 1;
            continue;
        }
        char32_t c = text[i];
        // A pair is joined only when a high half is directly followed by a low half; the index
        // test keeps a high half at the end of the text from reading past it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Reverses the split in AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra ++i skips the low half just used.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

namespace {

// The conversion of FromUtf8; with strict, false at the first bad subsequence.
bool DecodeUtf8(std::string_view text, std::u16string& out, bool strict) {
    out.clear();
    // Enough for any input: a byte yields at most one unit, and a four-byte sequence yields only
    // two, so the string does not grow again in the loop.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // C0 and C1 are not lead bytes here, as they could only spell values below 0x80 in two
        // bytes. They fall to the last branch with stray continuation bytes and everything from F5
        // up.
        if (b >= 0xC2 && b <= 0xDF) { need = 1; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            need = 2; cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;       // overlong
            if (b == 0xED) hi = 0x9F;       // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3; cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;       // overlong
            if (b == 0xF4) hi = 0x8F;       // above U+10FFFF
        } else {
            if (strict) return false;
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        // Only the second byte has the narrowed range; the later ones may be anything from 80 to
        // BF. Running out of input counts as a bad byte, which catches a sequence cut off at the
        // end.
        for (int k = 0; k < need; ++k, ++j) {
            unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
            if (j >= n || p[j] < lower || p[j] > upper) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[j] & 0x3F);
        }
        if (!ok) {
            if (strict) return false;
            // One replacement for the maximal valid prefix; resume at the bad byte.
            out.push_back(kReplacement);
            // j is at least i + 1, so the loop always moves on. For E2 82 41, j stops at 41: the
            // output is one U+FFFD and then "A", so a good character after a broken sequence is
            // not lost.
            i = j;
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
    return true;
}

}  // namespace

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    DecodeUtf8(text, out, false);
    return out;
}

bool FromUtf8Strict(std::string_view text, std::u16string& out) { return DecodeUtf8(text, out, true); }

// A null pointer has length 0.
std::size_t WideLength(const char16_t* text) {
    std::size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

char16_t ToUpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; }
char16_t ToLowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

std::u16string ToUpperAscii(std::u16string_view text) {
    std::u16string s(text);
    for (auto& c : s) c = ToUpperAscii(c);
    return s;
}

std::u16string ToLowerAscii(std::u16string_view text) {
    std::u16string s(text);
    for (auto& c : s) c = ToLowerAscii(c);
    return s;
}

// Compares unit by unit in int, so the difference cannot wrap. Folding to upper case matters for
// order too: "_" (0x5F) sorts after every letter, where lower-case folding would put it before
// them. When one text begins with the other, the shorter comes first.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = int(ToUpperAscii(a[i])) - int(ToUpperAscii(b[i]));
        if (d) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// The size test comes first so that the cut has the full length of the prefix. An empty prefix
// matches every text.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::u16string FormatV(const char16_t* format, va_list args) {
    std::u16string out;
    if (!format) return out;
    va_list ap;
    // Works on a copy, so the caller's list is not advanced. The null test comes before it, so
    // that every return after the copy passes va_end.
    va_copy(ap, args);
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        // Remembers the % so that an unknown conversion can be printed from its beginning.
        const char16_t* start = p++;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        Conversion s;
        // Flags may come in any order and may repeat. A 0 here is the flag; once another character
        // ends this loop, a 0 belongs to the width: "%-08d" has both flags and width 8.
        for (;; ++p) {
            if (*p == u'-') s.left = true;
            else if (*p == u'+') s.plus = true;
            else if (*p == u' ') s.space = true;
            else if (*p == u'#') s.alt = true;
            else if (*p == u'0') s.zero = true;
            else break;
        }
        if (*p == u'*') {
            s.width = va_arg(ap, int);
            // As in C, a negative width argument means left alignment in the positive width.
            if (s.width < 0) { s.left = true; s.width = -s.width; }
            ++p;
        } else {
            for (s.width = -1; *p >= u'0' && *p <= u'9'; ++p)
                s.width = (s.width < 0 ? 0 : s.width) * 10 + (*p - u'0');
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                s.precision = va_arg(ap, int);
                // A negative precision argument counts as none given, so the default applies.
                if (s.precision < 0) s.precision = -1;
                ++p;
            } else {
                // Starts from 0, so a dot without digits means precision 0: "%.f" prints no
                // decimals.
                for (s.precision = 0; *p >= u'0' && *p <= u'9'; ++p)
                    s.precision = s.precision * 10 + (*p - u'0');
            }
        }
        if (*p == u'h') { s.length = -1; ++p; if (*p == u'h') { s.length = -2; ++p; } }
        else if (*p == u'l') { s.length = 1; ++p; if (*p == u'l') { s.length = 2; ++p; } }
        else if (*p == u'z' || *p == u'j' || *p == u't') { s.length = 3; ++p; }
        else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') { s.length = 2; p += 3; }
        s.conv = *p;
        switch (s.conv) {
            case u'd': case u'i': {
                // The type read must match the type the caller passed, or this argument and those
                // after it come out wrong. short and char arrive widened to int, so they are read
                // as int and cut down afterwards: "%hd" with 70000 prints 4464.
                long long v;
                if (s.length == 2) v = va_arg(ap, long long);
                else if (s.length == 3) v = static_cast<long long>(va_arg(ap, std::ptrdiff_t));
                else if (s.length == 1) v = va_arg(ap, long);
                else v = va_arg(ap, int);
                if (s.length == -1) v = static_cast<short>(v);
                if (s.length == -2) v = static_cast<signed char>(v);
                // Negated as unsigned, because the most negative value has no positive counterpart
                // in long long and negating it there would overflow.
                unsigned long long m = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                             : static_cast<unsigned long long>(v);
                FormatInteger(out, s, m, v < 0, true);
                break;
            }
            case u'u': case u'x': case u'X': case u'o': {
                unsigned long long v;
                if (s.length == 2) v = va_arg(ap, unsigned long long);
                else if (s.length == 3) v = va_arg(ap, std::size_t);
                else if (s.length == 1) v = va_arg(ap, unsigned long);
                else v = va_arg(ap, unsigned int);
                if (s.length == -1) v = static_cast<unsigned short>(v);
                if (s.length == -2) v = static_cast<unsigned char>(v);
                FormatInteger(out, s, v, false, false);
                break;
            }
            case u'p': {
                auto v = reinterpret_cast<std::uintptr_t>(va_arg(ap, void*));
                Conversion ps = s;
                ps.conv = u'X';
                // Pointers print at full width unless the format says otherwise: two hex digits a
                // byte, so 16 where pointers have 8 bytes. A null pointer prints as all zeros.
                if (ps.precision < 0) ps.precision = int(sizeof(void*) * 2);
                FormatInteger(out, ps, v, false, false);
                break;
            }
            case u'c': {
                auto c = static_cast<char16_t>(va_arg(ap, int));
                Pad(out, std::u16string(1, c), s, false, 0);
                break;
            }
            case u's': case u'S': {
                std::u16string text;
                // An h prefix turns the meaning round: "%hs" takes a narrow string and "%hS" a
                // wide one. The other length prefixes change nothing here.
                bool narrow = (s.conv == u'S') != (s.length == -1);
                if (narrow) {
                    const char* a = va_arg(ap, const char*);
                    text = a ? FromUtf8(a) : u"(null)";
                } else {
                    const char16_t* w = va_arg(ap, const char16_t*);
                    text = w ? std::u16string(w) : u"(null)";
                }
                // Counted in UTF-16 units and applied after the conversion, so for a narrow string
                // it limits the units printed, not the bytes read. The argument must be
                // zero-terminated even when a precision is given.
                if (s.precision >= 0 && text.size() > static_cast<std::size_t>(s.precision))
                    text.resize(static_cast<std::size_t>(s.precision));
                Pad(out, text, s, false, 0);
                break;
            }
            case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
                FormatFloat(out, s, va_arg(ap, double));
                break;
            default:
                // Unknown conversion: print it as it stands, consume nothing.
                out.append(start, static_cast<std::size_t>(p - start) + (*p ? 1 : 0));
                // The format ended inside the conversion, as in "50%". Stepping back lets the
                // loop's ++p land on the terminator again instead of passing it.
                if (!*p) --p;
                break;
        }
    }
    va_end(ap);
    return out;
}

std::u16string Format(const char16_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::u16string s = FormatV(format, ap);
    va_end(ap);
    return s;
}

std::u16string ToWide(long long value) { return Format(u"%lld", value); }
std::u16string ToWideUnsigned(unsigned long long value) { return Format(u"%llu", value); }
// At least one digit is asked for, because precision 0 would print the value 0 as an empty text.
// With minDigits 4, 255 gives "00FF".
std::u16string ToWideHex(unsigned long long value, int minDigits, bool upper) {
    return Format(upper ? u"%.*llX" : u"%.*llx", minDigits < 1 ? 1 : minDigits, value);
}
// Negative `decimals` count as no precision, which gives six places.
std::u16string ToWide(double value, int decimals) { return Format(u"%.*f", decimals, value); }

std::optional<long long> ParseInteger(std::u16string_view text, int base) {
    std::string ascii;
    for (char16_t c : text) {
        // from_chars works on char, and narrowing a wider unit could turn it into a digit: U+0131
        // would become "1".
        if (c > 0x7F) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    std::string_view v = ascii;
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    // Needs at least one character after the prefix. A bare "0x" stays as it is and fails below,
    // because from_chars stops at the x.
    if (base == 16 && v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
    // One sign has been taken already, so a second one, as in "--5" or "-0x-5", is refused.
    if (v.empty() || v[0] == '+' || v[0] == '-') return std::nullopt;
    unsigned long long m = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), m, base);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
    if (negative) {
        // The negative range reaches one further than the positive: a magnitude of
        // 9223372036854775808 is accepted with a minus sign and refused without one.
        if (m > static_cast<unsigned long long>(LLONG_MAX) + 1) return std::nullopt;
        return static_cast<long long>(0ull - m);
    }
    if (m > static_cast<unsigned long long>(LLONG_MAX)) return std::nullopt;
    return static_cast<long long>(m);
}

std::optional<double> ParseDouble(std::u16string_view text) {
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    std::string_view v = ascii;
    // from_chars knows a minus sign but no plus, so the plus is removed here.
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    double d = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), d);
    // Stopping before the end means trailing characters, so "1.5x" and "1.5 " give nothing.
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
    return d;
}

}  // namespace win

int vswprintf_s(char16_t* buffer, std::size_t count, const char16_t* format, va_list args) {
    if (!buffer || count == 0) return -1;
    std::u16string s = win::FormatV(format, args);
    // One unit is kept for the terminator. With count 4, "abc" fits and returns 3, while "abcd" is
    // cut to "abc" and returns -1.
    bool cut = s.size() >= count;
    std::size_t n = cut ? count - 1 : s.size();
    std::memcpy(buffer, s.data(), n * sizeof(char16_t));
    buffer[n] = 0;
    return cut ? -1 : static_cast<int>(n);
}

int swprintf_s(char16_t* buffer, std::size_t count, const char16_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = vswprintf_s(buffer, count, format, ap);
    va_end(ap);
    return r;
}

long long _wtoi64(const char16_t* text) {
    if (!text) return 0;
    bool negative, overflow, any;
    unsigned long long m = win::ParseCLong(text, nullptr, 10, negative, overflow, any);
    return negative ? static_cast<long long>(0ull - m) : static_cast<long long>(m);
}

// Keeps the low 32 bits of the 64-bit result: "4294967297" gives 1.
int _wtoi(const char16_t* text) {
    // The run time's atoi wraps like a 32-bit int would.
    return static_cast<int>(static_cast<std::uint32_t>(_wtoi64(text)));
}

double _wtof(const char16_t* text) {
    if (!text) return 0.0;
    const char16_t* p = text;
    while (win::IsSpace(*p)) ++p;
    std::string ascii;
    // Stops at the first non-ASCII unit, which cannot belong to a number, so whatever was gathered
    // before it still counts.
    for (; *p && *p < 0x80; ++p) ascii.push_back(static_cast<char>(*p));
    std::string_view v = ascii;
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    double d = 0;
    // from_chars takes the longest prefix that is a number; nothing gives 0.
    auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
    // Returns before the sign is applied, so "-abc" gives 0.0 and not -0.0.
    if (r.ec == std::errc::invalid_argument) return 0.0;
    return negative ? -d : d;
}

// Parses in 64 bits and narrows afterwards, so that values beyond 32 bits are seen and clamped
// rather than wrapped. A null text returns 0 and leaves *end unwritten.
LONG wcstol(const char16_t* text, char16_t** end, int base) {
    if (!text) return 0;
    bool negative, overflow, any;
    const char16_t* e = nullptr;
    unsigned long long m = win::ParseCLong(text, &e, base, negative, overflow, any);
    if (end) *end = const_cast<char16_t*>(e);
    if (negative) {
        // 0x80000000 itself passes, since -2147483648 is in range. The negation below is done in
        // 64 bits, where that magnitude still fits.
        if (overflow || m > 0x80000000ull) return INT32_MIN;
        return static_cast<LONG>(0ll - static_cast<long long>(m));
    }
    if (overflow || m > 0x7FFFFFFFull) return INT32_MAX;
    return static_cast<LONG>(m);
}

ULONG wcstoul(const char16_t* text, char16_t** end, int base) {
    if (!text) return 0;
    bool negative, overflow, any;
    const char16_t* e = nullptr;
    unsigned long long m = win::ParseCLong(text, &e, base, negative, overflow, any);
    if (end) *end = const_cast<char16_t*>(e);
    // The range is tested on the magnitude, before the sign. A minus then wraps as in C: "-1"
    // gives 0xFFFFFFFF and "-2" gives 0xFFFFFFFE.
    if (overflow || m > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    auto v = static_cast<ULONG>(m);
    return negative ? static_cast<ULONG>(0u - v) : v;
}
