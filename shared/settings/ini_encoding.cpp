// Byte-order mark detection and the six decoders of a loaded file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/win/codepage.h"
#include "shared/settings/ini_detail.h"
#include "shared/settings/ini_mgr.h"
#include "shared/settings/string_helpers.h"
#include "shared/settings/utf_convert.h"

namespace REGINI_MGR {

namespace {

// Reads the bytes as 16-bit units of the given order; an odd last byte becomes
// a unit of its own with a zero high byte.
std::u16string Units16(const BYTE* text, std::size_t count, bool bigEndian) {
    std::u16string units((count + 1) / 2, u'\0');
    std::memcpy(units.data(), text, count & ~std::size_t{1});
    if (bigEndian) SwapBytes16(reinterpret_cast<std::uint16_t*>(units.data()), count / 2);
    if (count % 2) units.back() = text[count - 1];
    return units;
}

bool IsAsciiRun(const BYTE* bytes, std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < count; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

// The line rule's trim (spaces at both ends, then CR) of an ASCII piece, widened.
std::u16string TrimmedAscii(const BYTE* bytes, std::size_t count) {
    const auto trim = [&](BYTE c) {
        while (count && bytes[0] == c) ++bytes, --count;
        while (count && bytes[count - 1] == c) --count;
    };
    trim(' ');
    trim('\r');
    return std::u16string(bytes, bytes + count);
}

}  // namespace

int CIniMgr::Encoding_InForce() const { return m_ForceEncoding == 1 ? m_ForcedEncoding : m_Encoding; }

BYTE* CIniMgr::Detect_Encoding(BYTE* text, std::size_t& count) {
    auto take = [&](int encoding, std::size_t markLength) {
        m_Encoding = encoding;
        count -= markLength;
        return text + markLength;
    };
    if (count < 2) return take(INI_ENCODING_ANSI, 0);
    if (count >= 4 && text[0] == 0xFF && text[1] == 0xFE && text[2] == 0 && text[3] == 0)
        return take(INI_ENCODING_UTF32LE, 4);
    if (count >= 4 && text[0] == 0 && text[1] == 0 && text[2] == 0xFE && text[3] == 0xFF)
        return take(INI_ENCODING_UTF32BE, 4);
    if (count >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) return take(INI_ENCODING_UTF8, 3);
    if (text[0] == 0xFF && text[1] == 0xFE) return take(INI_ENCODING_UTF16LE, 2);
    if (text[0] == 0xFE && text[1] == 0xFF) return take(INI_ENCODING_UTF16BE, 2);
    return take(INI_ENCODING_ANSI, 0);
}

int CIniMgr::Decode_Text(BYTE* text, std::size_t count) {
    switch (Encoding_InForce()) {
        case INI_ENCODING_ANSI: return Decode_Ansi(text, count);
        case INI_ENCODING_UTF8: return Decode_Utf8(text, count);
        case INI_ENCODING_UTF16LE: return Decode_Utf16LE(text, count);
        case INI_ENCODING_UTF16BE: return Decode_Utf16BE(text, count);
        case INI_ENCODING_UTF32LE: return Decode_Utf32LE(text, count);
        case INI_ENCODING_UTF32BE: return Decode_Utf32BE(text, count);
        default: return -1;
    }
}

int CIniMgr::Decode_Ansi(BYTE* text, std::size_t count) {
    const void* nul = count ? std::memchr(text, 0, count) : nullptr;
    const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const BYTE*>(nul) - text) : count;
    if (detail::EndsBeforeLast(end, count)) return INI_DECODE_ENDS_AT_NUL;
    // Lines go straight into the list; a failure takes them out again.
    const std::size_t before = m_Lines.size();
    try {
        m_Lines.reserve(before + static_cast<std::size_t>(std::count(text, text + end, BYTE('\n'))) + 1);
        std::u16string wide;
        std::size_t pos = 0;
        while (pos < end) {
            const void* found = std::memchr(text + pos, '\n', end - pos);
            const std::size_t lf = found ? static_cast<std::size_t>(static_cast<const BYTE*>(found) - text) : end;
            const std::size_t length = lf - pos;
            if (length > 0) {
                // Plain ASCII reads the same in either code page: widen it as it
                // stands, which is what nearly every line of our files is.
                if (IsAsciiRun(text + pos, length)) {
                    m_Lines.emplace_back(TrimmedAscii(text + pos, length));
                    pos = lf + 1;
                    continue;
                }
                // Per line: UTF-8 when the whole line is well-formed UTF-8,
                // else the ANSI code page. A line of Windows-1252 letters can
                // step through as UTF-8 by its lead bytes alone; read as UTF-8
                // its letters would be replaced, and a save would write the
                // replacements over a line nobody changed.
                const char* bytes = reinterpret_cast<const char*>(text + pos);
                wide.resize(length + 2);
                int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length),
                                                wide.data(), static_cast<int>(wide.size()));
                const bool ansi = units <= 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION;
                if (ansi)
                    units = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), wide.data(),
                                                static_cast<int>(wide.size()));
                if (units <= 0) {
                    m_Lines.resize(before);
                    return 1;
                }
                m_Lines.emplace_back(detail::TrimPiece(std::u16string_view(wide.data(), static_cast<std::size_t>(units))));
                if (ansi) m_AnsiLines.push_back(m_Lines.back());
            }
            pos = lf + 1;
        }
        std::sort(m_AnsiLines.begin(), m_AnsiLines.end());
        m_AnsiLines.erase(std::unique(m_AnsiLines.begin(), m_AnsiLines.end()), m_AnsiLines.end());
    } catch (const std::bad_alloc&) {
        m_Lines.resize(before);
        m_AnsiLines.clear();
        return 1;
    }
    return 0;
}

// One pass with the results of the two conversions of the whole text: 1 for
// any byte that cannot begin a sequence, a bad continuation byte or a sequence
// cut short (the counting conversion fails on those, wherever they stand),
// else 3 for a character above U+FFFF.
int CIniMgr::Decode_Utf8(BYTE* text, std::size_t count) {
    std::u16string wide;
    try {
        wide.resize(count);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    static constexpr std::uint8_t kLeadMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    std::size_t units = 0;
    bool aboveBmp = false;
    for (std::size_t pos = 0; pos < count;) {
        if (text[pos] < 0x80) {
            wide[units++] = text[pos++];
            continue;
        }
        int n = 0;
        if (Utf8_GetSequenceLength(text[pos], &n) != 0) return 1;
        if (static_cast<std::size_t>(n) > count - pos) return 1;
        std::uint32_t cp = text[pos] & kLeadMask[n];
        for (int i = 1; i < n; ++i) {
            const BYTE next = text[pos + static_cast<std::size_t>(i)];
            if ((next & 0xC0) != 0x80) return 1;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (cp > 0xFFFF) aboveBmp = true;
        wide[units++] = static_cast<char16_t>(cp);
        pos += static_cast<std::size_t>(n);
    }
    if (aboveBmp) return 3;
    return Append_Lines(wide.data(), units);
}

int CIniMgr::Decode_Utf16LE(BYTE* text, std::size_t count) {
    const std::u16string units = Units16(text, count, false);
    return Append_Lines(units.data(), units.size());
}

int CIniMgr::Decode_Utf16BE(BYTE* text, std::size_t count) {
    const std::u16string units = Units16(text, count, true);
    return Append_Lines(units.data(), units.size());
}

int CIniMgr::Decode_Utf32LE(BYTE* text, std::size_t count) {
    if (count % 4 != 0) return 1;
    const std::size_t n = count / 4;
    std::vector<std::uint32_t> wide32(n);
    // An empty vector's data() may be null, which memcpy must not get.
    if (n) std::memcpy(wide32.data(), text, count);
    for (std::uint32_t unit : wide32)
        if (unit > 0xFFFF) return 2;
    std::u16string units;
    try {
        units.resize(n);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    for (std::size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(wide32[i]);
    return Append_Lines(units.data(), units.size());
}

int CIniMgr::Decode_Utf32BE(BYTE* text, std::size_t count) {
    if (count % 4 != 0) return 1;
    if (count == 0) return Decode_Utf32LE(text, count);
    std::vector<std::uint32_t> wide32(count / 4);
    std::memcpy(wide32.data(), text, count);
    SwapBytes32(wide32.data(), wide32.size());
    std::memcpy(text, wide32.data(), count);
    return Decode_Utf32LE(text, count);
}

}  // namespace REGINI_MGR
