// The type-1 window in the shipped compact skin and both languages: its
// frame dressed by the main-window manager's four passes, each page drawn to
// a PNG file in the build folder (renders/) for a look, with the checks that
// tell a finished frame from a blank or unskinned one.
#include <QFontMetrics>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/core/globals.h"
#include "app/main_window/region_data.h"
#include "forms_fixture.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"

namespace velquin::test {
namespace {

const char16_t* const kCaptions[] = {u"Label_EQ_Caption",       u"Label_SoundField_Caption", u"Label_Mic_Caption",
                                     u"Label_Surround_Caption", u"Label_Enc_Caption",        u"Label_Magician_Caption",
                                     u"Label_LED_Caption"};
const char16_t* const kPages[] = {u"EQ_Page",  u"SoundField_Page", u"MIC_Page", u"Surround_Page",
                                  u"ENC_Page", u"Magician_Page",   u"LED_Page"};
const int kGroups[] = {10, 9, 2, 7, 3, 8, 11};

class RenderV1Test : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        WriteSetupLayout({{"RegionCut", "0"}, {"AppSkin", "Compact"}});
        WriteConfigs();
        CreateWindows(1);
        form = MainForm_V1;
        const fs::path bin = fs::path(VELQUIN_BINARY_DIR) / "bin";
        g_SkinFolderPath = win::FromUtf8((bin / "Skin").string());
        g_SkinName = u"Compact";
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", {u"AppMain", u"Group_Background"}, nullptr, 0),
                  0);
        for (const char16_t* language : {u"English", u"German"})
            ASSERT_EQ(g_LanguageMgr.Load_Languages(
                          language, win::FromUtf8((bin / "Language" / win::ToUtf8(language) / "Language.ini").string()),
                          {u"AppMain", u"Group_Caption"}, nullptr, 0),
                      0);
        g_LanguageName = u"English";
        APP_MAIN_MGR::CAppMainMgr& mgr = g_AppMainMgr;
        mgr.Set_MainForm(form, 1);
        ASSERT_EQ(mgr.Set_ComponentName(), 0);
        ASSERT_EQ(mgr.Set_ControlList(), 0);
        ASSERT_EQ(mgr.Set_ComponentVisible_UI(), 0);
        ASSERT_EQ(mgr.Set_ComponentTransparent_UI(), 0);
        ASSERT_EQ(mgr.Select_Skin_UI(), 0);
        ASSERT_EQ(mgr.Select_Language_UI(), 0);
        fs::create_directories(Out());
    }
    static fs::path Out() { return fs::path(VELQUIN_BINARY_DIR) / "renders"; }
    TLabel* Label(const char16_t* name) const { return dynamic_cast<TLabel*>(form->FindComponent(name)); }
    TImage* Image(const char16_t* name) const { return dynamic_cast<TImage*>(form->FindComponent(name)); }
    QImage Draw(const std::string& file) {
        EXPECT_TRUE(vcl::test::SaveRender(form, win::FromUtf8((Out() / file).string())));
        return vcl::test::Render(form);
    }
    // The caption's text as drawn: its width in its font.
    static int TextWidth(TLabel* label) {
        return QFontMetrics(label->Font->ToQFont()).horizontalAdvance(QString::fromStdU16String(label->Caption()));
    }

    TMainForm_V1* form = nullptr;
};

// Every picture of the frame is the skin's, at the picture's own size.
TEST_F(RenderV1Test, EveryFramePictureOfTheCompactSkinIsThere) {
    for (const char16_t* name :
         {u"Image_App_Background", u"Image_App_Save_Button", u"Image_App_Load_Button", u"Image_App_Setting_Button",
          u"Image_App_Minimize_Button", u"Image_App_Close_Button", u"Image_Split_Line1", u"Image_Split_Line6",
          u"Image_EQ_Background", u"Image_SoundField_Background", u"Image_Mic_Background", u"Image_Surround_Background",
          u"Image_Surround_Background_Ex", u"Image_Enc_Background", u"Image_Magician_Background",
          u"Image_LED_Background"}) {
        TImage* image = Image(name);
        ASSERT_NE(image, nullptr) << win::ToUtf8(name);
        EXPECT_GT(image->Picture->Width(), 0) << win::ToUtf8(name);
        EXPECT_EQ(image->Picture->Width(), image->Width()) << win::ToUtf8(name);
        EXPECT_EQ(image->Picture->Height(), image->Height()) << win::ToUtf8(name);
    }
    // The pages fill the notebook.
    TImage* page = Image(u"Image_EQ_Background");
    EXPECT_EQ(page->Width(), form->Notebook_App->Width());
    EXPECT_EQ(page->Height(), form->Notebook_App->Height());
}

// The region file that cuts the window is the background's shape: its
// rectangles hold exactly the background's opaque pixels.
TEST_F(RenderV1Test, TheRegionFileFollowsTheBackgroundsShape) {
    const fs::path skin = fs::path(VELQUIN_BINARY_DIR) / "bin" / "Skin" / "Compact" / "AppMain";
    std::ifstream file(skin / "App_Background.rgn", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    RGNDATAHEADER header;
    ASSERT_TRUE(MAIN_FORM::Read_RegionHeader(bytes, header));
    const QImage background(QString::fromStdString((skin / "App_Background.png").string()));
    ASSERT_EQ(background.size(), QSize(800, 500));
    EXPECT_EQ(std::vector<long>({long(header.rcBound.left), long(header.rcBound.top), long(header.rcBound.right),
                                 long(header.rcBound.bottom)}),
              std::vector<long>({0, 0, 800, 500}));
    std::vector<RECT> rects(header.nCount);
    std::memcpy(rects.data(), bytes.data() + header.dwSize, rects.size() * sizeof(RECT));
    auto inside = [&](int x, int y) {
        for (const RECT& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    int corners = 0;
    for (int y = 0; y < background.height(); ++y)
        for (int x = 0; x < background.width(); ++x) {
            const bool opaque = qAlpha(background.pixel(x, y)) >= 128;
            corners += !opaque;
            ASSERT_EQ(inside(x, y), opaque) << x << "," << y;
        }
    EXPECT_GT(corners, 0) << "the rounded corners lie outside";
}

// In both languages and both device states each label's text is the
// language's own and fits its label, and no two of the window's labels share
// a pixel.
TEST_F(RenderV1Test, CaptionsFitAndDoNotOverlapInBothLanguages) {
    const char16_t* labels[] = {u"Label_App_Save_Button", u"Label_App_Load_Button", u"Label_App_Setting_Button",
                                u"Label_App_Device_Status", u"Label_EQ_Last_Profile"};
    std::vector<TLabel*> all;
    for (const char16_t* name : kCaptions) all.push_back(Label(name));
    for (const char16_t* name : labels) all.push_back(Label(name));
    for (const char16_t* language : {u"English", u"German"})
        for (bool active : {false, true}) {
            SCOPED_TRACE(win::ToUtf8(language) + (active ? " active" : " inactive"));
            g_LanguageName = language;
            ASSERT_EQ(g_AppMainMgr.Select_Language_UI(), 0);
            g_AppMainMgr.Set_DeviceStatus_UI(active);
            EXPECT_EQ(Label(u"Label_App_Device_Status")->Caption(),
                      g_LanguageMgr.Get_ComponentText(language, active ? u"Text_Device_Active" : u"Text_Device_Unactive",
                                                      u"AppMain"));
            for (TLabel* label : all) {
                SCOPED_TRACE(win::ToUtf8(label->Name()));
                const std::u16string name = label->Name();
                const bool caption = std::find(std::begin(kCaptions), std::end(kCaptions), name) != std::end(kCaptions);
                // The text is this language's own entry, not one another left.
                if (name != u"Label_App_Device_Status" && name != u"Label_EQ_Last_Profile") {
                    const std::u16string own =
                        g_LanguageMgr.Get_ComponentText(language, name, caption ? u"Group_Caption" : u"AppMain");
                    EXPECT_FALSE(own.empty());
                    EXPECT_EQ(label->Caption(), own);
                }
                EXPECT_LE(TextWidth(label), label->Width());
                EXPECT_LE(QFontMetrics(label->Font->ToQFont()).height(), label->Height() + 2);
                EXPECT_GE(label->Left(), 0);
                EXPECT_LE(label->Left() + label->Width(), form->ClientWidth());
                if (caption) {
                    EXPECT_LT(label->Left() + label->Width(), form->Notebook_App->Left()) << "in the page list";
                    // The shared entry's size is the type-2 window's: the row keeps its own.
                    EXPECT_EQ(label->Width(), Label(u"Label_LED_Caption")->Width()) << "a press lands over the row";
                }
            }
            for (std::size_t i = 0; i < all.size(); ++i)
                for (std::size_t j = i + 1; j < all.size(); ++j) {
                    const QRect a(all[i]->Left, all[i]->Top, all[i]->Width, all[i]->Height);
                    const QRect b(all[j]->Left, all[j]->Top, all[j]->Width, all[j]->Height);
                    EXPECT_FALSE(a.intersects(b))
                        << win::ToUtf8(all[i]->Name()) << " and " << win::ToUtf8(all[j]->Name());
                }
            Draw("main_window_v1_" + win::ToUtf8(language) + (active ? "_active" : "_inactive") + ".png");
        }
}

// Each page once, selected as a press on its caption selects it: the page
// shown is the caption's, the caption lit in the accent and the others not,
// the background the skin's and not the window's grey.
TEST_F(RenderV1Test, EveryPageWithItsCaptionSelected) {
    g_ProgramMgr.m_IsDeviceActive = true;
    g_AppMainMgr.Set_DeviceStatus_UI(true);
    g_AppMainMgr.Select_Group(-1, kGroups[0]);
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        SCOPED_TRACE(win::ToUtf8(kPages[i]));
        g_AppMainMgr.Select_Group(g_AppMainMgr.Get_SelectGroup(), kGroups[i]);
        EXPECT_EQ(form->Notebook_App->ActivePage(), kPages[i]);
        const QImage image = Draw("main_window_v1_" + win::ToUtf8(kPages[i]) + ".png");
        ASSERT_EQ(image.width(), 800);
        ASSERT_EQ(image.height(), 500);
        // Dark skin colours where Qt would show its grey: the title strip,
        // the page list, the page.
        for (QPoint p : {QPoint(300, 24), QPoint(100, 420), QPoint(740, 420)})
            EXPECT_LT(qGray(image.pixel(p)), 50) << p.x() << "," << p.y();
        for (std::size_t c = 0; c < std::size(kCaptions); ++c) {
            TLabel* caption = Label(kCaptions[c]);
            EXPECT_EQ(caption->Width, 200) << win::ToUtf8(kCaptions[c]) << ": selected or not, its row's width";
            // The brightest accent-blue pixel of the caption's text.
            bool lit = false, light = false;
            for (int y = caption->Top; y < caption->Top + caption->Height; ++y)
                for (int x = caption->Left; x < caption->Left + TextWidth(caption); ++x) {
                    const QRgb p = image.pixel(x, y);
                    lit |= qBlue(p) > 200 && qRed(p) < 120;
                    light |= qGray(p) > 150;
                }
            EXPECT_EQ(lit, c == i) << win::ToUtf8(kCaptions[c]);
            EXPECT_TRUE(lit || light) << win::ToUtf8(kCaptions[c]) << ": readable on the background";
        }
    }
}

}  // namespace
}  // namespace velquin::test
