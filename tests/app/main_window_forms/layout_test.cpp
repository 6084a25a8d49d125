// The designed controls of both main windows against the tables in data/:
// each control's parent, place and size, and which family's handlers its
// mouse events reach; the type-2 window is also drawn to PNG files.
#include <QImage>

#include <set>
#include <sstream>

#include "app/main_window/designed_layout.h"
#include "forms_fixture.h"

namespace velquin::test {
namespace {

// One line of a table: a control's name, the manager family its events go to, the page or "Form"
// that holds it, its box, and its bound events as letters D, M, U and 2. A "-" in the last field
// stands for no events.
struct Row {
    std::string name, family, parent;
    int left, top, width, height;
    std::string events;
};

// Fields are split at white space, so none may hold a blank. Empty lines and those starting with
// "#" are skipped; a file that cannot be opened gives an empty vector.
std::vector<Row> ReadTable(const std::string& file) {
    std::ifstream in(std::string(VELQUIN_TEST_DATA) + "/" + file);
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row r;
        fields >> r.name >> r.family >> r.parent >> r.left >> r.top >> r.width >> r.height >> r.events;
        rows.push_back(r);
    }
    return rows;
}

// The name of the page (or "Form") that holds the control.
std::string ParentName(TForm* form, TNotebook* notebook, TControl* control) {
    TWinControl* parent = control->Parent;
    if (parent == form) return "Form";
    // Page i and entry i of Pages belong together. A control that sits deeper, inside another
    // control on a page, matches none of them and comes back as "?".
    for (int i = 0; i < notebook->PageCount(); ++i)
        if (parent == notebook->Page(i)) return win::ToUtf8(notebook->Pages->Get(i));
    return "?";
}

// Sends each of the four events to the control's handlers and returns what
// reached the managers, one entry per event that was bound.
std::vector<std::string> Drive(TControl* c) {
    // Emptied first, so that after the call Routed() holds this control's events and no others.
    // The handlers are called directly, without the window system, so the control need not be
    // visible.
    Routed().clear();
    std::vector<std::string> bound;
    // An event without a handler is left out of bound. The order D, M, U, 2 is also the order in
    // which the managers note them, which lets CheckTable compare the lists entry by entry.
    if (c->OnMouseDown) {
        bound.push_back("D");
        c->OnMouseDown(c, mbLeft, {}, 3, 4);
    }
    if (c->OnMouseMove) {
        bound.push_back("M");
        c->OnMouseMove(c, {ssLeft}, 5, 6);
    }
    if (c->OnMouseUp) {
        bound.push_back("U");
        c->OnMouseUp(c, mbLeft, {}, 5, 6);
    }
    if (c->OnDblClick) {
        bound.push_back("2");
        c->OnDblClick(c);
    }
    return bound;
}

// Checks rows against the made window: place first, then events. pageId is the number the managers
// should be given; for the families in groupOnly, handlers may be bound but nothing may reach a
// manager.
template <class Form>
void CheckTable(Form* form, const std::vector<Row>& rows, int pageId, const std::set<std::string>& groupOnly) {
    // Without this an empty table would pass, as the loop would check nothing.
    ASSERT_FALSE(rows.empty());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* c = dynamic_cast<TControl*>(form->FindComponent(win::FromUtf8(r.name)));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Owner(), form);
        // The VCL's FindComponent ignores letter case, so the spelling is compared separately.
        EXPECT_EQ(win::ToUtf8(c->Name()), r.name) << "exact name";
        EXPECT_EQ(ParentName(form, form->Notebook_App, c), r.parent);
        EXPECT_EQ(std::vector<int>({c->Left, c->Top, c->Width, c->Height}),
                  std::vector<int>({r.left, r.top, r.width, r.height}));

        std::vector<std::string> bound = Drive(c);
        std::string sent;
        for (const auto& e : bound) sent += e;
        std::string expected = r.events == "-" ? "" : r.events;
        // Both strings are sorted, so the table may list the letters in any order: "UDM" and "DMU"
        // compare equal.
        std::sort(expected.begin(), expected.end());
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, expected) << "events bound";
        std::vector<std::string> want;
        // A double click carries no page and RecordingLed notes it with 0, so a pageId of -1 gives
        // "LED:D:Image_LED_ColorLED7:-1" but "LED:2:Image_LED_ColorLED7:0". For a group-only
        // family want stays empty, and anything noted fails.
        if (!groupOnly.count(r.family))
            for (const auto& e : bound)
                want.push_back(r.family + ":" + e + ":" + r.name + ":" + std::to_string(e == "2" ? 0 : pageId));
        EXPECT_EQ(Routed(), want);
    }
}

class LayoutTest : public FormsTest {};

TEST_F(LayoutTest, TypeTwoControlsSitAtTheirPlacesAndReachTheirFamilies) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(2);
    // The window keeps plain pointers to these managers, so they have to live for as long as
    // events are sent.
    RecordingManagers managers;
    managers.Install(MainForm_V2);
    const std::vector<Row> rows = ReadTable("v2_controls.txt");
    int feature = 0;
    // Counts the rows on MainPage that have a family, leaving out VolumeControl and Effect, which
    // have no manager here. The row loop alone would not notice a line missing from the table.
    for (const Row& r : rows) feature += r.parent == "MainPage" && r.family != "-" && r.family != "VolumeControl" &&
                                         r.family != "Effect";
    EXPECT_EQ(feature, 174) << "the feature table as designed";
    // Group type 0 (its reader has not run): presses select nothing and
    // still reach the manager.
    ASSERT_EQ(g_AppMainMgr.Get_GroupType(), 0);
    const int before = g_AppMainMgr.Get_SelectGroup();
    // This window passes -1 as the page id. The three families named here are expected to reach no
    // manager.
    CheckTable(MainForm_V2, rows, -1, {"VolumeControl", "Effect", "Drag"});
    EXPECT_EQ(g_AppMainMgr.Get_SelectGroup(), before);
}

TEST_F(LayoutTest, GroupTypeOneSelectsThePanelGroupBeforeTheManagerSeesThePress) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(2);
    // The order matters: the window and its type are set, then the ini file is loaded, and the
    // group type is read out of it. Until then the type is 0, as the test above asserts, and
    // presses select nothing.
    g_AppMainMgr.Set_MainForm(MainForm_V2, 2);
    ASSERT_EQ(g_AppIniMgr.Load_File(ProgramFolder() + u"AppConfig-V2.ini"), 0);
    ASSERT_EQ(g_AppMainMgr.Get_Config_Setting_FromINI(), 0);
    ASSERT_EQ(g_AppMainMgr.Get_GroupType(), 1) << "AppMain_GroupType=1 is read";
    RecordingManagers managers;
    managers.Install(MainForm_V2);
    struct Case {
        const char16_t* control;
        int group;
        const char* routed;  // what the manager gets, or "" for a group-only control
    };
    for (const Case& c : std::vector<Case>{{u"Image_Speaker_Thumb", 12, "Speaker"},
                                           {u"Label_Agc", 12, "AGC"},
                                           {u"Image2S_PlayGain_OnOff", 12, "PlayGain"},
                                           {u"Image_Surround_Background", 7, "Surround"},
                                           {u"Label_EQ_Caption", 10, "EQ"},
                                           {u"Image_LED_Background", 11, "LED"},
                                           {u"Label_Magician_Man", 13, "Magician"},
                                           {u"Image2S_SoundField_Theater", 13, "SoundField"},
                                           {u"Image_VolumeControl_Background", 12, ""},
                                           {u"Label_Effect_Caption", 13, ""}}) {
        SCOPED_TRACE(win::ToUtf8(c.control));
        // Starts from a group other than the expected one, 13 when 12 is expected and 12
        // otherwise, so that a press which selects nothing cannot pass.
        g_AppMainMgr.Select_Group(g_AppMainMgr.Get_SelectGroup(), c.group == 12 ? 13 : 12);
        auto* control = dynamic_cast<TControl*>(MainForm_V2->FindComponent(c.control));
        Routed().clear();
        // No case expects -100, so a manager that is not called fails the comparison below.
        int groupAtPress = -100;
        // The managers that the cases route to call this from Note before they record the event,
        // so it sees the group as it stands at the manager's turn. It refers to this round's
        // groupAtPress and is therefore assigned anew each round.
        managers.speaker.onNote = managers.agc.onNote = managers.playGain.onNote = managers.surround.onNote =
            managers.eq.onNote = managers.led.onNote = managers.magician.onNote = managers.soundField.onNote =
                [&] { groupAtPress = g_AppMainMgr.Get_SelectGroup(); };
        control->OnMouseDown(control, mbLeft, {}, 1, 1);
        EXPECT_EQ(g_AppMainMgr.Get_SelectGroup(), c.group);
        if (*c.routed) {
            EXPECT_EQ(groupAtPress, c.group) << "selected before the manager's turn";
            EXPECT_EQ(Routed(), std::vector<std::string>{std::string(c.routed) + ":D:" + win::ToUtf8(c.control) + ":-1"});
        } else {
            EXPECT_TRUE(Routed().empty());
        }
    }
}

TEST_F(LayoutTest, TypeTwoWindowAsDesigned) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(2);
    TMainForm_V2* f = MainForm_V2;
    EXPECT_EQ(f->Name(), u"MainForm_V2");
    EXPECT_EQ(std::vector<int>({f->ClientWidth, f->ClientHeight}), std::vector<int>({1000, 700}));
    EXPECT_EQ(f->BorderStyle(), bsNone);
    EXPECT_EQ(f->Color(), clBlack);
    EXPECT_TRUE(f->KeyPreview());
    EXPECT_EQ(f->Notebook_App->PageCount(), 2);
    EXPECT_EQ(f->Notebook_App->Pages->Get(0), u"ConnectPage");
    EXPECT_EQ(f->Notebook_App->Pages->Get(1), u"MainPage");
    EXPECT_FALSE(f->Image_LED_Logo_Pad->Visible());
    EXPECT_FALSE(f->Label_LED_Logo_Pad->Visible());
    EXPECT_TRUE(f->Image_App_CompanyName->Transparent());
    EXPECT_EQ(f->Shape_LED_Select_Color->Shape(), stCircle);
    EXPECT_EQ(f->Shape_LED_Select_Color->Brush->Color(), clLime);
    EXPECT_FALSE(f->PopupMenu_LED_Mode->AutoPopup);
    EXPECT_TRUE(f->PopupMenu_LED_Mode->OwnerDraw);
    EXPECT_EQ(f->PopupMenu_LED_Mode->Items->Count(), 0);
    struct Text {
        const char16_t* name;
        const char16_t* caption;
        TColor color;
        // Negative as in the VCL: the height of the characters themselves, without the internal
        // leading; a positive value would mean the whole line cell.
        int height;
    };
    for (const Text& t : std::vector<Text>{{u"Label_Speaker_Volume", u"100", clWhite, -13},
                                           {u"Label_EQ_Band1_Freq", u"31.5", clWhite, -11},
                                           {u"Label_LED_Mode_Button", u"Multi Color Breath", clWhite, -13},
                                           {u"Label_EQ_Caption", u"EQ", clAqua, -13},
                                           {u"Label_Effect_Caption", u"VM (Voice magic) / Effect", clAqua, -13},
                                           {u"Label_ConnectDevice_Msg", u"Please connect your device.", clWhite, -24}}) {
        SCOPED_TRACE(win::ToUtf8(t.name));
        auto* label = dynamic_cast<TLabel*>(f->FindComponent(t.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->Caption(), t.caption);
        EXPECT_EQ(label->Font->Color(), t.color);
        EXPECT_EQ(label->Font->Height(), t.height);
        EXPECT_FALSE(label->AutoSize());
    }
    for (const char16_t* transparent : {u"Image_Surround_S", u"Image_Surround_RR"})
        EXPECT_TRUE(dynamic_cast<TImage*>(f->FindComponent(transparent))->Transparent());
    EXPECT_EQ(dynamic_cast<TShape*>(f->FindComponent(u"Shape_Speaker_Bar"))->Brush->Color(), clAqua);

    // Both pages drawn; with no skin loaded only the texts and shapes show.
    const std::string out = std::string(VELQUIN_BINARY_DIR) + "/main_form_v2_page";
    for (int page : {0, 1}) {
        f->Notebook_App->PageIndex = page;
        const std::u16string path = win::FromUtf8(out + std::to_string(page) + ".png");
        ASSERT_TRUE(vcl::test::SaveRender(f, win::UnmapPath(fs::path(out + std::to_string(page) + ".png"))))
            << win::ToUtf8(path);
        QImage image(QString::fromStdString(out + std::to_string(page) + ".png"));
        ASSERT_EQ(image.size(), QSize(1000, 700));
        // The lime circle of the selected LED colour shows on MainPage only.
        const QColor at = image.pixelColor(624 + 25, 50 + 417 + 25);
        // Compares two truths, so it holds both ways: the pixel at (649, 492) must be lime on page
        // 1 and must not be lime on page 0.
        EXPECT_EQ(at == QColor(0, 255, 0), page == 1) << page;
    }
}

TEST_F(LayoutTest, TypeOneControlsSitOnTheirPagesAndReachTheirFamiliesWithTheirPage) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(1);
    RecordingManagers managers;
    managers.Install(MainForm_V1);
    g_ProgramMgr.m_IsDeviceActive = true;
    // The page id expected from each family's handlers. It is not the notebook's index: EQ has id
    // 10 while EQ_Page is page 0. Families not listed here are expected with 0.
    const std::map<std::string, int> pages = {{"MIC", 2},       {"ENC", 3}, {"Surround", 7}, {"Magician", 8},
                                              {"SoundField", 9}, {"EQ", 10}, {"LED", 11}};
    for (const Row& r : ReadTable("v1_controls.txt")) {
        // One row at a time, so the selected group can be looked at after each control; after the
        // whole table it would show the last selection alone.
        std::vector<Row> one{r};
        CheckTable(MainForm_V1, one, pages.count(r.family) ? pages.at(r.family) : 0, {"Drag"});
        if (pages.count(r.family) && r.events.find('D') != std::string::npos) {
            // The page is selected whatever the group type.
            EXPECT_EQ(g_AppMainMgr.Get_SelectGroup(), pages.at(r.family)) << r.name << ": the page is selected first";
        }
    }
    TNotebook* notebook = MainForm_V1->Notebook_App;
    ASSERT_EQ(notebook->PageCount(), 7);
    const char16_t* names[] = {u"EQ_Page",  u"SoundField_Page", u"MIC_Page",  u"Surround_Page",
                               u"ENC_Page", u"Magician_Page",   u"LED_Page"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(notebook->Pages->Get(i), names[i]);
    EXPECT_EQ(notebook->PageIndex(), 4);
}

// The designed layout that the soak clicks by (velquin-layout-dump) is the
// made window's own: the notebook's box and pages, and each row's control on
// its page at the row's place, with a handler for each event the row names.
TEST_F(LayoutTest, TheDesignedLayoutIsTheWindowsOwn) {
    using namespace DESIGNED_CONTROLS;
    WriteSetupLayout();
    WriteConfigs();
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        CreateWindows(layout);
        TForm* form = layout == 1 ? static_cast<TForm*>(MainForm_V1) : static_cast<TForm*>(MainForm_V2);
        TNotebook* notebook = layout == 1 ? MainForm_V1->Notebook_App : MainForm_V2->Notebook_App;
        const MAIN_FORM::DesignedLayout designed = layout == 1 ? MAIN_FORM::Designed_Layout_V1()
                                                               : MAIN_FORM::Designed_Layout_V2();
        EXPECT_EQ(std::vector<int>({notebook->Left, notebook->Top, notebook->Width, notebook->Height}),
                  std::vector<int>(
                      {designed.NotebookLeft, designed.NotebookTop, designed.NotebookWidth, designed.NotebookHeight}));
        // A failed ASSERT inside the lambda returns from the lambda alone, so the remaining rows
        // are still checked.
        const auto check = [&](const DesignedControl& row, TWinControl* parent) {
            SCOPED_TRACE(win::ToUtf8(row.Name));
            auto* c = dynamic_cast<TControl*>(form->FindComponent(row.Name));
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->Parent(), parent);
            EXPECT_EQ(std::vector<int>({c->Left, c->Top, c->Width, c->Height}),
                      std::vector<int>({row.Left, row.Top, row.Width, row.Height}));
            // Events is a set of bits, with K for the double click. All four are compared, so a
            // handler the row does not name fails just as a missing one does.
            EXPECT_EQ(std::vector<bool>(
                          {bool(c->OnMouseDown), bool(c->OnMouseMove), bool(c->OnMouseUp), bool(c->OnDblClick)}),
                      std::vector<bool>({(row.Events & D) != 0, (row.Events & M) != 0,
                                         (row.Events & DESIGNED_CONTROLS::U) != 0, (row.Events & K) != 0}));
        };
        // Counts the rows of the window and of the pages together; the total at the end catches a
        // row dropped from the designed layout, which the row checks cannot see.
        std::size_t rows = designed.WindowRows.size();
        for (const DesignedControl& row : designed.WindowRows) check(row, form);
        // Lets the designed pages start past the notebook's page 0. The index then runs in step
        // with designed.Pages, and the name check shows when the two drift apart.
        int index = designed.FirstPageIndex;
        for (const MAIN_FORM::DesignedPage& page : designed.Pages) {
            ASSERT_LT(index, notebook->PageCount());
            EXPECT_EQ(notebook->Pages->Get(index), page.Name);
            for (const DesignedControl& row : page.Rows) check(row, notebook->Page(index));
            rows += page.Rows.size();
            ++index;
        }
        EXPECT_EQ(rows, layout == 1 ? 152u : 174u);
        // The window goes and its pointer is cleared, since TearDown would otherwise delete it
        // again; then what still waits is dropped, before the next round creates its own windows.
        delete form;
        if (layout == 1) MainForm_V1 = nullptr;
        else MainForm_V2 = nullptr;
        SHARED_FORMS::Drop_DeferredForms();
    }
}

}  // namespace
}  // namespace velquin::test

namespace velquin::test {
namespace {

TEST_F(LayoutTest, APressDragAndReleaseThroughTheWindowSystemReachTheManager) {
    WriteSetupLayout();
    WriteConfigs();
    CreateWindows(2);
    RecordingManagers managers;
    managers.Install(MainForm_V2);
    MainForm_V2->OnShow = nullptr;  // routing needs no start-up
    MainForm_V2->Show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    auto* thumb = dynamic_cast<TControl*>(MainForm_V2->FindComponent(u"Image_Speaker_Thumb"));
    auto* swatch = dynamic_cast<TControl*>(MainForm_V2->FindComponent(u"Image_LED_ColorLED7"));
    // Unlike Drive, these events go through the window's own mouse handling, which decides which
    // control gets each of them; that choice is what is tested here.
    ASSERT_TRUE(vcl::test::MouseDown(thumb, mbLeft, 10, 10));
    // The pressed thumb keeps the moves and the release, even over the swatch.
    vcl::test::MouseMove(swatch, 2, 2, {ssLeft});
    vcl::test::MouseUp(thumb, mbLeft, 30, 10);
    vcl::test::DblClick(swatch, 5, 5);
    // The double click's second press follows; only the first click and the
    // double click itself are this test's matter.
    const std::vector<std::string> routed = Routed();
    // Guards the range below: begin() + 6 would lie past the end of a shorter list.
    ASSERT_GE(routed.size(), 6u);
    // The thumb gives D, M and U; the double click on the swatch starts with an ordinary press and
    // release before its own "2", which carries page 0.
    EXPECT_EQ(std::vector<std::string>(routed.begin(), routed.begin() + 6),
              (std::vector<std::string>{"Speaker:D:Image_Speaker_Thumb:-1", "Speaker:M:Image_Speaker_Thumb:-1",
                                        "Speaker:U:Image_Speaker_Thumb:-1", "LED:D:Image_LED_ColorLED7:-1",
                                        "LED:U:Image_LED_ColorLED7:-1", "LED:2:Image_LED_ColorLED7:0"}));
}

}  // namespace
}  // namespace velquin::test

namespace velquin::test {
namespace {

TEST_F(LayoutTest, TypeOnePagesDrawnOneByOne) {
    WriteSetupLayout({{"RegionCut", "0"}});
    WriteConfigs();
    CreateWindows(1);
    TMainForm_V1* f = MainForm_V1;
    f->TransparentColor = false;  // the grey face shows, so the places can be seen
    for (int page = 0; page < f->Notebook_App->PageCount(); ++page) {
        // Setting the index turns to that page, so each file shows a different one and is named by
        // its index, from main_form_v1_page0.png on.
        f->Notebook_App->PageIndex = page;
        const fs::path file = fs::path(VELQUIN_BINARY_DIR) / ("main_form_v1_page" + std::to_string(page) + ".png");
        ASSERT_TRUE(vcl::test::SaveRender(f, win::UnmapPath(file)));
        QImage image(QString::fromStdString(file.string()));
        EXPECT_EQ(image.size(), QSize(800, 500));
    }
}

}  // namespace
}  // namespace velquin::test
