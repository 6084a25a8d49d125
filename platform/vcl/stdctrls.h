// Labels, edits, combo boxes, list boxes, buttons and group boxes.
#pragma once

#include "platform/vcl/controls.h"

class QLineEdit;
class QComboBox;
class QListWidget;
class QPushButton;

class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* AOwner);
    // Line breaks (CR LF or LF) in Caption start new lines.
    vcl::Property<bool> Transparent{false};
    vcl::Property<bool> AutoSize{true};
    vcl::Property<bool> WordWrap{false};
    vcl::Property<TAlignment> Alignment{taLeftJustify};
    vcl::Property<TTextLayout> Layout{tlTop};
    // "&" marks an accelerator and is not drawn ("&&" draws one).
    vcl::Property<bool> ShowAccelChar{true};
    // The text as drawn (accelerator marks removed).
    std::u16string DisplayText() const;

protected:
    void Paint(QPainter& painter) override;
    void CaptionChanged() override;
    void FontChanged() override;
    void BoundsChanged() override;

private:
    void AdjustBounds();
    bool m_Adjusting = false;
};

class TLabel : public TCustomLabel {
public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* AOwner);
    vcl::Property<bool> ReadOnly{false};
    vcl::Property<int> MaxLength{0};
    // Runs on every change of Text, the program's and the user's.
    TNotifyEvent OnChange;

protected:
    void CaptionChanged() override;
    void FontChanged() override;
    void ColorChanged() override;

private:
    QLineEdit* m_Edit;
    bool m_FromQt = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    ~TComboBox() override;
    TStrings* const Items;
    vcl::Property<int> ItemIndex{-1};
    vcl::Property<TComboBoxStyle> Style{csDropDown};
    vcl::Property<int> DropDownCount{8};
    // The user's choice; setting ItemIndex in code runs neither.
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;

protected:
    void FontChanged() override;
    void CaptionChanged() override;

private:
    void SyncItems();
    // The edit field of an editable style is made when first needed: most
    // combo boxes get another style before they are ever shown.
    void ApplyStyle();
    QComboBox* m_Combo;
    bool m_FromQt = false;
    bool m_StyleApplied = false;
};

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* AOwner);
    ~TListBox() override;
    TStrings* const Items;
    vcl::Property<int> ItemIndex{-1};
    vcl::Property<bool> Sorted{false};
    vcl::Property<int> ItemHeight{13};
    int Count() const { return Items->Count(); }

protected:
    void FontChanged() override;
    void ColorChanged() override;

private:
    void SyncItems();
    QListWidget* m_List;
    bool m_FromQt = false;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);
    // A button with a modal result ends the modal show of its form.
    int ModalResult = 0;
    bool Default = false;
    bool Cancel = false;
    void Click() override;

protected:
    void CaptionChanged() override;
    void FontChanged() override;

private:
    QPushButton* m_Button;
};

class TGroupBox : public TCustomControl {
public:
    explicit TGroupBox(TComponent* AOwner);

protected:
    void Paint(QPainter& painter) override;
    TRect AlignRect() const override;
};
