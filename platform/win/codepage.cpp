/*
 * Converts text between UTF-16 and either Windows-1252 or UTF-8. Both directions check the
 * arguments, settle the input length, convert, and then either report the size needed or fill the
 * caller's buffer. The buffer is written only once the whole result is known to fit, so a failed
 * call leaves it untouched.
 */
#include "platform/win/codepage.h"

#include <cstring>
#include <string>

#include "platform/win/text.h"

namespace {

// 0x80 to 0x9F of Windows-1252; the five unassigned bytes map to the C1 control
// of the same value, as the platform's table does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t FromCp1252(unsigned char b) {
    // Outside 0x80 to 0x9F the byte value already is the UTF-16 unit: 0xE9 stays U+00E9, while
    // 0x80 takes entry 0, U+20AC.
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
}

// The byte of a character in Windows-1252; false for one it lacks.
bool ToCp1252(char16_t c, unsigned char& b) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        b = static_cast<unsigned char>(c);
        return true;
    }
    // The position in the table gives the byte: U+2022 is entry 21, so it becomes 0x95. U+0081 is
    // found as itself, but U+0080 has no entry and counts as lacking.
    for (unsigned i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) {
            b = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    return false;
}

bool IsAscii(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte,
                        char16_t* wide, int cchWideChar) {
    if (!multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !wide) || (codePage != CP_ACP && codePage != CP_UTF8) || (flags & ~MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1, "abc" counts as 4 bytes. With an explicit length, zeros inside the text are
    // converted like other bytes and no terminator is added.
    std::size_t n = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(cbMultiByte);

    // Single-byte text converts straight into the caller's buffer.
    if (codePage == CP_ACP || IsAscii(multiByte, n)) {
        if (cchWideChar == 0) return static_cast<int>(n);
        if (n > static_cast<std::size_t>(cchWideChar)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // ASCII bytes mean the same in both code pages, so this one loop also serves UTF-8 input
        // without high bytes.
        for (std::size_t i = 0; i < n; ++i) wide[i] = FromCp1252(static_cast<unsigned char>(multiByte[i]));
        return static_cast<int>(n);
    }
    std::u16string converted;
    if (!(flags & MB_ERR_INVALID_CHARS)) {
        converted = win::FromUtf8(std::string_view(multiByte, n));
    } else if (!win::FromUtf8Strict(std::string_view(multiByte, n), converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The size is known only after converting, as bytes and units differ: the three bytes E2 82 AC
    // make one unit, a four-byte sequence makes two.
    if (cchWideChar == 0) return static_cast<int>(converted.size());
    if (converted.size() > static_cast<std::size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, converted.data(), converted.size() * sizeof(char16_t));
    return static_cast<int>(converted.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int cchWideChar, char* multiByte,
                        int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar) {
    if (!wide || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && !multiByte) ||
        (codePage != CP_ACP && codePage != CP_UTF8) || flags != 0 || defaultChar ||
        (codePage == CP_UTF8 && usedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t n = cchWideChar == -1 ? win::WideLength(wide) + 1 : static_cast<std::size_t>(cchWideChar);
    std::string converted;
    if (codePage == CP_UTF8) {
        converted = win::ToUtf8(std::u16string_view(wide, n));
    } else {
        bool defaulted = false;
        converted.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // ToCp1252 leaves b alone when it fails, so the "?" stands. Units are taken singly, so
            // a surrogate pair gives two of them.
            unsigned char b = '?';
            if (!ToCp1252(wide[i], b)) defaulted = true;
            converted[i] = static_cast<char>(b);
        }
        // Set before the size checks, so a size query or a buffer that is too small reports it
        // too.
        if (usedDefaultChar) *usedDefaultChar = defaulted ? TRUE : FALSE;
    }
    if (cbMultiByte == 0) return static_cast<int>(converted.size());
    if (converted.size() > static_cast<std::size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}
