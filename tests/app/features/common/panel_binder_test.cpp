// The binder over a window with one control of every binding kind: which
// rows a layout collects, and which store and section each step reads for
// each kind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <string>
#include <vector>

#include "app/features/common/panel_binder.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/files.h"
#include "tests/support/system_root.h"

namespace {

using namespace PANEL_BINDER;
using velquin::test::U;
using velquin::test::WritePng;
using velquin::test::WriteText;

// The order of these rows matters to the tests: the collected names are compared in this order,
// and one test takes the first five rows as those without a section of their own. A row that names
// no layout belongs to both, and one that names no section uses the section passed to the step.
constexpr _PANEL_CONTROL kRows[] = {
    {u"Image2S_T_Switch", _BINDING::IMAGE_STATE},
    {u"Image4S_T_Mode", _BINDING::IMAGE_4STATE, LAYOUT_2},
    {u"Image_T_Back", _BINDING::IMAGE, LAYOUT_1},
    {u"Shape_T_Fill", _BINDING::SHAPE},
    {u"Label_T_Value", _BINDING::SKIN_LABEL, LAYOUT_2},
    {u"Label_T_Caption", _BINDING::LANGUAGE_LABEL, LAYOUT_BOTH, u"Other"},
    {u"Label_T_Missing", _BINDING::LANGUAGE_LABEL},  // not on the window
    {u"Edit_T_Name", _BINDING::EDIT, LAYOUT_1},
    {u"ComboBox_T_List", _BINDING::COMBO_BOX, LAYOUT_2},
    {u"Notebook_T_Pages", _BINDING::NOTEBOOK},
};

// Picture widths: which file a picture shows.
constexpr int kOff = 21, kOn = 22, kState2 = 33, kBack = 40;

// The last four numbers of a control's entry are left, top, width and height where the tests
// compare whole bounds. The first number is the visible flag, and for pictures and labels the
// second is the transparent flag. The numbers differ from control to control, so bounds taken from
// the wrong entry show up in a comparison.
constexpr char kSkin[] =
    "[Sec]\r\n"
    "Image2S_T_Switch=1, 0, Off.png, On.png, 5, 6, 7, 8\r\n"
    "Image4S_T_Mode=1, 1, S0.png, S1.png, S2.png, S3.png, 9, 10, 11, 12\r\n"
    "Image_T_Back=0, 1, Back.png, , , , 1, 2, 3, 4\r\n"
    "Shape_T_Fill=0, 0, 27B4E8, 10, 11, 12, 13\r\n"
    "Label_T_Value=1, 0, FromSkin, , , , , , , , 14, 15, 16, 17\r\n"
    // A skin entry for a language-driven caption is never asked.
    "Label_T_Caption=1, 1, NotThis\r\n"
    "Edit_T_Name=0, FF0000, , , , , 50, 60, 70, 20\r\n"
    "ComboBox_T_List=1, , , , , 80, 90, 100, 24\r\n"
    "Notebook_T_Pages=0, 3, 4, 300, 200\r\n";
// Label_T_Caption stands in two sections with opposite flags and different texts. Reading Sec in
// place of Other would therefore fail the visibility, transparency and caption checks alike. Menu
// entries have one flag and then the text, and the last one has no text.
constexpr char kLanguage[] =
    "[Sec]\r\nLabel_T_Caption=1,0,WrongSection\r\nLabel_T_Value=0,0,NotThisEither\r\n"
    "[Other]\r\nLabel_T_Caption=0,1,Hello,,,,,,,,20,21,22,23\r\n"
    "[Texts]\r\nText_T_Off=1,1,It is off\r\nText_T_On=1,1,It is on\r\n"
    "[Menu]\r\nMenuItem_T_Gone=0,Gone\r\nMenuItem_T_Here=1,Here\r\nMenuItem_T_Untitled=1\r\n";

// The fixture writes a skin and a language to disk, loads both through their managers and builds a
// form with the controls that the rows name. A test then collects rows into m_Panel, runs one or
// more steps with Looks(), and reads the controls back from the form. Collecting has to come
// first, since the steps work on the collected controls.
class PanelBinderTest : public velquin::test::SystemRootTest {
protected:
    // The application is initialized once, before the first SetUp creates a form that has it as
    // owner.
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        // The cache is emptied before the files are written and again in TearDown, so a picture
        // loaded by one test cannot serve another.
        SKIN_MGR::PictureCache().Clear();
        const auto skin = Root() / "Skin" / "T";
        // The seven widths all differ, so a width alone tells which file was loaded, and 0 means
        // that no picture is set.
        for (auto [file, width] : {std::pair{"Off.png", kOff}, {"On.png", kOn}, {"S0.png", 30}, {"S1.png", 31},
                                   {"S2.png", kState2}, {"S3.png", 34}, {"Back.png", kBack}})
            WritePng(skin / file, width, 5);
        WriteText(skin / "SkinSetting.ini", kSkin);
        m_SkinRoot = U(Root() / "Skin");
        // A fatal failure here ends SetUp, and googletest then skips the test body but still runs
        // TearDown. m_Form is still null at that point, which delete accepts.
        ASSERT_EQ(m_Skins.Load_Skins(m_SkinRoot, u"SkinSetting.ini", {u"Sec"}, nullptr, 0), 0);
        const auto language = Root() / "Language" / "L" / "Language.ini";
        WriteText(language, kLanguage);
        ASSERT_EQ(m_Languages.Load_Languages(u"L", U(language), {u"Sec", u"Other", u"Texts", u"Menu"}, nullptr, 0), 0);

        m_Form = new TForm(Application);
        m_Form->SetBounds(0, 0, 400, 400);
        Add<TImage>(u"Image2S_T_Switch");
        Add<TImage>(u"Image4S_T_Mode");
        Add<TImage>(u"Image_T_Back");
        Add<TShape>(u"Shape_T_Fill");
        // With AutoSize on, a label would fit itself to its caption, and its bounds would no
        // longer be those of the entry.
        Add<TLabel>(u"Label_T_Value", u"design")->AutoSize = false;
        Add<TLabel>(u"Label_T_Caption", u"design")->AutoSize = false;
        Add<TEdit>(u"Edit_T_Name");
        Add<TComboBox>(u"ComboBox_T_List");
        Add<TNotebook>(u"Notebook_T_Pages");
    }
    void TearDown() override {
        // The form owns the controls added to it, so deleting it frees them too. Events still
        // queued are processed last, so that they do not run into the next test.
        delete m_Form;
        SKIN_MGR::PictureCache().Clear();
        vcl::test::Reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    template <class T>
    T* Add(const char16_t* name, const char16_t* caption = nullptr) {
        // The form as owner lets FindComponent find the control by name and frees it at the end.
        // The bounds set below are the "as designed" ones that tests compare when a step must
        // leave a control alone.
        auto* c = new T(m_Form);
        c->Name = name;
        c->Parent = m_Form;
        c->SetBounds(100, 100, 50, 30);
        if (caption) c->Caption = caption;
        return c;
    }
    template <class T = TControl>
    T* Get(const char16_t* name) const {
        // The lookup goes to the form and not to m_Panel, so it also finds controls that the
        // current layout leaves out. It gives null for an unknown name or another class, which
        // some tests use to tell pictures from labels.
        return dynamic_cast<T*>(m_Form->FindComponent(name));
    }
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> names;
        for (const _BOUND_CONTROL& b : m_Panel.Controls()) names.push_back(b.Row->Name);
        return names;
    }
    // The struct points at the fixture's own members, so it stays usable as long as the fixture
    // lives.
    _LOOKS Looks() { return {&m_Skins, &m_SkinRoot, &m_SkinName, &m_Languages, &m_LanguageName}; }

    SKIN_MGR::CSkinMgr m_Skins;
    MULTI_LANGUAGE_MGR::CLanguageMgr m_Languages;
    // These names must match what SetUp creates: "T" is the folder under Skin, and "L" is the name
    // the language is loaded under.
    std::u16string m_SkinRoot, m_SkinName = u"T", m_LanguageName = u"L";
    TForm* m_Form = nullptr;
    CBoundPanel m_Panel;
};

TEST_F(PanelBinderTest, EachLayoutCollectsItsRowsInRowOrderAndSkipsMissingControls) {
    // Of the ten rows, one has no control on the form. Layout 1 also drops the three rows of
    // layout 2 and keeps six; layout 2 drops the two rows of layout 1 and keeps seven.
    struct Case {
        int uiType;
        std::vector<std::u16string> names;
    } const cases[] = {
        {1, {u"Image2S_T_Switch", u"Image_T_Back", u"Shape_T_Fill", u"Label_T_Caption", u"Edit_T_Name",
             u"Notebook_T_Pages"}},
        {2, {u"Image2S_T_Switch", u"Image4S_T_Mode", u"Shape_T_Fill", u"Label_T_Value", u"Label_T_Caption",
             u"ComboBox_T_List", u"Notebook_T_Pages"}},
        // Any layout number but 1 is the type-2 window.
        {3, {u"Image2S_T_Switch", u"Image4S_T_Mode", u"Shape_T_Fill", u"Label_T_Value", u"Label_T_Caption",
             u"ComboBox_T_List", u"Notebook_T_Pages"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiType);
        m_Panel.Collect(m_Form, kRows, c.uiType);
        EXPECT_EQ(Names(), c.names);
        for (const _BOUND_CONTROL& b : m_Panel.Controls()) EXPECT_EQ(b.Control, Get(b.Row->Name));
    }
    // A second collection replaces the first; no window collects nothing.
    m_Panel.Collect(m_Form, kRows, 2);
    EXPECT_EQ(m_Panel.Controls().size(), 7u);
    // The seven controls of the previous collection must be gone too, not just left unextended.
    m_Panel.Collect(nullptr, kRows, 2);
    EXPECT_TRUE(m_Panel.Controls().empty());
}

TEST_F(PanelBinderTest, FindingABoundControlNeedsItsNameAndClass) {
    // Image_T_Back exists on the form but is not collected for layout 2, so the lookup below shows
    // that the panel searches its own list and not the window.
    m_Panel.Collect(m_Form, kRows, 2);
    EXPECT_EQ(m_Panel.Get<TImage>(u"Image4S_T_Mode"), Get(u"Image4S_T_Mode"));
    // The same text from another buffer finds it too.
    const std::u16string copy = u"Shape_T_Fill";
    EXPECT_EQ(m_Panel.Get<TShape>(copy.c_str()), Get(u"Shape_T_Fill"));
    EXPECT_EQ(m_Panel.Get<TLabel>(u"Image4S_T_Mode"), nullptr);  // another class
    EXPECT_EQ(m_Panel.Get<TImage>(u"Image_T_Back"), nullptr);    // layout 1 only
    EXPECT_EQ(m_Panel.Get<TImage>(u"image4s_t_mode"), nullptr);  // case counts
}

// Visibility: a language-driven caption asks the language in its own
// section, everything else the skin; 0 hides, a missing entry shows.
TEST_F(PanelBinderTest, VisibilityComesFromEachRowsStore) {
    struct Case {
        const char16_t* name;
        bool visible;
    } const cases[] = {
        {u"Image2S_T_Switch", true},  {u"Image4S_T_Mode", true},   {u"Shape_T_Fill", false},
        {u"Label_T_Value", true},     {u"Label_T_Caption", false}, {u"ComboBox_T_List", true},
        {u"Notebook_T_Pages", false},
    };
    m_Panel.Collect(m_Form, kRows, 2);
    // Starting from the opposite value makes a step that does nothing fail for every control in
    // the table.
    for (const Case& c : cases) Get(c.name)->Visible = !c.visible;
    Bind_Visible(m_Panel, Looks(), u"Sec");
    for (const Case& c : cases) EXPECT_EQ(Get(c.name)->Visible(), c.visible) << win::ToUtf8(c.name);

    // Missing entries (another section) show every control.
    for (const Case& c : cases) Get(c.name)->Visible = false;
    // Four of these five rows are bound, as Image_T_Back belongs to layout 1. The caption row has
    // to stay out: it would still read its own section Other, whose 0 hides it, whatever section
    // is passed.
    m_Panel.Collect(m_Form, {kRows, 5}, 2);  // the rows without a section of their own
    Bind_Visible(m_Panel, Looks(), u"Nowhere");
    for (const _BOUND_CONTROL& b : m_Panel.Controls()) EXPECT_TRUE(b.Control->Visible()) << win::ToUtf8(b.Row->Name);

    Hide_All(m_Panel);
    for (const _BOUND_CONTROL& b : m_Panel.Controls()) EXPECT_FALSE(b.Control->Visible());
}

TEST_F(PanelBinderTest, TransparencyIsSetOnlyOnPicturesAndLabels) {
    m_Panel.Collect(m_Form, kRows, 2);
    struct Case {
        const char16_t* name;
        bool transparent;
    } const cases[] = {
        {u"Image2S_T_Switch", false}, {u"Image4S_T_Mode", true}, {u"Label_T_Value", false},
        {u"Label_T_Caption", true},  // the language's flag of section Other, not the skin's
    };
    for (const Case& c : cases) {
        // The table holds pictures and labels, so a control that is no TImage can be used as a
        // TLabel without a null check. The start value is again the opposite of the expected one.
        if (auto* image = Get<TImage>(c.name)) image->Transparent = !c.transparent;
        else Get<TLabel>(c.name)->Transparent = !c.transparent;
    }
    Bind_Transparent(m_Panel, Looks(), u"Sec");
    for (const Case& c : cases) {
        const bool t = Get<TImage>(c.name) ? Get<TImage>(c.name)->Transparent() : Get<TLabel>(c.name)->Transparent();
        EXPECT_EQ(t, c.transparent) << win::ToUtf8(c.name);
    }
}

TEST_F(PanelBinderTest, TheSkinStepGivesEachKindItsLookAndState) {
    m_Panel.Collect(m_Form, kRows, 2);
    // State 6 is the third of the four pictures, 6 - 4 = 2, so S2.png with width 33 is expected.
    // It is set after Collect, because a new collection replaces the bound entries that hold the
    // state, and before Bind_Skin, which reads it.
    m_Panel.Find(u"Image4S_T_Mode")->State = 6;  // the four states are numbered 4 to 7
    Bind_Skin(m_Panel, Looks(), u"Sec");
    // No state was set for the switch, so it shows the first picture of its entry.
    EXPECT_EQ(Get<TImage>(u"Image2S_T_Switch")->Picture->Width(), kOff);
    EXPECT_EQ(Get(u"Image2S_T_Switch")->BoundsRect(), Bounds(5, 6, 7, 8));
    EXPECT_EQ(Get<TImage>(u"Image4S_T_Mode")->Picture->Width(), kState2);
    EXPECT_EQ(Get(u"Image4S_T_Mode")->BoundsRect(), Bounds(9, 10, 11, 12));
    // The entry writes the colour as red, green, blue, while TColor keeps red in the lowest byte.
    // 27B4E8 therefore becomes 0xE8B427, with the outer bytes swapped.
    EXPECT_EQ(Get<TShape>(u"Shape_T_Fill")->Brush->Color(), TColor(0xE8B427));
    EXPECT_EQ(Get(u"Shape_T_Fill")->BoundsRect(), Bounds(10, 11, 12, 13));
    EXPECT_EQ(Get(u"Label_T_Value")->Caption(), u"FromSkin");
    EXPECT_EQ(Get(u"Label_T_Value")->BoundsRect(), Bounds(14, 15, 16, 17));
    EXPECT_EQ(Get(u"ComboBox_T_List")->Left, 80);
    EXPECT_EQ(Get(u"ComboBox_T_List")->Top, 90);
    EXPECT_EQ(Get(u"Notebook_T_Pages")->BoundsRect(), Bounds(3, 4, 300, 200));
    EXPECT_EQ(Get(u"Label_T_Caption")->Caption(), u"design");  // the skin does not touch a caption

    // The state the owner keeps decides the picture.
    m_Panel.Find(u"Image2S_T_Switch")->State = 1;
    // The step has to run again after the state changes, since it is what puts the picture on the
    // control.
    Bind_Skin(m_Panel, Looks(), u"Sec");
    EXPECT_EQ(Get<TImage>(u"Image2S_T_Switch")->Picture->Width(), kOn);

    // Layout 1: the edit box and the picture the skin hides.
    m_Panel.Collect(m_Form, kRows, 1);
    // The entry of Image_T_Back has visible flag 0, yet by default the skin step still gives it
    // its picture and bounds. Hiding is the work of the visibility step.
    Bind_Skin(m_Panel, Looks(), u"Sec");
    EXPECT_EQ(Get(u"Edit_T_Name")->BoundsRect(), Bounds(50, 60, 70, 20));
    EXPECT_EQ(Get<TImage>(u"Image_T_Back")->Picture->Width(), kBack);
    EXPECT_EQ(Get(u"Image_T_Back")->BoundsRect(), Bounds(1, 2, 3, 4));
}

TEST_F(PanelBinderTest, SkippingHiddenPicturesLeavesThemAsDesigned) {
    m_Panel.Collect(m_Form, kRows, 1);
    // The last argument makes the step pass over pictures whose entry hides them. Image_T_Back has
    // flag 0 and keeps width 0 and its design bounds, while the switch has flag 1 and gets its
    // picture as usual.
    Bind_Skin(m_Panel, Looks(), u"Sec", true);
    EXPECT_EQ(Get<TImage>(u"Image_T_Back")->Picture->Width(), 0);
    EXPECT_EQ(Get(u"Image_T_Back")->BoundsRect(), Bounds(100, 100, 50, 30));
    // Only pictures are skipped: the hidden notebook still takes its bounds.
    EXPECT_EQ(Get(u"Notebook_T_Pages")->BoundsRect(), Bounds(3, 4, 300, 200));
    EXPECT_EQ(Get<TImage>(u"Image2S_T_Switch")->Picture->Width(), kOff);
}

TEST_F(PanelBinderTest, TheLanguageStepTextsOnlyLanguageRowsFromTheirSection) {
    m_Panel.Collect(m_Form, kRows, 2);
    // Sec is the section passed, but the caption row names Other and so gets "Hello" and not
    // "WrongSection". Label_T_Value has a language entry in Sec as well, which is ignored because
    // its row is bound to the skin.
    Bind_Language(m_Panel, Looks(), u"Sec");
    EXPECT_EQ(Get(u"Label_T_Caption")->Caption(), u"Hello");
    EXPECT_EQ(Get(u"Label_T_Caption")->BoundsRect(), Bounds(20, 21, 22, 23));
    EXPECT_EQ(Get(u"Label_T_Value")->Caption(), u"design");  // skin-driven
}

TEST_F(PanelBinderTest, StateTextsShowTheTextOfTheState) {
    _STATE_TEXTS texts;
    // The order is names, then Load, then Show: Load looks up the two names in the given section,
    // and Show picks one by the flag, the first name for false and the second for true. No
    // collection is needed, as the label is passed in directly.
    texts.Set_Names(u"Text_T_Off", u"Text_T_On");
    texts.Load(Looks(), u"Texts");
    auto* label = Get<TLabel>(u"Label_T_Value");
    texts.Show(Looks(), label, true);
    EXPECT_EQ(label->Caption(), u"It is on");
    texts.Show(Looks(), label, false);
    EXPECT_EQ(label->Caption(), u"It is off");
    texts.Show(Looks(), nullptr, true);  // no label: nothing to do
}

// A row takes part in the steps it names and no other: what it leaves out
// keeps what the window gave it.
TEST_F(PanelBinderTest, ARowTakesPartOnlyInItsSteps) {
    // The steps are bits that can be combined. The cases take all of them, none, each one alone
    // and two pairs, so a step that answers to another step's bit is noticed.
    const int cases[] = {STEP_ALL,          STEP_NONE,  STEP_HIDE, STEP_VISIBLE, STEP_TRANSPARENT, STEP_SKIN,
                         STEP_LANGUAGE,     STEP_HIDE | STEP_SKIN,  STEP_VISIBLE | STEP_TRANSPARENT};
    auto* back = Get<TImage>(u"Image_T_Back");  // its entry: hidden, transparent, a picture and bounds
    auto* caption = Get<TLabel>(u"Label_T_Caption");
    for (const int steps : cases) {
        SCOPED_TRACE(steps);
        // The rows name no layout, so both are collected in every pass. The picture shows the
        // effect of the skin step and the caption that of the language step.
        const _PANEL_CONTROL rows[] = {
            {.Name = u"Image_T_Back", .Binding = _BINDING::IMAGE, .Steps = steps},
            {.Name = u"Label_T_Caption", .Binding = _BINDING::LANGUAGE_LABEL, .Section = u"Other", .Steps = steps},
        };
        m_Panel.Collect(m_Form, rows, 1);
        // Each pass resets what the previous one changed, to values that differ from the entries:
        // visible against 0, opaque against 1, no picture, other bounds and another text. A change
        // below can then come only from a step of this pass.
        back->Visible = true;
        back->Transparent = false;
        back->Picture->Clear();
        back->SetBounds(100, 100, 50, 30);
        caption->Caption = u"design";
        Bind_Visible(m_Panel, Looks(), u"Sec");
        Bind_Transparent(m_Panel, Looks(), u"Sec");
        Bind_Skin(m_Panel, Looks(), u"Sec");
        Bind_Language(m_Panel, Looks(), u"Sec");
        EXPECT_EQ(back->Visible(), !(steps & STEP_VISIBLE));
        EXPECT_EQ(back->Transparent(), (steps & STEP_TRANSPARENT) != 0);
        // Picture and bounds both hang on the skin bit. With STEP_HIDE | STEP_SKIN the picture
        // gets width 40 and bounds 1, 2, 3, 4, but stays visible until Hide_All runs.
        EXPECT_EQ(back->Picture->Width(), steps & STEP_SKIN ? kBack : 0);
        EXPECT_EQ(back->BoundsRect(), steps & STEP_SKIN ? Bounds(1, 2, 3, 4) : Bounds(100, 100, 50, 30));
        EXPECT_EQ(caption->Caption(), steps & STEP_LANGUAGE ? u"Hello" : u"design");
        // The visibility step may have hidden both controls already, so they are shown again;
        // otherwise the checks after Hide_All could not tell who hid them.
        back->Visible = true;
        caption->Visible = true;
        Hide_All(m_Panel);
        EXPECT_EQ(back->Visible(), !(steps & STEP_HIDE));
        EXPECT_EQ(caption->Visible(), !(steps & STEP_HIDE));
    }
}

// Rows of slots past the count in use are hidden and opaque without asking
// their entries, and keep their picture and text; rows of no slot always bind.
TEST_F(PanelBinderTest, RowsPastTheSlotsInUseAreHiddenAndLeftAsTheyAre) {
    // Slots count from 1, and a row that names none stays independent of the count. Slot 2 has
    // both a picture and a caption, so the skin and the language steps are each tested on an
    // unused slot.
    constexpr _PANEL_CONTROL rows[] = {
        {.Name = u"Image2S_T_Switch", .Binding = _BINDING::IMAGE_STATE, .Slot = 1},
        {.Name = u"Image4S_T_Mode", .Binding = _BINDING::IMAGE_4STATE, .Slot = 2},
        {.Name = u"Label_T_Caption", .Binding = _BINDING::LANGUAGE_LABEL, .Section = u"Other", .Slot = 2},
        {.Name = u"Label_T_Value", .Binding = _BINDING::SKIN_LABEL},
    };
    // A slot is in use when its number is not above the count. With 1, slot 1 binds and slot 2
    // does not; 5 is more than the two slots here and acts like 2; 0 and -1 leave no slot in use.
    struct Case {
        int inUse;
        bool first, second;
    } const cases[] = {{2, true, true}, {5, true, true}, {1, true, false}, {0, false, false}, {-1, false, false}};
    auto* first = Get<TImage>(u"Image2S_T_Switch");
    auto* second = Get<TImage>(u"Image4S_T_Mode");
    auto* caption = Get<TLabel>(u"Label_T_Caption");
    auto* value = Get<TLabel>(u"Label_T_Value");
    m_Panel.Collect(m_Form, rows, 2);
    // The state is set once before the loop. The passes change the slot count without collecting
    // again, so it holds for all of them.
    m_Panel.Find(u"Image4S_T_Mode")->State = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inUse);
        // The pictures start visible and transparent, so an unused slot has to be actively hidden
        // and made opaque to pass. The cleared picture shows whether the skin step touched it.
        for (TImage* i : {first, second}) {
            i->Visible = true;
            i->Transparent = true;
            i->Picture->Clear();
        }
        caption->Visible = true;
        caption->Caption = u"design";
        value->Caption = u"design";
        // The count must be set before the steps, because they decide by it which rows to bind.
        m_Panel.Use_Slots(c.inUse);
        Bind_Visible(m_Panel, Looks(), u"Sec");
        Bind_Transparent(m_Panel, Looks(), u"Sec");
        Bind_Skin(m_Panel, Looks(), u"Sec");
        Bind_Language(m_Panel, Looks(), u"Sec");
        // In use, each follows its entry: both pictures show, the switch opaque.
        EXPECT_EQ(first->Visible(), c.first);
        // False is right in both situations: in use, the switch's entry has transparent flag 0,
        // and out of use the row is made opaque.
        EXPECT_FALSE(first->Transparent());
        EXPECT_EQ(first->Picture->Width(), c.first ? kOff : 0);
        EXPECT_EQ(second->Visible(), c.second);
        // Both entries of slot 2 have transparent flag 1, so here the flag follows use, for the
        // picture and for the caption below.
        EXPECT_EQ(second->Transparent(), c.second);
        EXPECT_EQ(second->Picture->Width(), c.second ? kState2 : 0);
        EXPECT_EQ(caption->Visible(), false);  // its entry hides it, and so does being out of use
        EXPECT_EQ(caption->Transparent(), c.second);
        EXPECT_EQ(caption->Caption(), c.second ? u"Hello" : u"design");
        // This row has no slot, so it gets its skin text even with a count of 0 or -1.
        EXPECT_EQ(value->Caption(), u"FromSkin");
    }
}

// Menu items take their visibility and text from the language entry of
// their name; an entry without a text keeps the caption, a missing entry
// shows the item, and a component that is no menu item is passed over.
TEST_F(PanelBinderTest, MenuItemsTakeVisibilityAndTextFromTheLanguage) {
    // The menu belongs to the form and the items to the menu, so TearDown frees them along with
    // the form.
    auto* menu = new TPopupMenu(m_Form);
    std::vector<TComponent*> items;
    for (const char16_t* name : {u"MenuItem_T_Gone", u"MenuItem_T_Here", u"MenuItem_T_Untitled", u"MenuItem_T_None"}) {
        auto* item = new TMenuItem(menu);
        item->Name = name;
        item->Caption = u"design";
        // The item without an entry starts hidden, so the check that it ends up visible proves
        // that the step showed it. The others start visible, and the first of them must be hidden
        // by its flag 0.
        item->Visible = !(std::u16string_view(name) == u"MenuItem_T_None");
        items.push_back(item);
    }
    // A picture joins the list as a component of another class. The Menu section has no entry of
    // its name, so if it were treated as a menu item it would be shown; staying hidden proves it
    // was passed over.
    items.push_back(Get(u"Image_T_Back"));
    Get(u"Image_T_Back")->Visible = false;
    Bind_MenuVisible(items, Looks(), u"Menu");
    Bind_MenuLanguage(items, Looks(), u"Menu");
    // The cast is unchecked, so it may be used for indexes 0 to 3 only; index 4 is the picture.
    const auto item = [&](std::size_t i) { return static_cast<TMenuItem*>(items[i]); };
    EXPECT_FALSE(item(0)->Visible);
    // Text and visibility are separate steps, so the hidden item still gets its text.
    EXPECT_EQ(item(0)->Caption(), u"Gone");
    EXPECT_TRUE(item(1)->Visible);
    EXPECT_EQ(item(1)->Caption(), u"Here");
    EXPECT_TRUE(item(2)->Visible);
    EXPECT_EQ(item(2)->Caption(), u"design");
    EXPECT_TRUE(item(3)->Visible);
    EXPECT_EQ(item(3)->Caption(), u"design");
    EXPECT_FALSE(Get(u"Image_T_Back")->Visible());
}

}  // namespace
