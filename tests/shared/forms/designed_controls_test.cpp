// The designed-control rows that every program's windows are made from: a
// label's looks from its flags and font height, a row kept in the form's
// field of its class, and the events that reach the row's family.
#include <gtest/gtest.h>

#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "shared/forms/designed_controls.h"

namespace {

using namespace DESIGNED_CONTROLS;

// Makes controls from table rows on forms that live on the stack and checks what comes out. The
// first test feeds single label rows to Make_Control and compares the finished label with the
// expected looks. The second gives a whole table to Make_Controls, which stores the controls in
// the form's member pointers and connects their events to the handlers of each row's family; the
// test then calls those events and reads the senders that the form recorded. The VCL test state is
// reset before and after each test.
class DesignedControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override { vcl::test::Reset(); }
    void TearDown() override { vcl::test::Reset(); }
};

// Flags and FontHeight go into the row; the members after them are what the label must show. What
// only names the case in a failure message.
struct LabelCase {
    const char* What;
    unsigned Flags;
    int FontHeight;
    TAlignment Alignment;
    TTextLayout Layout;
    bool WordWrap, Visible, ParentFont;
    TColor Color;
    bool Bold;
};

TEST_F(DesignedControlsTest, ALabelTakesItsLooksFromItsFlagsAndItsFontHeight) {
    // Font height 0 means that the window's font is kept, any other height gives the label a font
    // of its own, white unless a colour flag says otherwise. The last case shows both parts at
    // work: height -13 with fBold | fBlue ends as a bold blue font with ParentFont off.
    const LabelCase cases[] = {
        {"plain, the window's font", 0, 0, taLeftJustify, tlTop, false, true, true, clWindowText, false},
        {"centred both ways", fCenter, 0, taCenter, tlCenter, false, true, true, clWindowText, false},
        {"centred top to bottom only", fMiddle, 0, taLeftJustify, tlCenter, false, true, true, clWindowText, false},
        {"wrapped", fWordWrap, 0, taLeftJustify, tlTop, true, true, true, clWindowText, false},
        {"hidden at first", fHidden, 0, taLeftJustify, tlTop, false, false, true, clWindowText, false},
        {"its own font", 0, -19, taLeftJustify, tlTop, false, true, false, clWhite, false},
        {"its own bold blue font", fBold | fBlue, -13, taLeftJustify, tlTop, false, true, false, clBlue, true},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.What);
        TForm form(nullptr);
        // A height that none of the cases uses, so an inherited font can be told from an own one:
        // the plain case must report -11, the case with -19 must report -19.
        form.Font->Height = -11;
        const DesignedControl row{u"Label_Case", KLabel, 8, 6, 111, 26, u"OK", NO_FAMILY, 0, c.Flags, c.FontHeight};
        auto* label = dynamic_cast<TLabel*>(Make_Control(&form, &form, row));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Alignment, c.Alignment);
        EXPECT_EQ(label->Layout, c.Layout);
        EXPECT_EQ(label->WordWrap(), c.WordWrap);
        EXPECT_EQ(label->Visible(), c.Visible);
        EXPECT_EQ(label->ParentFont(), c.ParentFont);
        EXPECT_EQ(label->Font->Height(), c.FontHeight != 0 ? c.FontHeight : -11);
        EXPECT_EQ(label->Font->Color(), c.Color);
        EXPECT_EQ(label->Font->Style().Contains(fsBold), c.Bold);
        // The rectangle must be the row's in every case; neither wrapping nor a larger font may
        // resize the label.
        EXPECT_EQ(label->BoundsRect(), Bounds(8, 6, 111, 26));
    }
}

// The handlers only append their sender, so a test can see which control reached which handler and
// how often.
class TRowsForm : public TForm {
public:
    explicit TRowsForm(TComponent* owner) : TForm(owner) {}
    void PictureDown(TObject* sender, TMouseButton, TShiftState, int, int) { m_Down.push_back(sender); }
    void PictureUp(TObject* sender, TMouseButton, TShiftState, int, int) { m_Up.push_back(sender); }
    void BoxChange(TObject* sender) { m_Changed.push_back(sender); }
    TImage* Image_Button = nullptr;
    TLabel* Label_Button = nullptr;
    TComboBox* ComboBox_Choice = nullptr;
    // Kept from a row of another kind: stays null.
    TImage* Image_NotAPicture = nullptr;
    std::vector<TObject*> m_Down, m_Up, m_Changed;
};

// The values are positions in kFamilies: F_Button picks its row 0 and F_Choice its row 1. Both
// lists must keep the same order.
enum : int { F_Button, F_Choice };
using T = TRowsForm;
// The first slot takes the mouse down, the third the mouse up and the fifth the change; null
// leaves an event without a handler.
const FamilyHandlers<T> kFamilies[] = {
    {&T::PictureDown, nullptr, &T::PictureUp, nullptr},
    {nullptr, nullptr, nullptr, nullptr, &T::BoxChange},
};
// A row pairs a member pointer with the design of the control to be stored there. Picture and
// caption share one family, but the event mask of each row decides which of that family's handlers
// are connected. The last row names a TImage field for a label, so the kinds disagree on purpose.
const KeptControl<T> kRows[] = {
    {&T::Image_Button, {u"Image_Button", KImage, 10, 10, 114, 46, nullptr, F_Button, D | U, 0}},
    {&T::Label_Button, {u"Label_Button", KLabel, 20, 20, 50, 19, u"Go", F_Button, U, fCenter, -16}},
    {&T::ComboBox_Choice, {u"ComboBox_Choice", KComboBox, 10, 80, 180, 27, nullptr, F_Choice, C, 0, -16}},
    {&T::Image_NotAPicture, {u"Image_NotAPicture", KLabel, 10, 120, 50, 19, u"", NO_FAMILY, 0, 0}},
};

TEST_F(DesignedControlsTest, RowsAreKeptInTheirFieldsAndSendOnlyTheirEventsToTheirFamily) {
    TRowsForm form(nullptr);
    Make_Controls(&form, &form, kRows, kFamilies);
    ASSERT_NE(form.Image_Button, nullptr);
    ASSERT_NE(form.Label_Button, nullptr);
    ASSERT_NE(form.ComboBox_Choice, nullptr);
    EXPECT_EQ(form.Image_NotAPicture, nullptr);
    // The control of the mismatched row is still made and owned by the form; only the field is
    // left null, so code using such a field must expect that.
    EXPECT_EQ(form.FindComponent(u"Image_NotAPicture")->ClassName(), u"TLabel");
    // Made in row order: the caption lies over its picture.
    ASSERT_EQ(form.ControlCount(), 4);
    EXPECT_EQ(form.Controls(0), form.Image_Button);
    EXPECT_EQ(form.Controls(1), form.Label_Button);

    EXPECT_TRUE(form.Image_Button->OnMouseDown);
    EXPECT_TRUE(form.Image_Button->OnMouseUp);
    EXPECT_FALSE(form.Label_Button->OnMouseDown) << "the row sends only its up";
    // The events are called directly, without simulated mouse input, so this covers the connection
    // alone. One down from the picture and one up from the caption must leave exactly one sender
    // in each list.
    form.Image_Button->OnMouseDown(form.Image_Button, mbLeft, {}, 1, 1);
    form.Label_Button->OnMouseUp(form.Label_Button, mbLeft, {}, 1, 1);
    EXPECT_EQ(form.m_Down, std::vector<TObject*>{form.Image_Button});
    EXPECT_EQ(form.m_Up, std::vector<TObject*>{form.Label_Button});

    EXPECT_EQ(form.ComboBox_Choice->Style, csDropDownList);
    // A font height in the row works here as it does for labels: -16 turns the inherited font off.
    EXPECT_FALSE(form.ComboBox_Choice->ParentFont());
    EXPECT_EQ(form.ComboBox_Choice->Font->Height(), -16);
    ASSERT_TRUE(form.ComboBox_Choice->OnChange);
    form.ComboBox_Choice->OnChange(form.ComboBox_Choice);
    EXPECT_EQ(form.m_Changed, std::vector<TObject*>{form.ComboBox_Choice});
}

}  // namespace
