/*
 * Implements controls that mostly follow one pattern: a constructor binds setters that store
 * through Raw() and then ask for a repaint, and Paint draws from the properties as they stand.
 * Objects a control owns, such as pictures, brushes and pens, report changes through OnChange
 * callbacks that hold the control's pointer. The notebook keeps its page windows in step with a
 * string list. The timer wraps a QTimer made on demand, and the image list stores pictures already
 * scaled to its size.
 */
#include "platform/vcl/extctrls.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/internal.h"
#include "platform/vcl/widgets.h"
#include "platform/win/text.h"

using vcl::detail::PaintWidget;
using vcl::detail::ToQColor;

// --- TImage ---

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), Picture(new TPicture) {
    SetBounds(0, 0, 105, 105);
    Picture->OnChange = [this] { PictureChanged(); };
    // One setter serves all five flags. Turning AutoSize on also takes the size of the picture
    // already loaded; turning it off leaves the bounds as they are.
    auto repaint = [this](vcl::Property<bool>& p) {
        p.Bind([this, &p](const bool& v) {
            p.Raw() = v;
            if (&p == &AutoSize && v) PictureChanged();
            Invalidate();
        });
    };
    repaint(Transparent);
    repaint(AutoSize);
    repaint(Stretch);
    repaint(Center);
    repaint(Proportional);
}

TImage::~TImage() {
    // Unhooked before the delete, so that the picture's end cannot call into an image that is
    // being destroyed.
    Picture->OnChange = nullptr;
    delete Picture;
}

void TImage::PictureChanged() {
    // A picture without an area leaves the bounds alone, so the control does not shrink to nothing
    // when it is cleared.
    if (AutoSize && Picture->Width() > 0 && Picture->Height() > 0)
        SetBounds(Left, Top, Picture->Width(), Picture->Height());
    Invalidate();
}

TCanvas* TImage::Canvas() {
    if (!Picture->Graphic()) {
        TBitmap* b = Picture->Bitmap();
        // At least 1 by 1, so that a control with no size still gives a bitmap that can be drawn
        // on.
        b->SetSize(std::max(1, Width()), std::max(1, Height()));
    }
    return Picture->Graphic()->Canvas();
}

void TImage::ReleaseHiddenPictures() {
    if (TGraphic* g = Picture->Graphic()) g->ReleasePixels();
}

void TImage::Paint(QPainter& p) {
    TGraphic* g = Picture->Graphic();
    if (!g || g->Empty()) return;
    int w = g->Width(), h = g->Height();
    TRect dest = Bounds(0, 0, w, h);
    if (Stretch) {
        if (Proportional) {
            // The smaller ratio fits both sides. A 200 by 100 picture in a 100 by 100 control
            // gives min(0.5, 1.0), so it is drawn 100 by 50; Center then moves it down by 25.
            double scale = std::min(double(Width) / w, double(Height) / h);
            dest = Bounds(0, 0, int(w * scale), int(h * scale));
        } else {
            dest = Bounds(0, 0, Width, Height);
        }
    }
    if (Center) {
        // Negative when the picture is larger than the control: 205 wide in 105 gives dx = -50, so
        // the middle part shows.
        int dx = (Width - dest.Width()) / 2, dy = (Height - dest.Height()) / 2;
        dest = Bounds(dx, dy, dest.Width(), dest.Height());
    }
    // The control's flag is lent to the graphic for this one drawing and taken back after it.
    // Assigning it for good would change the picture's own setting.
    bool saved = g->Transparent;
    g->Transparent = saved || Transparent;
    g->Draw(p, dest);
    g->Transparent = saved;
}

// --- TShape ---

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner), Brush(new TBrush), Pen(new TPen) {
    SetBounds(0, 0, 65, 65);
    Brush->OnChange = [this] { Invalidate(); };
    Pen->OnChange = [this] { Invalidate(); };
    Shape.Bind([this](const TShapeType& v) {
        Shape.Raw() = v;
        Invalidate();
    });
}

TShape::~TShape() {
    delete Brush;
    delete Pen;
}

void TShape::Paint(QPainter& p) {
    // The class library's geometry: the pen's width inside the bounds.
    int pw = Pen->Width;
    // With Width 65 and a pen of 3, x is 1 and w is 63; the rectangle below then runs from 2.5 to
    // 62.5, and its stroke covers 1 to 64. A pen of 0 is drawn like a pen of 1, which is why w and
    // h lose one.
    int x = pw / 2, y = x;
    int w = Width - pw + 1, h = Height - pw + 1;
    if (pw == 0) {
        --w;
        --h;
    }
    int s = std::min(w, h);
    if (Shape == stSquare || Shape == stRoundSquare || Shape == stCircle) {
        // The equal-sided shapes use the shorter side and sit in the middle: 65 by 41 with a pen
        // of 1 gives a side of 41 at x = 12.
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    p.setRenderHint(QPainter::Antialiasing, Shape != stRectangle && Shape != stSquare);
    if (Pen->Style == psClear) {
        p.setPen(Qt::NoPen);
    } else {
        QPen qp(ToQColor(Pen->Color));
        qp.setWidth(std::max(1, pw));
        qp.setJoinStyle(Qt::MiterJoin);
        p.setPen(qp);
    }
    if (Brush->Style == bsClear)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ToQColor(Brush->Color));
    double lw = std::max(1, pw);
    QRectF r(x + lw / 2.0, y + lw / 2.0, w - lw, h - lw);
    switch (Shape()) {
        case stRectangle:
        case stSquare: p.drawRect(r); break;
        case stRoundRect:
        // The corner radius is an eighth of the shorter side, so it grows with the shape.
        case stRoundSquare: p.drawRoundedRect(r, s / 8.0, s / 8.0); break;
        case stEllipse:
        case stCircle: p.drawEllipse(r); break;
    }
}

// --- TPanel ---

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    m_SetCaption = true;
    SetWidget(new PaintWidget(this));
    SetBounds(0, 0, 185, 41);
    // Takes properties of different types. The setter keeps a reference to the property, which is
    // a member of this panel and lives as long as its setter.
    auto repaint = [this](auto& prop) {
        prop.Bind([this, &prop](const auto& v) {
            prop.Raw() = v;
            Invalidate();
        });
    };
    repaint(BevelOuter);
    repaint(BevelInner);
    repaint(Alignment);
    repaint(ShowCaption);
    repaint(ParentBackground);
}

void TPanel::Paint(QPainter& p) {
    QRect r(0, 0, Width, Height);
    if (!ParentBackground) p.fillRect(r, ToQColor(Color));
    if (BevelOuter == bvRaised || BevelOuter == bvLowered) {
        QColor light(255, 255, 255), dark(160, 160, 160);
        if (BevelOuter == bvLowered) std::swap(light, dark);
        p.setPen(light);
        p.drawLine(0, 0, r.width() - 1, 0);
        p.drawLine(0, 0, 0, r.height() - 1);
        // Drawn after the light edges, so the top right and bottom left corners, which both pairs
        // touch, take this second colour.
        p.setPen(dark);
        p.drawLine(r.width() - 1, 0, r.width() - 1, r.height() - 1);
        p.drawLine(0, r.height() - 1, r.width() - 1, r.height() - 1);
    }
    if (ShowCaption && !Caption->empty()) {
        p.setFont(Font->ToQFont());
        p.setPen(ToQColor(Font->Color));
        int flags = Qt::AlignVCenter | (Alignment == taCenter ? Qt::AlignHCenter : Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft);
        p.drawText(r, flags, QString::fromStdU16String(Caption()));
    }
}

// --- TNotebook ---

TPage::TPage(TComponent* AOwner) : TCustomControl(AOwner) {
    SetWidget(new PaintWidget(this));
    ParentColor.Raw() = true;
}

void TPage::Paint(QPainter& p) { p.fillRect(QRect(0, 0, Width, Height), ToQColor(Color)); }

// The fill in Paint covers the whole page, so the answer depends on the colour being opaque.
bool TPage::PaintsEveryPixel() const { return ToQColor(Color).alpha() == 255; }

TNotebook::TNotebook(TComponent* AOwner) : TCustomControl(AOwner), Pages(new TStrings) {
    SetWidget(new PaintWidget(this));
    SetBounds(0, 0, 150, 150);
    // Hooked up before the first Add, so that the "Default" line gets its page through SyncPages
    // like later lines.
    Pages->OnChange = [this] { SyncPages(); };
    Pages->Add(u"Default");
    PageIndex.Bind([this](const int& v) {
        // An index out of range, or the one already shown, changes nothing and raises no event.
        if (v < 0 || v >= PageCount() || v == PageIndex) return;
        PageIndex.Raw() = v;
        ShowPage();
        if (OnPageChanged) OnPageChanged(this);
    });
    ActivePage.Bind([this](const std::u16string& v) {
        // Goes through the PageIndex setter, so OnPageChanged fires as for an index. An unknown
        // caption leaves the page as it is.
        for (int i = 0; i < PageCount(); ++i)
            if (win::EqualsNoCase(m_Pages[std::size_t(i)]->Caption(), v)) PageIndex = i;
    });
    OnResize = [this](TObject*) {
        for (TPage* p : m_Pages) p->SetBounds(0, 0, Width, Height);
    };
}

TNotebook::~TNotebook() {
    Pages->OnChange = nullptr;
    delete Pages;
}

TPage* TNotebook::Page(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return m_Pages[std::size_t(index)];
}

TPage* TNotebook::PageByName(std::u16string_view name) const {
    for (TPage* p : m_Pages)
        if (win::EqualsNoCase(p->Caption(), name) || win::EqualsNoCase(p->Name(), name)) return p;
    return nullptr;
}

// Matches pages to lines by the object stored with each line, so a renamed or moved line keeps its
// page and what is on it. Lines without a page of this notebook get a new one, and pages no line
// refers to are deleted.
void TNotebook::SyncPages() {
    // PutObject and the page setup below may change the list again; the flag stops that from
    // starting a second pass inside this one.
    if (m_Syncing) return;
    m_Syncing = true;
    std::vector<TPage*> next;
    for (int i = 0; i < Pages->Count(); ++i) {
        auto* page = dynamic_cast<TPage*>(Pages->GetObject(i));
        if (!page || std::find(m_Pages.begin(), m_Pages.end(), page) == m_Pages.end()) {
            page = new TPage(this);
            page->Parent = this;
            Pages->PutObject(i, page);
        }
        page->Caption = Pages->Get(i);
        page->SetBounds(0, 0, Width, Height);
        next.push_back(page);
    }
    for (TPage* old : m_Pages)
        if (std::find(next.begin(), next.end(), old) == next.end()) delete old;
    m_Pages = next;
    // Written raw, so OnPageChanged does not fire. With page 2 shown and three lines cut to two,
    // the index becomes 0; with no lines it is -1.
    if (PageIndex >= PageCount() || PageIndex < 0) PageIndex.Raw() = PageCount() > 0 ? 0 : -1;
    m_Syncing = false;
    ShowPage();
}

void TNotebook::ShowPage() {
    for (int i = 0; i < PageCount(); ++i) m_Pages[std::size_t(i)]->Visible = i == PageIndex;
    // Raw again, since the setter would search the captions and set PageIndex in turn.
    ActivePage.Raw() = PageIndex >= 0 && PageIndex < PageCount() ? m_Pages[std::size_t(PageIndex())]->Caption() : u"";
}

// --- TTimer ---

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    Enabled.Bind([this](const bool& v) {
        Enabled.Raw() = v;
        UpdateTimer();
    });
    Interval.Bind([this](const unsigned& v) {
        Interval.Raw() = v;
        UpdateTimer();
    });
}

TTimer::~TTimer() {
    // A handler may free its own timer during the tick.
    if (m_Timer) {
        // Stopped at once so that no tick reaches the freed object, but deleted later, because the
        // QTimer may be in the middle of sending the signal that led here.
        m_Timer->stop();
        m_Timer->deleteLater();
    }
}

bool TTimer::Running() const { return m_Timer && m_Timer->isActive(); }

// Stops first and starts afresh, so a changed interval counts from now. The QTimer is made the
// first time it is needed and reused afterwards.
void TTimer::UpdateTimer() {
    if (m_Timer) m_Timer->stop();
    if (!Enabled || Interval == 0u) return;
    vcl::detail::EnsureQt();
    if (!m_Timer) {
        m_Timer = new QTimer;
        QObject::connect(m_Timer, &QTimer::timeout, [this] {
            // An exception must not travel through Qt's event loop, so it is reported here.
            try {
                Timer();
            } catch (...) {
                vcl::detail::HandleException(this);
            }
        });
    }
    m_Timer->start(int(Interval()));
}

void TTimer::Timer() {
    if (auto h = OnTimer) h(this);  // a copy: the handler may free the timer
}

// --- TImageList ---

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

int TImageList::Add(TGraphic* image, TGraphic*) {
    if (!image || image->Empty()) return -1;
    // Scaled to the size the list has now; a later change of Width or Height does not touch stored
    // images. The mask argument is not used.
    m_Images.push_back(image->Image().scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return Count() - 1;
}

int TImageList::AddIcon(TIcon* icon) { return Add(icon); }

void TImageList::Delete(int index) {
    // Here and in Image a bad index raises, while GetIcon, GetBitmap and Draw do nothing. After a
    // deletion the later images move down by one.
    if (index < 0 || index >= Count()) throw EListError(win::Format(u"List index out of bounds (%d)", index));
    m_Images.erase(m_Images.begin() + index);
}

void TImageList::Clear() { m_Images.clear(); }

// The reference points into the list and holds until the next Add, Delete or Clear.
const QImage& TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) throw EListError(win::Format(u"List index out of bounds (%d)", index));
    return m_Images[std::size_t(index)];
}

void TImageList::GetIcon(int index, TIcon* icon) const {
    if (icon && index >= 0 && index < Count()) icon->SetImage(m_Images[std::size_t(index)]);
}

void TImageList::GetBitmap(int index, TBitmap* bitmap) const {
    if (bitmap && index >= 0 && index < Count()) bitmap->SetImage(m_Images[std::size_t(index)]);
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index) const {
    if (!canvas || index < 0 || index >= Count()) return;
    TPngImage g;
    g.SetImage(m_Images[std::size_t(index)]);
    canvas->Draw(x, y, &g);
}

// --- TChart ---

TChart::TChart(TComponent* AOwner) : TCustomControl(AOwner), BackImage(new TPicture) {
    SetWidget(new PaintWidget(this));
    SetBounds(0, 0, 400, 250);
    Color.Raw() = clWhite;
    BackImage->OnChange = [this] { Invalidate(); };
    BackImageMode.Bind([this](const TBackImageMode& v) {
        BackImageMode.Raw() = v;
        Invalidate();
    });
}

TChart::~TChart() {
    BackImage->OnChange = nullptr;
    delete BackImage;
}

void TChart::Paint(QPainter& p) {
    p.fillRect(QRect(0, 0, Width, Height), ToQColor(Color));
    TGraphic* g = BackImage->Graphic();
    if (!g || g->Empty()) return;
    switch (BackImageMode()) {
        case pbmTile:
            // Starts at the top left corner. A 150 wide picture in a 400 wide chart is drawn at 0,
            // 150 and 300, the last copy running 50 past the edge.
            for (int y = 0; y < Height; y += g->Height())
                for (int x = 0; x < Width; x += g->Width()) g->Draw(p, Bounds(x, y, g->Width(), g->Height()));
            break;
        case pbmCenter:
            g->Draw(p, Bounds((Width - g->Width()) / 2, (Height - g->Height()) / 2, g->Width(), g->Height()));
            break;
        // Takes both pbmStretch and pbmCustom.
        default: g->Draw(p, Bounds(0, 0, Width, Height)); break;
    }
}
