// Picture paths, picture loading and the image appliers.
#include <algorithm>
#include <unordered_set>

#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_detail.h"
#include "shared/skins/skin_mgr.h"

namespace SKIN_MGR {

namespace detail {

// Turns the picture names stored in a skin's component entries into file paths, and loads those
// pictures into image controls. A lookup finds the entry, PictureField picks one of its names by
// number, and JoinSkinPath builds the path or refuses a name that would leave the skin folder. An
// empty path is the shared answer for a missing entry, an unknown number, a blank name and a
// refused one. The appliers then load the picture, place the control, or both, as the flags ask,
// while the list builders only collect paths.
bool LeavesSkinFolder(const std::u16string& token) {
    if (token.empty()) return false;
    // Catches rooted names such as "\a.bmp", and network names such as "\\server\share", which
    // begin the same way.
    if (token[0] == u'\\' || token[0] == u'/') return true;
    // A colon in second place is a drive prefix, so "C:\a.bmp" and the drive-relative "C:a.bmp"
    // are both refused.
    if (token.size() >= 2 && token[1] == u':') return true;
    std::size_t start = 0;
    // Walks the parts between separators of either kind. For "a\..\b" the first part is [0,1) and
    // the second [2,4), which is ".." and ends the search. The last part sets start to size + 1,
    // which ends the loop.
    while (start <= token.size()) {
        std::size_t end = token.find_first_of(u"\\/", start);
        if (end == std::u16string::npos) end = token.size();
        // The whole part must equal "..", so "a..b.bmp" passes, while "a\..\b.bmp" is refused even
        // though it would end up inside the folder.
        if (token.compare(start, end - start, u"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// Root "D:\Skins", skin "Blue" and token "Main\a.bmp" give "D:\Skins\Blue\Main\a.bmp". A blank
// token returns quietly; a refused one also writes a debug line.
std::u16string JoinSkinPath(const std::u16string& skinRoot, const std::u16string& skinName, const std::u16string& token) {
    if (token.empty()) return {};
    if (LeavesSkinFolder(token)) {
        std::u16string line(u"***** Skin picture name refused, it leaves the skin folder: ");
        line.append(token);
        OutputDebugStringW(line.c_str());
        return {};
    }
    std::u16string path(skinRoot);
    // The empty test must come first, because back() on an empty string is undefined.
    if (path.empty() || path.back() != u'\\') path.push_back(u'\\');
    path.append(skinName).append(u"\\").append(token);
    return path;
}

// The numbers are a contract with the callers, which pass 4, 5, 10 and 11 as literals;
// PictureFileNames also counts up to 12, so a new number needs that bound raised too. The pointer
// refers into the entry and lives no longer than it does.
const std::u16string* PictureField(const CComponentSkin& e, int pictureNumber) {
    switch (pictureNumber) {
        case 0: return &e.m_ImageFile1;
        case 1: return &e.m_ImageFile2;
        case 2: return &e.m_ImageFile3;
        case 3: return &e.m_ImageFile4;
        case 4: return &e.m_StateImageFile1;
        case 5: return &e.m_StateImageFile2;
        case 6: return &e.m_StateImageFile3;
        case 7: return &e.m_StateImageFile4;
        case 8: return &e.m_ScrollBarImageFile1;
        case 9: return &e.m_ScrollBarImageFile2;
        case 10: return &e.m_ImageXSFile;
        case 11: return &e.m_LinkerImageFile;
        case 12: return &e.m_ChartImageFile;
        default: return nullptr;
    }
}

}  // namespace detail

namespace {

// A damaged or unreadable file leaves the picture as it was; the cache logs it.
void LoadIfExists(TImage* image, const std::u16string& path) {
    PictureCache().LoadIfExists(image, path);
}

}  // namespace

std::u16string CSkinMgr::Get_ImageFileName(std::u16string skinRoot, std::u16string skinName, std::u16string componentName,
                                           std::u16string sectionName, int pictureNumber) {
    // skinName is not moved like the other two, because the join below still needs it.
    CComponentSkin* e = Get_ComponentSkin(skinName, std::move(componentName), std::move(sectionName));
    if (!e) return {};
    const std::u16string* token = detail::PictureField(*e, pictureNumber);
    if (!token || token->empty()) return {};
    return detail::JoinSkinPath(skinRoot, skinName, *token);
}

namespace {

// The entries' pictures by picture number, each file once; with `sections`
// only each entry's lowest-numbered picture, of the entries of those sections
// and of each section's first picture link.
std::vector<std::u16string> PictureFileNames(const CSkin* skin, const std::u16string& skinRoot,
                                             const std::vector<std::u16string>* sections) {
    std::vector<std::u16string> paths;
    // An unknown skin yields an empty list rather than an error.
    if (!skin) return paths;
    const bool firstOnly = sections != nullptr;
    // Compares paths as exact text, so two spellings of one file that differ in case count as two.
    std::unordered_set<std::u16string> seen;
    std::unordered_set<const CComponentSkin*> done;
    if (firstOnly) {
        // Entries to be skipped are put into `done` beforehand, so the main loop needs only one
        // test. The order of the component list decides which link of a section is the first.
        std::unordered_set<std::u16string> linked;
        for (const CComponentSkin* e : skin->m_ComponentSkinList) {
            const bool listed = std::find(sections->begin(), sections->end(), e->m_SectionName) != sections->end();
            // A link list shows one link at a time, its first one to begin with.
            const bool laterLink = e->m_ComponentType == SKIN_TYPE_IMAGELINKER && !linked.insert(e->m_SectionName).second;
            if (!listed || laterLink) done.insert(e);
        }
    }
    // The number is the outer loop, so entry A with pictures 0 and 1 and entry B with picture 0
    // come out as A0, B0, A1.
    for (int n = 0; n <= 12; ++n) {
        for (const CComponentSkin* e : skin->m_ComponentSkinList) {
            if (firstOnly && done.count(e)) continue;
            const std::u16string* token = detail::PictureField(*e, n);
            if (!token || token->empty()) continue;
            // Marked before the path is built, so a refused name uses up the entry's turn and no
            // higher number takes its place.
            if (firstOnly) done.insert(e);
            std::u16string path = detail::JoinSkinPath(skinRoot, skin->m_SkinName, *token);
            // A refused name has no path; there is nothing to decode.
            if (path.empty()) continue;
            // insert copies the path into the set, which leaves the original free to be moved into
            // the list.
            if (seen.insert(path).second) paths.push_back(std::move(path));
        }
    }
    return paths;
}

}  // namespace

std::vector<std::u16string> CSkinMgr::Get_PictureFileNames(std::u16string skinRoot, std::u16string skinName) {
    // Picture by picture number: every entry's first picture (the one a
    // control shows at the start) comes before the others.
    return PictureFileNames(Find_Skin(std::move(skinName)), skinRoot, nullptr);
}

// An empty sectionNames gives an empty list, not the whole skin, because the pointer passed on is
// still non-null.
std::vector<std::u16string> CSkinMgr::Get_FirstPictureFileNames(std::u16string skinRoot, std::u16string skinName,
                                                                const std::vector<std::u16string>& sectionNames) {
    return PictureFileNames(Find_Skin(std::move(skinName)), skinRoot, &sectionNames);
}

std::u16string CSkinMgr::Make_SkinFilePath(std::u16string skinRoot, std::u16string skinName, std::u16string fileToken) {
    return detail::JoinSkinPath(skinRoot, skinName, fileToken);
}

void CSkinMgr::Set_ImageFileSkin(TImage* image, int flags, std::u16string skinRoot, std::u16string skinName,
                                 std::u16string sectionName) {
    std::u16string name = image->Name;
    // Looked up before the flags are read, so a refused name is logged even when only the position
    // is applied.
    std::u16string path = Get_ImageFileName(skinRoot, skinName, name, sectionName, 10);
    if (flags & SKIN_APPLY_PICTURE) LoadIfExists(image, path);
    if (flags & SKIN_APPLY_POSITION) Set_ControlBounds(image, Get_ComponentPosition(skinName, name, sectionName));
}

// Fills the link for a later Load_ImageFile. Without a path the link keeps its earlier file name,
// but its position is overwritten all the same.
void CSkinMgr::Get_ImageLinker(CImageLinkerComponent& link, std::u16string skinRoot, std::u16string skinName,
                               std::u16string sectionName) {
    if (link.m_ComponentName.empty()) return;
    std::u16string path = Get_ImageFileName(skinRoot, skinName, link.m_ComponentName, sectionName, 11);
    if (!path.empty()) link.m_ImageFileName = path;
    _POSITION_DATA p = Get_ComponentPosition(skinName, link.m_ComponentName, sectionName);
    link.m_Left = p.m_Left;
    link.m_Top = p.m_Top;
    link.m_Width = p.m_Width;
    link.m_Height = p.m_Height;
}

void Load_ImageFile(TImage* image, const CImageLinkerComponent& link) {
    if (link.m_ImageFileName.empty()) return;
    LoadIfExists(image, link.m_ImageFileName);
    Set_ControlBounds(image, {link.m_Left, link.m_Top, link.m_Width, link.m_Height});
    // Handles waiting messages, so the new picture can be painted now; other event handlers may
    // run before this call returns.
    Application->ProcessMessages();
}

namespace {

void ApplyPicture(CSkinMgr& skins, TImage* image, const std::u16string& path, const std::u16string& skinName,
                  const std::u16string& sectionName, int flags) {
    if (flags & SKIN_APPLY_PICTURE) LoadIfExists(image, path);
    if (flags & SKIN_APPLY_POSITION) Set_ControlBounds(image, skins.Get_ComponentPosition(skinName, image->Name, sectionName));
}

}  // namespace

// A state outside 0 to 3, or one without a usable path, falls back to picture 0: state 2 with a
// blank m_ImageFile3 uses m_ImageFile1.
void CSkinMgr::Set_ImageSkin(TImage* image, int state, std::u16string skinRoot, std::u16string skinName,
                             std::u16string sectionName, int flags) {
    std::u16string name = image->Name;
    std::u16string path;
    if (state >= 0 && state <= 3) path = Get_ImageFileName(skinRoot, skinName, name, sectionName, state);
    if (path.empty()) path = Get_ImageFileName(skinRoot, skinName, name, sectionName, 0);
    ApplyPicture(*this, image, path, skinName, sectionName, flags);
}

// Off is picture 4 and on is picture 5; unlike Set_ImageSkin, there is no fallback from one to the
// other.
void CSkinMgr::Set_ImageStateSkin(TImage* image, bool on, std::u16string skinRoot, std::u16string skinName,
                                  std::u16string sectionName, int flags) {
    std::u16string path = Get_ImageFileName(skinRoot, skinName, image->Name, sectionName, on ? 5 : 4);
    ApplyPicture(*this, image, path, skinName, sectionName, flags);
}

void CSkinMgr::Set_Image4SSkin(TImage* image, int state, std::u16string skinRoot, std::u16string skinName,
                               std::u16string sectionName, int flags) {
    std::u16string path;
    // Here the state is itself the picture number. Any other value leaves the path empty, yet the
    // position can still be applied.
    if (state >= 4 && state <= 7) path = Get_ImageFileName(skinRoot, skinName, image->Name, sectionName, state);
    ApplyPicture(*this, image, path, skinName, sectionName, flags);
}

}  // namespace SKIN_MGR
