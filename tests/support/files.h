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
