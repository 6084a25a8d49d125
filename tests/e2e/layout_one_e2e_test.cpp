// The type-1 window as a user sees it in the compact skin: the skin's
// background and title buttons on the screen, a press on each page caption
// showing that page with its caption lit, and the device-status text
// following the device. Each page's screenshot is kept in renders/ of the
// build folder for a look. A lighting mode chosen on a settings file that
// lacked its section is kept.
#include <fstream>
#include <string>

#include "app_fixture.h"
#include "skin_places.h"

namespace {

using namespace velquin::test;
using namespace velquin::test::e2e;

struct Page {
    const char* caption;
    const char* group;
    const char* file;
};
// The page list, top to bottom, with each caption's group id.
const Page kPages[] = {
    {"Label_EQ_Caption", "10", "eq"},           {"Label_SoundField_Caption", "9", "sound_field"},
    {"Label_Mic_Caption", "2", "mic"},          {"Label_Surround_Caption", "7", "surround"},
    {"Label_Enc_Caption", "3", "enc"},          {"Label_Magician_Caption", "8", "voice"},
    {"Label_LED_Caption", "11", "led"},
};
// Where the window places its captions: one every 44 px from y 80, at x 48.
constexpr int kCaptionX = 48, kCaptionY = 80, kCaptionStep = 44, kCaptionHeight = 18;

class LayoutOneEndToEnd : public AppEndToEnd {
protected:
    void SetUp() override {
        AppEndToEnd::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
        SetIni("SetupLayout.ini", "MainForm_UI_Type", "1");
        // The current skin, and the one whose region file cuts the window.
        SetIni("SetupLayout.ini", "DefaultSkin", "Compact");
        SetIni("SetupLayout.ini", "AppSkin", "Compact");
    }
    InstalledLooks Looks() const { return InstalledLooks(m_Folder / "Skin", "Compact"); }
    // Whether some pixel of the caption's first text column range is in the
    // accent (the selected look) on the screen.
    bool Lit(const QImage& screen, int row) const {
        const QImage area = Area(screen, kCaptionX, kCaptionY + kCaptionStep * row, 60, kCaptionHeight);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QRgb p = area.pixel(x, y);
                if (qBlue(p) > 200 && qRed(p) < 120) return true;
            }
        return false;
    }
    // The brightest grey of a client rectangle on the screen.
    int Brightest(const QImage& screen, int x, int y, int w, int h) const {
        const QImage area = Area(screen, x, y, w, h);
        int best = 0;
        for (int py = 0; py < area.height(); ++py)
            for (int px = 0; px < area.width(); ++px) best = std::max(best, qGray(area.pixel(px, py)));
        return best;
    }
    static void Keep(const QImage& screen, const std::string& name) {
        const fs::path out = fs::path(VELQUIN_BINARY_DIR) / "renders";
        fs::create_directories(out);
        screen.save(QString::fromStdString((out / ("e2e_v1_" + name + ".png")).string()));
    }
};

// The window is the skin's: its title strip, lettering and buttons are the
// compact skin's pictures, not Qt's grey; its captions are readable on it.
TEST_F(LayoutOneEndToEnd, TheWindowShowsTheSkinnedFrame) {
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    EXPECT_EQ(Size(), std::make_pair(800, 500));
    const QImage screen = SettledScreen("frame");
    ASSERT_FALSE(screen.isNull());
    const InstalledLooks looks = Looks();
    // The lettering part of the background picture, as drawn.
    const QImage background = looks.SkinPicture("Image_App_Background", 2);
    ASSERT_FALSE(background.isNull());
    EXPECT_TRUE(Shows(screen, 0, 0, background.copy(0, 0, 220, 46))) << "the title strip is the skin's";
    // The entries place the buttons on the window itself, not on a page. The
    // Save button's top rows lie above its caption.
    const Box close = looks.SkinBox("Image_App_Close_Button");
    EXPECT_TRUE(Shows(screen, close.x, close.y - kPageTop, looks.SkinPicture("Image_App_Close_Button", 2)));
    const Box save = looks.SkinBox("Image_App_Save_Button");
    EXPECT_TRUE(Shows(screen, save.x, save.y - kPageTop, looks.SkinPicture("Image_App_Save_Button", 2).copy(0, 0, save.w, 5)));
    // Every caption is drawn light (or, the selected one, in the accent) on
    // the dark list.
    for (int row = 0; row < 7; ++row) {
        EXPECT_TRUE(Lit(screen, row) || Brightest(screen, kCaptionX, kCaptionY + kCaptionStep * row, 60, kCaptionHeight) > 150)
            << kPages[row].caption;
        EXPECT_LT(qGray(Area(screen, 30, kCaptionY + kCaptionStep * row + 9, 1, 1).pixel(0, 0)), 60)
            << kPages[row].caption << ": dark beside it";
    }
    Keep(screen, "start");
    CloseApp(app);
}

// A press on a caption selects its page: the group is remembered, the
// caption is lit alone and the page area changes to that page.
TEST_F(LayoutOneEndToEnd, EachCaptionShowsItsPage) {
    ASSERT_EQ(IniValue("AppConfig-V1.ini", "AppMain_Group_SaveType"), "1");
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    QImage last = SettledScreen("start");
    for (int row = 0; row < 7; ++row) {
        const Page& page = kPages[row];
        SCOPED_TRACE(page.caption);
        Click(kCaptionX + 6, kCaptionY + kCaptionStep * row + kCaptionHeight / 2);
        EXPECT_TRUE(WaitFor([&] { return IniValue("AppConfig-V1.ini", "AppMain_LastSelectGroup") == page.group; },
                            5000))
            << IniValue("AppConfig-V1.ini", "AppMain_LastSelectGroup");
        ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return Lit(s, row); }));
        const QImage screen = SettledScreen(page.file);
        ASSERT_FALSE(screen.isNull());
        for (int other = 0; other < 7; ++other) EXPECT_EQ(Lit(screen, other), other == row) << kPages[other].caption;
        if (row > 0) {
            EXPECT_GT(Difference(Area(last, 384, 60, 400, 424), Area(screen, 384, 60, 400, 424)), 0.002)
                << "the page area shows another page";
        }
        Keep(screen, page.file);
        last = screen;
    }
    CloseApp(app);
}

// The status label under the page list shows the device's state: it changes
// when the device goes and again when it comes back.
TEST_F(LayoutOneEndToEnd, TheDeviceStatusFollowsTheDevice) {
    Program app;
    ASSERT_TRUE(StartApp(app)) << app.Err();
    auto status = [&](const QImage& s) { return Area(s, 40, 448, 300, 28); };
    const QImage active = status(SettledScreen("active"));
    ASSERT_FALSE(active.isNull());
    EXPECT_GT(Brightest(SettledScreen("active"), 40, 448, 300, 28), 150) << "the active text is drawn";
    ASSERT_EQ(Sim({"unplug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kRemoved, 1)) << app.Err();
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Difference(active, status(s)) > 0.01; }));
    const QImage inactive = status(SettledScreen("inactive"));
    ASSERT_EQ(Sim({"plug", "E1E5", "5105"}), 0);
    ASSERT_TRUE(app.WaitForCount(kReady, 2)) << app.Err();
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Difference(inactive, status(s)) > 0.01; }));
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return Difference(active, status(s)) == 0; }));
    CloseApp(app);
}

}  // namespace

namespace {

// The radio of Single on the lighting page; its dot is the accent when on.
constexpr int kSingleX = 410, kSingleY = 212;

class LayoutOneLighting : public LayoutOneEndToEnd {
protected:
    bool On(const QImage& screen) const {
        const QImage area = Area(screen, kSingleX - 6, kSingleY - 6, 12, 12);
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (qBlue(area.pixel(x, y)) > 200 && qRed(area.pixel(x, y)) < 120) return true;
        return false;
    }
    void ShowLighting() { Click(kCaptionX + 6, kCaptionY + kCaptionStep * 6 + kCaptionHeight / 2); }
};

// A file of an older version without [LED_Setting]: the mode chosen reaches
// the chip, the file gets the key, and the next start shows it.
TEST_F(LayoutOneLighting, AModeChosenIsKeptByAFileThatLackedItsSection) {
    const fs::path config = m_Folder / "AppConfig-V1.ini";
    std::string text = ReadFile(config.string());
    ASSERT_NE(text.find("\n[LED_Setting]"), std::string::npos);
    text.erase(text.find("\n[LED_Setting]") + 1);
    std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
    {
        Program app;
        ASSERT_TRUE(StartApp(app)) << app.Err();
        ShowLighting();
        ASSERT_TRUE(WaitForScreen([&](const QImage& s) { return !On(s); }));
        Click(kSingleX, kSingleY);
        EXPECT_TRUE(WaitFor([&] { return (Reg(0x434) & 0xF0) == 0x40 && (Reg(0x435) & 0xF0) == 0x40; }))
            << std::hex << Reg(0x434) << " " << Reg(0x435);
        EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return On(s); }));
        EXPECT_TRUE(WaitFor([&] { return IniValue("AppConfig-V1.ini", "LED_LastMode") == "1"; })) << app.Err();
        EXPECT_EQ(app.Count("ERROR! (ret = 3)"), 0) << app.Err();
        CloseApp(app);
    }
    const std::string kept = ReadFile(config.string());
    EXPECT_NE(kept.find("\r\n[LED_Setting]\r\nLED_LastMode=1\r\n"), std::string::npos) << kept;
    EXPECT_GT(kept.find("\r\n[LED_Setting]\r\n"), kept.find("\r\n[LED_ColorMap]\r\n")) << "added at the end";
    Program again;
    ASSERT_TRUE(StartApp(again)) << again.Err();
    ShowLighting();
    EXPECT_TRUE(WaitForScreen([&](const QImage& s) { return On(s); }));
    CloseApp(again);
}

}  // namespace
