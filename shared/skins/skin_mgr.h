// The skin store: every skin folder under a skin root, its entries per
// section, the queries on them and the appliers that put an entry onto a
// control of the class library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/win/types.h"
#include "shared/settings/prefetched_entries.h"
#include "shared/skins/component_skin.h"
#include "shared/skins/entry_index.h"

class TComponent;
class TControl;
class TCustomForm;
class TImage;
class TEdit;
class TComboBox;
class TShape;
class TNotebook;
class TForm;

namespace SKIN_MGR {

// Which parts of an entry an applier puts onto its control.
inline constexpr int SKIN_APPLY_PICTURE = 0x01;
inline constexpr int SKIN_APPLY_POSITION = 0x02;
inline constexpr int SKIN_APPLY_TEXT = 0x04;
inline constexpr int SKIN_APPLY_FONT_COLOR = 0x08;
inline constexpr int SKIN_APPLY_FONT_SIZE = 0x10;
inline constexpr int SKIN_APPLY_FONT_NAME = 0x20;
inline constexpr int SKIN_APPLY_FONT_STYLE = 0x40;
inline constexpr int SKIN_APPLY_COLOR = 0x80;
inline constexpr int SKIN_APPLY_ALL = 0xFFFF;

// -1 in a field: the control keeps its own value.
struct _POSITION_DATA {
    std::int32_t m_Left = -1;
    std::int32_t m_Top = -1;
    std::int32_t m_Width = -1;
    std::int32_t m_Height = -1;
};

struct _FONT_DATA {
    std::u16string m_Name;
    std::int32_t m_Size = -1;
    std::int32_t m_Style = -1;
    std::int32_t m_Color = -1;
    std::int32_t m_TextColor1 = -1;
    std::int32_t m_TextColor2 = -1;
    std::int32_t m_TextColor3 = -1;
    std::int32_t m_TextColor4 = -1;
    std::int32_t m_MenuColor1 = -1;
    std::int32_t m_MenuColor2 = -1;
};

// The picture and bounds of an IMAGELINKER entry, held by the code that shows
// linked pictures.
class CImageLinkerComponent {
public:
    CImageLinkerComponent() = default;
    ~CImageLinkerComponent() = default;
    void Set_ComponentName(std::u16string name) { m_ComponentName = std::move(name); }

    std::u16string m_ComponentName;
    std::u16string m_ImageFileName;
    std::int32_t m_Left = -1;
    std::int32_t m_Top = -1;
    std::int32_t m_Width = -1;
    std::int32_t m_Height = -1;
};

class CSkin {
public:
    explicit CSkin(std::u16string skinName);
    ~CSkin();
    CSkin(const CSkin&) = delete;
    CSkin& operator=(const CSkin&) = delete;

    // 0 appended; 1 the pair of component and section is held already; 2 not created.
    int Add_ComponentSkin(std::u16string componentName, std::u16string skinValue, std::u16string sectionName);
    CComponentSkin* Find_ComponentSkin(const std::u16string& componentName, const std::u16string& sectionName);
    // Appends the section's run-time entries in store order; always 0.
    int Get_PadComponentSkins(std::u16string sectionName, std::vector<CComponentSkin*>& list);
    // Takes the other skin's entries (and leaves it this one's, none at a
    // fresh skin); the name stays.
    void Adopt(CSkin& other);

    std::vector<CComponentSkin*> m_ComponentSkinList;
    std::u16string m_SkinName;

private:
    CEntryIndex<CComponentSkin> m_Index;
};

class CSkinMgr {
public:
    CSkinMgr();
    ~CSkinMgr();
    CSkinMgr(const CSkinMgr&) = delete;
    CSkinMgr& operator=(const CSkinMgr&) = delete;

    // 0 loaded; 1 the root can't be listed; 2 a skin can't be created; 3 no
    // settings object; 4 a skin's file can't be loaded. A sub-folder without
    // the file is no skin: it is logged and skipped.
    int Load_Skins(std::u16string skinRoot, std::u16string fileName, std::vector<std::u16string> sectionNames,
                   const char* key, BYTE keyLength);
    // One skin folder of the root, with the codes above; 5 when the folder
    // holds no such file (nothing logged).
    int Load_Skin(std::u16string skinRoot, std::u16string skinName, std::u16string fileName,
                  const std::vector<std::u16string>& sectionNames, const char* key, BYTE keyLength);
    // Load_Skin of a plain file ahead of the start, on any thread. Once
    // Offer_PrefetchedSkins sent them, the start's own load of the file takes
    // its parsed document (see Prefetch_File) and, for the same sections, the
    // entries built here.
    int Prefetch_Skin(std::u16string skinRoot, std::u16string skinName, std::u16string fileName,
                      const std::vector<std::u16string>& sectionNames);
    // Prefetch_Skin of every skin folder under the root that Load_Skins will
    // load, but the folder named held.
    void Prefetch_Skins(const std::u16string& skinRoot, const std::u16string& fileName,
                        const std::vector<std::u16string>& sectionNames, const std::u16string& held);
    // Offers each skin that a prefetch made new with its document; those
    // skins leave this manager.
    void Offer_PrefetchedSkins();
    CSkin* Find_Skin(std::u16string skinName);
    CSkin* Add_Skin(std::u16string skinName);

    // Queries.
    CComponentSkin* Get_ComponentSkin(std::u16string skinName, std::u16string componentName, std::u16string sectionName);
    _POSITION_DATA Get_ComponentPosition(std::u16string skinName, std::u16string componentName, std::u16string sectionName);
    _FONT_DATA Get_ComponentFont(std::u16string skinName, std::u16string componentName, std::u16string sectionName);
    int Get_ComponentVisible(std::u16string skinName, std::u16string componentName, std::u16string sectionName);
    int Get_ComponentTransparent(std::u16string skinName, std::u16string componentName, std::u16string sectionName);
    // 0 done; 1 skin not loaded; 2 collecting failed.
    int Get_SectionComponentNames(std::u16string skinName, std::u16string sectionName, std::vector<std::u16string>& names);

    // Picture paths and loading.
    // Every picture file that the skin's entries name, once each: the entries'
    // first pictures in entry order, then their second ones, and so on.
    std::vector<std::u16string> Get_PictureFileNames(std::u16string skinRoot, std::u16string skinName);
    // Only the picture each entry of these sections shows first (its
    // lowest-numbered one; of a section's picture links only the first link),
    // in entry order, once each: what a window shows when it is first drawn.
    std::vector<std::u16string> Get_FirstPictureFileNames(std::u16string skinRoot, std::u16string skinName,
                                                          const std::vector<std::u16string>& sectionNames);
    std::u16string Get_ImageFileName(std::u16string skinRoot, std::u16string skinName, std::u16string componentName,
                                     std::u16string sectionName, int pictureNumber);
    void Set_ImageFileSkin(TImage* image, int flags, std::u16string skinRoot, std::u16string skinName,
                           std::u16string sectionName);
    void Get_ImageLinker(CImageLinkerComponent& link, std::u16string skinRoot, std::u16string skinName,
                         std::u16string sectionName);

    // Image appliers.
    void Set_ImageSkin(TImage* image, int state, std::u16string skinRoot, std::u16string skinName,
                       std::u16string sectionName, int flags);
    void Set_ImageStateSkin(TImage* image, bool on, std::u16string skinRoot, std::u16string skinName,
                            std::u16string sectionName, int flags);
    void Set_Image4SSkin(TImage* image, int state, std::u16string skinRoot, std::u16string skinName,
                         std::u16string sectionName, int flags);

    // Control appliers.
    void Set_ControlSkin(TControl* control, int state, std::u16string skinRoot, std::u16string skinName,
                         std::u16string sectionName, int flags);
    void Set_EditSkin(TEdit* edit, int flags, std::u16string skinRoot, std::u16string skinName, std::u16string sectionName);
    void Set_ComboBoxSkin(TComboBox* comboBox, std::u16string skinRoot, std::u16string skinName, std::u16string sectionName);
    void Set_ShapeSkin(TShape* shape, std::u16string skinName, std::u16string sectionName);
    void Set_NotebookSkin(TNotebook* notebook, std::u16string skinName, std::u16string sectionName);

    // Run-time components.
    void Create_PadComponents(std::u16string skinRoot, std::u16string skinName, std::u16string sectionName);
    void Create_PadComponent(const CComponentSkin* entry, std::u16string skinRoot, std::u16string skinName,
                             std::u16string sectionName);
    TCustomForm* Find_Form(std::u16string formName);
    TComponent* Find_Control(TCustomForm* form, std::u16string name);
    std::u16string Make_SkinFilePath(std::u16string skinRoot, std::u16string skinName, std::u16string fileToken);
    void Set_PadComponentOrder(TForm* form, std::u16string skinRoot, std::u16string skinName, std::u16string sectionName);

    std::vector<CSkin*> m_SkinList;

private:
    int Load_SkinFile(std::u16string skinRoot, std::u16string skinName, std::u16string fileName,
                      const std::vector<std::u16string>& sectionNames, const char* key, BYTE keyLength,
                      bool prefetch);

    std::vector<REGINI_MGR::CHeldPrefetch<CSkin>> m_Prefetched;
};

// 0xRRGGBB to the class library's 0x00BBGGRR.
int RGB_To_Color(int color);
// Style bits of an entry (1 bold, 2 italic, 4 underline, 8 strike-out).
TFontStyles FontStyleFromBits(int bits);
// Each of the four that is not -1, in the order Left, Top, Width, Height.
void Set_ControlBounds(TControl* control, _POSITION_DATA position);
// The link's picture at its bounds; processes pending messages.
void Load_ImageFile(TImage* image, const CImageLinkerComponent& link);

}  // namespace SKIN_MGR
