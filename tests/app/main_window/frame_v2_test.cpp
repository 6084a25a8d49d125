// The type-2 frame: which control takes its visibility, transparency,
// picture and caption from which store and section.
#include "tests/app/main_window/frame_rows.h"

namespace main_window_test {
namespace {

class FrameV2Test : public MainWindowTest {
protected:
    TControl* C(const char16_t* name) const { return v2.Control(name); }
    void ResetLooks(bool visible, bool transparent) {
        main_window_test::ResetLooks(kRowsV2, [this](const char16_t* name) { return C(name); }, visible, transparent);
    }
};

// Values other than 0 show and make transparent; an entry that gives no
// transparency is opaque in a skin and transparent in a language.
TEST_F(FrameV2Test, NonZeroValuesShowAndEntryDefaultsDifferByStore) {
    WriteSkin("Values", "[AppMain]\r\nImage_App_Logo=2, 2\r\nImage_App_Close_Button=-7, 5\r\nImage_App_Background=1\r\n");
    LoadSkins();
    LoadLanguage("Values", "[Group_Caption]\r\nLabel_EQ_Caption=3\r\nLabel_LED_Caption=1,0,Lights\r\n");
    Use("Values", "Values");
    ResetLooks(false, false);
    mgr().__Set_ComponentVisible_UI_V2();
    mgr().__Set_ComponentTransparent_UI_V2();
    for (const char16_t* name : {u"Image_App_Logo", u"Image_App_Close_Button", u"Image_App_Background"})
        EXPECT_TRUE(v2.Control(name)->Visible()) << win::ToUtf8(name);
    EXPECT_TRUE(v2.Image(u"Image_App_Logo")->Transparent());
    EXPECT_TRUE(v2.Image(u"Image_App_Close_Button")->Transparent());
    EXPECT_FALSE(v2.Image(u"Image_App_Background")->Transparent());  // skin entry default 0
    EXPECT_TRUE(v2.Label(u"Label_EQ_Caption")->Visible());
    EXPECT_TRUE(v2.Label(u"Label_EQ_Caption")->Transparent());  // language entry default 1
    EXPECT_FALSE(v2.Label(u"Label_LED_Caption")->Transparent());
    // Transparency is not asked of the notebook; hiding it hides its pages'
    // controls on screen without touching their own flags.
    WriteSkin("Hidden", "[AppMain]\r\nNotebook_App=0, 0, 50, 1000, 650\r\n");
    LoadSkins();
    Use("Hidden", "Values");
    mgr().__Set_ComponentVisible_UI_V2();
    EXPECT_FALSE(v2.notebook->Visible());
    EXPECT_TRUE(v2.Label(u"Label_ConnectDevice_Msg")->Visible());
}

// Every skin row gets the state-0 picture and the bounds of its own entry;
// each row's picture has its own size so that a mix-up shows.
TEST_F(FrameV2Test, SkinGivesEveryPictureItsStateZeroFileAndBounds) {
    const std::vector<Picture> pictures = {
        {u"Image_App_Background", "AppMain", 1, 2, 900, 600},
        {u"Image_App_Logo", "AppMain", 3, 4, 40, 41},
        {u"Image_App_CompanyName", "AppMain", 50, 1, 200, 40},
        {u"Image_App_Setting_Button", "AppMain", 800, 2, 42, 43},
        {u"Image_App_Minimize_Button", "AppMain", 850, 3, 44, 45},
        {u"Image_App_Close_Button", "AppMain", 900, 4, 46, 47},
        {u"Image_Notebook_Page0_Background", "AppMain", 0, 5, 990, 640},
        {u"Image_Notebook_Page1_Background", "AppMain", 0, 6, 980, 630},
        {u"Image_App_DeviceUnconnect", "AppMain", 300, 60, 400, 401},
        {u"Image_VolumeControl_Background", "Group_Background", 11, 7, 300, 270},
        {u"Image_Surround_Background", "Group_Background", 341, 8, 301, 271},
        {u"Image_Effect_Background", "Group_Background", 671, 9, 302, 272},
        {u"Image_EQ_Background", "Group_Background", 12, 297, 430, 330},
        {u"Image_LED_Background", "Group_Background", 541, 298, 431, 331},
    };
    WriteSkin("Dark", PictureEntries(SkinDir("Dark"), pictures, "Notebook_App=0, 5, 55, 990, 640",
                                     [](std::size_t) { return 1; }));
    LoadSkins();
    Use("Dark", "none");
    mgr().m_SelectGroup = 10;  // a remembered group changes nothing here
    const int page = v2.notebook->PageIndex;
    EXPECT_EQ(mgr().__Select_Skin_UI_V2(), 0);
    // The connect picture sizes itself to its picture.
    ExpectPictures(pictures, [this](const char16_t* name) { return C(name); },
                   [](const char16_t* name) { return std::u16string_view(name) == u"Image_App_DeviceUnconnect"; });
    // The notebook takes its bounds although its entry hides it; its page stays.
    EXPECT_EQ(v2.notebook->Left(), 5);
    EXPECT_EQ(v2.notebook->Top(), 55);
    EXPECT_EQ(v2.notebook->Width(), 990);
    EXPECT_EQ(v2.notebook->PageIndex(), page);
}

TEST_F(FrameV2Test, SkinRowsThatGiveNothingLeaveTheDesign) {
    WritePng(SkinDir("Odd") / "logo.png", 33, 33);
    WritePng(SkinDir("Odd") / "eq.png", 34, 34);
    WritePng(SkinDir("Odd") / "close.png", 35, 35);
    WriteSkin("Odd",
              "[AppMain]\r\n"
              "Image_App_Logo=0, 0, logo.png, , , , 100, 100, 10, 10\r\n"   // hidden: nothing applied
              "Image_App_Setting_Button=1, 0, gone.png, , , , 700, 1, 30, 31\r\n"  // bounds without the file
              "Image_App_Minimize_Button=1, 0, , , , , 20, -1, -1, -1\r\n"  // only Left
              "Image_EQ_Background=1, 0, eq.png, , , , 1, 1, 1, 1\r\n"      // filed under the wrong section
              "Image_App_Close_Button=2, 0, close.png\r\n");               // any non-zero visible value applies
    LoadSkins();
    Use("Odd", "none");
    mgr().__Select_Skin_UI_V2();
    TImage* logo = v2.Image(u"Image_App_Logo");
    EXPECT_EQ(logo->Picture->Width(), 0);
    EXPECT_EQ(logo->Left(), 0);
    EXPECT_EQ(logo->Width(), 48);
    TImage* setting = v2.Image(u"Image_App_Setting_Button");
    EXPECT_EQ(setting->Picture->Width(), 0);
    EXPECT_EQ(setting->Left(), 700);
    EXPECT_EQ(setting->Height(), 31);
    TImage* minimize = v2.Image(u"Image_App_Minimize_Button");
    EXPECT_EQ(minimize->Left(), 20);
    EXPECT_EQ(minimize->Top(), 0);
    EXPECT_EQ(minimize->Width(), 48);
    TImage* eq = v2.Image(u"Image_EQ_Background");
    EXPECT_EQ(eq->Picture->Width(), 0);
    EXPECT_EQ(eq->Left(), 14);
    EXPECT_EQ(eq->Top(), 302);
    EXPECT_EQ(eq->Width(), 440);
    EXPECT_EQ(eq->Height(), 340);
    EXPECT_EQ(v2.Image(u"Image_App_Close_Button")->Picture->Width(), 35);
}

// The six texts come from their sections with colour 0; parts an entry does
// not give, and entries a later language lacks, stay as they were.
TEST_F(FrameV2Test, CaptionsComeFromTheLanguageAndKeepWhatItDoesNotGive) {
    LoadLanguage("One",
                 "[AppMain]\r\n"
                 "Label_ConnectDevice_Msg=1,1,Plug it in,112233,445566,,,Arial,20,0,10,20,300,30\r\n"
                 "Label_VolumeControl_Caption=1,1,Wrong section\r\n"
                 "[Group_Caption]\r\n"
                 "Label_VolumeControl_Caption=1,0,Volume,0000FF,FF0000\r\n"
                 "Label_Surround_Caption=1,1,Space\r\n"
                 "Label_Effect_Caption=1,1,Effects\r\n"
                 "Label_EQ_Caption=1,1,Bands\r\n"
                 "Label_LED_Caption=1,1,,00FF00\r\n");
    LoadLanguage("Two", "[Group_Caption]\r\nLabel_Surround_Caption=1,1,Raum\r\n");
    Use("none", "One");
    EXPECT_EQ(mgr().__Select_Language_UI_V2(), 0);
    TLabel* msg = v2.Label(u"Label_ConnectDevice_Msg");
    EXPECT_EQ(msg->Caption(), u"Plug it in");
    EXPECT_EQ(msg->Font->Color(), TColor(0x332211));
    EXPECT_EQ(msg->Font->Name(), u"Arial");
    EXPECT_EQ(msg->Left(), 10);
    EXPECT_EQ(msg->Width(), 300);
    TLabel* volume = v2.Label(u"Label_VolumeControl_Caption");
    EXPECT_EQ(volume->Caption(), u"Volume");
    EXPECT_EQ(volume->Font->Color(), TColor(0xFF0000));  // colour 0, bytes exchanged
    EXPECT_FALSE(volume->Transparent());
    EXPECT_EQ(v2.Label(u"Label_Surround_Caption")->Caption(), u"Space");
    EXPECT_EQ(v2.Label(u"Label_Effect_Caption")->Caption(), u"Effects");
    EXPECT_EQ(v2.Label(u"Label_EQ_Caption")->Caption(), u"Bands");
    TLabel* led = v2.Label(u"Label_LED_Caption");
    EXPECT_EQ(led->Caption(), u"LED (RGB)");  // empty text keeps the caption
    EXPECT_EQ(led->Font->Color(), TColor(0x00FF00));
    EXPECT_EQ(led->Left(), 592);

    v2.notebook->PageIndex = 1;  // the connect page is hidden: its text still changes
    Use("none", "Two");
    EXPECT_EQ(mgr().Select_Language_UI(), 0);
    EXPECT_EQ(v2.Label(u"Label_Surround_Caption")->Caption(), u"Raum");
    EXPECT_EQ(v2.Label(u"Label_EQ_Caption")->Caption(), u"Bands");
    EXPECT_EQ(msg->Caption(), u"Plug it in");
    Use("none", "NoSuchLanguage");
    EXPECT_EQ(mgr().Select_Language_UI(), 0);
    EXPECT_EQ(v2.Label(u"Label_Surround_Caption")->Caption(), u"Raum");
}

// Visibility is a start-up matter: a later language switch changes texts only.
TEST_F(FrameV2Test, ALanguageSwitchLeavesVisibilityAlone) {
    LoadLanguage("Hiding", "[AppMain]\r\nLabel_ConnectDevice_Msg=0,1,Gone\r\n[Group_Caption]\r\nLabel_EQ_Caption=0,1,Bands\r\n");
    LoadLanguage("Showing", "[AppMain]\r\nLabel_ConnectDevice_Msg=1,1,Here\r\n[Group_Caption]\r\nLabel_EQ_Caption=1,1,EQ\r\n");
    Use("none", "Hiding");
    mgr().Set_ComponentVisible_UI();
    mgr().Select_Language_UI();
    ASSERT_FALSE(v2.Label(u"Label_ConnectDevice_Msg")->Visible());
    Use("none", "Showing");
    mgr().Select_Language_UI();
    EXPECT_EQ(v2.Label(u"Label_ConnectDevice_Msg")->Caption(), u"Here");
    EXPECT_FALSE(v2.Label(u"Label_ConnectDevice_Msg")->Visible());
    EXPECT_FALSE(v2.Label(u"Label_EQ_Caption")->Visible());
}

// The manager's operations run the type-2 bodies unless the layout is 1.
TEST_F(FrameV2Test, OperationsDispatchToTheTypeTwoBodiesUnlessLayoutOne) {
    WritePng(SkinDir("Dark") / "logo.png", 21, 21);
    WriteSkin("Dark", "[AppMain]\r\nImage_App_Logo=0, 0, logo.png\r\nImage_App_Close_Button=1, 1, logo.png\r\n");
    LoadSkins();
    LoadLanguage("One", "[Group_Caption]\r\nLabel_EQ_Caption=1,1,Bands\r\n");
    Use("Dark", "One");
    for (int layout : {1, 3, 2}) {
        SCOPED_TRACE(layout);
        mgr().Set_MainForm(v2.form, layout);
        v2.Image(u"Image_App_Logo")->Visible = true;
        v2.Image(u"Image_App_Close_Button")->Transparent = false;
        v2.Image(u"Image_App_Close_Button")->Picture->Clear();
        v2.Label(u"Label_EQ_Caption")->Caption = u"EQ";
        EXPECT_EQ(mgr().Set_ComponentVisible_UI(), 0);
        EXPECT_EQ(mgr().Set_ComponentTransparent_UI(), 0);
        EXPECT_EQ(mgr().Select_Skin_UI(), 0);
        EXPECT_EQ(mgr().Select_Language_UI(), 0);
        const bool typeTwo = layout != 1;
        EXPECT_EQ(v2.Image(u"Image_App_Logo")->Visible(), !typeTwo);
        EXPECT_EQ(v2.Image(u"Image_App_Close_Button")->Transparent(), typeTwo);
        EXPECT_EQ(v2.Image(u"Image_App_Close_Button")->Picture->Width(), typeTwo ? 21 : 0);
        EXPECT_EQ(v2.Label(u"Label_EQ_Caption")->Caption(), typeTwo ? u"Bands" : u"EQ");
    }
}

// With no window registered the bodies find no control and still succeed.
TEST_F(FrameV2Test, BodiesWithoutAWindowDoNothing) {
    APP_MAIN_MGR::Register_MainForm_V2(nullptr);
    Use("none", "none");
    EXPECT_EQ(mgr().__Set_ComponentVisible_UI_V2(), 0);
    EXPECT_EQ(mgr().__Set_ComponentTransparent_UI_V2(), 0);
    EXPECT_EQ(mgr().__Select_Skin_UI_V2(), 0);
    EXPECT_EQ(mgr().__Select_Language_UI_V2(), 0);
    EXPECT_EQ(mgr().Select_Group(-1, 7), 0);
}

}  // namespace
}  // namespace main_window_test
