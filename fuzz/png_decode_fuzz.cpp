// The pictures' PNG reader: any bytes give a picture or none, never a read
// past the file or a row past the picture; the check by chunks passes every
// file that decodes.
#include <QByteArray>
#include <QImageReader>

#include <cstdint>

#include "platform/vcl/png_decode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Pictures of up to 1 MB, so that a header asking for a huge one is
    // turned down at once: millions of runs of pictures of every size up to
    // the usual limit leave the sanitizer's allocator holding more memory
    // than a run may use, though none of it is live.
    QImageReader::setAllocationLimit(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage image = vcl::detail::DecodePng(bytes);
    // The check at the load never refuses a file that decodes, nor gives
    // it another size.
    const QSize checked = vcl::detail::CheckPng(bytes);
    if (!image.isNull() && checked != image.size()) __builtin_trap();
    if (!image.isNull()) {
        // Every row is there to read.
        volatile std::uint8_t sink = image.constScanLine(image.height() - 1)[image.bytesPerLine() - 1];
        (void)sink;
    }
    return 0;
}
