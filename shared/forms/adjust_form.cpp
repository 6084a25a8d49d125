/*
 * Lets a user inspect and move the controls of the program's own forms while it runs. Showing the
 * window or pressing Refresh lists the named components that Application owns; picking one lists
 * its named controls, and picking a control loads its visibility and bounds into a grid. The
 * button writes the grid's bounds, and a notebook's page, back to the control. Forms and controls
 * are looked up again by name at each step instead of being held by pointer, and the remembered
 * form name and list index keep a repeated click from reloading the grid.
 */
#include "shared/forms/adjust_form.h"

#include "platform/win/text.h"
#include "shared/forms/deferred_forms.h"

TAdjustForm* AdjustForm = nullptr;

namespace {

// Non-visual components that a form may own; neither listed nor hinted.
bool Is_SkippedClass(const TComponent* component) {
    // Matched against the exact ClassName() text.
    static const char16_t* const kSkipped[] = {u"TTimer",    u"TCTrayIcon", u"TMyTrayIcon", u"TPopupMenu",
                                               u"TMenuItem", u"TImageList", u"TTaskbar"};
    const std::u16string name = component->ClassName();
    for (const char16_t* skipped : kSkipped)
        if (name == skipped) return true;
    return false;
}

// What the tool shows: the named controls of a form. Any other non-visual
// component has no bounds to show, so it is left out as well; so is a
// control made without a name (the pictures the programs only copy from),
// which the tool could neither show nor find again.
TControl* As_ListedControl(TComponent* component) {
    if (Is_SkippedClass(component) || component->Name().empty()) return nullptr;
    return dynamic_cast<TControl*>(component);
}

// Names compare exactly here, case included.
TComponent* Find_Owned(const TComponent* owner, const std::u16string& name) {
    if (!owner) return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (owner->Components(i)->Name() == name) return owner->Components(i);
    return nullptr;
}

// Only direct children of Application are searched. A component of that name that is not a form
// gives null, just as a missing one does, so callers need a single test.
TCustomForm* Find_Form(const std::u16string& name) {
    return dynamic_cast<TCustomForm*>(Find_Owned(Application, name));
}

}  // namespace

// The variable is cleared only if it points at this object; a pointer to another instance stays.
TAdjustForm::~TAdjustForm() {
    // The programs' hot keys find the tool through the form variable.
    if (AdjustForm == this) AdjustForm = nullptr;
}

TAdjustForm::TAdjustForm(TComponent* Owner) : TForm(Owner) {
    Name = u"AdjustForm";
    Caption = u"Adjust Form";
    BorderIcons = TBorderIcons{biSystemMenu, biMinimize};
    Color = clBtnFace;
    Font->Name = u"Consolas";
    Font->Height = -13;
    ClientWidth = 663;
    ClientHeight = 529;

    // Each component is owned by the form, which frees it, while Parent decides where it is drawn.
    // The panel takes the top 465 of the 529 pixels of client height, leaving 64 below it for the
    // button.
    Panel = new TPanel(this);
    Panel->Name = u"Panel";
    Panel->Parent = this;
    // Emptied after Name is set, because the VCL copies a new name into a caption that still
    // matches the old one.
    Panel->Caption = u"";
    Panel->SetBounds(0, 0, 663, 465);
    Panel->Align = alTop;

    Label_SelectForm = new TLabel(this);
    Label_SelectForm->Name = u"Label_SelectForm";
    Label_SelectForm->Parent = Panel;
    // The caption after the bounds: the label sizes itself to its text in
    // whatever face Consolas is drawn in.
    Label_SelectForm->SetBounds(8, 21, 84, 15);
    Label_SelectForm->Caption = u"Select Form:";

    ComboBox_SelectForm = new TComboBox(this);
    ComboBox_SelectForm->Name = u"ComboBox_SelectForm";
    ComboBox_SelectForm->Parent = Panel;
    ComboBox_SelectForm->Style = csDropDownList;
    ComboBox_SelectForm->SetBounds(110, 18, 145, 23);
    ComboBox_SelectForm->OnChange = [this](TObject* s) { ComboBox_SelectFormChange(s); };

    Button_Refresh = new TButton(this);
    Button_Refresh->Name = u"Button_Refresh";
    Button_Refresh->Parent = Panel;
    Button_Refresh->Caption = u"Refresh";
    Button_Refresh->SetBounds(288, 19, 113, 25);
    Button_Refresh->OnClick = [this](TObject* s) { Button_RefreshClick(s); };

    GroupBox_Component = new TGroupBox(this);
    GroupBox_Component->Name = u"GroupBox_Component";
    GroupBox_Component->Parent = Panel;
    GroupBox_Component->Caption = u"Component";
    GroupBox_Component->SetBounds(1, 50, 661, 414);
    GroupBox_Component->Align = alBottom;

    ListBox_Component = new TListBox(this);
    ListBox_Component->Name = u"ListBox_Component";
    ListBox_Component->Parent = GroupBox_Component;
    ListBox_Component->SetBounds(2, 17, 335, 395);
    ListBox_Component->Align = alLeft;
    // Sorting makes a row's index differ from the component's index in its form, so a row is
    // traced back to its control by name.
    ListBox_Component->Sorted = true;
    ListBox_Component->ItemHeight = 15;
    ListBox_Component->Color = TColor(0x80FFFF);
    ListBox_Component->OnClick = [this](TObject* s) { ListBox_ComponentClick(s); };

    ValueListEditor_Component = new TValueListEditor(this);
    ValueListEditor_Component->Name = u"ValueListEditor_Component";
    ValueListEditor_Component->Parent = GroupBox_Component;
    ValueListEditor_Component->SetBounds(337, 17, 322, 395);
    ValueListEditor_Component->Align = alClient;
    ValueListEditor_Component->Color = TColor(0x80FF80);
    ValueListEditor_Component->KeyOptions = TKeyOptions{keyEdit, keyAdd, keyDelete, keyUnique};
    // Placeholder rows until a control is first shown; Show_ComponentProperties deletes them and
    // builds its own.
    for (const char16_t* row : {u"Visiable=", u"Left=", u"Right=", u"Width=", u"Height="})
        ValueListEditor_Component->Strings->Add(row);

    Button_SetComponentProperties = new TButton(this);
    Button_SetComponentProperties->Name = u"Button_SetComponentProperties";
    Button_SetComponentProperties->Parent = this;
    Button_SetComponentProperties->Caption = u"Set Component Properties";
    Button_SetComponentProperties->SetBounds(232, 479, 241, 34);
    Button_SetComponentProperties->ParentFont = false;
    Button_SetComponentProperties->Font->Name = u"Consolas";
    Button_SetComponentProperties->Font->Height = -16;
    Button_SetComponentProperties->OnClick = [this](TObject* s) { Button_SetComponentPropertiesClick(s); };

    OnShow = [this](TObject* s) { FormShow(s); };
}

void TAdjustForm::FormShow(TObject*) { Refresh_FormList(); }

void TAdjustForm::Button_RefreshClick(TObject*) { Refresh_FormList(); }

void TAdjustForm::Refresh_FormList() {
    // The list is of every form of the program, those not needed yet too.
    SHARED_FORMS::Make_DeferredForms();
    // The index holds only for the list as now filled, so both paths that refill it reset this to
    // -1 first. The next click then loads its row whatever its index.
    m_LastComponentIndex = -1;
    ComboBox_SelectForm->Items->Clear();
    for (int i = 0; i < Application->ComponentCount(); ++i) {
        // Any component of Application gets this far, not just forms; Find_Form does the type
        // check when an entry is used.
        TComponent* form = Application->Components(i);
        const std::u16string name = form->Name();
        if (name.empty() || name == Name() || name == u"DataModule_App") continue;
        ComboBox_SelectForm->Items->Add(name);
        Set_ComponentHints(form, true);
    }
    if (ComboBox_SelectForm->Items->Count() == 0) return;
    // Setting ItemIndex in code does not raise OnChange in the VCL, so the first form's controls
    // are loaded directly below.
    ComboBox_SelectForm->ItemIndex = 0;
    const std::u16string first = ComboBox_SelectForm->Items->Get(0);
    if (TCustomForm* form = Find_Form(first)) {
        m_CurrentFormName = first;
        Refresh_ComponentList(form);
    }
}

// Puts each listed control's name in its hint, so that pointing at a control tells which row to
// look for. The control's own hint text is overwritten, whatever show is.
void TAdjustForm::Set_ComponentHints(TComponent* form, bool show) {
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (TControl* control = As_ListedControl(form->Components(i))) {
            control->Hint = control->Name();
            control->ShowHint = show;
        }
    }
}

void TAdjustForm::Refresh_ComponentList(TComponent* form) {
    ListBox_Component->Items->Clear();
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (TControl* control = As_ListedControl(form->Components(i))) ListBox_Component->Items->Add(control->Name());
    // With no controls the grid keeps its earlier rows, but no row is selected, so
    // Button_SetComponentPropertiesClick returns before applying them.
    if (ListBox_Component->Items->Count() == 0) return;
    ListBox_Component->ItemIndex = 0;
    // Called directly because selecting a row in code raises no OnClick. m_LastComponentIndex
    // stays -1 here, so a first click on this row loads it once more.
    Show_ComponentProperties(form, ListBox_Component->Items->Get(0));
}

std::u16string TAdjustForm::Selected_FormName() const {
    const int index = ComboBox_SelectForm->ItemIndex;
    // ItemIndex is -1 while nothing is selected.
    if (index < 0 || index >= ComboBox_SelectForm->Items->Count()) return u"";
    return ComboBox_SelectForm->Items->Get(index);
}

void TAdjustForm::ComboBox_SelectFormChange(TObject*) {
    const std::u16string name = Selected_FormName();
    if (name.empty() || name == m_CurrentFormName) return;
    TCustomForm* form = Find_Form(name);
    // If the form has gone since the list was filled, the remembered name and the component list
    // stay as they were.
    if (!form) return;
    m_LastComponentIndex = -1;
    m_CurrentFormName = name;
    Refresh_ComponentList(form);
    // Brings up the form being inspected; Refresh_FormList, by contrast, preselects the first form
    // without showing it.
    form->Show();
}

void TAdjustForm::ListBox_ComponentClick(TObject*) {
    const int index = ListBox_Component->ItemIndex;
    if (index < 0 || index >= ListBox_Component->Items->Count()) return;
    const std::u16string formName = Selected_FormName();
    // A second click on the loaded row must not refill the grid, or values typed but not yet
    // applied would be lost.
    if (formName == m_CurrentFormName && index == m_LastComponentIndex) return;
    TCustomForm* form = Find_Form(formName);
    if (!form) return;
    Show_ComponentProperties(form, ListBox_Component->Items->Get(index));
    m_LastComponentIndex = index;
}

// Applies the grid to the control selected in the list. Both form and control are found anew, so
// one destroyed in the meantime ends the click without effect.
void TAdjustForm::Button_SetComponentPropertiesClick(TObject*) {
    const std::u16string formName = Selected_FormName();
    if (formName.empty()) return;
    TCustomForm* form = Find_Form(formName);
    if (!form) return;
    const int index = ListBox_Component->ItemIndex;
    if (index < 0 || index >= ListBox_Component->Items->Count()) return;
    const std::u16string name = ListBox_Component->Items->Get(index);
    if (name.empty()) return;
    auto* control = dynamic_cast<TControl*>(Find_Owned(form, name));
    if (!control) return;
    TValueListEditor* grid = ValueListEditor_Component;
    // Row 6 exists only for this class: Show_ComponentProperties adds it after the five common
    // rows.
    if (control->ClassName() == u"TNotebook")
        static_cast<TNotebook*>(control)->PageIndex = StrToInt(grid->Cells(1, 6));
    // By row position, all four read before any is applied.
    const int left = StrToInt(grid->Cells(1, 2));
    const int top = StrToInt(grid->Cells(1, 3));
    const int width = StrToInt(grid->Cells(1, 4));
    const int height = StrToInt(grid->Cells(1, 5));
    // StrToInt raises an exception on text that is not an integer. As the conversions are done by
    // now, a bad height cannot leave the control moved but not resized.
    control->Left = left;
    control->Top = top;
    control->Width = width;
    control->Height = height;
}

// Rebuilds the rows from nothing, since their number depends on the class: five for most controls,
// six for a TNotebook. An unknown name leaves the grid as it was.
void TAdjustForm::Show_ComponentProperties(TComponent* form, const std::u16string& name) {
    auto* control = dynamic_cast<TControl*>(Find_Owned(form, name));
    if (!control) return;
    TValueListEditor* grid = ValueListEditor_Component;
    // Runs from the bottom up so that a deletion does not shift the rows still to go; row 0 holds
    // the titles.
    for (int row = grid->RowCount() - 1; row >= 1; --row) grid->DeleteRow(row);
    // The order of insertion is a contract: visibility 1, left 2, top 3, width 4, height 5, page
    // 6. Fill_ComponentValues and Button_SetComponentPropertiesClick address the rows by these
    // numbers, not by key.
    grid->InsertRow(u"Visiable", u"1", true);
    for (const char16_t* key : {u"Left", u"Top", u"Width", u"Height"}) grid->InsertRow(key, u"0", true);
    if (control->ClassName() == u"TNotebook") {
        const int row = grid->InsertRow(u"PageNumber", u"0", true);
        TItemProp* prop = grid->ItemProps(row);
        const int pages = static_cast<TNotebook*>(control)->PageCount();
        // Pages count from 0 as PageIndex does, so a notebook of three pages offers 0, 1 and 2.
        for (int page = 0; page < pages; ++page) prop->PickList->Add(win::Format(u"%i", page));
        prop->EditStyle = esPickList;
        prop->ReadOnly = true;
    }
    Fill_ComponentValues(control);
}

// Copies the control's present state into column 1, the values; column 0 holds the keys. Rows 1 to
// 5 must already exist in the order Show_ComponentProperties gives them.
void TAdjustForm::Fill_ComponentValues(TControl* control) {
    TValueListEditor* grid = ValueListEditor_Component;
    grid->SetCell(1, 1, control->Visible ? u"1" : u"0");
    // The cast hands Format the plain int that %i expects.
    grid->SetCell(1, 2, win::Format(u"%i", int(control->Left)));
    grid->SetCell(1, 3, win::Format(u"%i", int(control->Top)));
    grid->SetCell(1, 4, win::Format(u"%i", int(control->Width)));
    grid->SetCell(1, 5, win::Format(u"%i", int(control->Height)));
}
