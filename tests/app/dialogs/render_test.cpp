// The four dialogs in the shipped skins and both languages, drawn to PNG
// files in the build folder (renders/) for a look: every designed picture
// comes from the skin at its own size, every caption fits and lies on a
// plain part of its picture, and the rounded corners are cut away.
#include <QImage>

#include "tests/app/dialogs/dialog_fixture.h"
#include "tests/support/caption_check.h"

namespace {

using namespace dialogs_test;
namespace fs = std::filesystem;

class RenderTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        const fs::path bin = fs::path(VELQUIN_BINARY_DIR) / "bin";
        g_SkinFolderPath = U(bin / "Skin");
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", kSections, nullptr, 0), 0);
        for (const char16_t* language : {u"English", u"German"})
            ASSERT_EQ(g_LanguageMgr.Load_Languages(language, U(bin / "Language" / language / "Language.ini"),
                                                   kSections, nullptr, 0),
                      0);
        g_ApplicationFolderPath.MultiLanguageFolderMap = {{u"English", u"English"}, {u"German", u"Deutsch"}};
        g_ApplicationFolderPath.AppFileName = u"VelquinApp_x32.exe";
        fs::create_directories(Out());
    }
    static fs::path Out() { return fs::path(VELQUIN_BINARY_DIR) / "renders"; }

    // Shows the dialog in the skin and language and draws it while it is up.
    QImage Draw(TForm* form, const std::string& skin, const std::string& language) {
        g_SkinName = win::FromUtf8(skin);
        g_LanguageName = win::FromUtf8(language);
        QImage image;
        ShowModal(form, [&](TForm* f) {
            image = vcl::test::Render(f);
            const std::string file = "dialog_" + win::ToUtf8(f->Name()) + "_" + skin + "_" + language + ".png";
            EXPECT_TRUE(vcl::test::SaveRender(f, U(Out() / file)));
            Check(f);
        });
        return image;
    }
    // Every picture the skin dresses has its file's size; the captions and
    // the corners as the looks check sees them.
    void Check(TForm* form) {
        for (int i = 0; i < form->ControlCount(); ++i) {
            TControl* c = form->Controls(i);
            const std::string name = win::ToUtf8(c->Name());
            if (auto* image = dynamic_cast<TImage*>(c)) {
                EXPECT_EQ(image->Picture->Width(), image->Width()) << name;
                EXPECT_EQ(image->Picture->Height(), image->Height()) << name;
            }
        }
        std::vector<std::string> faults = velquin::test::CaptionFaults(form, win::ToUtf8(form->Name()));
        for (std::string& f : velquin::test::CornerFaults(form, win::ToUtf8(form->Name()))) faults.push_back(f);
        std::string all;
        for (const std::string& f : faults) all += f + "\n";
        EXPECT_TRUE(faults.empty()) << all;
    }
};

TEST_F(RenderTest, EveryDialogInBothSkinsAndLanguages) {
    TForm* forms[] = {Make(InfoForm), Make(WarningForm), Make(SettingForm), Make(ColorForm)};
    ColorForm->m_Color = 0x27B4E8;
    for (const char* skin : {"Default", "Compact"})
        for (const char* language : {"English", "German"})
            for (TForm* form : forms) {
                SCOPED_TRACE(win::ToUtf8(form->Name()) + " " + skin + " " + language);
                const QImage image = Draw(form, skin, language);
                ASSERT_FALSE(image.isNull());
            }
    EXPECT_EQ(InfoForm->Label_InfoText_Msg->Caption(), u"Dieses Gerät unterstützt das nicht.");
    EXPECT_FALSE(ColorForm->m_PalettePicture.Empty());
}

}  // namespace
