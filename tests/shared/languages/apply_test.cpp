// The appliers on headless labels and menu items, and the colour swap.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "shared/languages/language_mgr.h"
#include "tests/support/system_root.h"

using namespace MULTI_LANGUAGE_MGR;

namespace {

// Builds a form with one label and a manager holding a handful of comma-separated entries, then
// checks what arrives when the manager looks an entry up by language, section and component name.
// A mask chooses the properties to write, so many tests snapshot the label before and after a call
// to catch a write to the wrong one. Text components take two steps: one call copies an entry into
// a CTextComponent, another writes that component to a label. The form owns the controls and menu
// items, and a control needs its name before the lookup.
class LanguageApplyTest : public ::testing::Test {
protected:
    // Runs once for the suite, so its tests share one Application, and the function-local static
    // keeps the root alive until exit instead of until this call returns.
    static void SetUpTestSuite() {
        // Made before the application, so it goes after it at exit.
        static velquin::test::ScopedSystemRoot root;
        Application->Initialize();
    }
    void SetUp() override {
        vcl::test::Reset();
        CLanguage* en = m_Mgr.Add_Language(u"English");
        // Counting from 0, a label entry holds transparency at 1, text at 2, four state colours at
        // 3 to 6, font name, size and style at 7 to 9, then left, top, width and height at 10 to
        // 13. Here the style is 5, which is bold (1) plus underline (4).
        en->Add_ComponentProperty(u"Label_Full", u"1,0,Full text,0000FF,00FF00,-1,,Verdana,14,5,11,12,130,40", u"S");
        en->Add_ComponentProperty(u"Label_Empty", u"1,,,,,,,,,,,,", u"S");
        en->Add_ComponentProperty(u"Label_Partial", u"1,1,,,,,,,,,7,,-1,33", u"S");
        en->Add_ComponentProperty(u"Label_Plain", u"1,1,Plain,,,,,,,0", u"S");
        en->Add_ComponentProperty(u"Label_Opaque", u"1,-1,Opaque", u"S");
        // Text entries are laid out differently: text at 2, font name, size and style at 3 to 5, a
        // single font colour at 6 and the bounds at 7 to 10.
        en->Add_ComponentProperty(u"Text_Status", u"1,0,Connected,Courier,12,2,112233,5,6,70,80", u"S");
        en->Add_ComponentProperty(u"Text_Empty", u"1,1,,,,,-1", u"S");
        // The doubled backslash puts a backslash and an n into the entry, not a line break; the
        // caption test expects a real line break to come out.
        en->Add_ComponentProperty(u"MenuItem_Close", u"1,Close\\nnow,,,,000000,FFFFFF,0078D7", u"S");
        en->Add_ComponentProperty(u"MenuItem_Blank", u"1,,Arial", u"S");
        m_Form = new TForm(nullptr);
        m_Label = new TLabel(m_Form);
        m_Label->Parent = m_Form;
        m_Label->AutoSize = false;
        // These starting values differ from those in Label_Full except for the style, so a
        // property that was applied can be told from one that was left alone.
        m_Label->SetBounds(1, 2, 50, 20);
        m_Label->Caption = u"Before";
        m_Label->Font->Name = u"Tahoma";
        m_Label->Font->Size = 8;
        m_Label->Font->Color = clBlack;
        m_Label->Font->Style = TFontStyles{fsBold, fsUnderline};
        m_Label->Transparent = false;
    }
    void TearDown() override {
        // Deleting the owner also frees the label and whatever else a test created with the form
        // as owner, so tests must not delete those themselves.
        delete m_Form;
        vcl::test::Reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The name selects the entry for the next call. The caption goes back to a known text because
    // an earlier call in the same test may have replaced it.
    void Name(const std::u16string& name) {
        m_Label->Name = name;
        m_Label->Caption = u"Before";
    }
    // Holds the properties the appliers can write, as plain values. Comparing two of them checks
    // the untouched properties along with the changed one, and a copy stays valid after the label
    // is gone.
    struct Look {
        bool Transparent;
        std::u16string Caption;
        TColor Color;
        std::u16string FontName;
        int Size;
        std::uint64_t Style;
        std::vector<int> Bounds;
        bool operator==(const Look&) const = default;
    };
    Look Read() const {
        return {m_Label->Transparent, m_Label->Caption, m_Label->Font->Color, m_Label->Font->Name,
                m_Label->Font->Size, m_Label->Font->Style().Bits(),
                {m_Label->Left, m_Label->Top, m_Label->Width, m_Label->Height}};
    }
    static std::uint64_t Bits(TFontStyles s) { return s.Bits(); }

    // The test framework builds a new fixture object for each test, so entries added in one test
    // do not reach the next.
    CLanguageMgr m_Mgr;
    TForm* m_Form = nullptr;
    TLabel* m_Label = nullptr;
};

TEST(LanguageColor, RgbToColorSwapsLowestAndThirdByteAndClearsTheTop) {
    // Worked through: 0x123456 has 12, 34 and 56 from the third byte down; swapping the outer two
    // gives 0x563412. With AB in the top byte the result is the same, and -1, all bits set, loses
    // its top byte and becomes 0xFFFFFF. The cast is there because 0xAB123456 does not fit an int
    // and would be a narrowing error inside the braces.
    const std::pair<int, int> cases[] = {
        {0x0000FF, 0xFF0000}, {0xFF0000, 0x0000FF}, {0x00FF00, 0x00FF00}, {0x123456, 0x563412},
        {static_cast<int>(0xAB123456), 0x563412}, {-1, 0xFFFFFF}, {0, 0},
    };
    for (auto [in, out] : cases) EXPECT_EQ(RGB_To_Color(in), out) << std::hex << in;
    // A file colour of pure blue is the control's blue.
    EXPECT_EQ(RGB_To_Color(0x0000FF), clBlue);
    // A TColor keeps red in its lowest byte, so clRed is 0x0000FF although the file writes red as
    // FF0000.
    EXPECT_EQ(RGB_To_Color(0xFF0000), clRed);
}

TEST_F(LanguageApplyTest, EachMaskBitAppliesOnlyItsProperty) {
    Name(u"Label_Full");
    const Look before = Read();
    struct MaskCase {
        int Mask;
        Look Expected;
    };
    // Returns a copy of the starting state with one change made, so a row in the table names just
    // the property its bit should touch.
    auto with = [&](auto change) {
        Look l = before;
        change(l);
        return l;
    };
    // Bits 0x001 and 0x080 are expected to change nothing, like an empty mask. The last row sets
    // all the bits at once and so lists the complete result.
    const MaskCase cases[] = {
        {0x000, before},
        {0x001, before},
        {0x080, before},
        {0x100, with([](Look& l) { l.Transparent = false; })},
        {0x004, with([](Look& l) { l.Caption = u"Full text"; })},
        {0x008, with([](Look& l) { l.Color = clBlue; })},  // file 0000FF, state colour 0
        {0x020, with([](Look& l) { l.FontName = u"Verdana"; })},
        {0x010, with([](Look& l) { l.Size = 14; })},
        {0x040, with([&](Look& l) { l.Style = Bits(TFontStyles{fsBold, fsUnderline}); })},
        {0x002, with([](Look& l) { l.Bounds = {11, 12, 130, 40}; })},
        {0xFFFF, {false, u"Full text", clBlue, u"Verdana", 14, Bits(TFontStyles{fsBold, fsUnderline}), {11, 12, 130, 40}}},
    };
    for (const MaskCase& c : cases) {
        SetUp();  // fresh label per mask
        Name(u"Label_Full");
        m_Label->Transparent = true;  // so that 0x100 shows its false
        Look expected = c.Expected;
        // The label was made transparent just above, while the table was built from an opaque one.
        // Masks without 0x100 must therefore leave it true: 0x004 does, whereas 0xFFFF contains
        // the bit and ends up false.
        if (!(c.Mask & 0x100)) expected.Transparent = true;
        m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", c.Mask);
        EXPECT_EQ(Read(), expected) << std::hex << c.Mask;
        TearDown();
    }
    // The last round deleted the form, so a new one is needed for the fixture's own TearDown to
    // delete.
    SetUp();
}

TEST_F(LanguageApplyTest, ColourIndexPicksStateOrFontColour) {
    Name(u"Label_Full");
    // Index 1 picks 00FF00, which reads the same after the byte swap.
    m_Mgr.Set_ControlText(m_Label, 1, u"English", u"S", 0x008);
    EXPECT_EQ(m_Label->Font->Color(), clLime);
    // Index 2 is -1, 3 is empty (-1), 4 is a LABEL's font colour (none), 5 picks nothing.
    for (int index : {2, 3, 4, 5, -1}) {
        // The full mask writes the other properties too; lime surviving from the call above shows
        // that no colour was chosen for these indices, -1 included.
        m_Mgr.Set_ControlText(m_Label, index, u"English", u"S", 0xFFFF);
        EXPECT_EQ(m_Label->Font->Color(), clLime) << index;
    }
    Name(u"Text_Status");
    // A text entry keeps its one colour at index 4, and 112233 becomes 0x332211 on the control.
    m_Mgr.Set_ControlText(m_Label, 4, u"English", u"S", 0x008);
    EXPECT_EQ(m_Label->Font->Color(), 0x332211);
    // Index 0 asks for a state colour, which a text entry does not have, so the colour from the
    // previous call stays.
    m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", 0x008);
    EXPECT_EQ(m_Label->Font->Color(), 0x332211);
}

TEST_F(LanguageApplyTest, UnsetValuesKeepTheLabelsOwn) {
    Name(u"Label_Empty");
    Look before = Read();
    m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", 0xFFFF);
    Look after = Read();
    // An entry without a transparency value makes the label transparent.
    EXPECT_TRUE(after.Transparent);
    // The flag is expected to differ and has been checked, so it is evened out to let one
    // comparison cover the remaining properties.
    after.Transparent = before.Transparent;
    EXPECT_EQ(after, before);

    // Some bounds -1: only the others change.
    Name(u"Label_Partial");
    // The label starts at 1, 2, 50, 20. The entry gives left 7, an empty top, width -1 and height
    // 33, so top and width keep 2 and 50.
    m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", 0x002);
    EXPECT_EQ(Read().Bounds, (std::vector<int>{7, 2, 50, 33}));

    // Style 0 clears all four; -1 keeps them.
    Name(u"Label_Plain");
    m_Label->Font->Style = TFontStyles{fsBold, fsItalic, fsUnderline, fsStrikeOut};
    m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", 0x040);
    EXPECT_TRUE(m_Label->Font->Style().Empty());
    // Starting from italic shows that the style is replaced, not merged: italic must be gone once
    // bold and underline are set.
    m_Label->Font->Style = TFontStyles{fsItalic};
    Name(u"Label_Full");  // style 5: bold and underline
    m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", 0x040);
    EXPECT_EQ(Bits(m_Label->Font->Style()), Bits(TFontStyles{fsBold, fsUnderline}));
    Name(u"Label_Empty");
    m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", 0x040);
    EXPECT_EQ(Bits(m_Label->Font->Style()), Bits(TFontStyles{fsBold, fsUnderline}));

    // A transparency value of -1 is not 0: transparent.
    Name(u"Label_Opaque");
    m_Label->Transparent = false;
    m_Mgr.Set_ControlText(m_Label, 0, u"English", u"S", 0x100);
    EXPECT_TRUE(m_Label->Transparent());
}

TEST_F(LanguageApplyTest, NoEntryNoLanguageNoNameChangeNothing) {
    // Unknown language, unknown section, unknown component and empty name, in that order. Spelling
    // out std::tuple turns the literals into pointers, giving the four elements the single type a
    // braced list in a range-for needs.
    for (auto [name, language, section] :
         {std::tuple{u"Label_Full", u"German", u"S"}, std::tuple{u"Label_Full", u"English", u"T"},
          std::tuple{u"Label_Other", u"English", u"S"}, std::tuple{u"", u"English", u"S"}}) {
        Name(name);
        Look before = Read();
        m_Mgr.Set_ControlText(m_Label, 0, language, section, 0xFFFF);
        EXPECT_EQ(Read(), before);
    }
    // The language name folds letter case; the section does not.
    Name(u"Label_Full");
    m_Mgr.Set_ControlText(m_Label, 0, u"ENGLISH", u"S", 0x004);
    EXPECT_EQ(m_Label->Caption(), u"Full text");
    // There is nothing to compare here: the call passes by returning without a crash.
    m_Mgr.Set_ControlText(nullptr, 0, u"English", u"S", 0xFFFF);
}

TEST_F(LanguageApplyTest, TransparencyBitLeavesAControlThatIsNoLabel) {
    TPanel* panel = new TPanel(m_Form);
    panel->Parent = m_Form;
    panel->Name = u"Label_Full";
    // The mask includes 0x100, which has no effect on a panel but must not stop the text, font and
    // bounds from being applied.
    m_Mgr.Set_ControlText(panel, 0, u"English", u"S", 0xFFFF);
    EXPECT_EQ(panel->Caption(), u"Full text");
    EXPECT_EQ(panel->Font->Name(), u"Verdana");
    EXPECT_EQ(panel->Left(), 11);
}

TEST_F(LanguageApplyTest, TextComponentCopiesEvenEmptyValues) {
    CTextComponent text;
    text.m_ComponentName = u"Text_Status";
    text.m_Transparent = 0;
    // The component's own m_ComponentName is the lookup key, so it has to be set before the call.
    m_Mgr.Get_TextComponent(&text, u"English", u"S", 0xFFFF);
    EXPECT_EQ(text.m_Text, u"Connected");
    EXPECT_EQ(text.m_FontName, u"Courier");
    EXPECT_EQ(text.m_FontSize, 12);
    EXPECT_EQ(text.m_FontStyle, 2);
    EXPECT_EQ(text.m_FontColor, 0x112233);  // kept as written in the file
    EXPECT_EQ((std::vector<int>{text.m_Left, text.m_Top, text.m_Width, text.m_Height}),
              (std::vector<int>{5, 6, 70, 80}));
    EXPECT_EQ(text.m_Transparent, 0);
    EXPECT_EQ(text.m_ComponentName, u"Text_Status");

    // Mask by mask: only the text.
    CTextComponent onlyText;
    onlyText.m_ComponentName = u"Text_Status";
    // The fields outside the mask keep what a new component starts with: an empty font name and -1
    // for the numbers.
    m_Mgr.Get_TextComponent(&onlyText, u"English", u"S", 0x004);
    EXPECT_EQ(onlyText.m_Text, u"Connected");
    EXPECT_TRUE(onlyText.m_FontName.empty());
    EXPECT_EQ(onlyText.m_FontColor, -1);
    EXPECT_EQ(onlyText.m_Left, -1);

    // An empty entry overwrites with its empty text and -1 values.
    text.m_ComponentName = u"Text_Empty";
    // The component still holds the values of Text_Status, so the checks show old data being
    // overwritten: the colour goes from 0x112233 to -1 and left from 5 to -1.
    m_Mgr.Get_TextComponent(&text, u"English", u"S", 0xFFFF);
    EXPECT_TRUE(text.m_Text.empty());
    EXPECT_TRUE(text.m_FontName.empty());
    EXPECT_EQ(text.m_FontColor, -1);
    EXPECT_EQ(text.m_Left, -1);

    // No entry: unchanged.
    CTextComponent kept;
    kept.m_ComponentName = u"Text_None";
    kept.m_Text = u"Mine";
    m_Mgr.Get_TextComponent(&kept, u"English", u"S", 0xFFFF);
    EXPECT_EQ(kept.m_Text, u"Mine");
}

TEST_F(LanguageApplyTest, LabelTextFromATextComponent) {
    CTextComponent text;
    text.m_ComponentName = u"Text_Status";
    m_Mgr.Get_TextComponent(&text, u"English", u"S", 0xFFFF);
    text.m_Transparent = 0;
    m_Label->Transparent = true;
    // This is where the conversions happen: the suffix is appended to the text, the stored
    // 0x112233 is swapped to 0x332211, and style 2 becomes italic.
    m_Mgr.Set_LabelText(m_Label, &text, u" (2)", 0xFFFF);
    EXPECT_EQ(Read(), (Look{false, u"Connected (2)", 0x332211, u"Courier", 12, Bits(TFontStyles{fsItalic}),
                            {5, 6, 70, 80}}));

    // An empty text leaves the caption, suffix and all; -1 values keep the rest.
    CTextComponent empty;
    empty.m_ComponentName = u"Text_Empty";
    m_Mgr.Get_TextComponent(&empty, u"English", u"S", 0xFFFF);
    Look before = Read();
    // The caption remains "Connected (2)" from the first call. Applying the suffix on its own
    // would have replaced it.
    m_Mgr.Set_LabelText(m_Label, &empty, u"suffix", 0xFFFF);
    Look after = Read();
    EXPECT_TRUE(after.Transparent);  // the component's own flag, 1
    after.Transparent = before.Transparent;
    EXPECT_EQ(after, before);

    // A component that nobody filled: transparent, nothing else.
    CTextComponent unfilled;
    m_Label->Transparent = false;
    before = Read();
    m_Mgr.Set_LabelText(m_Label, &unfilled, u"", 0xFFFF);
    after = Read();
    EXPECT_TRUE(after.Transparent);
    after.Transparent = false;
    EXPECT_EQ(after, before);
}

TEST_F(LanguageApplyTest, LabelTextWithMaskZeroStillRunsPendingMessages) {
    CTextComponent text;
    text.m_Text = u"Ignored";
    bool ran = false;
    // A zero timer fires when events are next processed, and the test does not process any itself.
    // If it has run after the call, Set_LabelText pumped the queue, so callers must expect other
    // handlers to run inside it.
    QTimer::singleShot(0, [&ran] { ran = true; });
    Look before = Read();
    m_Mgr.Set_LabelText(m_Label, &text, u"", 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Read(), before);
}

TEST_F(LanguageApplyTest, MenuItemCaptionOnlyFromANonEmptyText) {
    TPopupMenu* menu = new TPopupMenu(m_Form);
    TMenuItem* close = new TMenuItem(m_Form);
    close->Name = u"MenuItem_Close";
    close->Caption = u"Close";
    menu->Items->Add(close);
    TMenuItem* blank = new TMenuItem(m_Form);
    blank->Name = u"MenuItem_Blank";
    blank->Caption = u"Blank";
    TMenuItem* missing = new TMenuItem(m_Form);
    missing->Name = u"MenuItem_Missing";
    missing->Caption = u"Missing";

    m_Mgr.Set_MenuItemText(close, u"English", u"S");
    EXPECT_EQ(close->Caption(), u"Close\nnow");
    // This entry does have a font name, but its text is empty, so the item keeps its caption
    // instead of going blank.
    m_Mgr.Set_MenuItemText(blank, u"English", u"S");
    EXPECT_EQ(blank->Caption(), u"Blank");
    m_Mgr.Set_MenuItemText(missing, u"English", u"S");
    EXPECT_EQ(missing->Caption(), u"Missing");
    // An unknown language does not restore the first caption; the item keeps the text applied
    // earlier.
    m_Mgr.Set_MenuItemText(close, u"German", u"S");
    EXPECT_EQ(close->Caption(), u"Close\nnow");
    m_Mgr.Set_MenuItemText(nullptr, u"English", u"S");
}

}  // namespace
