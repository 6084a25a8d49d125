// Files that tests write and read back: settings, skin and language files,
// and small solid pictures.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win/text.h"

namespace velquin::test {

inline std::u16string U(const std::filesystem::path& p) { return win::FromUtf8(p.string()); }

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The value of a key in one section of a plain-text INI file, such as a
// control's entry in a SkinSetting.ini (other sections use the same control
// names); empty when it is missing.
inline std::string SectionValue(const std::filesystem::path& file, const std::string& section,
                                const std::string& name) {
    const std::string text = ReadText(file);
    std::size_t at = text.find("[" + section + "]");
    if (at == std::string::npos) return {};
    const std::size_t end = text.find("\n[", at);
    at = text.find("\n" + name + "=", at);
    if (at == std::string::npos || (end != std::string::npos && at > end)) return {};
    const std::size_t start = at + name.size() + 2;
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// Sets key=value in a plain-text INI file where the key already stands,
// keeping the file's line ends; the key must be there.
inline void SetIniKey(const std::filesystem::path& path, const std::string& key, const std::string& value) {
    std::string text = ReadText(path);
    const std::size_t at = text.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
    WriteText(path, text);
}

// A solid picture of that size, written as PNG.
inline void WritePng(const std::filesystem::path& path, int w, int h, QRgb color = 0xFF336699u) {
    std::filesystem::create_directories(path.parent_path());
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
}

}  // namespace velquin::test
