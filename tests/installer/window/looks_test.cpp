// The installer's window and its notices as a user sees them, in every
// shipped skin that dresses it and both languages: each page saved to
// renders/looks/ and every caption checked (tests/support/caption_check.h).
#include "tests/installer/window/window_fixture.h"
#include "tests/support/caption_check.h"

namespace installer_window_test {
namespace {

class InstallerLooks : public WindowTest {
protected:
    // The notice that a press on Install brings up, looked at while it is up.
    void LookAtNotice(TTestMainForm* f, const std::string& name) {
        bool shown = false;
        vcl::test::SetModalHandler([&](TForm* notice) {
            shown = true;
            m_Looks.Look(notice, name);
            notice->Close();
        });
        Click(f->Image_Install_Button);
        vcl::test::SetModalHandler(nullptr);
        EXPECT_TRUE(shown) << name;
    }
    // A fresh window of the program in the skin, switched to the language
    // by its own choice box.
    TTestMainForm* Fresh(const std::string& skin, int language) {
        delete AdjustForm;
        delete SHARED_FORMS::InfoForm;
        delete m_Form;
        AdjustForm = nullptr;
        SHARED_FORMS::InfoForm = nullptr;
        m_Form = nullptr;
        SetLayout("DefaultSkin", skin);
        TTestMainForm* f = Make();
        if (language != f->ComboBox_Select_Language->ItemIndex()) {
            f->ComboBox_Select_Language->ItemIndex = language;
            f->ComboBox_Select_Language->OnChange(f->ComboBox_Select_Language);
        }
        return f;
    }
    velquin::test::LooksLog m_Looks{fs::path(VELQUIN_BINARY_DIR) / "renders" / "looks"};
};

TEST_F(InstallerLooks, EveryPageAndNoticeInEverySkinAndBothLanguages) {
    int dressed = 0;
    for (const char* skin : {"Default", "Compact"}) {
        if (ReadText(m_Folder / "Skin" / skin / "SkinSetting.ini").find("[Install]") == std::string::npos) continue;
        ++dressed;
        for (int language : {0, 1}) {
            const std::string prefix = std::string("installer_") + skin + (language ? "_German" : "_English");
            SCOPED_TRACE(prefix);
            TTestMainForm* f = Fresh(skin, language);
            m_Looks.Look(f, prefix + "_choice");
            CreateKey(INSTALLER::kUninstallKeyPath);
            LookAtNotice(f, prefix + "_notice_installed");
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, INSTALLER::kUninstallKeyPath);
            f->m_ApplicationFolderPath.Install_CheckHardwareDevice = u"1";
            LookAtNotice(f, prefix + "_notice_insert");
            ASSERT_TRUE(machine.Plug(::sim::kVendorId, ::sim::kProductId5, {}));
            f->m_ApplicationFolderPath.Install_CheckHardwareDevice = u"2";
            LookAtNotice(f, prefix + "_notice_remove");
            machine.Unplug(::sim::kVendorId, ::sim::kProductId5);
            f->m_ApplicationFolderPath.Install_CheckHardwareDevice = u"0";
            f->m_FailStart = true;
            LookAtNotice(f, prefix + "_notice_error");
            f->m_FailStart = false;

            Click(f->Image_Install_Button);
            f->ShowProgress(40);
            Application->ProcessMessages();
            m_Looks.Look(f, prefix + "_progress");
            // A device left off: the plug notice comes up over the done page
            // and covers its text.
            bool plugShown = false;
            vcl::test::SetModalHandler([&](TForm* notice) {
                plugShown = true;
                m_Looks.Look(notice, prefix + "_notice_plug");
                const int left = (f->ClientWidth - notice->Width) / 2;
                EXPECT_GE(f->Label_InstallSuccess_Msg->Left(), left);
                EXPECT_LE(f->Label_InstallSuccess_Msg->Left + f->Label_InstallSuccess_Msg->Width, left + notice->Width);
                notice->Close();
            });
            f->m_DevicesLeftDisabled = 1;
            Result(0);
            m_Looks.Look(f, prefix + "_done");
            Application->ProcessMessages();
            vcl::test::SetModalHandler(nullptr);
            EXPECT_TRUE(plugShown);

            f = Fresh(skin, language);
            Click(f->Image_Install_Button);
            Result(0xF0000003u);
            m_Looks.Look(f, prefix + "_failed");
        }
    }
    EXPECT_GT(dressed, 0);
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

}  // namespace
}  // namespace installer_window_test
