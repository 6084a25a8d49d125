/*
 * Puts the standard controls on Qt widgets, except the label and the group box, which paint
 * themselves. A property's setter stores through Raw() and then passes the value to the widget;
 * caption, font and colour changes reach it through the CaptionChanged, FontChanged and
 * ColorChanged overrides. In the other direction Qt's signals assign the same properties with
 * m_FromQt set, so that the value is not written back to the widget it came from. The combo box
 * and list box own their Items and refill the widget from them after a change.
 */
#include "platform/vcl/stdctrls.h"

#include <functional>
#include <string>
#include <unordered_map>

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "platform/vcl/forms.h"
#include "platform/vcl/internal.h"
#include "platform/vcl/widgets.h"

using vcl::detail::PaintWidget;
using vcl::detail::ToQColor;

namespace {
// Widgets draw their text in different palette roles (entry fields in Text, buttons in
// ButtonText), so the colour goes to the three of them. It starts from the widget's present
// palette, which keeps a Base set by ApplyBase.
void ApplyFont(QWidget* w, TFont* font) {
    w->setFont(font->ToQFont());
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, ToQColor(font->Color));
    pal.setColor(QPalette::WindowText, ToQColor(font->Color));
    pal.setColor(QPalette::ButtonText, ToQColor(font->Color));
    w->setPalette(pal);
}
// Base is the background of entry fields and lists; the text colours from ApplyFont stay.
void ApplyBase(QWidget* w, TColor color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, ToQColor(color));
    w->setPalette(pal);
}
}  // namespace

// --- TLabel ---

TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    m_SetCaption = true;
    ParentColor.Raw() = true;
    SetBounds(0, 0, 65, 17);
    // The inner lambda's &p refers to the member itself and not to the parameter, so the setter
    // stays valid after the constructor returns. It stores first, because AdjustBounds reads the
    // new value.
    auto relayout = [this](vcl::Property<bool>& p) {
        p.Bind([this, &p](const bool& v) {
            p.Raw() = v;
            AdjustBounds();
            Invalidate();
        });
    };
    relayout(Transparent);
    relayout(AutoSize);
    relayout(WordWrap);
    relayout(ShowAccelChar);
    // Alignment and Layout only move the text inside the bounds, so a repaint is enough and
    // nothing is measured.
    Alignment.Bind([this](const TAlignment& v) {
        Alignment.Raw() = v;
        Invalidate();
    });
    Layout.Bind([this](const TTextLayout& v) {
        Layout.Raw() = v;
        Invalidate();
    });
}

// With ShowAccelChar "&Open" gives "Open" and "R&&D" gives "R&D"; a single "&" at the end is
// dropped too. Both AdjustBounds and Paint take their text from here, so the size measured fits
// what is drawn.
std::u16string TCustomLabel::DisplayText() const {
    std::u16string out;
    const std::u16string& c = Caption();
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Of a CR LF pair only the LF is kept, for one line break; a CR on its own becomes an LF
        // below.
        if (c[i] == u'\r' && i + 1 < c.size() && c[i + 1] == u'\n') continue;
        if (ShowAccelChar && c[i] == u'&') {
            if (i + 1 < c.size() && c[i + 1] == u'&') {
                out += u'&';
                // Steps over the second "&", which would otherwise be read as the start of another
                // mark.
                ++i;
            }
            continue;
        }
        out += c[i] == u'\r' ? u'\n' : c[i];
    }
    return out;
}

void TCustomLabel::CaptionChanged() {
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::FontChanged() {
    AdjustBounds();
    Invalidate();
}

// Bounds set from outside stay: the label sizes itself again only when its
// text, font or sizing options change, as the class library's label does.
void TCustomLabel::BoundsChanged() { TGraphicControl::BoundsChanged(); }

namespace {

// What a label's measure depends on: the inputs of TFont::ToQFont, the text,
// and with word wrap the width it wraps at.
std::u16string MeasureKey(const TFont& font, const std::u16string& text, bool wordWrap, int width) {
    // The name ends at a NUL and the three numbers take two units each, so the text can follow
    // without a separator and different inputs don't run into the same key. Without word wrap -1
    // stands for the width, so labels of different widths share an entry.
    std::u16string key = font.Name();
    key.push_back(u'\0');
    for (const int n : {font.Height(), static_cast<int>(font.Style().Bits()), wordWrap ? width : -1}) {
        // Low half first, then the high half: a height of -13 is 0xFFFFFFF3 as unsigned and gives
        // 0xFFF3, 0xFFFF.
        key.push_back(static_cast<char16_t>(static_cast<unsigned>(n) & 0xFFFF));
        key.push_back(static_cast<char16_t>(static_cast<unsigned>(n) >> 16));
    }
    key.append(text);
    return key;
}

// Font metrics answer the same for the same font and text for the life of the
// process; windows build many labels of few fonts, and set a label's text and
// font piece by piece, so most measures were asked before. UI thread only.
std::unordered_map<std::u16string, QSize>& MeasuredSizes() {
    static std::unordered_map<std::u16string, QSize> sizes;
    return sizes;
}

}  // namespace

void TCustomLabel::AdjustBounds() {
    // SetBounds below can lead back here; m_Adjusting makes such a nested call return at once.
    if (!AutoSize || m_Adjusting) return;
    m_Adjusting = true;
    const std::u16string display = DisplayText();
    std::u16string key = MeasureKey(*Font, display, WordWrap, Width());
    auto& sizes = MeasuredSizes();
    auto found = sizes.find(key);
    if (found == sizes.end()) {
        QFontMetrics fm(Font->ToQFont());
        QString text = QString::fromStdU16String(display);
        // An empty caption is measured as one blank, and the height is at least the font's, so an
        // empty label keeps the height of a line.
        if (text.isEmpty()) text = " ";
        QRect r = WordWrap ? fm.boundingRect(QRect(0, 0, std::max(1, Width()), 100000), Qt::TextWordWrap, text)
                           : fm.boundingRect(QRect(0, 0, 100000, 100000), 0, text);
        // A bound keeps a program that shows endless distinct texts (a
        // counter, a clock) from growing the table without end.
        if (sizes.size() >= 4096) sizes.clear();
        // The new entry's iterator replaces the old one, which a clear() would have left invalid.
        // The key is moved into the table and must not be used after this.
        found = sizes.emplace(std::move(key), QSize(r.width(), std::max(r.height(), fm.height()))).first;
    }
    // With word wrap the width is the caller's and only the height follows the text; without it
    // both do.
    const int w = WordWrap ? Width() : found->second.width();
    const int h = found->second.height();
    if (w != Width || h != Height) SetBounds(Left, Top, w, h);
    m_Adjusting = false;
}

void TCustomLabel::Paint(QPainter& p) {
    QRect r(0, 0, Width, Height);
    if (!Transparent) p.fillRect(r, ToQColor(Color));
    p.setFont(Font->ToQFont());
    p.setPen(ToQColor(Font->Color));
    // Without the wrap flag the text still breaks at its line feeds, since Qt::TextSingleLine is
    // not set.
    int flags = WordWrap ? Qt::TextWordWrap : 0;
    flags |= Alignment == taCenter ? Qt::AlignHCenter : Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    flags |= Layout == tlCenter ? Qt::AlignVCenter : Layout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    // Must come after the pen is set from the font: grey replaces the font's colour on a disabled
    // label.
    if (!Enabled) p.setPen(QColor(109, 109, 109));
    p.drawText(r, flags, QString::fromStdU16String(DisplayText()));
}

// --- TEdit ---

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner), m_Edit(new QLineEdit) {
    m_SetCaption = true;
    Color.Raw() = clWindow;
    SetWidget(m_Edit);
    SetBounds(0, 0, 121, 23);
    // textEdited comes only from the user's typing, not from setText. The flag keeps
    // CaptionChanged from calling setText in the middle of typing, which would move the cursor to
    // the end.
    QObject::connect(m_Edit, &QLineEdit::textEdited, [this](const QString& t) {
        m_FromQt = true;
        Caption = t.toStdU16String();
        m_FromQt = false;
    });
    ReadOnly.Bind([this](const bool& v) {
        ReadOnly.Raw() = v;
        m_Edit->setReadOnly(v);
    });
    MaxLength.Bind([this](const int& v) {
        MaxLength.Raw() = v;
        // Zero or less means no limit of the program's own: the widget then gets 32767,
        // QLineEdit's default, while the property still reads as it was set.
        m_Edit->setMaxLength(v > 0 ? v : 32767);
    });
}

void TEdit::CaptionChanged() {
    if (!m_FromQt) m_Edit->setText(QString::fromStdU16String(Caption()));
    if (OnChange) OnChange(this);
}

void TEdit::FontChanged() { ApplyFont(m_Edit, Font); }
void TEdit::ColorChanged() { ApplyBase(m_Edit, Color); }

// --- TComboBox ---

namespace {

// Runs its action the first time the watched object gets that event.
class OnceOnEvent : public QObject {
public:
    // The watched object is also the parent, so it deletes the filter and the caller keeps no
    // pointer.
    OnceOnEvent(QObject* target, QEvent::Type type, std::function<void()> action)
        : QObject(target), m_Type(type), m_Action(std::move(action)) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == m_Type && m_Action) {
            // The action is moved out and cleared before it runs, so the same event raised from
            // inside it does not start it again, and the local copy keeps its captures alive
            // through the call.
            std::function<void()> action = std::move(m_Action);
            m_Action = nullptr;
            action();
        }
        // The event still goes on to the watched object.
        return false;
    }

private:
    QEvent::Type m_Type;
    std::function<void()> m_Action;
};

}  // namespace

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner), Items(new TStrings), m_Combo(new QComboBox) {
    Color.Raw() = clWindow;
    SetWidget(m_Combo);
    SetBounds(0, 0, 145, 23);
    Items->OnChange = [this] { SyncItems(); };
    ItemIndex.Bind([this](const int& v) {
        // An index outside the items means no choice: with three items 2 is kept, while 3 and -5
        // become -1.
        int i = v < -1 || v >= Items->Count() ? -1 : v;
        ItemIndex.Raw() = i;
        // Raw() keeps CaptionChanged out of it, which would look the index up again from the text.
        // With no choice a drop-down list shows nothing; the other styles keep the text they have.
        Caption.Raw() = i >= 0 ? Items->Get(i) : (Style == csDropDownList ? u"" : Caption());
        if (!m_FromQt) {
            m_FromQt = true;
            m_Combo->setCurrentIndex(i);
            m_FromQt = false;
        }
    });
    Style.Bind([this](const TComboBoxStyle& v) {
        Style.Raw() = v;
        ApplyStyle();
    });
    // Polish comes before the first show.
    new OnceOnEvent(m_Combo, QEvent::Polish, [this] {
        // A Style or Caption set earlier has already applied the style; this serves the combo box
        // whose style was left alone.
        if (!m_StyleApplied) ApplyStyle();
    });
    // activated reports the user's choice and not setCurrentIndex. Index and caption are stored
    // before the handlers run, so these read the new choice.
    QObject::connect(m_Combo, qOverload<int>(&QComboBox::activated), [this](int i) {
        if (m_FromQt) return;
        m_FromQt = true;
        ItemIndex = i;
        m_FromQt = false;
        // An exception must not travel through Qt's signal code, so it is dealt with here.
        try {
            if (OnSelect) OnSelect(this);
            if (OnChange) OnChange(this);
        } catch (...) {
            vcl::detail::HandleException(this);
        }
    });
}

TComboBox::~TComboBox() {
    // Unhooked first, so that nothing the list does while it is deleted can call SyncItems on a
    // control half gone.
    Items->OnChange = nullptr;
    delete Items;
}

void TComboBox::SyncItems() {
    m_FromQt = true;
    m_Combo->clear();
    for (int i = 0; i < Items->Count(); ++i) m_Combo->addItem(QString::fromStdU16String(Items->Get(i)));
    // The choice is kept by position, not by text: index 2 in a list cut to two items becomes -1,
    // while index 1 stays 1 whatever string is there now.
    if (ItemIndex >= Items->Count()) ItemIndex.Raw() = -1;
    // Needed even for -1, because QComboBox makes the first item added to an empty list current.
    m_Combo->setCurrentIndex(ItemIndex);
    m_FromQt = false;
}

void TComboBox::ApplyStyle() {
    m_StyleApplied = true;
    m_Combo->setEditable(Style == csDropDown || Style == csSimple);
}

void TComboBox::CaptionChanged() {
    // The style has to be settled before isEditable() is asked: a new QComboBox is not editable,
    // and the text would not reach its edit field.
    if (!m_StyleApplied) ApplyStyle();
    if (m_Combo->isEditable()) m_Combo->setEditText(QString::fromStdU16String(Caption()));
    int i = Items->IndexOf(Caption());
    // Stored through Raw(), since the index's setter would write the caption again.
    if (i != ItemIndex) ItemIndex.Raw() = i;
}

void TComboBox::FontChanged() { ApplyFont(m_Combo, Font); }

// --- TListBox ---

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner), Items(new TStrings), m_List(new QListWidget) {
    Color.Raw() = clWindow;
    SetWidget(m_List);
    SetBounds(0, 0, 121, 97);
    Items->OnChange = [this] { SyncItems(); };
    Sorted.Bind([this](const bool& v) {
        Sorted.Raw() = v;
        // Items do the sorting and not QListWidget, so a row of the widget and an index into Items
        // stay the same number.
        Items->SetSorted(v);
    });
    ItemIndex.Bind([this](const int& v) {
        int i = v < -1 || v >= Items->Count() ? -1 : v;
        ItemIndex.Raw() = i;
        if (!m_FromQt) {
            m_FromQt = true;
            m_List->setCurrentRow(i);
            m_FromQt = false;
        }
    });
    // The row is stored before Click(), so a click handler finds ItemIndex already on the clicked
    // item.
    QObject::connect(m_List, &QListWidget::itemClicked, [this](QListWidgetItem* item) {
        m_FromQt = true;
        ItemIndex = m_List->row(item);
        m_FromQt = false;
        try {
            Click();
        } catch (...) {
            vcl::detail::HandleException(this);
        }
    });
}

TListBox::~TListBox() {
    Items->OnChange = nullptr;
    delete Items;
}

void TListBox::SyncItems() {
    m_FromQt = true;
    m_List->clear();
    for (int i = 0; i < Items->Count(); ++i) m_List->addItem(QString::fromStdU16String(Items->Get(i)));
    if (ItemIndex >= Items->Count()) ItemIndex.Raw() = -1;
    // Clearing the widget lost its current row; -1 leaves it with none.
    m_List->setCurrentRow(ItemIndex);
    m_FromQt = false;
}

void TListBox::FontChanged() { ApplyFont(m_List, Font); }
void TListBox::ColorChanged() { ApplyBase(m_List, Color); }

// --- TButton ---

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner), m_Button(new QPushButton) {
    m_SetCaption = true;
    SetWidget(m_Button);
    SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
    // The form gets its result before the inherited click, so code run by that click can still
    // change it. A button with 0 leaves the form's result alone.
    if (ModalResult != 0)
        if (TCustomForm* f = GetParentForm(this)) f->ModalResult = ModalResult;
    TWinControl::Click();
}

void TButton::CaptionChanged() {
    QString text = QString::fromStdU16String(Caption());
    // A "&" is passed on as it is: QPushButton itself reads it as the accelerator mark and "&&" as
    // one "&".
    m_Button->setText(text);
}

void TButton::FontChanged() { ApplyFont(m_Button, Font); }

// --- TGroupBox ---

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    m_SetCaption = true;
    ParentColor.Raw() = true;
    SetWidget(new PaintWidget(this));
    SetBounds(0, 0, 185, 105);
}

// Aligned children keep below the caption's line and 2 pixels off the other edges: a client area
// of 185 by 105 with a font height of 17 gives 2, 17, 183, 103.
TRect TGroupBox::AlignRect() const {
    QFontMetrics fm(Font->ToQFont());
    return Rect(2, fm.height(), ClientWidth - 2, ClientHeight - 2);
}

void TGroupBox::Paint(QPainter& p) {
    p.fillRect(QRect(0, 0, Width, Height), ToQColor(Color));
    QFontMetrics fm(Font->ToQFont());
    int top = fm.height() / 2;
    p.setPen(QColor(220, 220, 220));
    // The frame's top edge runs through the middle of the caption. drawRect covers one pixel more
    // than the size it is given, hence the - 1: with a height of 105 and top 8 the last line falls
    // on row 104.
    p.drawRect(QRect(0, top, Width - 1, Height - top - 1));
    QString text = QString::fromStdU16String(Caption());
    if (!text.isEmpty()) {
        QRect tr(8, 0, fm.horizontalAdvance(text) + 4, fm.height());
        // Painted over the frame's top line, which leaves a gap for the caption; so the frame has
        // to be drawn first.
        p.fillRect(tr, ToQColor(Color));
        p.setFont(Font->ToQFont());
        p.setPen(ToQColor(Font->Color));
        p.drawText(tr, Qt::AlignCenter, text);
    }
}
