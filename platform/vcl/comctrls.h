// Page controls and tab sheets, the key-value grid, the taskbar progress and
// the text-file dialogs.
#pragma once

#include <memory>
#include <optional>

#include "platform/vcl/controls.h"

// Pointers are all this header holds of these classes, so forward declarations are enough here.
class QTabBar;
class QTableWidget;
class TPageControl;

class TTabSheet : public TCustomControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;
    // Setting it makes the sheet a page of that control (so does Parent).
    vcl::Property<TPageControl*> PageControl;
    vcl::Property<bool> TabVisible{true};
    int PageIndex() const;

protected:
    // TControl's Parent handler calls this after the new parent is stored, so an override that
    // looks at Parent() finds the new one, or null, and no longer the one it left.
    void ParentChanged() override;
    void CaptionChanged() override;
    void Paint(QPainter& painter) override;
};

class TPageControl : public TCustomControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;
    vcl::Property<TTabSheet*> ActivePage;
    vcl::Property<int> ActivePageIndex{-1};
    // The index among the visible tabs.
    vcl::Property<int> TabIndex{-1};
    TNotifyEvent OnChange;
    int PageCount() const { return int(m_Sheets.size()); }
    TTabSheet* Pages(int index) const;

protected:
    // TWinControl::Realign lays out the aligned children inside the rectangle returned here, so
    // this override decides how much of the control they may fill.
    TRect AlignRect() const override;
    // Runs when Qt itself changed the widget's geometry; BoundsChanged runs when code sets the
    // bounds. A size can arrive by either way, so both are overridden.
    void WidgetResized() override;
    void BoundsChanged() override;

private:
    // Lets a sheet reach the private AddSheet and RemoveSheet.
    friend class TTabSheet;
    void AddSheet(TTabSheet* sheet);
    void RemoveSheet(TTabSheet* sheet);
    void Layout();
    void Select(int pageIndex);
    std::vector<TTabSheet*> m_Sheets;
    QTabBar* m_Tabs;
    bool m_Syncing = false;
};

enum TEditStyle { esSimple, esEllipsis, esPickList };

struct TItemProp {
    // Starts as an empty list, not null. Being a unique_ptr, it also makes TItemProp movable but
    // not copyable.
    std::unique_ptr<TStrings> PickList = std::make_unique<TStrings>();
    TEditStyle EditStyle = esSimple;
    bool ReadOnly = false;
    int MaxLength = 0;
};

enum TKeyOption { keyEdit, keyAdd, keyDelete, keyUnique };
using TKeyOptions = vcl::Set<TKeyOption>;

// Rows of "Key=Value" under a title row (row 0).
class TValueListEditor : public TCustomControl {
public:
    explicit TValueListEditor(TComponent* AOwner);
    ~TValueListEditor() override;
    // The pointer is fixed for the editor's life, but the lines behind it may change; RowCount and
    // Values read them afresh on each call.
    TStrings* const Strings;
    TKeyOptions KeyOptions;
    std::u16string TitleKey = u"Key";
    std::u16string TitleValue = u"Value";
    // The title row counts too: an empty list gives 1 and three lines give 4, so the last valid
    // row is RowCount() - 1.
    int RowCount() const { return Strings->Count() + 1; }
    // Column 0 the key, 1 the value; row 0 the titles.
    std::u16string Cells(int col, int row) const;
    void SetCell(int col, int row, const std::u16string& value);
    std::u16string Keys(int row) const { return Cells(0, row); }
    // Looks up by key text, unlike Keys, which takes a row number.
    std::u16string Values(std::u16string_view key) const { return Strings->Value(key); }
    // Returns the new row.
    int InsertRow(const std::u16string& key, const std::u16string& value, bool append);
    void DeleteRow(int row);
    TItemProp* ItemProps(int row);
    // Starts at the first row below the titles, which has no line behind it while Strings is
    // empty.
    vcl::Property<int> Row{1};
    int ColWidths[2] = {150, 166};

private:
    void Sync();
    QTableWidget* m_Table;
    // Each entry is allocated on its own, so a TItemProp keeps its address when the vector grows.
    std::vector<std::unique_ptr<TItemProp>> m_Props;
    bool m_FromQt = false;
};

enum class TTaskBarProgressState { None, Indeterminate, Normal, Error, Paused };

// The progress shown on the program's taskbar button.
class TTaskbar : public TComponent {
public:
    explicit TTaskbar(TComponent* AOwner);
    vcl::Property<TTaskBarProgressState> ProgressState{TTaskBarProgressState::None};
    vcl::Property<int> ProgressMaxValue{100};
    vcl::Property<int> ProgressValue{0};

private:
    void Publish();
};

enum TOpenOption { ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden };
using TOpenOptions = vcl::Set<TOpenOption>;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    std::u16string DefaultExt;
    // "Text|pattern|Text|pattern", as the class library writes filters.
    std::u16string Filter;
    int FilterIndex = 1;
    std::u16string InitialDir;
    std::u16string Title;
    // Windows-shaped, as the system reads it.
    std::u16string FileName;
    TOpenOptions Options;
    int EncodingIndex = 0;
    // False when the user cancels.
    virtual bool Execute();

protected:
    // The one thing in which TSaveDialog differs from TOpenDialog: both share Execute and the
    // option fields, and this tells the two kinds apart.
    virtual bool Saving() const { return false; }
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

protected:
    bool Saving() const override { return true; }
};

using TOpenTextFileDialog = TOpenDialog;
using TSaveTextFileDialog = TSaveDialog;
