/*
 * Checks names and paths before files or folders are changed, and clears away folders that have
 * become empty. The name tests look at the text alone, while IsLinkFreeBelow asks the file system
 * about each level. RemoveEmptyFolders relies on both before it deletes anything.
 */
#include "shared/install/safe_names.h"

#include "platform/win/files.h"

bool IsSingleName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    // A colon could start a drive prefix or name an alternate data stream, so it is refused along
    // with both kinds of slash.
    for (char16_t c : name)
        if (c == u'\\' || c == u'/' || c == u':' || c < 0x20) return false;
    return true;
}

namespace INSTALL_MGR {

bool IsFolderPathName(const std::u16string& name) {
    if (name.empty()) return false;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = name.find(u'\\', at);
        // An empty piece fails IsSingleName, which is what rejects "\a", "a\" and "a\\b". After a
        // trailing backslash, at equals the size and substr yields that empty piece.
        if (!IsSingleName(name.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at)))
            return false;
        if (end == std::u16string::npos) return true;
        at = end + 1;
    }
}

std::u16string FirstFolderLevel(const std::u16string& name) { return name.substr(0, name.find(u'\\')); }

std::u16string LastFolderLevel(const std::u16string& name) {
    const std::size_t at = name.find_last_of(u'\\');
    return at == std::u16string::npos ? name : name.substr(at + 1);
}

std::u16string JoinPath(std::u16string base, const std::u16string& relative) {
    if (base.empty() || base.back() != u'\\') base.push_back(u'\\');
    return base + relative;
}

// Base itself is not tested, only the levels below it. For "A\B" the loop asks about base\A and
// then base\A\B, so a link in the middle is found before anything behind it is looked at.
bool IsLinkFreeBelow(std::u16string base, const std::u16string& relative) {
    if (base.empty() || base.back() != u'\\') base.push_back(u'\\');
    std::u16string path = base;
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t end = relative.find(u'\\', at);
        const std::size_t stop = end == std::u16string::npos ? relative.size() : end;
        // Empty pieces are skipped, so an empty relative path or a doubled backslash adds no
        // level.
        if (stop > at) {
            path += relative.substr(at, stop - at);
            const DWORD attributes = GetFileAttributesW(path.c_str());
            // Nothing exists below a missing part, so nothing there can lead out.
            if (attributes == INVALID_FILE_ATTRIBUTES) return true;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
            path.push_back(u'\\');
        }
        if (end == std::u16string::npos) break;
        at = end + 1;
    }
    return true;
}

void RemoveEmptyFolders(const std::u16string& base, const std::u16string& relative) {
    if (!IsFolderPathName(relative) || !IsLinkFreeBelow(base, relative)) return;
    std::u16string level = relative;
    while (!level.empty()) {
        const std::u16string path = JoinPath(base, level);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // A level that is already missing is passed over, and its parent is still tried.
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return;
            // A folder that still holds something stays, and so do those above it.
            if (!RemoveDirectoryW(path.c_str())) return;
        }
        const std::size_t cut = level.find_last_of(u'\\');
        if (cut == std::u16string::npos) break;
        // Cuts off the deepest level: "A\B\C" is followed by "A\B" and then "A", after which no
        // backslash is left and the loop ends.
        level.resize(cut);
    }
}

}  // namespace INSTALL_MGR
