// The type-2 frame in the shipped default skin and English texts, drawn to
// PNG files in the build folder (renders/) for a look, with a few pixels
// checked: the selected panel is lit in the accent, the others are not.
#include <QFontMetrics>

#include <algorithm>

#include "tests/app/main_window/main_window_fixture.h"

namespace main_window_test {
namespace {

// Works on the skin and language files in the build's bin folder, which must be there before the
// tests run. SetUp brings the window to its finished look through the manager's own steps; each
// test then picks a page, draws it and checks pixels or text sizes.
class RenderV2Test : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        const fs::path bin = fs::path(VELQUIN_BINARY_DIR) / "bin";
        // Has to follow the base SetUp, which points the path at the test's own root, and precede
        // LoadSkins, which reads it.
        g_SkinFolderPath = U(bin / "Skin");
        LoadSkins();
        // Both languages are loaded up front, so a test can change between them with Use and
        // Select_Language_UI alone.
        for (const char16_t* language : {u"English", u"German"})
            ASSERT_EQ(g_LanguageMgr.Load_Languages(language, U(bin / "Language" / language / "Language.ini"),
                                                   {u"AppMain", u"Group_Caption"}, nullptr, 0),
                      0);
        // The names come before the Select steps below, which apply the skin and language chosen
        // here.
        Use("Default", "English");
        ASSERT_EQ(mgr().Set_ComponentName(), 0);
        ASSERT_EQ(mgr().Set_ComponentVisible_UI(), 0);
        ASSERT_EQ(mgr().Set_ComponentTransparent_UI(), 0);
        ASSERT_EQ(mgr().Select_Skin_UI(), 0);
        ASSERT_EQ(mgr().Select_Language_UI(), 0);
        // The folder must exist before the first Draw saves into it; one left by an earlier run is
        // no error.
        fs::create_directories(Out());
    }
    static fs::path Out() { return fs::path(VELQUIN_BINARY_DIR) / "renders"; }
    QImage Draw(const char* file) {
        const QImage image = vcl::test::Render(v2.form);
        // A failed save is reported without stopping the test, so the pixel checks on the returned
        // image still run.
        EXPECT_TRUE(vcl::test::SaveRender(v2.form, U(Out() / file)));
        return image;
    }
    // Drawn in the skin's accent, whatever its hue: a strong colour on a
    // frame whose other pixels are near grey.
    static bool Lit(QRgb p) {
        // The spread between the strongest and weakest channel tells colour from grey at any
        // brightness: 0, 200, 220 gives 220 and is lit, while 90, 90, 100 gives 10 and white gives
        // 0.
        return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 100;
    }
};

TEST_F(RenderV2Test, EveryFramePictureOfTheDefaultSkinIsThere) {
    for (const char16_t* name :
         {u"Image_App_Background", u"Image_App_Logo", u"Image_App_CompanyName", u"Image_App_Setting_Button",
          u"Image_App_Minimize_Button", u"Image_App_Close_Button", u"Image_Notebook_Page0_Background",
          u"Image_Notebook_Page1_Background", u"Image_App_DeviceUnconnect", u"Image_VolumeControl_Background",
          u"Image_Surround_Background", u"Image_Effect_Background", u"Image_EQ_Background", u"Image_LED_Background"}) {
        TImage* image = v2.Image(name);
        // An empty picture has width 0, so this tells a missing file from one of the wrong size,
        // which the next two checks catch.
        EXPECT_GT(image->Picture->Width(), 0) << win::ToUtf8(name);
        EXPECT_EQ(image->Picture->Width(), image->Width()) << win::ToUtf8(name);
        EXPECT_EQ(image->Picture->Height(), image->Height()) << win::ToUtf8(name);
    }
    EXPECT_EQ(v2.Label(u"Label_ConnectDevice_Msg")->Caption(), u"Please connect your device.");
    EXPECT_EQ(v2.Label(u"Label_VolumeControl_Caption")->Caption(), u"Volume Control");
}

TEST_F(RenderV2Test, ConnectPage) {
    v2.notebook->PageIndex = 0;
    const QImage image = Draw("main_window_v2_connect.png");
    ASSERT_EQ(image.width(), 1000);
    ASSERT_EQ(image.height(), 700);
    // Dark all round; the device picture and the message light on it.
    for (QPoint p : {QPoint(5, 60), QPoint(990, 690), QPoint(100, 400)}) EXPECT_LT(qGray(image.pixel(p)), 60);
    // The highest grey value in the rectangle, so one light pixel is enough and the exact shapes
    // don't matter. A QRect's bottom and right are its last row and column, hence the <= in both
    // loops.
    auto brightest = [&](QRect r) {
        int best = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, qGray(image.pixel(x, y)));
        return best;
    };
    // The picture's top on the page is 62 and the page starts at 50, so the search begins at y =
    // 112.
    EXPECT_GT(brightest(QRect(310, 50 + 62, 440, 440)), 200);
    TLabel* msg = v2.Label(u"Label_ConnectDevice_Msg");
    EXPECT_GT(brightest(QRect(msg->Left, 50 + msg->Top, msg->Width, msg->Height)), 150);
}

TEST_F(RenderV2Test, MainPageWithOnePanelSelected) {
    v2.notebook->PageIndex = 1;
    // No AppConfig file is loaded here, so the group type is set directly. At a bring-up, type 0
    // would light every panel.
    mgr().m_AppMainConfig.GroupType = 1;
    // An old group of -1 takes the highlight off all five panels before the new group gets it, so
    // exactly one ends up lit.
    mgr().Select_Group(-1, APP_MAIN_MGR::GROUP_VOLUMECONTROL);
    const QImage image = Draw("main_window_v2_main.png");
    // The left edge of each panel's frame, half-way down.
    struct Edge {
        const char16_t* panel;
        bool lit;
    };
    for (Edge e : {Edge{u"Image_VolumeControl_Background", true}, Edge{u"Image_Surround_Background", false},
                   Edge{u"Image_Effect_Background", false}, Edge{u"Image_EQ_Background", false},
                   Edge{u"Image_LED_Background", false}}) {
        TImage* panel = v2.Image(e.panel);
        // Form coordinates, four pixels in from the panel's left side. With the design bounds the
        // volume panel gives x = 10 + 4 = 14 and y = 50 + 4 + 140 = 194; the second check looks at
        // x = 54 on the same row.
        const QPoint edge(panel->Left + 4, 50 + panel->Top + panel->Height / 2);
        EXPECT_EQ(Lit(image.pixel(edge)), e.lit) << win::ToUtf8(e.panel);
        EXPECT_FALSE(Lit(image.pixel(edge + QPoint(40, 0)))) << win::ToUtf8(e.panel);  // inside stays dark
    }
}

// Each language's texts fit their labels, so no caption is cut.
TEST_F(RenderV2Test, EveryTextFitsItsLabelInBothLanguages) {
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Use("Default", language);
        // Must follow Use and precede the measuring, which reads the captions this call puts into
        // the labels.
        ASSERT_EQ(mgr().Select_Language_UI(), 0);
        for (const char16_t* name : {u"Label_ConnectDevice_Msg", u"Label_VolumeControl_Caption", u"Label_Surround_Caption",
                                     u"Label_Effect_Caption", u"Label_EQ_Caption", u"Label_LED_Caption"}) {
            TLabel* label = v2.Label(name);
            // Built anew for each label and language from the label's current font, so the
            // measurement matches what is drawn.
            const QFontMetrics metrics(label->Font->ToQFont());
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdU16String(label->Caption())), label->Width())
                << win::ToUtf8(name);
            EXPECT_LE(metrics.height(), label->Height()) << win::ToUtf8(name);
        }
        v2.notebook->PageIndex = 1;
        // The language in the file name keeps the second picture from overwriting the first. The
        // temporary string lives until Draw returns, so its c_str stays valid during the call.
        Draw((std::string("main_window_v2_main_") + language + ".png").c_str());
    }
}

}  // namespace
}  // namespace main_window_test
