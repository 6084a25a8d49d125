// The type-1 frame: entry values and defaults, the pictures and bounds of
// its rows, the texts of its labels and the device-status text by the
// device flag.
#include "tests/app/main_window/frame_rows.h"

namespace main_window_test {
namespace {

class FrameV1Test : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        BindFrameV1(v1);
    }
    void TearDown() override {
        g_ProgramMgr.m_IsDeviceActive = false;
        MainWindowTest::TearDown();
    }
    template <class T = TControl>
    T* C(const char16_t* name) const {
        return dynamic_cast<T*>(v1->FindComponent(name));
    }
    TLabel* L(const char16_t* name) const { return C<TLabel>(name); }
    TImage* I(const char16_t* name) const { return C<TImage>(name); }
    TNotebook* Notebook() const { return C<TNotebook>(u"Notebook_App"); }
    void ResetLooks(bool visible, bool transparent) {
        main_window_test::ResetLooks(kRowsV1, [this](const char16_t* name) { return C(name); }, visible, transparent);
    }
};

TEST_F(FrameV1Test, TheRowsFindEveryControlOfTheWindow) {
    EXPECT_EQ(mgr().m_Frame.Controls().size(), std::size(kRowsV1));
    for (std::size_t i = 0; i < std::size(kRowsV1) && i < mgr().m_Frame.Controls().size(); ++i)
        EXPECT_EQ(mgr().m_Frame.Controls()[i].Control, C(kRowsV1[i].name)) << Name(kRowsV1[i]);
}

// Only 0 hides or makes opaque; an entry that gives no transparency is
// opaque in a skin and transparent in a language. The notebook's hiding
// leaves its pages' backgrounds to their own entries.
TEST_F(FrameV1Test, NonZeroValuesShowAndEntryDefaultsDifferByStore) {
    WriteSkin("Values", "[AppMain]\r\nImage_App_Save_Button=2, 2\r\nImage_Split_Line3=-7, 5\r\nImage_App_Background=1\r\n"
                        "Notebook_App=0, 384, 60, 400, 424\r\n"
                        "[Group_Background]\r\nImage_LED_Background=1, 0\r\n");
    LoadSkins();
    LoadLanguage("Values", "[AppMain]\r\nLabel_App_Device_Status=0\r\n"
                           "[Group_Caption]\r\nLabel_EQ_Caption=3\r\nLabel_LED_Caption=1,0,Lights\r\n");
    Use("Values", "Values");
    ResetLooks(false, false);
    mgr().Set_ComponentVisible_UI();
    mgr().Set_ComponentTransparent_UI();
    for (const char16_t* name : {u"Image_App_Save_Button", u"Image_Split_Line3", u"Image_App_Background"})
        EXPECT_TRUE(C(name)->Visible()) << win::ToUtf8(name);
    EXPECT_TRUE(I(u"Image_App_Save_Button")->Transparent());
    EXPECT_TRUE(I(u"Image_Split_Line3")->Transparent());
    EXPECT_FALSE(I(u"Image_App_Background")->Transparent());  // skin entry default 0
    EXPECT_FALSE(I(u"Image_LED_Background")->Transparent());   // set although its page is not shown
    EXPECT_FALSE(Notebook()->Visible());
    EXPECT_TRUE(I(u"Image_EQ_Background")->Visible());
    EXPECT_TRUE(L(u"Label_EQ_Caption")->Visible());
    EXPECT_TRUE(L(u"Label_EQ_Caption")->Transparent());  // language entry default 1
    EXPECT_FALSE(L(u"Label_LED_Caption")->Transparent());
    EXPECT_FALSE(L(u"Label_App_Device_Status")->Visible());
    EXPECT_TRUE(L(u"Label_App_Device_Status")->Transparent());
}

// Every picture row gets the state-0 file and the bounds of its own entry,
// a hidden one too; each row's picture has its own size so that a mix-up
// shows. The notebook takes its bounds and keeps its page.
TEST_F(FrameV1Test, SkinGivesEveryPictureItsStateZeroFileAndBounds) {
    std::vector<Picture> pictures;
    for (const FrameRow& r : kRowsV1)
        if (r.source == SKIN && !IsNotebook(r)) {
            const int i = int(pictures.size());
            pictures.push_back({r.name, r.section, 3 * i, 2 * i + 1, 100 + i, 50 + i});
        }
    ASSERT_EQ(pictures.size(), 20u);
    // Every other entry hides its picture: that changes nothing here.
    WriteSkin("Dark", PictureEntries(SkinDir("Dark"), pictures, "Notebook_App=0, 5, 55, 390, 410",
                                     [](std::size_t i) { return int(i % 2); }));
    LoadSkins();
    Use("Dark", "none");
    mgr().m_SelectGroup = 10;  // a remembered group changes nothing here
    g_ProgramMgr.m_IsDeviceActive = true;
    EXPECT_EQ(mgr().Select_Skin_UI(), 0);
    ExpectPictures(pictures, [this](const char16_t* name) { return C(name); }, [](const char16_t*) { return false; });
    EXPECT_EQ(std::vector<int>({Notebook()->Left, Notebook()->Top, Notebook()->Width, Notebook()->Height}),
              std::vector<int>({5, 55, 390, 410}));
    EXPECT_EQ(Notebook()->PageIndex(), 4);
}

// Entries that give no file, a missing or broken file, some bounds only, or
// sit in the wrong section: each row keeps what the entry does not give, and
// the rows after a broken picture still run.
TEST_F(FrameV1Test, SkinRowsThatGiveNothingLeaveTheDesign) {
    WritePng(SkinDir("Odd") / "line.png", 33, 2);
    WritePng(SkinDir("Odd") / "eq.png", 34, 34);
    WritePng(SkinDir("Odd") / "close.png", 35, 35);
    WriteText(SkinDir("Odd") / "broken.png", "not a picture");
    WriteSkin("Odd",
              "[AppMain]\r\n"
              "Image_App_Save_Button=1, 1, gone.png, , , , 700, 1, 30, 31\r\n"   // bounds without the file
              "Image_App_Load_Button=1, 1, , , , , 20, -1, -1, -1\r\n"           // only Left
              "Image_App_Setting_Button=1, 1, broken.png, , , , 40, 41, 42, 43\r\n"
              "Image_App_Close_Button=1, 1, close.png\r\n"                       // no bounds
              "Image_Split_Line1=1, 1, line.png, , , , -1, 300, -1, -1\r\n"
              "Image_EQ_Background=1, 0, eq.png, , , , 1, 1, 1, 1\r\n"           // filed under the wrong section
              "Notebook_App=1, -1, 70, -1, -1\r\n");
    LoadSkins();
    Use("Odd", "none");
    WritePng(Root() / "design.png", 9, 9);
    const std::vector<int> designClose = {I(u"Image_App_Close_Button")->Left, I(u"Image_App_Close_Button")->Top,
                                          I(u"Image_App_Close_Button")->Width, I(u"Image_App_Close_Button")->Height};
    I(u"Image_App_Setting_Button")->Picture->LoadFromFile(U(Root() / "design.png"));
    I(u"Image_App_Save_Button")->Picture->LoadFromFile(U(Root() / "design.png"));
    EXPECT_EQ(mgr().Select_Skin_UI(), 0);
    TImage* save = I(u"Image_App_Save_Button");
    EXPECT_EQ(save->Picture->Width(), 9);
    EXPECT_EQ(std::vector<int>({save->Left, save->Top, save->Width, save->Height}), std::vector<int>({700, 1, 30, 31}));
    TImage* load = I(u"Image_App_Load_Button");
    EXPECT_EQ(load->Picture->Width(), 0);
    EXPECT_EQ(std::vector<int>({load->Left, load->Top, load->Width, load->Height}), std::vector<int>({20, 3, 23, 13}));
    TImage* setting = I(u"Image_App_Setting_Button");
    EXPECT_EQ(setting->Picture->Width(), 9) << "a picture the loader refuses keeps the old one";
    EXPECT_EQ(setting->Left(), 40);
    TImage* close = I(u"Image_App_Close_Button");
    EXPECT_EQ(close->Picture->Width(), 35);
    EXPECT_EQ(std::vector<int>({close->Left, close->Top, close->Width, close->Height}), designClose);
    TImage* line = I(u"Image_Split_Line1");
    EXPECT_EQ(line->Picture->Width(), 33);
    EXPECT_EQ(line->Top(), 300);
    EXPECT_EQ(line->Left(), 8);
    TImage* eq = I(u"Image_EQ_Background");
    EXPECT_EQ(eq->Picture->Width(), 0);
    EXPECT_EQ(eq->Left(), 14);
    EXPECT_EQ(std::vector<int>({Notebook()->Left, Notebook()->Top, Notebook()->Width, Notebook()->Height}),
              std::vector<int>({384, 70, 400, 424}));

    // A skin without the two sections, or one not loaded, changes nothing.
    WriteSkin("Empty", "[Speaker]\r\nImage_App_Close_Button=1, 1, close.png, , , , 1, 1, 1, 1\r\n");
    LoadSkins();
    for (const char* skin : {"Empty", "NoSuchSkin"}) {
        SCOPED_TRACE(skin);
        Use(skin, "none");
        EXPECT_EQ(mgr().Select_Skin_UI(), 0);
        EXPECT_EQ(std::vector<int>({save->Left, save->Top, save->Width, save->Height}),
                  std::vector<int>({700, 1, 30, 31}));
        EXPECT_EQ(close->Picture->Width(), 35);
    }
}

// The eleven labels take colour 0 and everything else their entries give;
// what an entry lacks stays as designed.
TEST_F(FrameV1Test, LabelsTakeTheirLanguageEntriesAndKeepWhatTheyDoNotGive) {
    LoadLanguage("One",
                 "[AppMain]\r\n"
                 "Label_App_Load_Button=1,0,Open,112233,445566,,,Arial,20,0,10,20,300,30\r\n"
                 "Label_App_Save_Button=1,1,Keep\r\n"
                 "Label_App_Setting_Button=1,1,,00FF00\r\n"
                 "Label_EQ_Caption=1,1,Wrong section\r\n"
                 "[Group_Caption]\r\n"
                 "Label_EQ_Caption=1,1,Bands,0000FF,FF0000,FF0000,FFFF00\r\n"
                 "Label_SoundField_Caption=1,1,Rooms\r\n"
                 "Label_Mic_Caption=1,1,Microphone\r\n"
                 "Label_Surround_Caption=1,1,Space,,,,,Tahoma,10,1,-1,-1,200,18\r\n"
                 "Label_Enc_Caption=1,1,Noise\r\n"
                 "Label_Magician_Caption=1,1,Voices\r\n"
                 "Label_LED_Caption=1,1,Lights\r\n");
    Use("none", "One");
    EXPECT_EQ(mgr().Select_Language_UI(), 0);
    TLabel* load = L(u"Label_App_Load_Button");
    EXPECT_EQ(load->Caption(), u"Open");
    EXPECT_EQ(load->Font->Color(), TColor(0x332211));
    EXPECT_EQ(load->Font->Name(), u"Arial");
    EXPECT_FALSE(load->Transparent());
    EXPECT_EQ(std::vector<int>({load->Left, load->Top, load->Width, load->Height}), std::vector<int>({10, 20, 300, 30}));
    EXPECT_EQ(L(u"Label_App_Save_Button")->Caption(), u"Keep");
    TLabel* setting = L(u"Label_App_Setting_Button");
    EXPECT_EQ(setting->Caption(), u"Setting");  // an empty text keeps the caption
    EXPECT_EQ(setting->Font->Color(), TColor(0x00FF00));
    TLabel* eq = L(u"Label_EQ_Caption");
    EXPECT_EQ(eq->Caption(), u"Bands");
    EXPECT_EQ(eq->Font->Color(), TColor(0xFF0000));  // colour 0, bytes exchanged
    for (const auto& [name, text] : std::vector<std::pair<const char16_t*, const char16_t*>>{
             {u"Label_SoundField_Caption", u"Rooms"}, {u"Label_Mic_Caption", u"Microphone"},
             {u"Label_Surround_Caption", u"Space"},   {u"Label_Enc_Caption", u"Noise"},
             {u"Label_Magician_Caption", u"Voices"},  {u"Label_LED_Caption", u"Lights"}})
        EXPECT_EQ(L(name)->Caption(), text) << win::ToUtf8(name);
    // A shared caption's entry gives the page list neither place nor size
    // (its size is the type-2 window's): the list keeps its rows.
    TLabel* surround = L(u"Label_Surround_Caption");
    EXPECT_EQ(std::vector<int>({surround->Left, surround->Top, surround->Width, surround->Height}),
              std::vector<int>({10, 160, 120, 16}));
    EXPECT_EQ(L(u"Label_App_Device_Status")->Caption(), u"Device Unactive");
}

// A language with none of the entries leaves every designed caption, the
// status label too whatever the device state.
TEST_F(FrameV1Test, ALanguageWithoutEntriesKeepsTheDesignedCaptions) {
    LoadLanguage("Bare", "[Speaker]\r\nLabel_App_Load_Button=1,1,Elsewhere\r\n");
    for (bool active : {false, true}) {
        for (const char* language : {"Bare", "NoSuchLanguage"}) {
            SCOPED_TRACE(std::string(language) + (active ? " active" : " inactive"));
            g_ProgramMgr.m_IsDeviceActive = active;
            Use("none", language);
            EXPECT_EQ(mgr().Select_Language_UI(), 0);
            for (const auto& [name, caption] : kDesignCaptions) EXPECT_EQ(L(name)->Caption(), caption) << win::ToUtf8(name);
        }
    }
}

// The status label shows the text of the device's state; a language that
// lacks a status text leaves the one it had, and the label is transparent
// whatever its own entry says.
TEST_F(FrameV1Test, TheStatusLabelShowsTheTextOfTheDeviceState) {
    LoadLanguage("Both", "[AppMain]\r\nLabel_App_Device_Status=1,0,Own text\r\n"
                         "Text_Device_Unactive=1,1,No device,Tahoma,9,0,A0A0A0\r\n"
                         "Text_Device_Active=1,1,Connected,Tahoma,9,0,FFFFFF\r\n");
    LoadLanguage("OwnOnly", "[AppMain]\r\nLabel_App_Device_Status=1,0,Own text\r\n");
    LoadLanguage("InactiveOnly", "[AppMain]\r\nText_Device_Unactive=1,1,Kein Geraet\r\n");
    TLabel* status = L(u"Label_App_Device_Status");
    struct Step {
        const char* language;
        bool active;
        const char16_t* shown;
    };
    // In order: each step starts from what the one before left.
    const Step steps[] = {
        {"OwnOnly", true, u"Own text"},       // no status text yet: the label's own entry
        {"Both", false, u"No device"},
        {"Both", true, u"Connected"},
        {"InactiveOnly", true, u"Connected"},  // the earlier language's active text stays
        {"InactiveOnly", false, u"Kein Geraet"},
        {"OwnOnly", false, u"Kein Geraet"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.language) + (s.active ? " active" : " inactive"));
        g_ProgramMgr.m_IsDeviceActive = s.active;
        Use("none", s.language);
        EXPECT_EQ(mgr().Select_Language_UI(), 0);
        EXPECT_EQ(status->Caption(), s.shown);
        EXPECT_TRUE(status->Transparent());
    }
    // A change of the device state shows the texts held, without the language.
    Use("none", "Both");
    g_ProgramMgr.m_IsDeviceActive = false;
    mgr().Select_Language_UI();
    Use("none", "NoSuchLanguage");
    EXPECT_EQ(mgr().Set_DeviceStatus_UI(true), 0);
    EXPECT_EQ(status->Caption(), u"Connected");
    EXPECT_EQ(status->Font->Color(), TColor(0xFFFFFF));
    EXPECT_EQ(mgr().Set_DeviceStatus_UI(false), 0);
    EXPECT_EQ(status->Caption(), u"No device");
}

// A change of language gives every caption its new entry, in colour 0 but
// the shown page's, which stays selected; visibility is a start-up matter.
TEST_F(FrameV1Test, ALanguageSwitchKeepsTheShownPageSelectedAndLeavesVisibility) {
    LoadLanguage("A", "[Group_Caption]\r\nLabel_EQ_Caption=0,1,EQ,000010,000011,000012,000013\r\n"
                      "Label_Mic_Caption=1,1,MIC,000010,000011,000012,000013\r\n");
    LoadLanguage("B", "[Group_Caption]\r\nLabel_EQ_Caption=1,1,Bands,000020,000021,000022,000023\r\n"
                      "Label_Mic_Caption=1,1,Mikro,000020,000021,000022,000023\r\n");
    Use("none", "A");
    mgr().Set_ComponentVisible_UI();
    mgr().Select_Language_UI();
    mgr().Select_Group(-1, APP_MAIN_MGR::GROUP_EQ);
    ASSERT_EQ(L(u"Label_EQ_Caption")->Font->Color(), TColor(0x130000));
    ASSERT_FALSE(L(u"Label_EQ_Caption")->Visible());
    Use("none", "B");
    EXPECT_EQ(mgr().Select_Language_UI(), 0);
    EXPECT_EQ(L(u"Label_EQ_Caption")->Caption(), u"Bands");
    EXPECT_EQ(L(u"Label_EQ_Caption")->Font->Color(), TColor(0x230000));
    EXPECT_EQ(L(u"Label_Mic_Caption")->Font->Color(), TColor(0x200000));
    EXPECT_FALSE(L(u"Label_EQ_Caption")->Visible());
    EXPECT_EQ(Notebook()->ActivePage(), u"EQ_Page");
}

// The manager's operations run the type-1 bodies on layout 1 only; on the
// type-2 window the type-1 rows are not even collected.
TEST_F(FrameV1Test, OperationsDispatchToTheTypeOneBodiesOnLayoutOneOnly) {
    WritePng(SkinDir("Dark") / "close.png", 21, 21);
    WriteSkin("Dark", "[AppMain]\r\nImage_App_Save_Button=0, 0, close.png\r\nImage_App_Close_Button=1, 1, close.png\r\n");
    LoadSkins();
    LoadLanguage("One", "[Group_Caption]\r\nLabel_Mic_Caption=1,1,Microphone\r\n");
    Use("Dark", "One");
    for (int layout : {2, 3, 1}) {
        SCOPED_TRACE(layout);
        mgr().Set_MainForm(layout == 1 ? v1 : v2.form, layout);
        mgr().Set_ControlList();
        I(u"Image_App_Save_Button")->Visible = true;
        I(u"Image_App_Close_Button")->Transparent = false;
        I(u"Image_App_Close_Button")->Picture->Clear();
        L(u"Label_Mic_Caption")->Caption = u"MIC";
        EXPECT_EQ(mgr().Set_ComponentVisible_UI(), 0);
        EXPECT_EQ(mgr().Set_ComponentTransparent_UI(), 0);
        EXPECT_EQ(mgr().Select_Skin_UI(), 0);
        EXPECT_EQ(mgr().Select_Language_UI(), 0);
        const bool typeOne = layout == 1;
        EXPECT_EQ(I(u"Image_App_Save_Button")->Visible(), !typeOne);
        EXPECT_EQ(I(u"Image_App_Close_Button")->Transparent(), typeOne);
        EXPECT_EQ(I(u"Image_App_Close_Button")->Picture->Width(), typeOne ? 21 : 0);
        EXPECT_EQ(L(u"Label_Mic_Caption")->Caption(), typeOne ? u"Microphone" : u"MIC");
    }
}

}  // namespace
}  // namespace main_window_test
