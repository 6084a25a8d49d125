// Text helpers of the layer: UTF-16 <-> UTF-8, bounded printf-style formatting
// on wide strings, and locale-independent number parsing and printing.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD; never fails.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16. Each maximal bad subsequence (a stray byte, an overlong,
// surrogate-coded or truncated sequence) becomes one U+FFFD; never fails.
std::u16string FromUtf8(std::string_view text);
// The same for text that must be well-formed UTF-8 throughout: false, and out
// undefined, at the first subsequence that FromUtf8 would replace.
bool FromUtf8Strict(std::string_view text, std::u16string& out);

// Length of a zero-terminated wide string.
std::size_t WideLength(const char16_t* text);

// ASCII-only letter-case folding, as the system compares names, keys and
// switches.
char16_t ToUpperAscii(char16_t c);
char16_t ToLowerAscii(char16_t c);
std::u16string ToUpperAscii(std::u16string_view text);
std::u16string ToLowerAscii(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);
// Negative, zero or positive like wcsicmp, ASCII letters folded to upper case.
int CompareNoCase(std::u16string_view a, std::u16string_view b);

// printf-style formatting into a wide string. Conversions: d i u x X o c s S p
// f F e E g G and %%, with flags - + space # 0, width and precision (numbers or
// *), and the length prefixes h hh l ll z j t I64. %s takes a const char16_t*,
// %S a const char* (UTF-8), as the wide printf of the platform does; a null
// string prints "(null)".
std::u16string FormatV(const char16_t* format, va_list args);
std::u16string Format(const char16_t* format, ...);

// Decimal or hexadecimal text of a number, C locale.
std::u16string ToWide(long long value);
std::u16string ToWideUnsigned(unsigned long long value);
std::u16string ToWideHex(unsigned long long value, int minDigits = 0, bool upper = true);
std::u16string ToWide(double value, int decimals);

// Strict parse: the whole text must be one number (optional sign, then digits of
// the base; base 16 accepts an optional 0x). Empty, partial or out-of-range text
// gives nothing.
std::optional<long long> ParseInteger(std::u16string_view text, int base = 10);
std::optional<double> ParseDouble(std::u16string_view text);

}  // namespace win

// Bounded printf into a caller's buffer of `count` units, always zero-terminated
// when count > 0. Returns the number of units written, or -1 when the text was
// cut to fit.
int swprintf_s(char16_t* buffer, std::size_t count, const char16_t* format, ...);
int vswprintf_s(char16_t* buffer, std::size_t count, const char16_t* format, va_list args);

// The C run time's wide conversions, on UTF-16 text: leading white space, an
// optional sign, digits up to the first other character; no digits give 0.
int _wtoi(const char16_t* text);
long long _wtoi64(const char16_t* text);
double _wtof(const char16_t* text);
// wcstol with the base rules of the C library (base 0 guesses 8, 10 or 16; 16
// accepts "0x"). The value saturates at the 32-bit limits, as a 32-bit long
// does.
LONG wcstol(const char16_t* text, char16_t** end, int base);
ULONG wcstoul(const char16_t* text, char16_t** end, int base);
