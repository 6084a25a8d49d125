// Run-time components: created on named forms and parents, and stacked.
#include "tests/shared/skins/skin_fixture.h"

#include <memory>

#include "platform/win/debug.h"

using namespace SKIN_MGR;
using namespace skins_test;

namespace {

// Gives each test a form named DlgForm, the name the entries use as their first token, and four
// pictures in the skin Dark. The pictures differ in width (11 to 14), so a test can tell from the
// width of a loaded picture which file was chosen.
class SkinPadTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        const std::pair<const char*, int> pictures[] = {{"a.png", 11}, {"b.png", 12}, {"c.png", 13}, {"d.png", 14}};
        for (auto [name, w] : pictures) WritePng(m_SkinRoot / "Dark" / name, w, 5);
        m_Form = std::make_unique<TForm>(Application);
        m_Form->Name = u"DlgForm";
    }
    void TearDown() override {
        // The form goes first, in the reverse order of SetUp, and takes the components it owns
        // with it.
        m_Form.reset();
        SkinTest::TearDown();
    }
    // Writes the lines as section Dlg of the skin Dark, loads that section and creates its
    // components, in the order of the lines. A failed ASSERT here leaves only this helper, not the
    // calling test, so the caller still goes on to its own lookups.
    void Create(const std::string& lines) {
        WriteSkin("Dark", "[Dlg]\n" + lines);
        ASSERT_EQ(Load({u"Dlg"}), 0);
        m_Skins.Create_PadComponents(SkinRoot(), u"Dark", u"Dlg");
    }
    template <class T>
    T* Find(const char16_t* name) {
        // Null means either that the form has no such component or that it has one of another
        // class.
        return dynamic_cast<T*>(m_Form->FindComponent(name));
    }

    std::unique_ptr<TForm> m_Form;
};

// A parent token may name a page, and case does not matter: "second" finds the page Second, which
// is index 1. The notebook's line has to come first, because its pages must exist when the picture
// looks for its parent.
TEST_F(SkinPadTest, APictureFindsAPageOfANotebookMadeBeforeIt) {
    Create("NotebookPad_Book=DlgForm, , 0, 0, 0, 300, 200, First, Second\n"
           "ImagePad_Pic=DlgForm, second, 0, a.png, , , , 5, 6, 20, 10\n");
    auto* book = Find<TNotebook>(u"NotebookPad_Book");
    auto* pic = Find<TImage>(u"ImagePad_Pic");
    ASSERT_TRUE(book && pic);
    EXPECT_EQ(pic->Parent(), book->Page(1));
    EXPECT_EQ(pic->BoundsRect(), Bounds(5, 6, 20, 10));
    // With automatic sizing the 11 by 5 picture would override the 20 by 10 bounds of the entry.
    EXPECT_FALSE(pic->AutoSize());
    EXPECT_EQ(pic->Picture->Width(), 11);
}

// The search for a page does not go down into the panel. A parent name that is not found is no
// reason to drop the entry: the picture is placed on the form itself.
TEST_F(SkinPadTest, APageOfANotebookInsideAPanelIsNotReached) {
    auto* panel = new TPanel(m_Form.get());
    panel->Name = u"Panel1";
    panel->Parent = m_Form.get();
    Create("NotebookPad_Book=DlgForm, Panel1, 0, 0, 0, 300, 200, First, Second\n"
           "ImagePad_Pic=DlgForm, Second, 0, a.png, , , , 5, 6, 20, 10\n");
    EXPECT_EQ(Find<TNotebook>(u"NotebookPad_Book")->Parent(), panel);
    EXPECT_EQ(Find<TImage>(u"ImagePad_Pic")->Parent(), m_Form.get());
}

TEST_F(SkinPadTest, ImagePadPictureChoiceAndDiscards) {
    Create("ImagePad_Four=DlgForm, , 0, , , , d.png, 0, 0, 9, 9\n"
           "ImagePad_ThreeFour=DlgForm, , 0, a.png, b.png, c.png, d.png, 0, 0, 9, 9\n"
           "ImagePad_None=DlgForm, , 0, , , , , 0, 0, 9, 9\n"
           "ImagePad_NoWidth=DlgForm, , 0, a.png, , , , 0, 0, -1, 9\n"
           "ImagePad_NoForm=, , 0, a.png, , , , 0, 0, 9, 9\n"
           "ImagePad_OtherForm=Elsewhere, , 0, a.png, , , , 0, 0, 9, 9\n"
           "LabelPad_Empty=DlgForm, , 0, , 1, 2, 3, 4, Arial, 9, 1, 0, 0, 9, 9\n"
           "LabelPad_Text=DlgForm, , 0, Hello, 1, 2, 3, 4, Arial, 9, 1, 1, 2, 30, 40\n"
           "LabelUrlPad_Url=DlgForm, , 0, Site, http://x, 1, 2, 3, 4, Arial, 9, 1, 1, 2, 30, 40\n"
           "ShapePad_Plain=DlgForm, , 0, , , 1, 1, 8, 8\n"
           "ShapePad_Round=DlgForm, , 0, 4, FF0000, 1, 1, 8, 8\n");
    EXPECT_EQ(Find<TImage>(u"ImagePad_Four")->Picture->Width(), 14);
    // With all four files given the third one is taken (c.png, width 13); the fourth serves when
    // it is the only one (d.png, width 14).
    EXPECT_EQ(Find<TImage>(u"ImagePad_ThreeFour")->Picture->Width(), 13);
    // Each of these entries lacks something it cannot do without: a picture file, a real width, a
    // form name, a form that exists, or a text.
    for (const char16_t* gone : {u"ImagePad_None", u"ImagePad_NoWidth", u"ImagePad_NoForm", u"ImagePad_OtherForm",
                                 u"LabelPad_Empty"})
        EXPECT_EQ(m_Form->FindComponent(gone), nullptr) << win::ToUtf8(gone);
    auto* label = Find<TLabel>(u"LabelPad_Text");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Caption(), u"Hello");
    EXPECT_FALSE(label->AutoSize());
    EXPECT_EQ(label->BoundsRect(), Bounds(1, 2, 30, 40));
    EXPECT_EQ(Find<TLabel>(u"LabelUrlPad_Url")->Caption(), u"Site");
    auto* plain = Find<TShape>(u"ShapePad_Plain");
    // Both tokens are empty here, so white and a rectangle are what an unset colour and an unset
    // shape type come to.
    EXPECT_EQ(plain->Brush->Color(), clWhite);
    EXPECT_EQ(plain->Shape(), stRectangle);
    auto* round = Find<TShape>(u"ShapePad_Round");
    EXPECT_EQ(round->Shape(), stEllipse);
    // clRed has red in its low byte, so the parsed 0xFF0000 reaches the brush with red and blue
    // exchanged.
    EXPECT_EQ(round->Brush->Color(), clRed);  // FF0000 is red in the file's order
}

TEST_F(SkinPadTest, NotebookAndPageControlPages) {
    Create("NotebookPad_Book=DlgForm, , 0, 0, 0, 300, 200, A, B, C\n"
           "NotebookPad_Empty=DlgForm, , 0, 0, 0, 300, 200\n"
           "PageControlPad_Tabs=DlgForm, , 0, 0, 0, 300, 200, General, Extra\n");
    auto* book = Find<TNotebook>(u"NotebookPad_Book");
    ASSERT_TRUE(book);
    ASSERT_EQ(book->PageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        std::u16string name(1, char16_t(u'A' + i));
        EXPECT_EQ(book->Page(i)->Name(), name);
        EXPECT_EQ(book->Page(i)->Caption(), name);
    }
    EXPECT_EQ(book->PageIndex(), 0);
    EXPECT_TRUE(book->DoubleBuffered());
    // A notebook without page names is not created at all.
    EXPECT_EQ(m_Form->FindComponent(u"NotebookPad_Empty"), nullptr);
    auto* tabs = Find<TPageControl>(u"PageControlPad_Tabs");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->PageCount(), 2);
    // Tab sheets carry the page name as their component name and are found on the form, so page
    // names share one name space with the form's other components.
    auto* extra = Find<TTabSheet>(u"Extra");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->Parent(), tabs);
    EXPECT_FALSE(extra->TabVisible());
    EXPECT_EQ(extra->Caption(), u"Extra");
}

// The new item goes behind those the menu already has, hence index 1. If the named menu does not
// exist, the item is still created on the form and simply belongs to no menu.
TEST_F(SkinPadTest, MenuItemsJoinAPopupMenuOrNone) {
    auto* popup = new TPopupMenu(m_Form.get());
    popup->Name = u"Popup_Lang";
    auto* first = new TMenuItem(m_Form.get());
    popup->Items->Add(first);
    Create("MenuItemPad_En=DlgForm, Popup_Lang, 0, English\n"
           "MenuItemPad_Lost=DlgForm, Nowhere, 0, Lost\n");
    auto* en = Find<TMenuItem>(u"MenuItemPad_En");
    ASSERT_TRUE(en);
    ASSERT_EQ(popup->Items->Count(), 2);
    EXPECT_EQ(popup->Items->Items(1), en);
    EXPECT_EQ(en->Caption(), u"English");
    auto* lost = Find<TMenuItem>(u"MenuItemPad_Lost");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Caption(), u"Lost");
}

// Six entries fail, each for its own reason: a name in use, a name that is no identifier, an owner
// that is no form, a parent that cannot hold controls, page names that differ only in case, and a
// page name in use. The last line must still be created after all of them.
TEST_F(SkinPadTest, BadNamesFormsAndParentsSkipOnlyTheirEntry) {
    auto* designed = new TLabel(m_Form.get());
    designed->Name = u"LabelPad_Taken";
    designed->Parent = m_Form.get();
    auto module = std::make_unique<TDataModule>(Application);
    module->Name = u"NotAForm";
    // Capturing has to start before Create, which is where the messages are written.
    win::DebugCapture log;
    Create("LabelPad_Taken=DlgForm, , 0, Clash, 1, 2, 3, 4, Arial, 9, 1, 0, 0, 9, 9\n"
           "LabelPad_Bad.Name=DlgForm, , 0, Bad, 1, 2, 3, 4, Arial, 9, 1, 0, 0, 9, 9\n"
           "LabelPad_OnModule=NotAForm, , 0, M, 1, 2, 3, 4, Arial, 9, 1, 0, 0, 9, 9\n"
           "LabelPad_InLabel=DlgForm, LabelPad_Taken, 0, L, 1, 2, 3, 4, Arial, 9, 1, 0, 0, 9, 9\n"
           "NotebookPad_Twice=DlgForm, , 0, 0, 0, 9, 9, Page, page\n"
           "PageControlPad_Clash=DlgForm, , 0, 0, 0, 9, 9, Fine, LabelPad_Taken\n"
           "LabelPad_After=DlgForm, , 0, After, 1, 2, 3, 4, Arial, 9, 1, 0, 0, 9, 9\n");
    EXPECT_EQ(designed->Caption(), u"LabelPad_Taken");
    // "Fine" is the sheet before the clashing one. It must vanish together with its page control,
    // so a failure halfway leaves nothing behind.
    for (const char16_t* gone : {u"LabelPad_OnModule", u"LabelPad_InLabel", u"NotebookPad_Twice",
                                 u"PageControlPad_Clash", u"Fine"})
        EXPECT_EQ(m_Form->FindComponent(gone), nullptr) << win::ToUtf8(gone);
    EXPECT_EQ(module->FindComponent(u"LabelPad_OnModule"), nullptr);
    ASSERT_NE(Find<TLabel>(u"LabelPad_After"), nullptr);
    EXPECT_EQ(Find<TLabel>(u"LabelPad_After")->Caption(), u"After");
    // The designed label, the data module's nothing, and the one label made last.
    EXPECT_EQ(m_Form->ComponentCount(), 2);
    int lines = 0;
    // rfind with position 0 can match only at the start of the text, so this counts the messages
    // that begin with the prefix.
    for (const std::u16string& t : log.Texts())
        if (t.rfind(u"***** Skin component not created: ", 0) == 0) ++lines;
    EXPECT_EQ(lines, 6);
}

// The order keys: the smallest positive key ends on top; 0, -1 and menu items stay.
TEST_F(SkinPadTest, StackingOrderFollowsTheKeys) {
    // This label holds the name before the entry LabelPad_D is created, so that entry makes no
    // component of its own. Ordering looks controls up by name and therefore moves this one with
    // the entry's key 4.
    auto* designed = new TLabel(m_Form.get());
    designed->Name = u"LabelPad_D";
    designed->Parent = m_Form.get();
    designed->Caption = u"designed";
    Create("LabelPad_Three=DlgForm, , 3, Three, , , , , , , , 0, 0, 9, 9\n"
           "LabelPad_One=DlgForm, , 1, One, , , , , , , , 0, 0, 9, 9\n"
           "LabelPad_Two=DlgForm, , 2, Two, , , , , , , , 0, 0, 9, 9\n"
           "LabelPad_Zero=DlgForm, , 0, Zero, , , , , , , , 0, 0, 9, 9\n"
           "LabelPad_NoKey=DlgForm, , , NoKey, , , , , , , , 0, 0, 9, 9\n"
           "LabelPad_D=DlgForm, , 4, D, , , , , , , , 0, 0, 9, 9\n"
           "MenuItemPad_M=DlgForm, , 1, Item\n");
    // Runs after creation, since it only moves controls that exist. Bringing 4, 3, 2 and 1 to the
    // front in turn leaves 1 on top and pushes the controls without a positive key to the bottom.
    m_Skins.Set_PadComponentOrder(m_Form.get(), SkinRoot(), u"Dark", u"Dlg");
    std::vector<std::u16string> order;
    for (int i = 0; i < m_Form->ControlCount(); ++i) order.push_back(m_Form->Controls(i)->Name);
    // Bottom to top: the unmoved ones, then 4 (the designed label in its entry's place), 3, 2, 1.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"LabelPad_Zero", u"LabelPad_NoKey", u"LabelPad_D",
                                                  u"LabelPad_Three", u"LabelPad_Two", u"LabelPad_One"}));
    m_Skins.Set_PadComponentOrder(m_Form.get(), SkinRoot(), u"Nope", u"Dlg");  // no skin: nothing
}

// Equal keys do not simply keep their file order; the result is that of an exchange sort to
// descending keys, which swaps when a later key is larger. From a5, c5, b7 the 7 changes places
// with a, giving b, c, a, and a comes to the front last. From a5, b7, c5 it gives b, a, c, and c
// ends on top. A stable sort would put c on top in both cases.
TEST_F(SkinPadTest, EqualKeysKeepTheExchangeOrder) {
    struct Case {
        const char* lines;
        const char16_t* top;
    };
    const Case cases[] = {
        {"LabelPad_a=DlgForm, , 5, a, , , , , , , , 0, 0, 9, 9\nLabelPad_c=DlgForm, , 5, c, , , , , , , , 0, 0, 9, 9\n"
         "LabelPad_b=DlgForm, , 7, b, , , , , , , , 0, 0, 9, 9\n",
         u"LabelPad_a"},
        {"LabelPad_a=DlgForm, , 5, a, , , , , , , , 0, 0, 9, 9\nLabelPad_b=DlgForm, , 7, b, , , , , , , , 0, 0, 9, 9\n"
         "LabelPad_c=DlgForm, , 5, c, , , , , , , , 0, 0, 9, 9\n",
         u"LabelPad_c"},
    };
    for (const Case& c : cases) {
        // The old form is destroyed by the assignment, before the new one gets its name, so two
        // forms named DlgForm never exist together.
        m_Form = std::make_unique<TForm>(Application);
        m_Form->Name = u"DlgForm";
        // A new manager for each case holds no entries of the case before, whose names are the
        // same.
        CSkinMgr skins;
        WriteSkin("Dark", std::string("[Dlg]\n") + c.lines);
        ASSERT_EQ(skins.Load_Skins(SkinRoot(), u"SkinSetting.ini", {u"Dlg"}, nullptr, 0), 0);
        skins.Create_PadComponents(SkinRoot(), u"Dark", u"Dlg");
        skins.Set_PadComponentOrder(m_Form.get(), SkinRoot(), u"Dark", u"Dlg");
        ASSERT_EQ(m_Form->ControlCount(), 3);
        EXPECT_EQ(m_Form->Controls(2)->Name(), c.top);
    }
}

}  // namespace
