/*
 * Puts tabbed pages, a key-and-value grid, taskbar progress and file dialogs on top of Qt widgets
 * and D-Bus. In each control the members are the truth and the widget is rebuilt from them: page
 * changes go through Select to Layout, and changes to the grid's strings go through OnChange to
 * Sync. Rebuilding makes Qt emit the same signals as a user's action, so m_Syncing and m_FromQt
 * mark that time and the signal handlers return at once. Bound properties run a setter on
 * assignment, while Raw() stores a value without running it.
 */
#include "platform/vcl/comctrls.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTabBar>
#include <QTableWidget>

#include <algorithm>

#include "platform/vcl/internal.h"
#include "platform/win/files.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/widgets.h"
#include "platform/win/text.h"

using vcl::detail::PaintWidget;
using vcl::detail::ToQColor;

// --- TTabSheet ---

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
    m_SetCaption = true;
    ParentColor.Raw() = true;
    SetWidget(new PaintWidget(this));
    // Stores nothing itself: setting the parent leads to ParentChanged, which updates PageControl
    // and both sheet lists, so either property may be assigned.
    PageControl.Bind([this](TPageControl* const& pc) { Parent = pc; });
    TabVisible.Bind([this](const bool& v) {
        TabVisible.Raw() = v;
        if (PageControl()) PageControl()->Layout();
    });
}

TTabSheet::~TTabSheet() {
    if (PageControl()) PageControl()->RemoveSheet(this);
}

int TTabSheet::PageIndex() const {
    if (!PageControl()) return -1;
    auto& s = PageControl()->m_Sheets;
    return int(std::find(s.begin(), s.end(), this) - s.begin());
}

void TTabSheet::ParentChanged() {
    TCustomControl::ParentChanged();
    auto* pc = dynamic_cast<TPageControl*>(Parent());
    // The old control must let go before PageControl is overwritten, as that is the way to reach
    // it. A parent that isn't a TPageControl leaves the sheet with none.
    if (PageControl() && PageControl() != pc) PageControl()->RemoveSheet(this);
    PageControl.Raw() = pc;
    if (pc) pc->AddSheet(this);
}

void TTabSheet::CaptionChanged() {
    // The tab bar holds copies of the captions, so a new caption needs a rebuild.
    if (PageControl()) PageControl()->Layout();
}

void TTabSheet::Paint(QPainter& p) { p.fillRect(QRect(0, 0, Width, Height), ToQColor(Color)); }

// --- TPageControl ---

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
    auto* w = new PaintWidget(this);
    // The bar is a child of the paint widget, and Qt deletes it along with that widget.
    m_Tabs = new QTabBar(w);
    SetWidget(w);
    SetBounds(0, 0, 289, 193);
    QObject::connect(m_Tabs, &QTabBar::currentChanged, [this](int tab) {
        // Layout's rebuild also emits this signal, and Qt sends -1 when the bar becomes empty.
        // OnChange is therefore raised for a change made on the bar, not for one made by assigning
        // ActivePage.
        if (m_Syncing || tab < 0) return;
        Select(tab);
        try {
            if (OnChange) OnChange(this);
        } catch (...) {
            vcl::detail::HandleException(this);
        }
    });
    ActivePage.Bind([this](TTabSheet* const& s) {
        auto it = std::find(m_Sheets.begin(), m_Sheets.end(), s);
        // A sheet of another control, or null, is ignored and the active page stays.
        if (it != m_Sheets.end()) Select(int(it - m_Sheets.begin()));
    });
    ActivePageIndex.Bind([this](const int& i) {
        if (i >= 0 && i < PageCount()) Select(i);
    });
    // Counts visible tabs only. With three pages and the second hidden, TabIndex 1 skips page 1
    // and selects page 2.
    TabIndex.Bind([this](const int& t) {
        int n = -1;
        for (int i = 0; i < PageCount(); ++i)
            if (m_Sheets[std::size_t(i)]->TabVisible && ++n == t) return Select(i);
        TabIndex.Raw() = -1;
    });
}

TPageControl::~TPageControl() {
    // Sheets may outlive the control; with the pointer cleared, their destructors don't call
    // RemoveSheet on it.
    for (TTabSheet* s : m_Sheets) s->PageControl.Raw() = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
    if (index < 0 || index >= PageCount()) throw EListError(u"List index out of bounds");
    return m_Sheets[std::size_t(index)];
}

// Adding a sheet twice keeps one entry. The first sheet to arrive becomes the active page.
void TPageControl::AddSheet(TTabSheet* sheet) {
    if (std::find(m_Sheets.begin(), m_Sheets.end(), sheet) == m_Sheets.end()) m_Sheets.push_back(sheet);
    if (!ActivePage()) Select(PageCount() - 1);
    Layout();
}

void TPageControl::RemoveSheet(TTabSheet* sheet) {
    // Erased before a successor is chosen, so that Select(0) can't pick the leaving sheet. Without
    // any sheet left there is no active page and its index is -1.
    std::erase(m_Sheets, sheet);
    if (ActivePage() == sheet) {
        ActivePage.Raw() = nullptr;
        ActivePageIndex.Raw() = -1;
        if (!m_Sheets.empty()) Select(0);
    }
    Layout();
}

TRect TPageControl::AlignRect() const {
    int top = m_Tabs && m_Tabs->isVisible() ? m_Tabs->sizeHint().height() : 0;
    // The last two values are edges, not sizes: a client height of 193 under a bar of 30 leaves
    // pages 163 high.
    return Rect(0, top, ClientWidth, ClientHeight);
}

void TPageControl::Select(int pageIndex) {
    if (pageIndex < 0 || pageIndex >= PageCount()) return;
    ActivePage.Raw() = m_Sheets[std::size_t(pageIndex)];
    ActivePageIndex.Raw() = pageIndex;
    // Turns the page index into a tab index by counting visible sheets up to it, starting from -1
    // so that the first one is 0. A page without a tab can be active; TabIndex is then -1.
    int tab = -1;
    for (int i = 0; i <= pageIndex; ++i)
        if (m_Sheets[std::size_t(i)]->TabVisible) ++tab;
    TabIndex.Raw() = m_Sheets[std::size_t(pageIndex)]->TabVisible ? tab : -1;
    Layout();
}

// Rebuilds the whole bar from the sheets, then fits each page below it and shows only the active
// one. The bar's visibility and geometry are set first because AlignRect depends on them.
void TPageControl::Layout() {
    m_Syncing = true;
    while (m_Tabs->count() > 0) m_Tabs->removeTab(0);
    bool any = false;
    for (TTabSheet* s : m_Sheets)
        if (s->TabVisible) {
            m_Tabs->addTab(QString::fromStdU16String(s->Caption()));
            any = true;
        }
    m_Tabs->setVisible(any && Visible);
    if (TabIndex >= 0) m_Tabs->setCurrentIndex(TabIndex);
    m_Tabs->setGeometry(0, 0, Width, m_Tabs->sizeHint().height());
    TRect r = AlignRect();
    for (TTabSheet* s : m_Sheets) {
        s->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        s->Visible = s == ActivePage();
    }
    m_Syncing = false;
}

void TPageControl::WidgetResized() {
    TCustomControl::WidgetResized();
    Layout();
}

void TPageControl::BoundsChanged() {
    TCustomControl::BoundsChanged();
    Layout();
}

// --- TValueListEditor ---

TValueListEditor::TValueListEditor(TComponent* AOwner)
    : TCustomControl(AOwner), Strings(new TStrings), m_Table(new QTableWidget) {
    Color.Raw() = clWindow;
    SetWidget(m_Table);
    SetBounds(0, 0, 306, 300);
    m_Table->setColumnCount(2);
    m_Table->verticalHeader()->hide();
    Strings->OnChange = [this] { Sync(); };
    QObject::connect(m_Table, &QTableWidget::cellChanged, [this](int r, int c) {
        // Filling the table in Sync emits cellChanged for every item. Without this check each one
        // would be written back to Strings and start another Sync.
        if (m_FromQt) return;
        m_FromQt = true;
        auto* item = m_Table->item(r, c);
        // Grid rows count from 1, as row 0 is the titles, while the table's rows count from 0. Put
        // then raises OnChange, so Sync runs inside this handler.
        SetCell(c, r + 1, item ? item->text().toStdU16String() : u"");
        m_FromQt = false;
    });
    Sync();
}

TValueListEditor::~TValueListEditor() {
    Strings->OnChange = nullptr;
    delete Strings;
}

// A line without "=" is all key and has an empty value; a row outside the list reads as empty.
std::u16string TValueListEditor::Cells(int col, int row) const {
    if (row == 0) return col == 0 ? TitleKey : TitleValue;
    if (row < 1 || row > Strings->Count()) return u"";
    const std::u16string& line = Strings->Get(row - 1);
    auto eq = line.find(u'=');
    if (col == 0) return eq == std::u16string::npos ? line : line.substr(0, eq);
    return eq == std::u16string::npos ? std::u16string() : line.substr(eq + 1);
}

// Rebuilds the line from both halves, so "Port" with the value 80 becomes "Port=80". An "=" typed
// into a key moves the split: key "a=b" with value "c" reads back as "a" and "b=c".
void TValueListEditor::SetCell(int col, int row, const std::u16string& value) {
    if (row < 1 || row > Strings->Count()) return;
    std::u16string key = Cells(0, row), val = Cells(1, row);
    (col == 0 ? key : val) = value;
    Strings->Put(row - 1, key + u"=" + val);
}

int TValueListEditor::InsertRow(const std::u16string& key, const std::u16string& value, bool append) {
    if (KeyOptions.Contains(keyUnique) && Strings->IndexOfName(key) >= 0)
        throw EListError(u"Duplicate key: " + key);
    int at = append ? Strings->Count() : std::max(0, Row - 1);
    // An empty slot keeps the properties of later rows beside their lines. The place is capped
    // because m_Props is filled on demand and may be shorter than the list. This comes before
    // Strings->Insert, which raises OnChange.
    m_Props.insert(m_Props.begin() + std::min<std::size_t>(std::size_t(at), m_Props.size()), nullptr);
    Strings->Insert(at, key + u"=" + value);
    return at + 1;
}

void TValueListEditor::DeleteRow(int row) {
    if (row < 1 || row > Strings->Count()) throw EListError(u"List index out of bounds");
    if (std::size_t(row - 1) < m_Props.size()) m_Props.erase(m_Props.begin() + (row - 1));
    Strings->Delete(row - 1);
}

// Properties are made on first request and stay owned by the editor. The pointer survives inserts,
// since only the unique_ptr moves, but ends when its row is deleted.
TItemProp* TValueListEditor::ItemProps(int row) {
    if (row < 1 || row > Strings->Count()) return nullptr;
    if (m_Props.size() < std::size_t(Strings->Count())) m_Props.resize(std::size_t(Strings->Count()));
    auto& p = m_Props[std::size_t(row - 1)];
    if (!p) p = std::make_unique<TItemProp>();
    return p.get();
}

void TValueListEditor::Sync() {
    bool was = m_FromQt;
    m_FromQt = true;
    m_Table->setHorizontalHeaderLabels({QString::fromStdU16String(TitleKey), QString::fromStdU16String(TitleValue)});
    m_Table->setRowCount(Strings->Count());
    for (int r = 1; r <= Strings->Count(); ++r)
        for (int c = 0; c < 2; ++c) m_Table->setItem(r - 1, c, new QTableWidgetItem(QString::fromStdU16String(Cells(c, r))));
    m_Table->setColumnWidth(0, ColWidths[0]);
    m_Table->setColumnWidth(1, ColWidths[1]);
    // Restores the former value instead of false: when a cell edit led here, its handler is still
    // running and needs the guard.
    m_FromQt = was;
}

// --- TTaskbar ---

TTaskbar::TTaskbar(TComponent* AOwner) : TComponent(AOwner) {
    ProgressState.Bind([this](const TTaskBarProgressState& v) {
        ProgressState.Raw() = v;
        Publish();
    });
    ProgressMaxValue.Bind([this](const int& v) {
        ProgressMaxValue.Raw() = v;
        Publish();
    });
    ProgressValue.Bind([this](const int& v) {
        // Limited to 0 up to the current maximum, so set the maximum first: with 100, a value of
        // 150 is stored as 100. The inner max keeps the limits in order for a negative maximum, as
        // std::clamp requires.
        ProgressValue.Raw() = std::clamp(v, 0, std::max(0, ProgressMaxValue()));
        Publish();
    });
}

void TTaskbar::Publish() {
    // Linux desktops show a taskbar button's progress through the launcher
    // entry signal (the dock of GNOME, Plasma's task manager); without a
    // session bus the state lives in the members only.
    if (!QCoreApplication::instance() || !vcl::detail::HasSessionBus()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QString desktop = QGuiApplication::desktopFileName();
    if (desktop.isEmpty()) desktop = QCoreApplication::applicationName();
    if (!desktop.endsWith(".desktop")) desktop += ".desktop";
    QDBusMessage signal = QDBusMessage::createSignal("/com/canonical/unity/launcherentry/" + QString::number(QCoreApplication::applicationPid()),
                                                     "com.canonical.Unity.LauncherEntry", "Update");
    QVariantMap props;
    // At least 1, so a maximum of 0 doesn't divide by zero. The signal carries a fraction: 25 of
    // 200 is sent as 0.125.
    int max = std::max(1, ProgressMaxValue());
    props["progress"] = double(ProgressValue()) / max;
    props["progress-visible"] = ProgressState() != TTaskBarProgressState::None;
    props["urgent"] = ProgressState() == TTaskBarProgressState::Error;
    signal << "application://" + desktop << props;
    bus.send(signal);
}

// --- text-file dialogs ---

namespace {
// Returns a reference to one function shared by all dialogs, so SetFileDialogAnswer can replace
// what Execute asks.
std::function<std::optional<std::u16string>(const std::u16string&)>& DialogAnswer() {
    static std::function<std::optional<std::u16string>(const std::u16string&)> a;
    return a;
}

QString QtFilter(const std::u16string& filter) {
    // "INI Files (*.ini)|*.ini|All|*.*" to "INI Files (*.ini);;All (*.*)".
    QStringList parts = QString::fromStdU16String(filter).split('|');
    QStringList out;
    // Takes name and pattern in pairs and drops a name left without a pattern.
    // "Pictures|*.png;*.bmp" becomes "Pictures (*.png *.bmp)", as Qt separates patterns by spaces;
    // a name that already has "(" is kept as it is.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i], pattern = parts[i + 1];
        if (!name.contains('(')) name += " (" + QString(pattern).replace(';', ' ') + ")";
        out << name;
    }
    return out.join(";;");
}
}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

// A set answer replaces the dialog, and its path is stored as given. Offscreen without an answer
// counts as cancelled. FileName changes only when a file was chosen.
bool TOpenDialog::Execute() {
    std::optional<std::u16string> chosen;
    if (auto& answer = DialogAnswer()) {
        chosen = answer(Title);
    } else if (!vcl::detail::IsOffscreen()) {
        QString dir = InitialDir.empty() ? QString() : QString::fromStdString(win::MapPath(InitialDir).string());
        QString name = Saving() ? QFileDialog::getSaveFileName(nullptr, QString::fromStdU16String(Title), dir, QtFilter(Filter))
                                : QFileDialog::getOpenFileName(nullptr, QString::fromStdU16String(Title), dir, QtFilter(Filter));
        if (!name.isEmpty()) {
            if (!DefaultExt.empty() && !name.contains('.', Qt::CaseSensitive))
                name += "." + QString::fromStdU16String(DefaultExt);
            chosen = win::UnmapPath(name.toStdString());
        }
    }
    if (!chosen) return false;
    FileName = *chosen;
    return true;
}

namespace vcl::test {
// Passing an empty function brings the real dialogs back.
void SetFileDialogAnswer(std::function<std::optional<std::u16string>(const std::u16string&)> answer) {
    DialogAnswer() = std::move(answer);
}
}  // namespace vcl::test
