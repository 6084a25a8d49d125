/*
 * Keeps menus as trees of items and shows such a tree as a popup menu, whose chosen item is then
 * clicked. A parent's list and its items' parent pointers change together, and an item being
 * destroyed takes itself out of its parent. A popup is built afresh from the tree as a Qt menu,
 * and the rows in it only write the choice into a variable of the call that opened it; the click
 * follows once the menu has closed. Measuring and drawing are shared between owner-drawn rows and
 * the rendering to an image.
 */
#include "platform/vcl/menus.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include <algorithm>

#include "platform/vcl/graphics.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/testing.h"
#include "platform/win/text.h"

using vcl::detail::ToQColor;

namespace {
// Returned by reference, so one accessor both sets and reads the chooser; while it is empty, Popup
// goes by the platform instead.
std::function<TMenuItem*(TPopupMenu*, int, int)>& Chooser() {
    static std::function<TMenuItem*(TPopupMenu*, int, int)> c;
    return c;
}
}  // namespace

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Leaves the parent's list first, so that no dangling pointer stays there. Each child deleted in
// the loop does the same to this item's list, which is what makes the loop end.
TMenuItem::~TMenuItem() {
    if (m_Parent) m_Parent->Remove(this);
    while (!m_Items.empty()) delete m_Items.front();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) throw EMenuError(win::Format(u"Menu index out of range (%d)", index));
    return m_Items[std::size_t(index)];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// A null item is ignored, and an index equal to Count() appends. An item that already has a parent
// must be removed from it first.
void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    if (item->m_Parent) throw EMenuError(u"Menu inserted twice");
    if (index < 0 || index > Count()) throw EMenuError(win::Format(u"Menu index out of range (%d)", index));
    m_Items.insert(m_Items.begin() + index, item);
    item->m_Parent = this;
}

// Only unlinks the item, which lives on without a parent for the caller to free or insert
// elsewhere; Clear destroys the items. Items() throws on a bad index before anything changes.
void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    m_Items.erase(m_Items.begin() + index);
    item->m_Parent = nullptr;
}

void TMenuItem::Remove(TMenuItem* item) {
    int i = IndexOf(item);
    if (i < 0) throw EMenuError(u"Sub-menu is not in menu");
    Delete(i);
}

void TMenuItem::Clear() {
    while (!m_Items.empty()) delete m_Items.back();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(m_Items.begin(), m_Items.end(), item);
    return it == m_Items.end() ? -1 : int(it - m_Items.begin());
}

void TMenuItem::SetChecked(bool value) {
    Checked = value;
    // A checked radio item unchecks the others of its group.
    if (value && RadioItem && m_Parent)
        for (TMenuItem* sibling : m_Parent->m_Items)
            if (sibling != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex) sibling->Checked = false;
}

// The check mark changes before the handler runs, so the handler sees the new state.
void TMenuItem::Click() {
    if (!Enabled) return;
    if (AutoCheck) SetChecked(!Checked);
    if (auto h = OnClick) h(this);
}

// --- TPopupMenu ---

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), Items(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu() { delete Items; }

std::vector<TMenuItem*> TPopupMenu::VisibleItems() const {
    std::vector<TMenuItem*> out;
    for (int i = 0; i < Items->Count(); ++i)
        if (Items->Items(i)->Visible) out.push_back(Items->Items(i));
    return out;
}

namespace {
// Made at the first call and kept for the life of the process; measuring and drawing both start
// from it, so the sizes fit the text.
TFont* MenuFont() {
    static auto* f = [] {
        auto* font = new TFont;
        font->Name = u"DejaVu Sans";
        font->Height = -12;
        return font;
    }();
    return f;
}
}  // namespace

// The one-pixel image only gives the canvas something to measure on. Text 50 by 14 gives a row of
// 80 by 20; text 12 high would give 18, so the minimum of 19 applies.
TSize TPopupMenu::MeasureItem(TMenuItem* item) {
    QImage scratch(1, 1, QImage::Format_ARGB32);
    TCanvas canvas;
    canvas.AttachImage(&scratch, nullptr);
    canvas.Font->Assign(MenuFont());
    TSize text = canvas.TextExtent(item->Caption());
    int w = text.cx + 30, h = std::max(text.cy + 6, 19);
    if (OwnerDraw && item->OnMeasureItem) item->OnMeasureItem(item, &canvas, w, h);
    return {w, h};
}

void TPopupMenu::DrawItem(TMenuItem* item, QPainter& painter, const TRect& rect, bool selected) {
    TCanvas canvas;
    canvas.AttachPainter(&painter);
    canvas.Font->Assign(MenuFont());
    // The canvas comes prepared for the item's state.
    canvas.Brush->Color = selected ? clHighlight : clMenu;
    canvas.Font->Color = selected ? clHighlightText : clMenuText;
    canvas.FillRect(rect);
    if (OwnerDraw && item->OnDrawItem) {
        item->OnDrawItem(item, &canvas, rect, selected);
    } else {
        // With a clear brush the text leaves the background filled above as it is. The mark goes
        // into the 20 pixels left of the caption.
        canvas.Brush->Style = bsClear;
        canvas.TextOut(rect.Left + 20, rect.Top + 3, item->Caption());
        if (item->Checked) canvas.TextOut(rect.Left + 5, rect.Top + 3, item->RadioItem ? u"\u2022" : u"\u2713");
    }
    canvas.Detach();
}

// Measures all rows before drawing, since each is drawn at the width of the widest. Heights of 19,
// 19 and 25 give an image 63 high with rows at 0, 19 and 38. The highlighted index counts visible
// items only, and -1 highlights none.
QImage TPopupMenu::Render(int highlighted) {
    auto items = VisibleItems();
    std::vector<TSize> sizes;
    int width = 0, height = 0;
    for (TMenuItem* it : items) {
        sizes.push_back(MeasureItem(it));
        width = std::max(width, sizes.back().cx);
        height += sizes.back().cy;
    }
    // At least one pixel each way, because an empty menu would otherwise give a null image that
    // cannot be painted on.
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    img.fill(ToQColor(clMenu));
    QPainter p(&img);
    int y = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        DrawItem(items[i], p, Bounds(0, y, width, sizes[i].cy), int(i) == highlighted);
        y += sizes[i].cy;
    }
    return img;
}

namespace {
// One owner-drawn row of the open menu.
class OwnerDrawRow : public QWidget {
public:
    OwnerDrawRow(TPopupMenu* menu, TMenuItem* item, TSize size, TMenuItem** chosen, QMenu* qmenu)
        : m_Menu(menu), m_Item(item), m_Chosen(chosen), m_QMenu(qmenu) {
        setFixedSize(size.cx, size.cy);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        try {
            m_Menu->DrawItem(m_Item, p, Bounds(0, 0, width(), height()), underMouse());
        } catch (...) {
            // An exception from a drawing handler must not pass through Qt's event dispatch, so it
            // ends here.
            vcl::detail::HandleException(m_Item);
        }
    }
    // Whether the row is drawn selected depends on the mouse being over it, so entering and
    // leaving both repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent*) override {
        *m_Chosen = m_Item;
        m_QMenu->close();
    }

private:
    TPopupMenu* m_Menu;
    TMenuItem* m_Item;
    TMenuItem** m_Chosen;
    QMenu* m_QMenu;
};

// Calls itself for submenus, handing on the same chosen pointer, so a choice at any depth reaches
// Popup.
void AddItems(TPopupMenu* menu, TMenuItem* parent, QMenu* qmenu, TMenuItem** chosen) {
    // Owner-drawn rows are all as wide as the widest, as the system's menu draws them.
    int rowWidth = 0;
    if (menu->OwnerDraw)
        for (int i = 0; i < parent->Count(); ++i)
            if (parent->Items(i)->Visible) rowWidth = std::max(rowWidth, menu->MeasureItem(parent->Items(i)).cx);
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible) continue;
        if (item->Caption() == u"-") {
            qmenu->addSeparator();
            continue;
        }
        if (item->Count() > 0) {
            QMenu* sub = qmenu->addMenu(QString::fromStdU16String(item->Caption()));
            AddItems(menu, item, sub, chosen);
            continue;
        }
        if (menu->OwnerDraw) {
            auto* action = new QWidgetAction(qmenu);
            TSize size = menu->MeasureItem(item);
            size.cx = std::max(size.cx, rowWidth);
            // The action owns the row widget and the menu owns the action, so both go with the
            // menu.
            action->setDefaultWidget(new OwnerDrawRow(menu, item, size, chosen, qmenu));
            qmenu->addAction(action);
        } else {
            QAction* a = qmenu->addAction(QString::fromStdU16String(item->Caption()));
            a->setEnabled(item->Enabled);
            a->setCheckable(item->Checked || item->RadioItem || item->AutoCheck);
            a->setChecked(item->Checked);
            // Only notes the item; its own Checked changes later, in Click.
            QObject::connect(a, &QAction::triggered, [item, chosen] { *chosen = item; });
        }
    }
}
}  // namespace

void TPopupMenu::Popup(int x, int y) {
    PopupPoint = {x, y};
    // Runs before the items are read, so the handler can still change them for this showing.
    if (OnPopup) OnPopup(this);
    TMenuItem* chosen = nullptr;
    if (auto& choose = Chooser()) {
        chosen = choose(this, x, y);
    } else if (!vcl::detail::IsOffscreen()) {
        QMenu menu;
        AddItems(this, Items, &menu, &chosen);
        menu.exec(QPoint(x, y));
    }
    // The Qt menu is already destroyed here, so the handler runs with no popup open. A menu
    // dismissed without a choice leaves this null.
    if (chosen) chosen->Click();
}

namespace vcl::test {
void SetPopupChooser(std::function<TMenuItem*(TPopupMenu*, int, int)> chooser) { Chooser() = std::move(chooser); }
QImage RenderMenu(TPopupMenu* menu, int highlighted) { return menu->Render(highlighted); }
}  // namespace vcl::test
