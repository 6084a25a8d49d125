// Popup menus and their items, owner drawing included.
#pragma once

#include <QImage>

#include <vector>

#include "platform/vcl/controls.h"

class TCanvas;
using TMenuMeasureItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    vcl::StringProperty Caption;
    bool Checked = false;
    bool RadioItem = false;
    BYTE GroupIndex = 0;
    // A click turns Checked over before OnClick runs.
    bool AutoCheck = false;
    bool Visible = true;
    bool Enabled = true;
    TNotifyEvent OnClick;
    TMenuMeasureItemEvent OnMeasureItem;
    TMenuDrawItemEvent OnDrawItem;

    int Count() const { return int(m_Items.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* operator[](int index) const { return Items(index); }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Delete(int index);
    void Remove(TMenuItem* item);
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* Parent() const { return m_Parent; }
    int MenuIndex() const { return m_Parent ? m_Parent->IndexOf(this) : -1; }
    void SetChecked(bool value);
    virtual void Click();

private:
    std::vector<TMenuItem*> m_Items;
    TMenuItem* m_Parent = nullptr;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;
    TMenuItem* const Items;
    // A right click on a control whose PopupMenu this is opens it.
    bool AutoPopup = true;
    // The items' OnMeasureItem and OnDrawItem size and draw them.
    bool OwnerDraw = false;
    TNotifyEvent OnPopup;
    TComponent* PopupComponent = nullptr;
    // Where the last popup opened, in screen pixels.
    TPoint PopupPoint;
    // Opens at the screen point and returns when it closes; the chosen
    // item's click runs then.
    virtual void Popup(int x, int y);
    // The visible items drawn as the open menu shows them.
    QImage Render(int highlighted = -1);
    std::vector<TMenuItem*> VisibleItems() const;
    // What OnMeasureItem says of the item (the text's size when owner draw is off).
    TSize MeasureItem(TMenuItem* item);
    void DrawItem(TMenuItem* item, QPainter& painter, const TRect& rect, bool selected);
};
