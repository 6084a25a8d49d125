#pragma once
// The icon-file reader the icons decode with: PNG pictures and 32-bit or
// 24-bit bitmaps; the image library's icon reader takes the other kinds.
#include <QByteArray>
#include <QImage>

#include <optional>

namespace vcl::detail {

// The largest picture of an icon file's bytes, the first of equal ones, as
// the image library's icon reader gives it but with a 24-bit picture's mask
// honoured; nothing when a picture is of a kind this reader leaves to that
// one, or the file is not whole.
std::optional<QImage> DecodeIconFile(const QByteArray& file);

// Whether the bytes hold the whole directory their header claims. The image
// library's reader tries every entry a longer one names, with a warning for
// each one past the end.
bool IconDirectoryFits(const QByteArray& file);

}  // namespace vcl::detail
