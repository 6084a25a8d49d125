// What the sections of the picture classes share among themselves.
#pragma once

#include <QRgb>

#include <atomic>
#include <cstddef>
#include <filesystem>

class QFile;
class QImage;

namespace vcl::detail {

// Opens a picture file for reading; inside the system root never through a
// link.
bool OpenPictureFile(QFile& file, const std::filesystem::path& path);

// A pixel as the picture holds it, unpremultiplied.
QRgb PixelAt(const QImage& image, int x, int y);

// Files decoded into pixels since the start, for the tests.
extern std::atomic<std::size_t> g_Decodes;

}  // namespace vcl::detail
