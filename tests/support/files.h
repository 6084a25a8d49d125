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

// A solid picture of that size, written as PNG.
inline void WritePng(const std::filesystem::path& path, int w, int h, QRgb color = 0xFF336699u) {
    std::filesystem::create_directories(path.parent_path());
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(color);
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
}

}  // namespace velquin::test
