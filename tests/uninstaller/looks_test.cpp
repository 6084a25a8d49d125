// The uninstaller's window and its notice as a user sees them, in every
// shipped skin that dresses it and both languages: each page saved to
// renders/looks/ and every caption checked (tests/support/caption_check.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/caption_check.h"
#include "tests/support/files.h"
#include "tests/support/render_compare.h"
#include "tests/uninstaller/window_fixture.h"

namespace {

using namespace uninstaller_test;

class UninstallerLooks : public WindowTest {
protected:
    // The skins of the program folder whose setting file dresses the window.
    static std::vector<std::string> DressingSkins() {
        std::vector<std::string> skins;
        for (const char* skin : {"Default", "Compact"}) {
            const std::string ini =
                velquin::test::ReadText(fs::path(VELQUIN_BINARY_DIR) / "bin" / "Skin" / skin / "SkinSetting.ini");
            if (ini.find("[Uninstall]") != std::string::npos) skins.push_back(skin);
        }
        return skins;
    }
    // The window made as the program makes it, then dressed in the skin and
    // language as its start would have dressed it with a layout naming them.
    void Make(const std::string& skin, const std::string& language) {
        delete AdjustForm;
        delete SHARED_FORMS::InfoForm;
        delete form;
        AdjustForm = nullptr;
        SHARED_FORMS::InfoForm = nullptr;
        MakeAll();
        ASSERT_TRUE(form->m_IsInitOK);
        form->m_SkinName = win::FromUtf8(skin);
        form->m_LanguageName = win::FromUtf8(language);
        form->m_LanguageFilePath =
            win::UnmapPath(fs::path(VELQUIN_BINARY_DIR) / "bin" / "Language" / language / "Language.ini");
        ASSERT_EQ(form->m_LanguageMgr.Load_Languages(form->m_LanguageName, form->m_LanguageFilePath,
                                                     {u"Uninstall", u"Uninstall_InformationDlg"}, nullptr, 0),
                  0);
        form->ApplyMainFormSkin(form->m_SkinFolderPath, form->m_SkinName, u"Uninstall");
        form->ApplyMainFormLanguage(form->m_LanguageName, u"Uninstall");
        ASSERT_EQ(form->CreatePngImage(form->m_SkinFolderPath, form->m_SkinName), 0);
        form->Show();
    }
    velquin::test::LooksLog m_Looks{fs::path(VELQUIN_BINARY_DIR) / "renders" / "looks"};
};

TEST_F(UninstallerLooks, EveryPageAndTheNoticeInEverySkinAndBothLanguages) {
    const std::vector<std::string> skins = DressingSkins();
    ASSERT_FALSE(skins.empty());
    for (const std::string& skin : skins)
        for (const char* language : {"English", "German"}) {
            SCOPED_TRACE(skin + " " + language);
            Make(skin, language);
            const std::string prefix = "uninstaller_" + skin + "_" + language;
            m_Looks.Look(form, prefix + "_confirm");
            // The pages reach the window's foot (its last row is the frame's
            // line): no strip of the window's background below them, with a
            // second rounded edge.
            EXPECT_GE(form->Notebook_Uninstall->Top + form->Notebook_Uninstall->Height, form->ClientHeight - 1);
            // A press on Uninstall under the device condition: its notice is
            // looked at under the render's name.
            const auto noticeOfPress = [&](const char16_t* condition, const std::string& render) {
                form->m_ApplicationFolderPath.Uninstall_CheckHardwareDevice = condition;
                bool noticed = false;
                vcl::test::SetModalHandler([&](TForm* f) {
                    noticed = true;
                    m_Looks.Look(f, prefix + render);
                    f->Close();
                });
                form->Image_Uninstall_ButtonMouseDown(nullptr, mbLeft, {}, 0, 0);
                form->Image_Uninstall_ButtonMouseUp(nullptr, mbLeft, {}, 0, 0);
                vcl::test::SetModalHandler(nullptr);
                EXPECT_TRUE(noticed) << render;
            };
            // The device must be present and none is.
            noticeOfPress(u"1", "_notice");
            // The device must be gone and one is there.
            ASSERT_TRUE(machine.Plug(0xE1E5, 0x5105, {}));
            noticeOfPress(u"2", "_notice_remove");
            machine.Unplug(0xE1E5, 0x5105);
            form->Notebook_Uninstall->PageIndex = 1;
            form->ShowProgress(40);
            m_Looks.Look(form, prefix + "_progress");
            TMessage done;
            done.Msg = WM_UNINSTALL_DONE;
            done.WParam = 0xF0000003u;
            form->WndProc(done);
            m_Looks.Look(form, prefix + "_failed");
            // What stayed, named under the reason, each path as it reads.
            form->m_NotRemoved = {u"C:\\Program Files (x86)\\Velquin Audio\\AppConfig-V2.ini"};
            bool notRemovedShown = false;
            vcl::test::SetModalHandler([&](TForm* f) {
                notRemovedShown = true;
                m_Looks.Look(f, prefix + "_notice_not_removed");
                // The failed page's text stays under the notice.
                const int left = (form->ClientWidth - f->Width) / 2;
                TLabel* failed = form->Label_UninstallSuccess_Msg;
                EXPECT_GE(failed->Left(), left);
                EXPECT_LE(failed->Left + failed->Width, left + f->Width);
                f->Close();
            });
            SendMessageW(form->Handle(), WM_UNINSTALL_NOT_REMOVED, 0, 0);
            vcl::test::SetModalHandler(nullptr);
            EXPECT_TRUE(notRemovedShown);
            Make(skin, language);
            form->Notebook_Uninstall->PageIndex = 1;
            done.WParam = 0;
            form->WndProc(done);
            m_Looks.Look(form, prefix + "_done");
        }
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

// The comparison with the references sees one picture control moved by a
// pixel or drawn in the wrong place of its siblings' order. Not while
// references are recorded: it would record the moved picture.
TEST_F(UninstallerLooks, TheReferenceComparisonSeesAPictureMovedByAPixelOrRestacked) {
    if (const char* record = std::getenv("VELQUIN_LOOKS_RECORD"); record && std::string(record) == "1")
        GTEST_SKIP() << "references are being recorded";
    const std::string skin = DressingSkins().at(0);
    Make(skin, "English");
    const std::string name = "uninstaller_" + skin + "_English_confirm";
    const fs::path diffs = fs::path(VELQUIN_BINARY_DIR) / "renders" / "looks";
    const auto differs = [&] {
        Application->ProcessMessages();
        return velquin::test::CheckAgainstReference(vcl::test::Render(form), name, diffs);
    };
    ASSERT_EQ(differs(), std::nullopt) << "the window as it is made is its reference";
    TImage* button = form->Image_Uninstall_Button;
    ASSERT_TRUE(button->Showing());
    button->Left = button->Left + 1;
    EXPECT_NE(differs(), std::nullopt) << "moved by a pixel";
    button->Left = button->Left - 1;
    EXPECT_EQ(differs(), std::nullopt) << "back in its place";
    button->SendToBack();
    EXPECT_NE(differs(), std::nullopt) << "drawn under its siblings";
}

}  // namespace
