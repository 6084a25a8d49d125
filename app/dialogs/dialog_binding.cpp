/*
 * Runs the common show of the skinned dialogs over two sets of controls: the rows a derived class
 * names with Set_Rows, and the run-time controls listed in m_ComponentNameList. A derived
 * constructor makes its controls and sets its rows; FormShow later takes the binding steps in
 * order. Each step combines the managers it is given with the stored pointers for whatever its
 * arguments leave out.
 */
#include "app/dialogs/dialog_binding.h"

#include "app/core/dialog_appliers.h"
#include "app/core/globals.h"
#include "shared/forms/control_makers.h"
#include "shared/forms/window_drag.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace DIALOG_BINDING {

// The members point at the global skin and language settings instead of copying them, so a later
// show uses the names current at that time. The flag is held by reference and has to outlive the
// dialog.
TSkinDialog::TSkinDialog(TComponent* Owner, const char16_t* formName, const char16_t* section, int& firstShowDone)
    : TForm(Owner),
      m_SkinMgr(&g_SkinMgr),
      m_SkinFolderPath(&g_SkinFolderPath),
      m_SkinName(&g_SkinName),
      m_LanguageMgr(&g_LanguageMgr),
      m_LanguageName(&g_LanguageName),
      m_Section(section),
      m_IsFirstShowDone(firstShowDone) {
    Name = formName;
    SHARED_FORMS::Design_Dialog(this);
    OnShow = [this](TObject* sender) { FormShow(sender); };
    // A question is answered from the keyboard as a system dialog is.
    SHARED_FORMS::Bind_AnswerKeys(this, [this](bool accept) { return Answer_Key(accept); });
}

void TSkinDialog::Set_Rows(std::span<const _PANEL_CONTROL> rows) {
    // Only a view of the table is kept, so the table has to outlive the dialog; a constant array
    // at namespace scope does.
    m_Rows = rows;
    m_Panel.Collect(this, rows, 2);
}

PANEL_BINDER::_LOOKS TSkinDialog::Looks() const {
    return {m_SkinMgr, m_SkinFolderPath, m_SkinName, m_LanguageMgr, m_LanguageName};
}

TImage* TSkinDialog::Make_Image(const char16_t* name, int left, int top, int width, int height, TColor fill,
                                bool transparent) {
    TImage* image = SHARED_FORMS::Make_Image(this, this, name, left, top, width, height);
    image->Transparent = transparent;
    SHARED_FORMS::Fill_Face(image, width, height, fill);
    return image;
}

TLabel* TSkinDialog::Make_Label(const char16_t* name, int left, int top, int width, int height,
                                const char16_t* caption, int fontHeight, TFontStyles style, bool transparent) {
    TLabel* label = SHARED_FORMS::Make_Label(this, this, name, left, top, width, height, caption);
    // Callers give a positive height. The sign is turned because the VCL reads a negative font
    // height as the height of the characters alone.
    SHARED_FORMS::Set_Font(label, clWhite, -fontHeight, false);
    // Set after Set_Font so that the caller's style is the one that remains.
    label->Font->Style = style;
    label->Transparent = transparent;
    return label;
}

void TSkinDialog::Centre(TLabel* label) {
    label->Alignment = taCenter;
    label->Layout = tlCenter;
}

void TSkinDialog::Set_ComponentName(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinFolderPath,
                                    const std::u16string* skinName) {
    skinMgr->Create_PadComponents(*skinFolderPath, *skinName, m_Section);
    // Steps 3 and 4 pass this list on for the run-time controls, so it has to be filled before
    // them.
    skinMgr->Get_SectionComponentNames(*skinName, m_Section, m_ComponentNameList);
    skinMgr->Set_PadComponentOrder(this, *skinFolderPath, *skinName, m_Section);
}

int TSkinDialog::Set_ComponentVisible_UI(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinName,
                                         MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr,
                                         const std::u16string* languageName) {
    PANEL_BINDER::Bind_Visible(m_Panel, {skinMgr, m_SkinFolderPath, skinName, languageMgr, languageName}, m_Section);
    return 0;
}

int TSkinDialog::Select_Skin_UI(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinFolderPath,
                                const std::u16string* skinName) {
    PANEL_BINDER::Bind_Skin(m_Panel, {skinMgr, skinFolderPath, skinName, m_LanguageMgr, m_LanguageName}, m_Section);
    ApplySkinToForm(*skinMgr, m_ComponentNameList, this, *skinFolderPath, *skinName, m_Section);
    return 0;
}

int TSkinDialog::Select_Language_UI(MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr,
                                    const std::u16string* languageName) {
    PANEL_BINDER::Bind_Language(m_Panel, {m_SkinMgr, m_SkinFolderPath, m_SkinName, languageMgr, languageName},
                                m_Section);
    ApplyLanguageToForm(*languageMgr, m_ComponentNameList, this, *languageName, m_Section);
    return 0;
}

void TSkinDialog::FormShow(TObject*) {
    if (m_IsFirstShowDone == 0) {
        Set_ComponentName(m_SkinMgr, m_SkinFolderPath, m_SkinName);
        Set_ComponentVisible_UI(m_SkinMgr, m_SkinName, m_LanguageMgr, m_LanguageName);
        First_Show();
    }
    // Set only after the first-show steps return, so an exception in one of them lets the next
    // show repeat them.
    m_IsFirstShowDone = 1;
    Select_Skin_UI(m_SkinMgr, m_SkinFolderPath, m_SkinName);
    Select_Language_UI(m_LanguageMgr, m_LanguageName);
    // The size is read after the skin step, so a size the skin gives the picture is the one the
    // window takes. Without a background the window keeps its size.
    if (TImage* background = Background()) {
        ClientWidth = background->Width();
        ClientHeight = background->Height();
    }
    // Comes last, so what a dialog sets here is not overwritten by the skin or language steps of
    // the same show.
    Per_Show();
}

void TSkinDialog::Background_MouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    SHARED_FORMS::Drag_Window(this, Button);
}

}  // namespace DIALOG_BINDING
