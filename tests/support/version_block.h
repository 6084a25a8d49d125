// A file's version block and its texts, read as a tool reads them: the
// block through GetFileVersionInfoW, each text through VerQueryValueW.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/resources.h"

namespace velquin::test {

// The file's version block; empty when it has none or it cannot be read.
inline std::vector<unsigned char> VersionBlock(const std::u16string& path) {
    std::vector<unsigned char> block(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    if (!block.empty() && !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        block.clear();
    return block;
}

// The text at the path in the block, or nothing when the query fails.
inline std::optional<std::u16string> VersionText(const std::vector<unsigned char>& block, const char16_t* path) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path, &value, &length)) return std::nullopt;
    const auto* text = static_cast<const char16_t*>(value);
    // The length counts the terminating zero.
    if (length == 0 || text[length - 1] != 0) return u"<not a zero-ended text>";
    return std::u16string(text, length - 1);
}

// The block's language and code page as "0409 04E4", or "" when its
// translation is missing or not 4 bytes.
inline std::string VersionTranslation(const std::vector<unsigned char>& block) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length) || length != 4) return "";
    WORD words[2];
    std::memcpy(words, value, sizeof words);
    char text[16];
    std::snprintf(text, sizeof text, "%04X %04X", words[0], words[1]);
    return text;
}

}  // namespace velquin::test
