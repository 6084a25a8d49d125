// The other controls as the skins and dialogs use them.
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/vcl/fixture.h"
#include "platform/win/text.h"

namespace {

// Gives each test a 400 by 300 form without a border, so client size and outer size are the same
// and the tests can count from 0, 0. Controls made with the form as owner are freed with it, which
// is why the tests do not delete them.
class ControlsTest : public VclTest {
protected:
    void SetUp() override {
        VclTest::SetUp();
        form = new TForm(Application);
        form->BorderStyle = bsNone;
        form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override {
        // The form goes before the base fixture is torn down, the reverse of the order in SetUp.
        delete form;
        VclTest::TearDown();
    }
    TForm* form = nullptr;
};

TEST_F(ControlsTest, NotebookPagesFollowTheirList) {
    auto* nb = new TNotebook(form);
    nb->Parent = form;
    ASSERT_EQ(nb->PageCount(), 1) << "a new notebook carries one page";
    // With no pages the index is -1. The first page added afterwards becomes the current one, so
    // the index is 0 again without being set.
    nb->Pages->Clear();
    EXPECT_EQ(nb->PageCount(), 0);
    EXPECT_EQ(nb->PageIndex, -1);
    for (auto name : {u"Page0_Comfirm", u"Page1_Installing", u"Page2_Done"}) nb->Pages->Add(name);
    ASSERT_EQ(nb->PageCount(), 3);
    EXPECT_EQ(nb->PageIndex, 0);
    // The pages are the notebook's own components, captioned by the list.
    int pages = 0;
    for (int i = 0; i < nb->ComponentCount(); ++i)
        if (nb->Components(i)->ClassName() == u"TPage") {
            auto* p = static_cast<TPage*>(nb->Components(i));
            // The captions are valid identifiers, so they can serve as names; this is what makes
            // the lookup of page2_done below succeed.
            p->Name = p->Caption();
            ++pages;
        }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(nb->FindComponent(u"page2_done"), nb->Page(2));
    TPage* kept = nb->Page(2);
    // Deleting the first page moves the others down by one: the page that was at 2 is now at 1 and
    // must be the same object, not one rebuilt from the list.
    nb->Pages->Delete(0);
    EXPECT_EQ(nb->PageCount(), 2);
    EXPECT_EQ(nb->Page(1), kept) << "the other pages and what lies on them stay";
    // Only the page at the index is visible; switching hides the one shown before.
    nb->PageIndex = 1;
    EXPECT_TRUE(kept->Visible);
    EXPECT_FALSE(nb->Page(0)->Visible);
}

TEST_F(ControlsTest, PageControlSheetsWithoutVisibleTabs) {
    auto* pc = new TPageControl(form);
    pc->Parent = form;
    pc->SetBounds(0, 0, 300, 200);
    std::vector<TTabSheet*> sheets;
    for (auto name : {u"Speaker", u"Mic"}) {
        auto* s = new TTabSheet(form);
        s->Name = name;
        s->TabVisible = false;
        // This puts the sheet into the page control, while its owner remains the form. Hence the
        // form finds it by name, and the first sheet put in becomes the active one.
        s->PageControl = pc;
        sheets.push_back(s);
    }
    EXPECT_EQ(pc->PageCount(), 2);
    EXPECT_EQ(sheets[1]->Caption(), u"Mic");
    EXPECT_EQ(pc->ActivePage, sheets[0]);
    pc->ActivePage = sheets[1];
    EXPECT_EQ(pc->ActivePageIndex, 1);
    EXPECT_TRUE(sheets[1]->Visible);
    EXPECT_FALSE(sheets[0]->Visible);
    EXPECT_EQ(sheets[1]->Top, 0) << "without tabs the sheet fills the control";
    EXPECT_EQ(sheets[1]->Height, 200);
    EXPECT_EQ(form->FindComponent(u"mic"), sheets[1]);
}

TEST_F(ControlsTest, LabelSizesItselfToItsLines) {
    auto* label = new TLabel(form);
    label->Parent = form;
    label->Font->Name = u"DejaVu Sans";
    label->Font->Height = -16;
    label->Caption = u"One";
    // Taken once and used for both captions, since the line height depends on the font and not on
    // the text.
    QFontMetrics fm(label->Font->ToQFont());
    EXPECT_EQ(label->Height, fm.height());
    int oneLine = label->Width;
    label->Caption = u"One\r\nTwo lines";
    EXPECT_EQ(label->Height, 2 * fm.height());
    EXPECT_GT(label->Width, oneLine);
    label->AutoSize = false;
    label->Caption = u"&Save && load";
    // A single ampersand marks the accelerator and is not shown; a doubled one shows as one.
    EXPECT_EQ(label->DisplayText(), u"Save & load");
    label->Width = 30;
    EXPECT_EQ(label->Width, 30);
    // Wrapping is switched on before AutoSize. The other way round the label would first take the
    // width of its text on one line and lose the 30.
    label->WordWrap = true;
    label->AutoSize = true;
    EXPECT_EQ(label->Width, 30) << "a wrapping label keeps its width";
    EXPECT_GT(label->Height, fm.height());
    // Bounds given after the text win, as the skin and language appliers rely on.
    label->Caption = u"Another text";
    // AutoSize is still on here. It measures when the text changes, not when bounds are set, so a
    // later height of 7 stands.
    label->Height = 7;
    EXPECT_EQ(label->Height, 7);
}

// Paint events that reach one widget.
class PaintCount : public QObject {
public:
    // Qt drops the filter by itself when either object is destroyed.
    explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // Returning false lets the event go on to the widget, so counting does not stop the
        // painting.
        return false;
    }
};

TEST_F(ControlsTest, ALockedFormDrawsNothingUntilTheLastUnlock) {
    auto* label = new TLabel(form);
    label->Parent = form;
    label->Caption = u"Before";
    form->Show();
    // The label has no window: the form draws it.
    PaintCount paints(form->Widget());
    // The first paint has to arrive before the lock, or the test could not tell a form that draws
    // nothing from one that had not started.
    ASSERT_TRUE(PumpUntil([&] { return paints.count > 0; })) << "the shown form draws its label";

    // Locks are counted: two calls need two unlocks before anything is drawn.
    form->LockDrawing();
    form->LockDrawing();
    // Reset only once the locks are held, so paints from before do not count.
    paints.count = 0;
    label->Caption = u"During";
    label->Left = 20;
    Application->ProcessMessages();
    form->UnlockDrawing();
    // Gives a paint that was wrongly queued the chance to arrive; without it a count of 0 would
    // prove nothing.
    Application->ProcessMessages();
    EXPECT_EQ(paints.count, 0) << "one lock is still held";
    EXPECT_TRUE(form->IsDrawingLocked());

    form->UnlockDrawing();
    EXPECT_FALSE(form->IsDrawingLocked());
    EXPECT_TRUE(PumpUntil([&] { return paints.count > 0; })) << "the last unlock draws the form";
    form->UnlockDrawing();  // one too many changes nothing
    EXPECT_FALSE(form->IsDrawingLocked());
}

// What a face at a pixel size needs for a text, from the font's own
// metrics, not from the label: one line is as wide as the text's advance
// (rounded up) and as high as the font; wrapped at a width, it takes as many
// lines as the text lays out in, one line spacing each.
struct Shown {
    const char* face;
    int pixels;
    bool bold;
    const char16_t* text;
    // Zero means no wrapping, so entries for one line can leave it out.
    int wrapWidth = 0;

    std::pair<int, int> Size() const {
        QFont font(QString::fromUtf8(face));
        font.setPixelSize(pixels);
        font.setBold(bold);
        const QString t = QString::fromStdU16String(text);
        const QFontMetricsF metrics(font);
        // The advance can be a fraction, and rounding down would cut off the last glyph: 45.2
        // needs 46 pixels.
        if (wrapWidth == 0) return {int(std::ceil(metrics.horizontalAdvance(t))), QFontMetrics(font).height()};
        QTextLayout layout(t, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        int lines = 0;
        layout.beginLayout();
        // createLine returns an invalid line once the text is used up. Each line must get its
        // width before the next is created, as the width decides where it breaks.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrapWidth);
            ++lines;
        }
        layout.endLayout();
        // The first value is the wrap width and not that of the longest line, because a wrapping
        // label keeps the width it was given.
        return {wrapWidth, lines * QFontMetrics(font).lineSpacing()};
    }
};

// Each label's size after every change is what its font needs for its text at
// that moment, also when an earlier label or change measured the same.
TEST_F(ControlsTest, LabelSizeFollowsEveryFontAndCaptionChange) {
    auto* a = new TLabel(form);
    auto* b = new TLabel(form);
    a->Parent = form;
    b->Parent = form;
    // Compares width and height together with a fresh measurement. The font and text are spelled
    // out at each call, so the expectation does not depend on what the label believes it has.
    const auto same = [&](TLabel* l, const char* step, const Shown& shown) {
        EXPECT_EQ(std::make_pair(l->Width(), l->Height()), shown.Size()) << step;
    };
    a->Font->Name = u"DejaVu Sans";
    a->Font->Height = -12;
    a->Caption = u"Volume";
    same(a, "first text", {"DejaVu Sans", 12, false, u"Volume"});
    // Kept until the end, where the second label comes back to the same font and text and must
    // reach the same width.
    const int small = a->Width;
    a->Font->Height = -24;
    same(a, "larger font", {"DejaVu Sans", 24, false, u"Volume"});
    EXPECT_GT(a->Width, small);
    a->Font->Style = TFontStyles{fsBold};
    same(a, "bold", {"DejaVu Sans", 24, true, u"Volume"});
    a->Font->Name = u"DejaVu Serif";
    same(a, "other face", {"DejaVu Serif", 24, true, u"Volume"});
    a->Caption = u"Volume and more";
    same(a, "longer text", {"DejaVu Serif", 24, true, u"Volume and more"});
    // No text keeps the label one space wide and one line high.
    a->Caption = u"";
    // The expected size is that of a single space, since an empty string would measure no width at
    // all.
    same(a, "empty text", {"DejaVu Serif", 24, true, u" "});
    a->Caption = u"&Volume";
    // The mark is left out of the measurement: the size is that of Volume alone.
    same(a, "accelerator mark", {"DejaVu Serif", 24, true, u"Volume"});
    // The same font and text as a measured before, on another label.
    b->Font->Assign(a->Font);
    b->Caption = u"&Volume";
    same(b, "second label", {"DejaVu Serif", 24, true, u"Volume"});
    EXPECT_EQ(b->Width, a->Width);
    // Bounds set from outside, then the text set again: measured size again.
    b->Width = 3;
    b->Height = 3;
    // The shown text is the same as before, as only the mark goes away. The label must still
    // measure, or it would stay 3 by 3.
    b->Caption = u"Volume";
    same(b, "after outside bounds", {"DejaVu Serif", 24, true, u"Volume"});
    b->Font->Height = -12;
    b->Font->Style = TFontStyles{};
    b->Font->Name = u"DejaVu Sans";
    same(b, "back to the first font", {"DejaVu Sans", 12, false, u"Volume"});
    EXPECT_EQ(b->Width, small);
    // Wrapping: the height follows the width it wraps at.
    const char16_t* words = u"one two three four five six seven";
    b->Caption = words;
    // AutoSize is off while the width is set and wrapping is turned on, so the 200 survives until
    // the label measures its height.
    b->AutoSize = false;
    b->Width = 200;
    b->WordWrap = true;
    b->AutoSize = true;
    same(b, "wrapped wide", {"DejaVu Sans", 12, false, words, 200});
    const int wide = b->Height;
    b->Width = 40;
    // The trailing space makes this a different caption from the last one, and the expected text
    // carries the same space. The height must now be that of wrapping at 40.
    b->Caption = u"one two three four five six seven ";
    same(b, "wrapped narrow", {"DejaVu Sans", 12, false, u"one two three four five six seven ", 40});
    EXPECT_GT(b->Height, wide);
    b->Width = 200;
    // Back at the first width and text, the height must be the first one again and not what was
    // measured at 40.
    b->Caption = words;
    same(b, "wrapped wide again", {"DejaVu Sans", 12, false, words, 200});
    EXPECT_EQ(b->Height, wide);
}

TEST_F(ControlsTest, ImageAutoSizeAndStretch) {
    auto* image = new TImage(form);
    image->Parent = form;
    image->SetBounds(0, 0, 10, 10);
    TPngImage png;
    // A size of 20 by 8 differs from the control's 10 by 10 in both directions, so each dimension
    // shows whether AutoSize took it.
    QImage px(20, 8, QImage::Format_ARGB32);
    px.fill(qRgb(255, 0, 0));
    png.SetImage(px);
    image->Picture->Assign(&png);
    EXPECT_EQ(image->Width, 10) << "no AutoSize";
    image->AutoSize = true;
    EXPECT_EQ(image->Width, 20);
    EXPECT_EQ(image->Height, 8);
    image->AutoSize = false;
    image->SetBounds(0, 0, 40, 16);
    image->Stretch = true;
    form->Color = clBlack;
    QImage shot = vcl::test::Render(form);
    // The control is 40 by 16, twice the picture, so its last pixel is red only if the picture was
    // stretched. Unstretched it ends at 19, 7 and the black form shows through.
    EXPECT_EQ(shot.pixel(39, 15), qRgb(255, 0, 0));
    image->Stretch = false;
    EXPECT_EQ(vcl::test::Render(form).pixel(39, 15), qRgb(0, 0, 0));
}

TEST_F(ControlsTest, ComboAndListBoxes) {
    auto* combo = new TComboBox(form);
    combo->Parent = form;
    combo->Style = csDropDownList;
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    combo->Items->Add(u"English");
    combo->Items->Add(u"Deutsch");
    combo->ItemIndex = 1;
    EXPECT_EQ(combo->Text(), u"Deutsch");
    EXPECT_EQ(changes, 0) << "setting ItemIndex in code is no user choice";
    // With two items the valid indexes are 0 and 1; one out of range clears the selection and does
    // not raise.
    combo->ItemIndex = 5;
    EXPECT_EQ(combo->ItemIndex, -1);
    // The default style gets its edit field by the time it shows; a list never does.
    auto* editable = new TComboBox(form);
    editable->Parent = form;
    form->Show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(static_cast<QComboBox*>(editable->Widget())->isEditable());
    EXPECT_FALSE(static_cast<QComboBox*>(combo->Widget())->isEditable());

    auto* list = new TListBox(form);
    list->Parent = form;
    list->Sorted = true;
    for (auto s : {u"Timer_Init", u"Image_B", u"image_a"}) list->Items->Add(s);
    EXPECT_EQ(list->Items->Get(0), u"image_a");
    EXPECT_EQ(list->Items->Get(2), u"Timer_Init");
    list->ItemIndex = 1;
    EXPECT_EQ(list->ItemIndex, 1);
}

TEST_F(ControlsTest, ValueListEditorRows) {
    auto* grid = new TValueListEditor(form);
    grid->Parent = form;
    grid->Strings->SetText(u"Visiable=\r\nLeft=\r\nRight=");
    // Three lines of text and the title row, which is row 0.
    EXPECT_EQ(grid->RowCount(), 4);
    // Runs from the last row up, because a deletion shifts the rows below it. It stops at 1 so the
    // title row stays.
    for (int r = grid->RowCount() - 1; r >= 1; --r) grid->DeleteRow(r);
    EXPECT_EQ(grid->RowCount(), 1);
    for (auto key : {u"Visiable", u"Left", u"Top"}) grid->InsertRow(key, u"0", true);
    // The column comes first: column 1 holds the values, and row 2 is Left, since the keys start
    // at row 1.
    grid->SetCell(1, 2, u"25");
    EXPECT_EQ(grid->Cells(1, 2), u"25");
    EXPECT_EQ(grid->Keys(3), u"Top");
    EXPECT_EQ(grid->Values(u"Left"), u"25");
    TItemProp* prop = grid->ItemProps(3);
    ASSERT_NE(prop, nullptr);
    prop->EditStyle = esPickList;
    prop->PickList->Add(u"0");
    // Asking again for the same row must give the properties changed above, not a fresh set.
    EXPECT_EQ(grid->ItemProps(3)->PickList->Count(), 1);
    EXPECT_EQ(grid->ItemProps(9), nullptr);
}

TEST_F(ControlsTest, AlignLaysOutTopBottomLeftAndClient) {
    auto* panel = new TPanel(form);
    panel->Parent = form;
    panel->Height = 50;
    panel->Align = alTop;
    auto* box = new TGroupBox(form);
    box->Parent = form;
    box->Height = 100;
    box->Align = alBottom;
    auto* list = new TListBox(form);
    list->Parent = box;
    list->Width = 120;
    list->Align = alLeft;
    auto* grid = new TValueListEditor(form);
    grid->Parent = box;
    grid->Align = alClient;
    EXPECT_EQ(panel->BoundsRect(), Bounds(0, 0, 400, 50));
    // The box keeps its height of 100 and sits at the bottom of the 300: 300 - 100 = 200.
    EXPECT_EQ(box->BoundsRect(), Bounds(0, 200, 400, 100));
    // The group box keeps a 2 pixel edge for itself. The list starts at 2 and ends at 122, where
    // the grid begins, and the grid runs to 400 - 2 = 398.
    EXPECT_EQ(list->Left, 2);
    EXPECT_EQ(list->Width, 120);
    EXPECT_EQ(grid->Left, 122);
    EXPECT_EQ(grid->Left + grid->Width, 398);
    form->ClientHeight = 400;
    // The box follows the lower edge: 400 - 100 = 300.
    EXPECT_EQ(box->Top, 300) << "a resize aligns again";
}

// Adds a popup menu with three owner-drawn radio items to the form. Each item's Tag equals its
// position, and its click handler appends that Tag to clicked, so a test can read which items were
// chosen and in what order.
class MenuTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        menu = new TPopupMenu(form);
        menu->AutoPopup = false;
        menu->OwnerDraw = true;
        for (int mode = 0; mode < 3; ++mode) {
            auto* item = new TMenuItem(menu);
            // Adding to a character gives an int, so the cast is needed to append a character:
            // mode 2 gives MenuItem_Mode2.
            item->Name = std::u16string(u"MenuItem_Mode") + char16_t(u'0' + mode);
            item->Caption = item->Name();
            item->Tag = mode;
            item->AutoCheck = true;
            item->RadioItem = true;
            // The width depends on the font of the canvas, so the draw handler repeats the same
            // sum to check that it gets the rectangle that was measured. The height is fixed at
            // 20, which the pixel positions in the tests rely on.
            item->OnMeasureItem = [](TObject*, TCanvas* c, int& w, int& h) {
                TSize s = c->TextExtent(u"Mode");
                w = s.cx + 10;
                h = 20;
            };
            item->OnDrawItem = [](TObject* sender, TCanvas* c, const TRect& r, bool selected) {
                // Red for the highlighted item and lime for the others, so one pixel tells the
                // state of an item.
                c->Brush->Color = selected ? clRed : clLime;
                c->FillRect(r);
                EXPECT_EQ(r.Width(), c->TextExtent(u"Mode").cx + 10);
                (void)sender;
            };
            item->OnClick = [this](TObject* s) { clicked.push_back(int(static_cast<TMenuItem*>(s)->Tag)); };
            menu->Items->Add(item);
            items.push_back(item);
        }
    }
    TPopupMenu* menu = nullptr;
    std::vector<TMenuItem*> items;
    std::vector<int> clicked;
};

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheirHandlers) {
    items[1]->Visible = false;
    // The hidden item takes no space: the first item covers rows 0 to 19 and the third 20 to 39.
    // The argument 1 counts visible items, so the third is the one highlighted.
    QImage img = vcl::test::RenderMenu(menu, 1);
    EXPECT_EQ(img.height(), 40) << "two visible items of 20";
    EXPECT_EQ(img.pixel(2, 5), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(2, 25), qRgb(255, 0, 0)) << "the highlighted one";
}

TEST_F(MenuTest, PopupChoiceClicksTheItemAndRadioItemsCheckOne) {
    std::vector<TPoint> where;
    // Takes the place of the user: it notes where the menu was to open and picks the third item.
    // It refers to a local of this test, so it has to be removed before the test ends.
    vcl::test::SetPopupChooser([&](TPopupMenu* m, int x, int y) -> TMenuItem* {
        where.push_back({x, y});
        return m->Items->Items(2);
    });
    menu->Popup(120, 340);
    EXPECT_EQ(where, (std::vector<TPoint>{{120, 340}}));
    EXPECT_EQ(menu->PopupPoint, (TPoint{120, 340}));
    EXPECT_EQ(clicked, std::vector<int>{2});
    EXPECT_TRUE(items[2]->Checked);
    // Click checks the item because AutoCheck is set, and the checked radio item beside it is
    // cleared.
    items[0]->Click();
    EXPECT_TRUE(items[0]->Checked);
    EXPECT_FALSE(items[2]->Checked) << "one radio item of a group is checked";
    vcl::test::SetPopupChooser(nullptr);
    menu->Popup(0, 0);
    // Two clicks so far, one from the popup and one from Click; a popup without a chooser adds
    // none.
    EXPECT_EQ(clicked.size(), 2u) << "nobody chose offscreen";
}

TEST_F(MenuTest, ItemsInsertAtAPositionAndLeaveWithTheirParent) {
    // Has no owner, so the test must delete it itself.
    auto* extra = new TMenuItem(nullptr);
    menu->Items->Insert(0, extra);
    EXPECT_EQ(extra->MenuIndex(), 0);
    EXPECT_EQ(items[0]->MenuIndex(), 1);
    // An item that already sits in a menu cannot be inserted again, even into the same one.
    EXPECT_THROW(menu->Items->Insert(0, extra), EMenuError);
    // Deleting the item takes it out of the menu, which is left with its first three.
    delete extra;
    EXPECT_EQ(menu->Items->Count(), 3);
}

TEST_F(ControlsTest, ImageListAndIconsGiveTheNotificationAreaItsPicture) {
    auto* list = new TImageList(form);
    TIcon icon;
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(qRgb(0, 0, 255));
    icon.SetImage(img);
    EXPECT_EQ(list->AddIcon(&icon), 0);
    TIcon out;
    list->GetIcon(0, &out);
    // The list stores pictures at its own size of 16, so the 32 pixel icon comes back smaller.
    EXPECT_EQ(out.Width(), 16);
    HICON h = out.Handle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(IconImage(h).pixel(8, 8), qRgb(0, 0, 255));
    // Asking twice must not make a second handle while the picture is unchanged.
    EXPECT_EQ(out.Handle(), h) << "the same picture keeps its handle";
    form->Icon->Assign(&out);
    EXPECT_FALSE(form->Widget()->windowIcon().isNull());
}

TEST_F(ControlsTest, ChartShowsItsBackgroundColourAndPicture) {
    auto* chart = new TChart(form);
    chart->Parent = form;
    chart->SetBounds(0, 0, 100, 100);
    chart->Color = clBlue;
    EXPECT_EQ(vcl::test::Render(form).pixel(50, 50), qRgb(0, 0, 255));
    TPngImage png;
    QImage px(10, 10, QImage::Format_ARGB32);
    px.fill(qRgb(0, 255, 0));
    png.SetImage(px);
    chart->BackImage->Assign(&png);
    // The picture is only 10 by 10, yet the point 90, 90 is green: it covers the whole chart and
    // the colour no longer shows.
    EXPECT_EQ(vcl::test::Render(form).pixel(90, 90), qRgb(0, 255, 0));
}

TEST_F(ControlsTest, TaskbarProgressAndFileDialogs) {
    TTaskbar bar(form);
    bar.ProgressState = TTaskBarProgressState::Normal;
    // The maximum is set first because the value is held to it: 130 becomes 100.
    bar.ProgressMaxValue = 100;
    bar.ProgressValue = 130;
    EXPECT_EQ(bar.ProgressValue, 100);
    TSaveTextFileDialog save(form);
    save.Title = u"Save the APP config file";
    EXPECT_FALSE(save.Execute()) << "offscreen with nobody to answer it is cancelled";
    // Answers by title: a path is taken as the user's choice, and nullopt cancels the dialog.
    vcl::test::SetFileDialogAnswer([](const std::u16string& title) -> std::optional<std::u16string> {
        if (title == u"Save the APP config file") return u"C:\\Temp\\out.ini";
        return std::nullopt;
    });
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, u"C:\\Temp\\out.ini");
}

// With no session bus there is nobody to tell: a progress state must not
// start Qt's bus thread (the one thread of Qt's own that a test would meet).
TEST_F(ControlsTest, TaskbarWithoutASessionBusStartsNoThread) {
    const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied before setenv, which may invalidate the string that getenv returned. Afterwards the
    // old pointer is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = was ? was : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Linux lists each thread of the process as one entry in this directory, so the number of
    // entries is the number of threads.
    auto threads = [] {
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task"); it != std::filesystem::directory_iterator();
             ++it)
            ++n;
        return n;
    };
    const std::size_t before = threads();
    TTaskbar bar(form);
    bar.ProgressState = TTaskBarProgressState::Normal;
    bar.ProgressValue = 5;
    // Not an equality, since a thread from earlier may end in the meantime; only a new one is a
    // failure.
    EXPECT_LE(threads(), before);
    if (was) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(ControlsTest, ScreenCursorAndSizes) {
    EXPECT_GT(Screen->Width, 0);
    EXPECT_GT(Screen->Height, 0);
    Screen->Cursor = crHandPoint;
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    Screen->Cursor = crDefault;
    // The default cursor removes the override rather than setting an arrow, so Qt reports none.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    form->Position = poScreenCenter;
    form->Show();
    // The position is worked out against the form's outer width, in whole pixels.
    EXPECT_EQ(form->Left, (Screen->Width - form->Width) / 2);
}

}  // namespace

// However the controls are brought to front or sent to back, the windowed
// controls' widgets lie as a full restacking would put them: in the parent's
// list order, bottom to top. (The graphic ones have no widget; the parent
// draws them under the windowed ones, graphic_controls_test.cpp.)
TEST_F(ControlsTest, StackingFollowsTheControlListAfterEveryMove) {
    std::vector<TControl*> controls;
    for (int i = 0; i < 9; ++i) {
        // Controls 1, 4 and 7 are panels with a widget and the other six are pictures without one,
        // so moves of both kinds mix in one list.
        TControl* c = i % 3 == 1 ? static_cast<TControl*>(new TPanel(form)) : static_cast<TControl*>(new TImage(form));
        c->Parent = form;
        c->SetBounds(i * 4, i * 4, 40, 40);
        controls.push_back(c);
    }
    ASSERT_EQ(controls[0]->Widget(), nullptr) << "a picture has no widget";
    // The widget that holds the form's windowed children; the first panel's parent leads to it.
    QWidget* client = controls[1]->Widget()->parentWidget();
    // Qt keeps a widget's children in stacking order, since raising moves a child to the end of
    // the list and lowering to the front. Reading it from the start therefore gives bottom to top.
    auto stacked = [&] {
        std::vector<TControl*> order;
        for (QObject* child : client->children())
            for (TControl* c : controls)
                if (c->Widget() == child) order.push_back(c);
        return order;
    };
    // The same order as the form's own list has it, leaving out the pictures, which have no widget
    // to compare.
    auto expected = [&] {
        std::vector<TControl*> order;
        for (int i = 0; i < form->ControlCount(); ++i) {
            TControl* c = form->Controls(i);
            if (c->IsWindowed() && std::find(controls.begin(), controls.end(), c) != controls.end())
                order.push_back(c);
        }
        return order;
    };
    ASSERT_EQ(stacked(), expected());
    unsigned seed = 7;
    for (int step = 0; step < 60; ++step) {
        // A fixed seed makes the same 60 moves on every run, so a failing step can be repeated.
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly, so higher ones are used. The first seed
        // is 3429651764: shifted by 8 and taken modulo 9 it picks control 1, and bit 20 is 0, so
        // that panel goes to the back.
        TControl* c = controls[(seed >> 8) % controls.size()];
        if ((seed >> 20) & 1) c->BringToFront();
        else c->SendToBack();
        // Checked after each move and not only at the end, because a later move could hide a wrong
        // order. Moving a picture must leave the order of the widgets unchanged.
        ASSERT_EQ(stacked(), expected()) << "step " << step;
    }
}
