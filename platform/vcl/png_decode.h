#pragma once
// The PNG reader the pictures decode with: libpng straight into the picture's
// rows, without the image library's format plugin in between.
#include <QByteArray>
#include <QImage>

namespace vcl::detail {

// The file's pixels in ARGB32 (RGB32 when it has no alpha), 8 bits a channel
// whatever the file holds; a null image for bytes that are not a whole,
// intact PNG or a picture past the image library's allocation limit. Each
// chunk's CRC is checked; the zlib stream's own checksum, which repeats what
// the CRCs of its chunks already cover, is not computed.
QImage DecodePng(const QByteArray& bytes);

// Rows top to bottom - 1 of the file's pixels, as DecodePng gives them; the
// rows below are not inflated. Asked to pack, rows that are all opaque come
// in RGB888, three bytes a pixel of the same colours, until a row that is
// not: the whole band then comes as DecodePng gives it. A null image for a
// band outside the picture, an interlaced file (its rows come in passes)
// unless all of it is asked for unpacked, and what DecodePng fails. With bottom the picture's height the file is
// checked to its end, as DecodePng checks it.
QImage DecodePngRows(const QByteArray& bytes, int top, int bottom, bool packOpaque);

// The picture's size when the bytes are a whole PNG by their chunks: the
// signature, a valid header first, each critical chunk's CRC, no unknown
// critical chunk, a palette where one is needed, image data and the end
// chunk. An invalid size otherwise. Nothing is inflated: it costs one pass
// over the file's bytes, and what it accepts DecodePng decodes unless the
// compressed stream itself is damaged under valid CRCs.
QSize CheckPng(const QByteArray& bytes);

}  // namespace vcl::detail
