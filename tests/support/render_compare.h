// A render held against the reference picture committed for it: the same
// size and every pixel the same. Where they differ the fault names how many
// pixels and where, and a picture of the differences is left beside the
// render. VELQUIN_LOOKS_RECORD=1 writes the renders as the new references
// instead (after a change of looks that is meant).
#pragma once

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace velquin::test {

// Where the committed references live.
inline std::filesystem::path ReferenceFolder() {
    return std::filesystem::path(VELQUIN_SOURCE_DIR) / "tests" / "data" / "looks";
}

struct PixelDifference {
    int Count = 0;  // pixels that differ in any channel
    QRect Box;      // the smallest rectangle that holds them
    bool SizeDiffers = false;
    bool Same() const { return Count == 0 && !SizeDiffers; }
};

inline PixelDifference Compare(const QImage& render, const QImage& reference, QImage* marked = nullptr) {
    PixelDifference d;
    const QImage a = render.convertToFormat(QImage::Format_ARGB32);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size()) {
        d.SizeDiffers = true;
        return d;
    }
    if (marked) *marked = a.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // A fully transparent pixel is the same whatever colour it holds.
            if (pa[x] == pb[x] || (qAlpha(pa[x]) == 0 && qAlpha(pb[x]) == 0)) continue;
            ++d.Count;
            d.Box |= QRect(x, y, 1, 1);
            if (marked) marked->setPixel(x, y, qRgb(255, 0, 255));
        }
    }
    return d;
}

inline std::string DescribeDifference(const PixelDifference& d, const QImage& render, const QImage& reference) {
    if (d.SizeDiffers)
        return "it is " + std::to_string(render.width()) + "x" + std::to_string(render.height()) +
               ", its reference " + std::to_string(reference.width()) + "x" + std::to_string(reference.height());
    return std::to_string(d.Count) + " pixels differ from its reference, within " + std::to_string(d.Box.x()) + "," +
           std::to_string(d.Box.y()) + " " + std::to_string(d.Box.width()) + "x" + std::to_string(d.Box.height());
}

// What the committed references were drawn with: pixel for pixel, another
// Qt, FreeType, fontconfig or font fails every one of them.
inline constexpr char kReferencesDrawnWith[] =
    "Qt 6.4.2, FreeType 2.12.1, fontconfig 2.14.1 and the DejaVu Sans 2.37 fonts of Debian 12";

// What a failure against the references says once, after its lines: how to
// take a change that is meant.
inline std::string RecordAdvice() {
    return "A change of looks that is meant: run the test again with VELQUIN_LOOKS_RECORD=1 to record new "
           "references in " + ReferenceFolder().string() + " and commit them (CONTRIBUTING.md). They were drawn with " +
           kReferencesDrawnWith + "; with other versions every render differs.";
}

// Holds the render against tests/data/looks/NAME.png; the fault, if any.
// The marked picture goes to DIFFS/NAME.diff.png.
inline std::optional<std::string> CheckAgainstReference(const QImage& render, const std::string& name,
                                                        const std::filesystem::path& diffs) {
    const std::filesystem::path reference = ReferenceFolder() / (name + ".png");
    const char* record = std::getenv("VELQUIN_LOOKS_RECORD");
    if (record && std::string(record) == "1") {
        std::filesystem::create_directories(ReferenceFolder());
        // Opaque renders keep no alpha channel, which keeps the files small.
        const QImage kept = render.hasAlphaChannel() && render.convertToFormat(QImage::Format_RGB32)
                                                                 .convertToFormat(QImage::Format_ARGB32) != render
                                ? render
                                : render.convertToFormat(QImage::Format_RGB32);
        if (!kept.save(QString::fromStdString(reference.string()), "PNG", 0)) return name + ": reference not written";
        return std::nullopt;
    }
    QImage expected;
    if (!expected.load(QString::fromStdString(reference.string()), "PNG"))
        return name + ": no reference picture " + reference.string();
    QImage marked;
    const PixelDifference d = Compare(render, expected, &marked);
    if (d.Same()) return std::nullopt;
    if (!d.SizeDiffers) marked.save(QString::fromStdString((diffs / (name + ".diff.png")).string()), "PNG");
    return name + ": " + DescribeDifference(d, render, expected);
}

}  // namespace velquin::test
