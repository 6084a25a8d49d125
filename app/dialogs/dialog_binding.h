// What the four skinned dialogs share: borderless forms that take their whole
// look from the current skin and language, one section each. The first show
// creates the section's run-time controls, lists its names and decides which
// controls are visible; every show dresses the controls from the skin and
// the language and sizes the window to its background picture.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/features/common/panel_binder.h"
#include "platform/vcl/vcl.h"

namespace SKIN_MGR {
class CSkinMgr;
}
namespace MULTI_LANGUAGE_MGR {
class CLanguageMgr;
}

namespace DIALOG_BINDING {

using PANEL_BINDER::_BINDING;
using PANEL_BINDER::_PANEL_CONTROL;

class TSkinDialog : public TForm {
public:
    // firstShowDone is the dialog class's own flag, shared by its instances.
    TSkinDialog(TComponent* Owner, const char16_t* formName, const char16_t* section, int& firstShowDone);

    // Binding step 1: the section's run-time controls, its names appended to
    // m_ComponentNameList and its numbered pictures put in front.
    void Set_ComponentName(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinFolderPath,
                           const std::u16string* skinName);
    // Step 2: every row shown unless its skin or language entry says 0.
    int Set_ComponentVisible_UI(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinName,
                                MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr, const std::u16string* languageName);
    // Step 3: the skin of every skin row, then of the run-time controls.
    virtual int Select_Skin_UI(SKIN_MGR::CSkinMgr* skinMgr, const std::u16string* skinFolderPath,
                               const std::u16string* skinName);
    // Step 4: the texts of every caption row, then of the run-time captions.
    virtual int Select_Language_UI(MULTI_LANGUAGE_MGR::CLanguageMgr* languageMgr,
                                   const std::u16string* languageName);

    // The show skeleton: steps 1 and 2 and First_Show at the first show of
    // the class, steps 3 and 4 at every show, then Per_Show; the window takes
    // the background's size.
    void FormShow(TObject* Sender);
    // A left-button press on the background moves the window with the mouse.
    void Background_MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    const std::u16string& Section() const { return m_Section; }
    int Is_FirstShowDone() const { return m_IsFirstShowDone; }

    std::vector<std::u16string> m_ComponentNameList;
    SKIN_MGR::CSkinMgr* m_SkinMgr;
    std::u16string* m_SkinFolderPath;
    std::u16string* m_SkinName;
    MULTI_LANGUAGE_MGR::CLanguageMgr* m_LanguageMgr;
    std::u16string* m_LanguageName;

protected:
    // The dialog's rows in the order of its steps.
    void Set_Rows(std::span<const _PANEL_CONTROL> rows);
    virtual void First_Show() {}
    virtual void Per_Show() {}
    // The picture whose size the window takes.
    virtual TImage* Background() const = 0;
    // The dialog's answer to Return (accept) or Escape, as its buttons give
    // it; false leaves the key to the control that has it.
    virtual bool Answer_Key(bool accept) {
        (void)accept;
        return false;
    }

    // Designed controls: owned by the dialog, on it.
    TImage* Make_Image(const char16_t* name, int left, int top, int width, int height, TColor fill,
                       bool transparent);
    TLabel* Make_Label(const char16_t* name, int left, int top, int width, int height, const char16_t* caption,
                       int fontHeight, TFontStyles style, bool transparent);
    // A caption whose text stands in the middle of its box (a button's, a message's).
    static void Centre(TLabel* label);
    PANEL_BINDER::_LOOKS Looks() const;
    PANEL_BINDER::CBoundPanel m_Panel;

private:
    std::u16string m_Section;
    int& m_IsFirstShowDone;
    std::span<const _PANEL_CONTROL> m_Rows;
};

}  // namespace DIALOG_BINDING
