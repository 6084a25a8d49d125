// The layout tool: its hot key in both main windows, the lists of forms and
// controls, the grid and applying it to a live control.
#include "app/core/data_module_app.h"
#include "forms_fixture.h"

namespace velquin::test {
namespace {

class AdjustFormTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        WriteConfigs();
    }
    // The program's forms; the tool made as its hot key would make it.
    void Start(int layout, bool makeTool = true) {
        WriteSetupLayout({{"ComponentDialogHotKey", "1"}, {"RegionCut", "0"}});
        CreateWindows(layout);
        if (makeTool) SHARED_FORMS::Need_Form(AdjustForm);
    }
    std::vector<std::u16string> Items(TStrings* s) {
        std::vector<std::u16string> items;
        for (int i = 0; i < s->Count(); ++i) items.push_back(s->Get(i));
        return items;
    }
    std::vector<std::u16string> Grid() {
        std::vector<std::u16string> rows;
        TValueListEditor* g = AdjustForm->ValueListEditor_Component;
        for (int r = 1; r < g->RowCount(); ++r) rows.push_back(g->Cells(0, r) + u"=" + g->Cells(1, r));
        return rows;
    }
    void Choose(const std::u16string& control) {
        TListBox* list = AdjustForm->ListBox_Component;
        list->ItemIndex = list->Items->IndexOf(control);
        AdjustForm->ListBox_ComponentClick(list);
    }
};

TEST_F(AdjustFormTest, CtrlAltShiftSOpensTheToolOnlyWhenTheLayoutAllowsIt) {
    struct Case {
        const char* setting;
        WORD key;
        TShiftState shift;
        bool opens;
    };
    const TShiftState all{ssCtrl, ssAlt, ssShift};
    const std::vector<Case> cases = {
        {"1", 'S', all, true},         {"2", 'S', all, true},           {"0", 'S', all, false},
        {"", 'S', all, false},         {"1", 'A', all, false},          {"1", 'S', {ssCtrl, ssAlt}, false},
        {"1", 'S', {ssCtrl, ssShift}, false}, {"1", 'S', {ssAlt, ssShift}, false},
    };
    Start(2, false);
    // A key that opens nothing makes no tool; the first that opens it makes it.
    g_ApplicationFolderPath.ComponentDialogHotKey = u"0";
    vcl::test::KeyUp(MainForm_V2, 'S', all);
    EXPECT_EQ(AdjustForm, nullptr);
    EXPECT_TRUE(SHARED_FORMS::Is_Waiting(&AdjustForm));
    for (int layout : {2, 1}) {
        TForm* window = layout == 2 ? static_cast<TForm*>(MainForm_V2) : static_cast<TForm*>(Inert(MainForm_V1));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("layout ") + std::to_string(layout) + ", setting '" + c.setting + "', key " +
                         char(c.key));
            g_ApplicationFolderPath.ComponentDialogHotKey = win::FromUtf8(c.setting);
            if (AdjustForm) AdjustForm->Hide();
            // Through the window system's key path: key preview hands the form every key.
            vcl::test::KeyUp(window, c.key, c.shift);
            ASSERT_NE(AdjustForm, nullptr);
            EXPECT_EQ(AdjustForm->Visible(), c.opens);
            EXPECT_FALSE(AdjustForm->Modal());
        }
    }
}

TEST_F(AdjustFormTest, TheFormListSkipsTheToolTheDataModuleAndUnnamedComponents) {
    Start(2);
    DataModule_App = new TDataModule_App(Application);
    DataModule_App->Name = u"DataModule_App";
    new TTimer(Application);  // no name
    // The settings were opened before; every other form still waits.
    SHARED_FORMS::Need_Form(SettingForm);
    EXPECT_EQ(MainForm_V1, nullptr);
    AdjustForm->Show();
    // Every form of the program, in the order of the start, made or not before.
    EXPECT_EQ(Items(AdjustForm->ComboBox_SelectForm->Items),
              (std::vector<std::u16string>{u"MainForm_V2", u"MainForm_V1", u"WarningForm", u"SettingForm", u"InfoForm",
                                           u"ColorForm"}));
    EXPECT_EQ(AdjustForm->ComboBox_SelectForm->ItemIndex(), 0);
    EXPECT_EQ(AdjustForm->m_CurrentFormName, u"MainForm_V2");
    EXPECT_EQ(AdjustForm->m_LastComponentIndex, -1);

    // Every control of every listed form shows its name as a tooltip.
    ASSERT_NE(MainForm_V1, nullptr);
    for (TForm* form : {static_cast<TForm*>(MainForm_V2), static_cast<TForm*>(MainForm_V1)})
        for (const char16_t* name : {u"Image_App_Background", u"Notebook_App", u"Label_EQ_Caption"}) {
            auto* c = dynamic_cast<TControl*>(form->FindComponent(name));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->Hint(), name);
            EXPECT_TRUE(c->ShowHint());
        }
    ASSERT_NE(ColorForm, nullptr);
    EXPECT_EQ(ColorForm->Image_Palette->Hint(), u"Image_Palette");
    EXPECT_TRUE(ColorForm->Image_Palette->ShowHint());
}

TEST_F(AdjustFormTest, TheControlListIsSortedAndLeavesOutNonVisualComponents) {
    Start(2);
    AdjustForm->Show();
    const std::vector<std::u16string> items = Items(AdjustForm->ListBox_Component->Items);
    std::vector<std::u16string> sorted = items;
    auto lower = [](std::u16string s) {
        for (auto& ch : s) ch = (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch;
        return s;
    };
    std::sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return lower(a) < lower(b); });
    EXPECT_EQ(items, sorted);
    EXPECT_EQ(std::count(items.begin(), items.end(), u"PopupMenu_LED_Mode"), 0);
    EXPECT_EQ(std::count(items.begin(), items.end(), u"Image_Speaker_Thumb"), 1);
    EXPECT_EQ(items.size(), std::size_t(MainForm_V2->ComponentCount() - 1)) << "all but the menu";
    // The first control's rows are shown at once.
    EXPECT_EQ(AdjustForm->ListBox_Component->ItemIndex(), 0);
    auto* first = dynamic_cast<TControl*>(MainForm_V2->FindComponent(items[0]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Grid(), (std::vector<std::u16string>{u"Visiable=1", win::Format(u"Left=%i", int(first->Left)),
                                                   win::Format(u"Top=%i", int(first->Top)),
                                                   win::Format(u"Width=%i", int(first->Width)),
                                                   win::Format(u"Height=%i", int(first->Height))}));
}

// Pictures the programs make at run time without a name (the room and
// progress pictures they only copy from) are no rows of the list: each
// would be a blank row, and sorted they all come first.
TEST_F(AdjustFormTest, TheControlListLeavesOutControlsWithoutAName) {
    Start(2);
    for (int i = 0; i < 3; ++i) new TImage(MainForm_V2);
    AdjustForm->Show();
    const std::vector<std::u16string> items = Items(AdjustForm->ListBox_Component->Items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(std::count(items.begin(), items.end(), u""), 0);
    EXPECT_EQ(AdjustForm->ListBox_Component->Items->Get(0), items[0]);
    EXPECT_FALSE(items[0].empty()) << "the first row names a control";
}

TEST_F(AdjustFormTest, ApplyingTheGridMovesTheControlButNeverItsVisibility) {
    Start(2);
    AdjustForm->Show();
    Choose(u"Image_LED_Logo_Pad");
    EXPECT_EQ(Grid(), (std::vector<std::u16string>{u"Visiable=0", u"Left=868", u"Top=536", u"Width=447",
                                                   u"Height=323"}));
    TValueListEditor* g = AdjustForm->ValueListEditor_Component;
    g->SetCell(1, 1, u"1");
    g->SetCell(1, 2, u"12");
    g->SetCell(1, 3, u"-5");
    g->SetCell(1, 4, u"100");
    g->SetCell(1, 5, u"60");
    AdjustForm->Button_SetComponentPropertiesClick(AdjustForm->Button_SetComponentProperties);
    TImage* pad = MainForm_V2->Image_LED_Logo_Pad;
    EXPECT_EQ(std::vector<int>({pad->Left, pad->Top, pad->Width, pad->Height}), std::vector<int>({12, -5, 100, 60}));
    EXPECT_FALSE(pad->Visible());

    // Unchanged rows re-apply the current bounds.
    AdjustForm->Button_SetComponentPropertiesClick(AdjustForm->Button_SetComponentProperties);
    EXPECT_EQ(std::vector<int>({pad->Left, pad->Top, pad->Width, pad->Height}), std::vector<int>({12, -5, 100, 60}));

    // A value that is no integer stops the click before anything is applied.
    g->SetCell(1, 2, u"40");
    g->SetCell(1, 4, u"wide");
    EXPECT_THROW(AdjustForm->Button_SetComponentPropertiesClick(AdjustForm->Button_SetComponentProperties),
                 EConvertError);
    EXPECT_EQ(pad->Left(), 12);
}

TEST_F(AdjustFormTest, ANotebookGetsItsPageRowAndTheApplySetsThePageFirst) {
    Start(2);
    AdjustForm->Show();
    Choose(u"Notebook_App");
    EXPECT_EQ(Grid(), (std::vector<std::u16string>{u"Visiable=1", u"Left=0", u"Top=50", u"Width=1000", u"Height=650",
                                                   u"PageNumber=0"}));
    TItemProp* page = AdjustForm->ValueListEditor_Component->ItemProps(6);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Items(page->PickList.get()), (std::vector<std::u16string>{u"0", u"1"}));
    EXPECT_EQ(page->EditStyle, esPickList);
    EXPECT_TRUE(page->ReadOnly);
    TValueListEditor* g = AdjustForm->ValueListEditor_Component;
    g->SetCell(1, 6, u"0");
    g->SetCell(1, 3, u"x");
    EXPECT_THROW(AdjustForm->Button_SetComponentPropertiesClick(nullptr), EConvertError);
    EXPECT_EQ(MainForm_V2->Notebook_App->PageIndex(), 0) << "the page was read and set before the bad row";
    EXPECT_EQ(MainForm_V2->Notebook_App->Top(), 50);
}

TEST_F(AdjustFormTest, ChoosingFormsAndControlsRebuildsOnlyOnAChange) {
    Start(2);
    AdjustForm->Show();
    Choose(u"Image_App_Logo");
    EXPECT_EQ(AdjustForm->m_LastComponentIndex, AdjustForm->ListBox_Component->Items->IndexOf(u"Image_App_Logo"));
    // The same item again leaves the grid as edited.
    AdjustForm->ValueListEditor_Component->SetCell(1, 2, u"77");
    Choose(u"Image_App_Logo");
    EXPECT_EQ(AdjustForm->ValueListEditor_Component->Cells(1, 2), u"77");
    Choose(u"Image_App_Close_Button");
    EXPECT_EQ(AdjustForm->ValueListEditor_Component->Cells(1, 2), u"940");

    // The form already listed: nothing; the other one: its controls, shown.
    AdjustForm->ComboBox_SelectForm->ItemIndex = 0;
    AdjustForm->ComboBox_SelectFormChange(AdjustForm->ComboBox_SelectForm);
    EXPECT_EQ(AdjustForm->ValueListEditor_Component->Cells(1, 2), u"940");
    AdjustForm->ComboBox_SelectForm->ItemIndex = 1;
    AdjustForm->ComboBox_SelectFormChange(AdjustForm->ComboBox_SelectForm);
    EXPECT_EQ(AdjustForm->m_CurrentFormName, u"MainForm_V1");
    EXPECT_EQ(AdjustForm->m_LastComponentIndex, -1);
    ASSERT_NE(MainForm_V1, nullptr) << "the tool made the inert window to list it";
    EXPECT_TRUE(MainForm_V1->Visible());
    EXPECT_EQ(AdjustForm->ListBox_Component->Items->IndexOf(u"Image_Speaker_Thumb"), -1);
    EXPECT_GE(AdjustForm->ListBox_Component->Items->IndexOf(u"Image_App_Save_Button"), 0);
}

}  // namespace
}  // namespace velquin::test
