// The layout tool: lists the program's forms and their controls, shows a
// control's visibility and bounds (and a notebook's page) in a grid and
// applies edited bounds and page to the live control. Nothing is saved; the
// developer copies the values into the skin files by hand.
#pragma once

#include <string>

#include "platform/vcl/vcl.h"

class TAdjustForm : public TForm {
public:
    explicit TAdjustForm(TComponent* Owner);
    ~TAdjustForm() override;

    TPanel* Panel;
    TLabel* Label_SelectForm;
    TComboBox* ComboBox_SelectForm;
    TButton* Button_Refresh;
    TGroupBox* GroupBox_Component;
    TListBox* ListBox_Component;
    TValueListEditor* ValueListEditor_Component;
    TButton* Button_SetComponentProperties;

    void FormShow(TObject* Sender);
    void Button_RefreshClick(TObject* Sender);
    void ComboBox_SelectFormChange(TObject* Sender);
    void ListBox_ComponentClick(TObject* Sender);
    // A value that is not an integer raises EConvertError; what was read
    // before it (a notebook's page) stays applied.
    void Button_SetComponentPropertiesClick(TObject* Sender);

    void Refresh_FormList();
    void Set_ComponentHints(TComponent* form, bool show);
    void Refresh_ComponentList(TComponent* form);
    void Show_ComponentProperties(TComponent* form, const std::u16string& name);
    void Fill_ComponentValues(TControl* control);

    std::u16string m_CurrentFormName;
    int m_LastComponentIndex = -1;

private:
    std::u16string Selected_FormName() const;
};

extern TAdjustForm* AdjustForm;
