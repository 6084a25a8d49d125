// The installer's start: the command line, the start-with-Windows value of
// the layout, a start that cannot complete, and the pages as drawn.
#include <stdexcept>

#include "tests/installer/window/window_fixture.h"

namespace installer_window_test {
namespace {

TEST(InstallerCommandLine, EveryArgumentIsLoggedInOrderAndLongOnesAreCut) {
    const std::u16string longArgument(300, u'x');
    win::DebugCapture log;
    INSTALLER::Log_Arguments({u"Z:\\setup\\Velquin_Setup_x32", u"", u"-ide", longArgument});
    const std::vector<std::u16string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], u"ParamStr(0) = Z:\\setup\\Velquin_Setup_x32\n");
    EXPECT_EQ(lines[1], u"ParamStr(1) = \n");
    EXPECT_EQ(lines[2], u"ParamStr(2) = -ide\n");
    EXPECT_LE(lines[3].size(), 255u);
    EXPECT_EQ(lines[3].rfind(u"ParamStr(3) = xxx", 0), 0u);
}

TEST(InstallerCommandLine, TheDeveloperSwitchInAnyLetterCaseAnywhere) {
    struct Case {
        std::vector<std::u16string> arguments;
        bool ide;
    };
    for (const Case& c : {Case{{u"p", u"-IDE"}, true}, Case{{u"p", u"-ide"}, true}, Case{{u"p", u"x", u"-Ide"}, true},
                          Case{{u"p", u"-IDE", u"-IDE"}, true}, Case{{u"p", u"/IDE"}, false},
                          Case{{u"p", u"-IDE2"}, false}, Case{{u"p", u"IDE"}, false}, Case{{u"p", u""}, false},
                          Case{{u"-IDE"}, false}, Case{{u"p", u" -IDE"}, false}})
        EXPECT_EQ(INSTALLER::Has_IdeSwitch(c.arguments), c.ide) << win::ToUtf8(c.arguments.back());
}

TEST(InstallerLayout, TheStartWithWindowsChoiceReadsAsADecimalNumber) {
    struct Case {
        const char16_t* value;
        bool on;
    };
    for (const Case& c : {Case{u"1", true}, Case{u"2", true}, Case{u"-1", true}, Case{u"  1", true},
                          Case{u"+3x", true}, Case{u"0", false}, Case{u"", false}, Case{u"on", false},
                          Case{u"0x1", false}, Case{u"00", false}, Case{u"-", false}, Case{u"1 0", true}})
        EXPECT_EQ(INSTALLER::Read_BootStartChoice(c.value), c.on) << win::ToUtf8(c.value);
}

class InstallerStart : public WindowTest {};

TEST_F(InstallerStart, TheBoxShowsTheLayoutsChoiceAtStart) {
    for (const char* value : {"0", " 2"}) {
        delete AdjustForm;
        delete SHARED_FORMS::InfoForm;
        delete m_Form;
        m_Form = nullptr;
        vcl::test::Reset();
        SetLayout("Boot_StartAPP_OnOff", value);
        TTestMainForm* f = Make();
        const bool on = std::string(value) != "0";
        EXPECT_EQ(f->m_IsBootStart, on);
        EXPECT_EQ(Face(f->Image2S_BootStart_CheckBox), SkinPicture(on ? "CheckBox_On.png" : "CheckBox_Off.png"));
    }
}

TEST_F(InstallerStart, AMissingLanguageEndsTheStartWithItsMessageAndNoWindow) {
    fs::remove_all(m_Folder / "Language" / "German");
    TTestMainForm* f = Make();
    EXPECT_FALSE(f->m_IsInitOK);
    const auto boxes = vcl::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, u"***** Open language INI file ERROR! *****\n");
    // The first show ends the message loop.
    Application->Run();
    EXPECT_FALSE(f->Visible() && !Application->Terminated());
}

TEST_F(InstallerStart, AMissingIconEndsTheStartBeforeAnyWindow) {
    fs::remove(m_Folder / "DeviceActive.ico");
    EXPECT_ANY_THROW(Application->CreateForm(m_Form));
    EXPECT_EQ(m_Form, nullptr);
}

TEST_F(InstallerStart, ALanguageIndexOutsideTheListIsRefusedAndChangesNothing) {
    TTestMainForm* f = Make();
    f->ComboBox_Select_Language->ItemIndex = -1;
    try {
        f->ComboBox_Select_LanguageChange(f->ComboBox_Select_Language);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(f->m_LanguageName, u"English");
    EXPECT_EQ(f->Label_Install_Button->Caption(), u"Install");
}

TEST_F(InstallerStart, ThePagesAsDrawn) {
    // For a look at the window: each page in both languages, as PNGs in renders/.
    TTestMainForm* f = Make();
    const fs::path out = fs::path(VELQUIN_BINARY_DIR) / "renders";
    fs::create_directories(out);
    for (int language = 0; language < 2; ++language) {
        f->ComboBox_Select_Language->ItemIndex = language;
        f->ComboBox_Select_Language->OnChange(f->ComboBox_Select_Language);
        for (int page = 0; page < 3; ++page) {
            f->Notebook_Install->PageIndex = page;
            const std::string file = "installer_page" + std::to_string(page) + "_" + std::to_string(language) + ".png";
            EXPECT_TRUE(vcl::test::SaveRender(f, U(out / file)));
        }
    }
    f->Notebook_Install->PageIndex = 0;
    SHARED_FORMS::InfoForm->Show();
    EXPECT_TRUE(vcl::test::SaveRender(SHARED_FORMS::InfoForm, U(out / "installer_notice.png")));
}

}  // namespace
}  // namespace installer_window_test
