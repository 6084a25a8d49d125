// The drawing passes of the installer window: pictures and bounds from the
// skin, texts from the language, the progress pictures, visibility, and the
// language box.
#include "installer/window/main_form.h"

#include <stdexcept>

#include "platform/win/debug.h"
#include "platform/win/files.h"

namespace INSTALLER {

namespace {

using SKIN_MGR::SKIN_APPLY_ALL;

// A failed query and a folder both give false, so a caller gets true only for a name it can try to
// open as a file.
bool File_Exists(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Rows are added in the order of MultiLanguageFolderMap and none is skipped, so row i of the box
// is entry i of the map. ComboBox_Select_LanguageChange relies on this when it uses ItemIndex as
// an index into the map; sorting or filtering the rows here would make it pick the wrong language.
void TMainForm::Fill_LanguageBox() {
    const SECTION_PAIR_LIST& map = m_ApplicationFolderPath.MultiLanguageFolderMap;
    int selection = -1;
    ComboBox_Select_Language->Items->Clear();
    for (std::size_t i = 0; i < map.size(); ++i) {
        ComboBox_Select_Language->Items->Add(map[i].second);
        // No early stop: with two equal keys the later one wins.
        if (map[i].first == m_ApplicationFolderPath.DefaultLanguage) selection = int(i);
    }
    // When no key equals DefaultLanguage, selection is still -1 and the box shows its rows with
    // none chosen. An empty box is left alone.
    if (ComboBox_Select_Language->Items->Count() > 0) ComboBox_Select_Language->ItemIndex = selection;
}

// The order of steps counts in two places: Image_Close_Button must have its picture before that is
// copied to Image_Close_Enable, and the linkers go through Get_ImageLinker before the first of
// them is handed to Load_ImageFile. The results of the single skin calls are not looked at, so the
// returned 0 says only that the pass reached its end.
int TMainForm::Select_Skin_UI(bool skipInfoDlg, const std::u16string& skinFolderPath, const std::u16string& skinName,
                              const std::u16string& section) {
    SKIN_MGR::CSkinMgr& skins = m_SkinMgr;
    for (TImage* image : {Image_Install_Background, Image_Logo, Image_Minimize_Button, Image_Close_Button,
                          Image_Close_Disable})
        skins.Set_ImageSkin(image, 0, skinFolderPath, skinName, section, SKIN_APPLY_ALL);
    // The close button's normal look, kept for the end of an install.
    Image_Close_Enable->Picture->Assign(Image_Close_Button->Picture);
    skins.Set_NotebookSkin(Notebook_Install, skinName, section);
    for (TImage* image : {Image_Notebook_Page0_Background, Image_Notebook_Page1_Background,
                          Image_Notebook_Page2_Background, Image_CompanyName})
        skins.Set_ImageSkin(image, 0, skinFolderPath, skinName, section, SKIN_APPLY_ALL);
    skins.Set_ComboBoxSkin(ComboBox_Select_Language, skinFolderPath, skinName, section);
    skins.Set_ImageSkin(Image_Install_Button, 0, skinFolderPath, skinName, section, SKIN_APPLY_ALL);
    skins.Set_ImageFileSkin(ImageXS_Install_Percent, SKIN_APPLY_ALL, skinFolderPath, skinName, section);
    for (SKIN_MGR::CImageLinkerComponent& link : m_ImageLinkers)
        skins.Get_ImageLinker(link, skinFolderPath, skinName, section);
    SKIN_MGR::Load_ImageFile(ImageXS_Install_Percent, m_ImageLinkers[0]);
    for (TImage* image : {Image_Install_Done, Image_RebootNo_Button, Image_RebootYes_Button, Image_BootStart_Button})
        skins.Set_ImageSkin(image, 0, skinFolderPath, skinName, section, SKIN_APPLY_ALL);
    // The choice is read again on each skin pass, and whatever m_IsBootStart held before is
    // replaced. It has to be set before the next call, which draws the check box in that state.
    m_IsBootStart = Read_BootStartChoice(m_ApplicationFolderPath.Boot_StartAPP_OnOff);
    skins.Set_ImageStateSkin(Image2S_BootStart_CheckBox, m_IsBootStart, skinFolderPath, skinName, section,
                             SKIN_APPLY_ALL);
    // RunForms creates the main form before the info form, so the pointer is tested before use.
    // The info form takes its pictures from its own section, not from the one passed in.
    if (!skipInfoDlg && SHARED_FORMS::InfoForm)
        SHARED_FORMS::InfoForm->ApplySkinImages(&m_SkinMgr, skinFolderPath, skinName, kInfoSection);
    return 0;
}

// The labels get their texts at once, while the four device and error messages are only fetched
// into m_MessageTexts, indexed by MESSAGE_TEXT. Both come from the same language and section, so a
// change of language has to run the whole pass to keep them in step.
int TMainForm::Select_Language_UI(bool skipInfoDlg, const std::u16string& languageName,
                                  const std::u16string& section) {
    for (TLabel* label : {Label_Install_Msg, Label_Select_Language_Msg, Label_Install_Button, Label_Installing_Msg,
                          Label_InstallSuccess_Msg, Label_RebootNo_Button, Label_RebootYes_Button,
                          Label_BootStart_Button})
        m_LanguageMgr.Set_ControlText(label, 0, languageName, section, SKIN_APPLY_ALL);
    for (MESSAGE_TEXT text : {TEXT_INSTALL_ERROR, TEXT_REMOVE_DEVICE, TEXT_INSERT_DEVICE, TEXT_PLUG_DEVICE})
        m_LanguageMgr.Get_TextComponent(&m_MessageTexts[text], languageName, section, SKIN_APPLY_ALL);
    if (!skipInfoDlg && SHARED_FORMS::InfoForm)
        SHARED_FORMS::InfoForm->ApplyLanguageTexts(&m_LanguageMgr, languageName, kInfoSection);
    return 0;
}

// Makes one picture holder for each progress step, n from 0 to PROGRESS_STEPS - 1, and takes the
// file name from the linker with the same index, so m_ImageLinkers needs at least that many
// entries. The form is the owner of the holders; a second call would put new ones in the array
// while the earlier ones still belong to the form.
int TMainForm::Create_ProgressImages(const std::u16string& skinFolderPath, const std::u16string& skinName) {
    for (int n = 0; n < PROGRESS_STEPS; ++n) {
        const std::u16string path =
            m_SkinMgr.Get_ImageFileName(skinFolderPath, skinName, m_ImageLinkers[n].m_ComponentName, kSection, 11);
        TImage* holder = nullptr;
        try {
            holder = new TImage(this);
        } catch (...) {
            // Steps before n keep their holders and the later entries are not touched, so after a
            // 1 the array is filled only in part.
            return 1;
        }
        // Stored before the picture is loaded, so the entry is set even if LoadFromFile throws;
        // such an exception is not caught here and goes to the caller.
        m_ProgressImages[n] = holder;
        // A step without a picture file keeps an empty holder, so a missing file does not count as
        // a failure.
        if (!path.empty() && File_Exists(path)) {
            OutputDebugStringW((path + u"\n").c_str());
            holder->Picture->LoadFromFile(path);
        }
    }
    return 0;
}

// Each row says which manager decides: true asks the skin under m_SkinName, false asks the
// language under m_LanguageName, so both names must be set before this pass. The lookup goes by
// the control's Name(), which ties the names in the form to the keys in the data. Some labels,
// such as Label_Install_Msg, are ruled by the skin, so the kind of control does not tell the
// source.
int TMainForm::Set_ComponentVisible_UI(const std::u16string& section) {
    struct Row {
        TControl* control;
        bool fromSkin;
    };
    const Row rows[] = {
        {Image_Install_Background, true},        {Image_Logo, true},
        {Image_Minimize_Button, true},           {Image_Close_Button, true},
        {Image_Close_Disable, true},             {Notebook_Install, true},
        {Image_Notebook_Page0_Background, true}, {Image_Notebook_Page1_Background, true},
        {Image_Notebook_Page2_Background, true}, {Image_CompanyName, true},
        {ComboBox_Select_Language, true},        {Image_Install_Button, true},
        {Label_Install_Msg, true},               {Label_Select_Language_Msg, true},
        {Label_Install_Button, true},            {ImageXS_Install_Percent, true},
        {Label_Installing_Msg, false},           {Image_Install_Done, true},
        {Image_RebootNo_Button, true},           {Image_RebootYes_Button, true},
        {Image2S_BootStart_CheckBox, true},      {Image_BootStart_Button, true},
        {Label_InstallSuccess_Msg, false},       {Label_RebootNo_Button, false},
        {Label_RebootYes_Button, false},         {Label_BootStart_Button, false},
    };
    for (const Row& row : rows) {
        const int flag = row.fromSkin ? m_SkinMgr.Get_ComponentVisible(m_SkinName, row.control->Name(), section)
                                      : m_LanguageMgr.Get_ComponentVisible(m_LanguageName, row.control->Name(), section);
        row.control->Visible = flag != 0;
    }
    return 0;
}

void TMainForm::ComboBox_Select_LanguageChange(TObject*) {
    const SECTION_PAIR_LIST& map = m_ApplicationFolderPath.MultiLanguageFolderMap;
    const int index = ComboBox_Select_Language->ItemIndex;
    // With nothing selected ItemIndex is -1, which becomes 4294967295 as an unsigned number and so
    // fails the same test as an index past the end.
    if (std::size_t(unsigned(index)) >= map.size()) throw std::out_of_range("invalid vector<T> subscript");
    const std::u16string& key = map[std::size_t(index)].first;
    // Choosing the current language again does no work. Otherwise the name is stored first and the
    // texts follow, those of the info form included; visibility is not worked out again.
    if (key == m_LanguageName) return;
    m_LanguageName = key;
    Select_Language_UI(false, m_LanguageName, kSection);
}

}  // namespace INSTALLER
