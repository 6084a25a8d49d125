// The skin store, its loader and the queries.
#include "shared/skins/skin_mgr.h"

#include <memory>
#include <new>

#include "platform/vcl/controls.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/install/install_mgr.h"
#include "shared/settings/ini_mgr.h"

namespace SKIN_MGR {

// --- CSkin ---

CSkin::CSkin(std::u16string skinName) : m_SkinName(std::move(skinName)) {}

// The skin owns its entries; pointers from Find_ComponentSkin and Get_PadComponentSkins end with
// it.
CSkin::~CSkin() {
    for (CComponentSkin* entry : m_ComponentSkinList) delete entry;
}

int CSkin::Add_ComponentSkin(std::u16string componentName, std::u16string skinValue, std::u16string sectionName) {
    // The first entry of a pair wins; a later value for it is dropped, not merged.
    if (Find_ComponentSkin(componentName, sectionName)) return 1;
    auto* entry = new (std::nothrow) CComponentSkin(std::move(componentName), std::move(skinValue), std::move(sectionName));
    if (!entry) return 2;
    m_ComponentSkinList.push_back(entry);
    // Runs after push_back, so that the index sees a list that already contains the entry.
    m_Index.Added(m_ComponentSkinList, entry);
    return 0;
}

// List and index must change hands together, since the index describes that one list. Entry
// pointers stay valid, but the other skin now deletes them.
void CSkin::Adopt(CSkin& other) {
    std::swap(m_ComponentSkinList, other.m_ComponentSkinList);
    std::swap(m_Index, other.m_Index);
}

CComponentSkin* CSkin::Find_ComponentSkin(const std::u16string& componentName, const std::u16string& sectionName) {
    return m_Index.Find(m_ComponentSkinList, componentName, sectionName);
}

// Section names must match exactly here, case included, unlike skin names. The list isn't cleared
// first, so a caller can collect several sections.
int CSkin::Get_PadComponentSkins(std::u16string sectionName, std::vector<CComponentSkin*>& list) {
    for (CComponentSkin* entry : m_ComponentSkinList)
        if (entry->m_SectionName == sectionName && entry->m_IsPadComponent != 0) list.push_back(entry);
    return 0;
}

// --- CSkinMgr: store and loading ---

namespace {

// An empty folder becomes "\" alone, and one ending in "/" still gets a backslash.
std::u16string WithBackslash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'\\') folder.push_back(u'\\');
    return folder;
}

// Root "C:\skins", skin "Blue" and file "a.ini" give "C:\skins\Blue\a.ini".
std::u16string SkinFilePath(const std::u16string& skinRoot, const std::u16string& skinName,
                            const std::u16string& fileName) {
    std::u16string path = WithBackslash(skinRoot);
    path.append(skinName).append(u"\\").append(fileName);
    return path;
}

}  // namespace

CSkinMgr::CSkinMgr() = default;

CSkinMgr::~CSkinMgr() {
    for (CSkin* skin : m_SkinList) delete skin;
}

CSkin* CSkinMgr::Find_Skin(std::u16string skinName) {
    for (CSkin* skin : m_SkinList)
        // Skin names fold "a" to "z" only, as the ASCII comparison does.
        if (win::EqualsNoCase(skin->m_SkinName, skinName)) return skin;
    return nullptr;
}

// A name that differs only in ASCII case returns the held skin, which keeps its first spelling.
// Null means that the allocation failed.
CSkin* CSkinMgr::Add_Skin(std::u16string skinName) {
    if (CSkin* held = Find_Skin(skinName)) return held;
    auto* skin = new (std::nothrow) CSkin(std::move(skinName));
    if (!skin) return nullptr;
    m_SkinList.push_back(skin);
    return skin;
}

int CSkinMgr::Load_Skins(std::u16string skinRoot, std::u16string fileName, std::vector<std::u16string> sectionNames,
                         const char* key, BYTE keyLength) {
    std::vector<std::u16string> folders;
    if (INSTALL_MGR::CInstallMgr::GetSubFolderNames(skinRoot, folders) != 0) return 1;
    for (const std::u16string& folder : folders) {
        const int ret = Load_Skin(skinRoot, folder, fileName, sectionNames, key, keyLength);
        // A folder that is no skin (a cache, a backup) must not stop the start.
        if (ret == 5) {
            std::u16string line(u"***** Skin folder skipped, it holds no ");
            line.append(fileName).append(u": ").append(WithBackslash(skinRoot)).append(folder);
            OutputDebugStringW(line.c_str());
            continue;
        }
        // The first real failure ends the run; skins loaded before it stay in the store.
        if (ret != 0) return ret;
    }
    return 0;
}

int CSkinMgr::Load_Skin(std::u16string skinRoot, std::u16string skinName, std::u16string fileName,
                        const std::vector<std::u16string>& sectionNames, const char* key, BYTE keyLength) {
    return Load_SkinFile(std::move(skinRoot), std::move(skinName), std::move(fileName), sectionNames, key, keyLength,
                         false);
}

// Passes no key, so the file is read as plain text.
int CSkinMgr::Prefetch_Skin(std::u16string skinRoot, std::u16string skinName, std::u16string fileName,
                            const std::vector<std::u16string>& sectionNames) {
    return Load_SkinFile(std::move(skinRoot), std::move(skinName), std::move(fileName), sectionNames, nullptr, 0,
                         true);
}

// Checks the name and the file before it touches the store, so code 5 leaves no empty skin behind.
// Codes 3 and 4 come after Add_Skin: the skin can then be found although this call added no
// entries.
int CSkinMgr::Load_SkinFile(std::u16string skinRoot, std::u16string skinName, std::u16string fileName,
                            const std::vector<std::u16string>& sectionNames, const char* key, BYTE keyLength,
                            bool prefetch) {
    // A name is one folder level: a layout file's name must not reach elsewhere.
    if (skinName.empty() || skinName == u"." || skinName == u".." ||
        skinName.find_first_of(u"\\/:") != std::u16string::npos)
        return 5;
    const std::u16string path = SkinFilePath(skinRoot, skinName, fileName);
    if (!FileExists(path)) return 5;
    CSkin* skin = Add_Skin(skinName);
    if (!skin) return 2;
    // Entries built ahead fit only a skin that holds none yet.
    const bool fresh = skin->m_ComponentSkinList.empty();
    std::unique_ptr<REGINI_MGR::CIniMgr> ini(new (std::nothrow) REGINI_MGR::CIniMgr());
    if (!ini) return 3;
    int loaded;
    // A null key or a zero length selects the plain readers; the key must be set before the
    // encrypted load.
    if (key && keyLength != 0) {
        ini->Set_Key(key, keyLength);
        loaded = ini->Load_EncryptedFile(path);
    } else {
        loaded = prefetch ? ini->Read_Ahead(path) : ini->Load_File(path);
    }
    if (loaded != 0) return 4;
    // The short way: when entries built ahead are adopted, the loop below is skipped. Otherwise
    // they are built from the document just loaded.
    if (!prefetch && REGINI_MGR::Adopt_Prefetched(*skin, fresh, *ini, sectionNames)) return 0;
    for (const std::u16string& section : sectionNames) {
        std::vector<std::u16string> keys;
        ini->Get_SectionKeys(section, keys);
        // Each key of a section names a component and its value is the skin text. Code 1 is
        // harmless here: loading a skin again adds the missing pairs and keeps the held ones.
        for (const std::u16string& name : keys) skin->Add_ComponentSkin(name, ini->Read_Value(section, name), section);
    }
    // Must come last, because it gives the settings object away, and the loop above still reads
    // from it.
    if (prefetch) REGINI_MGR::Hold_Prefetch(m_Prefetched, *skin, fresh, std::move(ini), sectionNames);
    return 0;
}

// Passes the store as well as the held list, because the offered skins have to leave the store,
// whose destructor deletes what it still lists.
void CSkinMgr::Offer_PrefetchedSkins() { REGINI_MGR::Offer_HeldPrefetches(m_SkinList, m_Prefetched); }

// Results are dropped on purpose: a folder that can't be prefetched is simply left to the normal
// load. The held name is compared exactly, case included.
void CSkinMgr::Prefetch_Skins(const std::u16string& skinRoot, const std::u16string& fileName,
                              const std::vector<std::u16string>& sectionNames, const std::u16string& held) {
    std::vector<std::u16string> folders;
    if (INSTALL_MGR::CInstallMgr::GetSubFolderNames(skinRoot, folders) != 0) return;
    for (const std::u16string& folder : folders)
        if (folder != held) Prefetch_Skin(skinRoot, folder, fileName, sectionNames);
}

// --- Queries ---

CComponentSkin* CSkinMgr::Get_ComponentSkin(std::u16string skinName, std::u16string componentName,
                                            std::u16string sectionName) {
    // An unknown skin and an unknown component both give null, so callers can't tell them apart.
    CSkin* skin = Find_Skin(std::move(skinName));
    return skin ? skin->Find_ComponentSkin(std::move(componentName), std::move(sectionName)) : nullptr;
}

// Without an entry the four fields keep their -1, which Set_ControlBounds reads as "leave alone".
_POSITION_DATA CSkinMgr::Get_ComponentPosition(std::u16string skinName, std::u16string componentName,
                                               std::u16string sectionName) {
    _POSITION_DATA position;
    if (CComponentSkin* e = Get_ComponentSkin(std::move(skinName), std::move(componentName), std::move(sectionName)))
        position = {e->m_Left, e->m_Top, e->m_Width, e->m_Height};
    return position;
}

// Copies the values, so the result doesn't depend on the entry's lifetime. Without an entry the
// name is empty and the numbers are -1.
_FONT_DATA CSkinMgr::Get_ComponentFont(std::u16string skinName, std::u16string componentName, std::u16string sectionName) {
    _FONT_DATA font;
    if (CComponentSkin* e = Get_ComponentSkin(std::move(skinName), std::move(componentName), std::move(sectionName))) {
        font.m_Name = e->m_FontName;
        font.m_Size = e->m_FontSize;
        font.m_Style = e->m_FontStyle;
        font.m_Color = e->m_FontColor;
        font.m_TextColor1 = e->m_TextColor1;
        font.m_TextColor2 = e->m_TextColor2;
        font.m_TextColor3 = e->m_TextColor3;
        font.m_TextColor4 = e->m_TextColor4;
        font.m_MenuColor1 = e->m_MenuColor1;
        font.m_MenuColor2 = e->m_MenuColor2;
    }
    return font;
}

// -1 stands for "no entry", so the result must not be used as a plain bool: -1 would count as
// true.
int CSkinMgr::Get_ComponentVisible(std::u16string skinName, std::u16string componentName, std::u16string sectionName) {
    CComponentSkin* e = Get_ComponentSkin(std::move(skinName), std::move(componentName), std::move(sectionName));
    return e ? e->m_Visible : -1;
}

int CSkinMgr::Get_ComponentTransparent(std::u16string skinName, std::u16string componentName,
                                       std::u16string sectionName) {
    CComponentSkin* e = Get_ComponentSkin(std::move(skinName), std::move(componentName), std::move(sectionName));
    return e ? e->m_Transparent : -1;
}

// Lists only the section's run-time components, not all its entries, and appends to names without
// clearing it.
int CSkinMgr::Get_SectionComponentNames(std::u16string skinName, std::u16string sectionName,
                                        std::vector<std::u16string>& names) {
    CSkin* skin = Find_Skin(std::move(skinName));
    if (!skin) return 1;
    std::vector<CComponentSkin*> entries;
    if (skin->Get_PadComponentSkins(std::move(sectionName), entries) != 0) return 2;
    for (CComponentSkin* e : entries)
        if (e && !e->m_ComponentName.empty()) names.push_back(e->m_ComponentName);
    return 0;
}

// Each side is tested alone: {10, -1, 80, -1} moves Left to 10 and sets Width to 80, while Top and
// Height stay. A real coordinate of -1 therefore can't be expressed.
void Set_ControlBounds(TControl* control, _POSITION_DATA position) {
    if (position.m_Left != -1) control->Left = position.m_Left;
    if (position.m_Top != -1) control->Top = position.m_Top;
    if (position.m_Width != -1) control->Width = position.m_Width;
    if (position.m_Height != -1) control->Height = position.m_Height;
}

}  // namespace SKIN_MGR
