/*
 * Converts text between UTF-8 and UTF-16 by way of an array of 32-bit code points, built on one
 * function that decodes a sequence and one that encodes a code point. Utf8ToUtf16 counts,
 * allocates, decodes and then narrows; Utf16ToUtf8 widens and then encodes. Both allocate the
 * array even when the caller asks only for a size. An output count is set on success alone, so a
 * failed call leaves the caller's count as it was.
 */
#include "shared/settings/utf_convert.h"

#include <new>
#include <vector>

void SwapBytes16(std::uint16_t* units, std::size_t count) {
    // The shifts work on int, so the cast has to drop the bits above 16: 0x1234 gives 0x123412,
    // which is cut to 0x3412.
    for (std::size_t i = 0; i < count; ++i) units[i] = static_cast<std::uint16_t>((units[i] >> 8) | (units[i] << 8));
}

void SwapBytes32(std::uint32_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v = units[i];
        units[i] = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
}

int Utf8_GetSequenceLength(std::uint8_t lead, int* length) {
    int n;
    if (lead < 0x80) n = 1;
    else if (lead < 0xC0) return 1;
    else if (lead < 0xE0) n = 2;
    else if (lead < 0xF0) n = 3;
    else if (lead < 0xF8) n = 4;
    else if (lead < 0xFC) n = 5;
    else if (lead < 0xFE) n = 6;
    else return 1;
    *length = n;
    return 0;
}

int Utf8_DecodeSequence(const std::uint8_t* bytes, std::size_t available, std::uint32_t* codePoint,
                        int* length) {
    int n = 0;
    if (available == 0 || Utf8_GetSequenceLength(bytes[0], &n) != 0) return 1;
    *length = n;
    // The length is already set, so a counting caller can step on without a look at the
    // continuation bytes or at available.
    if (!codePoint) return 0;
    // A sequence cut short by the end of the data is as bad as a wrong byte.
    if (static_cast<std::size_t>(n) > available) return n;
    static constexpr std::uint8_t kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    // The mask strips the length bits of the lead byte, and each further byte adds six bits. For
    // E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    std::uint32_t cp = bytes[0] & kLeadMask[n];
    for (int i = 1; i < n; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return n;
        cp = (cp << 6) | (bytes[i] & 0x3Fu);
    }
    *codePoint = cp;
    return 0;
}

int Utf8_DecodeCodePoints(const std::uint8_t* bytes, std::size_t count, std::uint32_t* codePoints,
                          std::size_t* outCount) {
    std::size_t pos = 0, n = 0;
    while (pos < count) {
        std::uint32_t cp = 0;
        int len = 0;
        if (Utf8_DecodeSequence(bytes + pos, count - pos, codePoints ? &cp : nullptr, &len) != 0) return 2;
        if (codePoints) codePoints[n] = cp;
        pos += static_cast<std::size_t>(len);
        ++n;
    }
    *outCount = n;
    return 0;
}

int CodePointsToUtf16(const std::uint32_t* codePoints, std::size_t count, char16_t* units,
                      std::size_t* outCount) {
    if (units) {
        for (std::size_t i = 0; i < count; ++i) {
            if (codePoints[i] > 0xFFFF) return 1;
            units[i] = static_cast<char16_t>(codePoints[i]);
        }
    }
    *outCount = count;
    return 0;
}

int Utf8ToUtf16(const std::uint8_t* bytes, std::size_t count, char16_t* units, std::size_t* outCount) {
    std::size_t n = 0;
    // This pass tests lead bytes only. A sequence cut short at the end still counts as one, as pos
    // may step past count, and the decode below then fails with 3: the bytes E2 82 give n = 1
    // here.
    if (Utf8_DecodeCodePoints(bytes, count, nullptr, &n) != 0) return 1;
    std::vector<std::uint32_t> cps;
    try {
        cps.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    std::size_t decoded = 0;
    if (Utf8_DecodeCodePoints(bytes, count, cps.data(), &decoded) != 0) return 3;
    std::size_t written = 0;
    if (CodePointsToUtf16(cps.data(), decoded, units, &written) != 0) return 4;
    *outCount = written;
    return 0;
}

int Utf8_EncodeCodePoint(std::uint32_t codePoint, std::uint8_t* bytes, int* length) {
    int n;
    if (codePoint <= 0x7F) n = 1;
    else if (codePoint <= 0x7FF) n = 2;
    else if (codePoint <= 0xFFFF) n = 3;
    else if (codePoint <= 0x1FFFFF) n = 4;
    else if (codePoint <= 0x3FFFFFF) n = 5;
    else if (codePoint <= 0x7FFFFFFF) n = 6;
    else return 1;
    *length = n;
    if (!bytes) return 0;
    static constexpr std::uint8_t kLead[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Filled from the last byte back, because the low six bits come off first. For U+20AC the loop
    // writes AC, then 82, and leaves 2, which joins the lead mark E0 as E2.
    for (int i = n - 1; i > 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    bytes[0] = static_cast<std::uint8_t>(kLead[n] | codePoint);
    return 0;
}

int Utf8_EncodeCodePoints(const std::uint32_t* codePoints, std::size_t count, std::uint8_t* bytes,
                          std::size_t* outCount) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int len = 0;
        if (Utf8_EncodeCodePoint(codePoints[i], bytes ? bytes + total : nullptr, &len) != 0) return 1;
        total += static_cast<std::size_t>(len);
    }
    *outCount = total;
    return 0;
}

int Utf16ToCodePoints(const char16_t* units, std::size_t count, std::uint32_t* codePoints,
                      std::size_t* outCount) {
    if (codePoints)
        for (std::size_t i = 0; i < count; ++i) codePoints[i] = units[i];
    *outCount = count;
    return 0;
}

int Utf16ToUtf8(const char16_t* units, std::size_t count, std::uint8_t* bytes, std::size_t* outCount) {
    std::vector<std::uint32_t> cps;
    try {
        // One slot for each unit is enough, since widening joins no units.
        cps.assign(count, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    std::size_t n = 0;
    if (Utf16ToCodePoints(units, count, cps.data(), &n) != 0) return 2;
    std::size_t total = 0;
    if (Utf8_EncodeCodePoints(cps.data(), n, bytes, &total) != 0) return 3;
    *outCount = total;
    return 0;
}
