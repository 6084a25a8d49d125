/*
 * Builds a skin's output folder from its source folder. MakeSkin parses the description, draws and
 * encodes the pictures in memory and lists the source files to copy, and only then writes to the
 * output. Pictures, regions and copies go through WriteInside, which has Resolve check the path
 * before a file is opened. The paths written then serve to delete what the old manifest names and
 * this run did not write, and to fill the new manifest. CheckSkinSetting comes last, because the
 * names in SkinSetting.ini can be looked up only once the output is complete.
 */
#include "tools/skin_maker/maker.h"

#include <png.h>

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tools/skin_maker/painter.h"
#include "tools/skin_maker/region.h"

namespace velquin::skin_maker {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// Compares part by part, not as text, so "/out/skin" does not count as holding "/out/skin2". A
// path equal to `root` is within it. Nothing is looked up on disk, so links must be resolved by
// the caller.
bool Within(const fs::path& root, const fs::path& p) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *r != *q) return false;
    return true;
}

// The full path of `relative` under `root`, its folders created; refuses paths and
// links that lead out of `root`.
bool Resolve(const fs::path& root, const std::string& relative, fs::path& full, std::string& why) {
    auto checked = CheckRelativePath(relative, &why);
    if (!checked) return false;
    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    if (ec) {
        why = "cannot open the output folder " + root.string();
        return false;
    }
    full = base / fs::path(*checked);
    fs::create_directories(full.parent_path(), ec);
    // Follows folder links, which needs the parent to exist and so comes after the creation. If
    // "sub" links to another place, "sub/a.png" gets that place as its parent and Within fails. A
    // folder that could not be created also ends here, as canonical then sets `ec`.
    const fs::path parent = fs::canonical(full.parent_path(), ec);
    if (ec || !Within(base, parent)) {
        why = "'" + relative + "' leads out of the output folder";
        return false;
    }
    // The parent check says nothing about the last part of the path, and opening a link for
    // writing would write to its target. symlink_status looks at the link itself; a file that does
    // not exist yet passes.
    if (fs::is_symlink(fs::symlink_status(full))) {
        why = "'" + relative + "' is a link in the output folder";
        return false;
    }
    return true;
}

// libpng hands over the stream in pieces and in order; the io pointer is the vector that EncodePng
// registered.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Every row unfiltered: the drawn pictures are flat colours and smooth
// blends, which deflate compresses as well without a filter, and a picture
// whose rows need no unfiltering decodes faster, which the programs' start
// waits on. Alpha is kept when the picture has any, as the
// image library's own writer does. Empty on failure.
std::vector<std::uint8_t> EncodePng(const QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    // These two formats hold their bytes in R, G, B (, A) order on any machine, which is the order
    // png_write_row takes.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // On the heap: the error jump may not leave a local it changed readable.
    const auto out = std::make_unique<std::vector<std::uint8_t>>();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports an error by jumping back to this line, where setjmp then gives a nonzero
    // value. It has to stand before the first call that can fail, and the branch must free both
    // structs itself.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, out.get(), AppendPngBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y) png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(*out);
}

// The extension picks the format without regard to case, and one that is not listed gets PNG
// bytes. The result of save is not looked at here: a failure shows as an empty vector, which
// MakeSkin reports.
std::vector<std::uint8_t> Encode(const QImage& image, const std::string& path) {
    const std::string ext = Lower(fs::path(path).extension().string());
    if (ext == ".png") return EncodePng(image);
    const char* format = ext == ".bmp" ? "BMP" : ext == ".jpg" ? "JPG" : ext == ".ico" ? "ICO" : "PNG";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A JPEG has no alpha: it shows the picture over black.
    image.save(&buffer, format, ext == ".jpg" ? 92 : -1);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// False means that the file could not be opened. An empty file succeeds with an empty `out`, since
// inserting nothing sets a fail bit on `buf` alone.
bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::stringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    return true;
}

// SkinSetting.ini as UTF-8, whatever byte-order mark it starts with.
std::string DecodeIni(const std::string& bytes) {
    // FF FE marks little-endian UTF-16: the bytes 41 00 become the unit 0x0041, "A". Reading
    // starts behind the mark, and `i + 1 < size` drops an odd last byte instead of reading past
    // the end.
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(char16_t((unsigned char)bytes[i] | (unsigned char)bytes[i + 1] << 8));
        return QString::fromUtf16(units.data(), qsizetype(units.size())).toStdString();
    }
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFE && (unsigned char)bytes[1] == 0xFF) {
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(char16_t((unsigned char)bytes[i] << 8 | (unsigned char)bytes[i + 1]));
        return QString::fromUtf16(units.data(), qsizetype(units.size())).toStdString();
    }
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
    return bytes;
}

// The carriage return is in the default set because getline cuts only at "\n"; left in place, it
// would hide the ".png" ending of a line's last token.
std::string Trim(const std::string& s, const char* what = " \t\r") {
    const size_t a = s.find_first_not_of(what);
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(what) - a + 1);
}

}  // namespace

bool WriteInside(const fs::path& root, const std::string& relative, const std::vector<std::uint8_t>& bytes,
                 std::string& why) {
    fs::path full;
    if (!Resolve(root, relative, full, why)) return false;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // This single test covers a failed open, write or flush, because the stream keeps its fail
    // state. The old content is already gone by then, as the file was opened with trunc.
    if (!out.flush()) {
        why = "cannot write " + full.string();
        return false;
    }
    return true;
}

std::vector<Diagnostic> CheckSkinSetting(const fs::path& skinFolder) {
    std::vector<Diagnostic> problems;
    const fs::path ini = skinFolder / "SkinSetting.ini";
    std::string bytes;
    if (!ReadFile(ini, bytes)) return problems;
    const std::string text = DecodeIni(bytes);
    std::istringstream lines(text);
    std::string line;
    // The count goes up in the loop header, so lines skipped with `continue` still count and the
    // reported number matches the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string value = line.substr(eq + 1);
        // Splits at commas. For "a.png,5" (size 7) the tokens start at 0 and 6, then `a` becomes 8
        // and the loop ends. The `<=` admits an empty token after a trailing comma, which matches
        // no extension.
        for (size_t a = 0; a <= value.size();) {
            size_t b = value.find(',', a);
            if (b == std::string::npos) b = value.size();
            const std::string token = Trim(value.substr(a, b - a), " ");
            a = b + 1;
            const std::string lower = Lower(token);
            bool file = false;
            for (const char* ext : {".png", ".bmp", ".jpg", ".jpeg", ".rgn"}) {
                const std::string e(ext);
                // The strict `>` asks for at least one character before the extension, so a bare
                // ".png" is no file token. Only this comparison ignores case; the file is looked
                // up with the token's own spelling.
                file = file || (lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0);
            }
            if (!file) continue;
            std::string why;
            auto rel = CheckRelativePath(token, &why);
            if (!rel) {
                problems.push_back({ini.string(), number, why});
            } else if (!fs::is_regular_file(skinFolder / fs::path(*rel))) {
                problems.push_back({ini.string(), number, "'" + token + "' is not in the skin"});
            }
        }
    }
    return problems;
}

bool MakeSkin(const MakeOptions& options, MakeReport& report, std::vector<Diagnostic>& errors) {
    auto fail = [&](const std::string& file, int line, const std::string& message) {
        errors.push_back({file, line, message});
        return false;
    };
    std::error_code ec;
    if (!fs::is_directory(options.source)) return fail(options.source.string(), 0, "no such skin folder");
    const fs::path descriptionFile = options.source / options.description;
    Description d;
    Diagnostic error;
    if (!ParseDescriptionFile(descriptionFile, d, error)) {
        errors.push_back(error);
        return false;
    }

    // Draw everything first, so that a failing run leaves the output as it was.
    std::map<std::string, std::vector<std::uint8_t>> drawn;  // relative path -> bytes
    std::vector<std::pair<std::string, QImage>> sheet;
    for (const Picture& p : d.pictures) {
        for (const std::string& state : p.DrawnStates()) {
            const QImage image = DrawPicture(p, state);
            const std::string path = p.PathFor(state);
            drawn[path] = Encode(image, path);
            if (drawn[path].empty()) return fail(p.file, p.line, "cannot encode '" + path + "'");
            sheet.emplace_back(path, image);
            // The region path does not depend on the state, so with several states the region of
            // the last one drawn is what stays in the map.
            if (!p.regionPath.empty())
                drawn[p.regionPath] = RegionData(RegionFromImage(image, p.regionAlpha));
        }
    }
    // Compared in lower case because "Button.png" and "button.png" are one file on a file system
    // that ignores case.
    std::set<std::string> drawnLower;
    for (const auto& [path, bytes] : drawn) drawnLower.insert(Lower(path));

    // Every other file of the source folder ships as it is; hidden files stay behind.
    std::set<fs::path> descriptions;
    // Made canonical so that a file included by another spelling, such as one with "..", still
    // matches when the folder walk meets it.
    for (const auto& f : d.files) descriptions.insert(fs::weakly_canonical(f, ec));
    std::vector<std::pair<fs::path, std::string>> copies;
    for (auto it = fs::recursive_directory_iterator(options.source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Skipping the entry alone would not be enough: the iterator would still go into the
            // hidden folder on the next step.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || descriptions.count(fs::weakly_canonical(it->path(), ec))) continue;
        const std::string rel = fs::relative(it->path(), options.source, ec).generic_string();
        std::string why;
        if (!CheckRelativePath(rel, &why)) return fail(it->path().string(), 0, why);
        if (drawnLower.count(Lower(rel)))
            return fail(it->path().string(), 0, "'" + rel + "' is drawn by the description and also lies in the source folder");
        copies.emplace_back(it->path(), rel);
    }
    // Each pass ends with increment, which sets `ec` anew, so this tells of a listing that broke
    // off and not of an earlier call in the loop body.
    if (ec) return fail(options.source.string(), 0, "cannot list the skin folder");

    fs::create_directories(options.output, ec);
    if (!fs::is_directory(options.output)) return fail(options.output.string(), 0, "cannot create the output folder");
    std::set<std::string> written;
    for (const auto& [path, bytes] : drawn) {
        std::string why;
        if (!WriteInside(options.output, path, bytes, why)) return fail(options.output.string(), 0, why);
        report.drawn.push_back(path);
        written.insert(path);
    }
    for (const auto& [from, rel] : copies) {
        std::string bytes, why;
        if (!ReadFile(from, bytes)) return fail(from.string(), 0, "cannot read");
        if (!WriteInside(options.output, rel, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), why))
            return fail(options.output.string(), 0, why);
        report.copied.push_back(rel);
        written.insert(rel);
    }

    if (!options.manifest.empty()) {
        std::string old;
        if (ReadFile(options.manifest, old)) {
            std::istringstream lines(old);
            for (std::string rel; std::getline(lines, rel);) {
                std::string why;
                // The manifest is plain text from disk, so its lines pass the path check again
                // before anything is deleted by them. Paths written in this run are kept.
                if (rel.empty() || written.count(rel) || !CheckRelativePath(rel, &why)) continue;
                const fs::path full = options.output / fs::path(rel);
                // symlink_status does not follow a link, so a link put in place of the old file is
                // left alone. A file that is already gone is not reported as removed.
                if (fs::is_regular_file(fs::symlink_status(full)) && fs::remove(full, ec)) report.removed.push_back(rel);
            }
        }
        std::string list;
        for (const auto& rel : written) list += rel + "\n";
        if (!options.manifest.parent_path().empty()) fs::create_directories(options.manifest.parent_path(), ec);
        std::ofstream out(options.manifest, std::ios::binary | std::ios::trunc);
        if (!(out << list)) return fail(options.manifest.string(), 0, "cannot write the manifest");
    }

    if (!options.contactSheet.empty()) {
        if (!ContactSheet(sheet).save(QString::fromStdString(options.contactSheet.string()), "PNG"))
            return fail(options.contactSheet.string(), 0, "cannot write the contact sheet");
    }

    // The output is checked, not the source, because the drawn pictures exist only there. A
    // missing name makes the run fail although the files have been written by now.
    const auto missing = CheckSkinSetting(options.output);
    errors.insert(errors.end(), missing.begin(), missing.end());
    return missing.empty();
}

}  // namespace velquin::skin_maker
