/*
 * Rewrites names between Windows and Linux shape without looking at the disk: Z: is the Linux
 * root, and other letters are drive_ folders under the system root. The way back knows only drive
 * C, so a path under drive_d returns as a Z: name.
 */
#include "platform/vcl/paths.h"

#include "platform/win/files.h"
#include "platform/win/text.h"

namespace vcl::detail {

// TODO(remove when win::MapPath and win::UnmapPath land): a stand-in for the
// file layer's mapping, without its case-insensitive lookup.
std::string MapFilePath(const std::u16string& windowsPath) {
    std::u16string p = windowsPath;
    for (auto& c : p)
        if (c == u'\\') c = u'/';
    if (p.size() >= 2 && p[1] == u':') {
        char16_t drive = win::ToUpperAscii(p[0]);
        std::u16string rest = p.substr(2);
        if (drive == u'Z') return win::ToUtf8(rest.empty() ? u"/" : rest);
        // c:\a.txt becomes drive_c/a.txt under the system root.
        std::string root = (win::SystemRoot() / ("drive_" + std::string(1, char(drive - u'A' + 'a')))).string();
        return root + win::ToUtf8(rest);
    }
    return win::ToUtf8(p);
}

std::u16string UnmapFilePath(const std::string& linuxPath) {
    std::string driveC = (win::SystemRoot() / "drive_c").string();
    std::u16string out;
    if (linuxPath.rfind(driveC, 0) == 0)
        out = u"C:" + win::FromUtf8(linuxPath.substr(driveC.size()));
    else
        out = u"Z:" + win::FromUtf8(linuxPath);
    for (auto& c : out)
        if (c == u'/') c = u'\\';
    // Drive C's own folder leaves a bare C:, which Windows reads as that drive's current
    // directory, not its root.
    if (out.size() == 2) out += u'\\';
    return out;
}

}  // namespace vcl::detail
