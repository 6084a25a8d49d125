// The registry's dump: the stored tree as text in the .reg style.
#include "platform/win/registry.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/win/registry_detail.h"
#include "platform/win/text.h"

namespace {

// Renders stored keys and values as text, a line for each key and each value. RegistryDump gets
// the whole tree from StoredTree in one call and keeps its order, joining each value's name, the
// label from TypeName and the text from DumpData. DumpData chooses a form by type and size and
// falls back to Hex, so a number of the wrong length still shows its bytes.
std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Without the cast to an unsigned byte, a negative char would be sign-extended and print
        // as ffffffff.
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", unsigned(std::uint8_t(bytes[i])));
        out += buf;
    }
    return out;
}

std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE: return "REG_NONE";
        case REG_SZ: return "REG_SZ";
        case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case REG_BINARY: return "REG_BINARY";
        // REG_DWORD_LITTLE_ENDIAN has the same number, so it prints under this name too.
        case REG_DWORD: return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
        case REG_LINK: return "REG_LINK";
        case REG_MULTI_SZ: return "REG_MULTI_SZ";
        case REG_QWORD: return "REG_QWORD";
        default: return "type(" + std::to_string(type) + ")";
    }
}

std::string DumpData(DWORD type, const std::string& data) {
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        std::u16string text = win::BytesToWide(data);
        std::string out;
        std::size_t pos = 0;
        do {
            std::size_t end = std::min(text.find(u'\0', pos), text.size());
            // An empty string ends the list: "a\0b\0\0" gives "a","b" and stops with pos at 4.
            if (type == REG_MULTI_SZ && end == pos) break;
            if (pos) out += ",";
            out += "\"" + win::ToUtf8(std::u16string_view(text).substr(pos, end - pos)) + "\"";
            pos = end + 1;
        } while (type == REG_MULTI_SZ && pos < text.size());
        // the stored size, when it is not just the text and its terminators
        std::size_t expected = (type == REG_MULTI_SZ ? pos + 1 : pos) * 2;
        // "ab" with its terminator is 6 bytes, as expected; stored without it, the text is
        // followed by [4 bytes].
        if (data.size() != expected) out += " [" + std::to_string(data.size()) + " bytes]";
        return out;
    }
    if ((type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) && data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        // Bytes 00 00 00 01 load as 0x01000000 on a little-endian machine; the swap prints
        // 0x00000001.
        if (type == REG_DWORD_BIG_ENDIAN) v = __builtin_bswap32(v);
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08x", v);
        return buf;
    }
    if (type == REG_QWORD && data.size() == 8) {
        unsigned long long v = 0;
        std::memcpy(&v, data.data(), 8);
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%016llx", v);
        return buf;
    }
    return Hex(data);
}

}  // namespace

namespace win {

std::string RegistryDump(HKEY root, std::u16string_view path) {
    std::string out;
    for (const StoredKey& key : StoredTree(root, path)) {
        out += "[" + ToUtf8(key.path) + "]\n";
        for (const StoredValue& v : key.values) {
            std::string name = ToUtf8(v.name);
            // The key's default value has an empty name and is written as an unquoted @.
            out += (name.empty() ? std::string("@") : "\"" + name + "\"") + "=" + TypeName(v.type) + ":" +
                   DumpData(v.type, v.data) + "\n";
        }
    }
    return out;
}

}  // namespace win
