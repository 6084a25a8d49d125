// Writing a document back: the byte form of each encoding, the plain save and
// the encrypted save. Both build the whole file in memory and replace the target
// in one step, so a failed save leaves the old file whole.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/codepage.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/settings/crypto.h"
#include "shared/settings/ini_detail.h"
#include "shared/settings/ini_mgr.h"
#include "shared/settings/utf_convert.h"

namespace REGINI_MGR {

namespace {

constexpr std::string_view kMarks[] = {
    {},                    // ANSI
    {"\xEF\xBB\xBF", 3},   // UTF-8
    {"\xFF\xFE", 2},       // UTF-16LE
    {"\xFE\xFF", 2},       // UTF-16BE
    {"\xFF\xFE\0\0", 4},   // UTF-32LE
    {"\0\0\xFE\xFF", 4},   // UTF-32BE
};

// A line read through the ANSI code page, in that code page again; false when
// it was not read so or holds a character the code page lacks.
bool AppendAnsiLine(std::string& image, const std::vector<std::u16string>& ansiLines, std::u16string_view text) {
    if (ansiLines.empty() || text.empty() || !std::binary_search(ansiLines.begin(), ansiLines.end(), text)) return false;
    const int units = static_cast<int>(text.size());
    BOOL defaulted = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, &defaulted);
    if (n <= 0 || defaulted) return false;
    const std::size_t at = image.size();
    image.resize(at + static_cast<std::size_t>(n));
    return WideCharToMultiByte(CP_ACP, 0, text.data(), units, image.data() + at, n, nullptr, &defaulted) == n;
}

// Whether bytes begin as a file with a byte-order mark does.
bool BeginsWithMark(std::string_view bytes) {
    for (std::size_t form = INI_ENCODING_UTF8; form <= INI_ENCODING_UTF32BE; ++form)
        if (bytes.substr(0, kMarks[form].size()) == kMarks[form]) return true;
    return false;
}

// Appends one line in the encoding's byte form; false when it cannot be encoded.
bool AppendLine(std::string& image, int encoding, std::u16string_view text) {
    switch (encoding) {
        case INI_ENCODING_UTF8: {
            std::size_t n = 0;
            if (Utf16ToUtf8(text.data(), text.size(), nullptr, &n) != 0) return false;
            const std::size_t at = image.size();
            image.resize(at + n);
            return Utf16ToUtf8(text.data(), text.size(), reinterpret_cast<std::uint8_t*>(image.data() + at), &n) == 0;
        }
        case INI_ENCODING_UTF16LE:
        case INI_ENCODING_UTF16BE: {
            const std::size_t at = image.size();
            image.resize(at + 2 * text.size());
            char* out = image.data() + at;
            if (encoding == INI_ENCODING_UTF16BE) {
                for (char16_t u : text) {
                    *out++ = static_cast<char>(u >> 8);
                    *out++ = static_cast<char>(u & 0xFF);
                }
            } else {
                for (char16_t u : text) {
                    *out++ = static_cast<char>(u & 0xFF);
                    *out++ = static_cast<char>(u >> 8);
                }
            }
            return true;
        }
        case INI_ENCODING_UTF32LE:
        case INI_ENCODING_UTF32BE: {
            const bool big = encoding == INI_ENCODING_UTF32BE;
            for (char16_t u : text) {
                const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8), 0, 0};
                if (big) image.append({b[3], b[2], b[1], b[0]});
                else image.append(b, 4);
            }
            return true;
        }
        default: {
            // No mark: ASCII byte for byte; other characters as UTF-8, which the
            // loader's per-line test reads back unchanged (but a line read in
            // the ANSI code page goes back in it, AppendAnsiLine).
            char16_t any = 0;
            for (char16_t u : text) any |= u;
            if (any >= 0x80) {
                image += win::ToUtf8(text);
                return true;
            }
            const std::size_t at = image.size();
            image.resize(at + text.size());
            std::transform(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                           [](char16_t u) { return static_cast<char>(u); });
            return true;
        }
    }
}

// True when no line holds a character above U+007F; four units a step.
bool AllAscii(const std::vector<std::u16string>& lines) {
    std::uint64_t any = 0;
    for (const std::u16string& line : lines) {
        const char16_t* p = line.data();
        std::size_t n = line.size();
        for (; n >= 4; p += 4, n -= 4) {
            std::uint64_t w;
            std::memcpy(&w, p, sizeof w);
            any |= w;
        }
        for (; n > 0; ++p, --n) any |= *p;
    }
    return (any & 0xFF80FF80FF80FF80ull) == 0;
}

// Writes `n` ASCII units at `out` as bytes, four a step; returns the end.
char* NarrowAscii(const char16_t* p, std::size_t n, char* out) {
    static_assert(std::endian::native == std::endian::little);
    for (; n >= 4; p += 4, n -= 4, out += 4) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        w = (w | (w >> 8)) & 0x0000FFFF0000FFFFull;
        w = (w | (w >> 16)) & 0x00000000FFFFFFFFull;
        const auto bytes = static_cast<std::uint32_t>(w);
        std::memcpy(out, &bytes, sizeof bytes);
    }
    for (; n > 0; --n) *out++ = static_cast<char>(*p++);
    return out;
}

}  // namespace

std::uint64_t& detail::ImagesBuilt() {
    thread_local std::uint64_t count = 0;
    return count;
}

int CIniMgr::Build_Image(std::string& image) const {
    ++detail::ImagesBuilt();
    int encoding = Encoding_InForce();
    const bool marked = encoding >= INI_ENCODING_UTF8 && encoding <= INI_ENCODING_UTF32BE;
    // Text without a mark that begins with U+FEFF would begin with the UTF-8
    // mark and be read back as UTF-8: write it in that form throughout, so
    // that it loads again, with the character as its mark.
    if (!marked && !m_Lines.empty() && !m_Lines.front().empty() && m_Lines.front().front() == u'\uFEFF')
        encoding = INI_ENCODING_UTF8;
    try {
        image.clear();
        std::size_t units = 0;
        for (const std::u16string& line : m_Lines) units += line.size() + 2;
        const std::size_t unitBytes = encoding == INI_ENCODING_UTF16LE || encoding == INI_ENCODING_UTF16BE ? 2
                                      : encoding == INI_ENCODING_UTF32LE || encoding == INI_ENCODING_UTF32BE ? 4
                                                                                                             : 1;
        image.reserve(4 + units * unitBytes);
        if (marked) image.append(kMarks[encoding]);
        // ASCII is the same bytes unmarked and in UTF-8, and nearly every
        // document we save is all ASCII: one pass, without a step per line.
        if (unitBytes == 1 && AllAscii(m_Lines)) {
            const std::size_t at = image.size();
            image.resize(at + units);
            char* out = image.data() + at;
            for (const std::u16string& line : m_Lines) {
                out = NarrowAscii(line.data(), line.size(), out);
                if (line.size() != 2 || line[0] != u'\r' || line[1] != u'\n') {
                    *out++ = '\r';
                    *out++ = '\n';
                }
            }
            image.resize(static_cast<std::size_t>(out - image.data()));
            return 0;
        }
        const bool ansi = encoding == INI_ENCODING_ANSI;
        for (const std::u16string& line : m_Lines) {
            // Every line ends in exactly one CR LF.
            if (!(ansi && AppendAnsiLine(image, m_AnsiLines, line)) && !AppendLine(image, encoding, line)) return 3;
            // A file without a mark must not begin with one: a first line of
            // the code page that would (its blank or spaced lead trimmed away)
            // goes as UTF-8, which reads back as the same text.
            if (ansi && &line == &m_Lines.front() && BeginsWithMark(image)) {
                image.clear();
                if (!AppendLine(image, encoding, line)) return 3;
            }
            if (line != u"\r\n" && !AppendLine(image, encoding, u"\r\n")) return 3;
        }
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

int CIniMgr::Write_File() {
    if (m_Refused) return 2;
    if (m_Lines.empty()) return 1;
    std::string image;
    if (Build_Image(image) != 0) return 2;
    return win::ReplaceFileAtomically(m_FileName, image) == ERROR_SUCCESS ? 0 : 2;
}

int CIniMgr::Write_EncryptedFile(const char* key, BYTE keyLength) {
    if (m_Refused) return 6;
    if (m_Lines.empty()) return 1;
    std::string plain;
    if (int r = Build_Image(plain)) return r;
    if (plain.size() > 0x7FFFFFF0) return 2;
    const int plainLength = static_cast<int>(plain.size());
    const int expected = (plainLength / 8 + 1) * 8;
    std::string image;
    try {
        image.assign(kEncryptedFileMarkerLength + static_cast<std::size_t>(expected), '\0');
    } catch (const std::bad_alloc&) {
        return 2;
    }
    std::memcpy(image.data(), kEncryptedFileMarker, kEncryptedFileMarkerLength);
    BYTE* body = reinterpret_cast<BYTE*>(image.data()) + kEncryptedFileMarkerLength;
    int encrypted = expected;
    if (DesEncrypt(reinterpret_cast<const BYTE*>(plain.data()), plainLength, body, &encrypted, key, keyLength) != 0)
        return 4;
    if (encrypted != expected) return 5;
    return win::ReplaceFileAtomically(m_FileName, image) == ERROR_SUCCESS ? 0 : 6;
}

}  // namespace REGINI_MGR
