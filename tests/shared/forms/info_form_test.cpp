// The setup programs' notice dialog: its design per program, the looks it
// takes from the main form's skin and language, visibility, size at show,
// OK and the drag.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/testing.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "platform/vcl/vcl.h"
#include "shared/forms/info_form.h"
#include "shared/forms/setup_running_notice.h"
#include "shared/install/install_mgr.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/system_root.h"

namespace {

namespace fs = std::filesystem;
using SHARED_FORMS::TInfoForm;
using velquin::test::U;
using velquin::test::WritePng;
using velquin::test::WriteText;

// Builds the notice dialog over a main form whose skin and language are written to files for the
// test, then reads the controls back or operates the dialog while it is shown. In most tests Looks
// writes and loads the files, Make creates the main form and then the dialog, and a modal handler
// plays the user, since ShowModal does not return before the dialog closes. The last test lets
// Show_SetupRunningNotice do all this from a folder on disk, with no main form. The sections
// listed here are the ones both managers are asked to load.
const std::vector<std::u16string> kSections = {u"Install", u"Install_InformationDlg"};

// A main window that hands its looks to its dialogs.
class TLooksForm : public TForm, public SHARED_FORMS::IFormLooksSource {
public:
    explicit TLooksForm(TComponent* owner) : TForm(owner) {}
    // Hands out a copy of the struct, but the manager pointers in it still lead to the fixture's
    // own managers.
    SHARED_FORMS::_FORM_LOOKS Get_FormLooks() const override { return m_Looks; }
    SHARED_FORMS::_FORM_LOOKS m_Looks;
};

// The managers are members and so outlive both forms, which TearDown deletes before the fixture
// itself goes. The files lie under the root that the base class provides.
class InfoFormTest : public velquin::test::SystemRootTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        // The picture cache is shared by the whole program, so it is emptied on both sides of a
        // test; a picture kept from an earlier one must not stand in for a file written now.
        SKIN_MGR::PictureCache().Clear();
    }
    void TearDown() override {
        delete SHARED_FORMS::InfoForm;
        delete m_Main;
        SKIN_MGR::PictureCache().Clear();
        vcl::test::Reset();
    }
    // Skin "Test" with pictures of the given sizes, language "English".
    void Looks(const std::string& skinIni, const std::string& languageIni,
               const std::vector<std::pair<std::string, std::pair<int, int>>>& pictures = {}) {
        const fs::path skin = Root() / "Skin" / "Test";
        // The pictures are written before the skin is loaded, so the files its entries name exist
        // by then.
        for (const auto& [file, size] : pictures) WritePng(skin / file, size.first, size.second);
        WriteText(skin / "SkinSetting.ini", skinIni);
        // A failed assertion here leaves only this helper, not the test that called it, so further
        // failures may follow from looks that were never loaded.
        ASSERT_EQ(m_Skins.Load_Skins(U(Root() / "Skin"), u"SkinSetting.ini", kSections, nullptr, 0), 0);
        const fs::path language = Root() / "Language" / "English" / "Language.ini";
        WriteText(language, languageIni);
        ASSERT_EQ(m_Languages.Load_Languages(u"English", U(language), kSections, nullptr, 0), 0);
    }
    // The main form first, as the programs make them, then the dialog.
    TInfoForm* Make(const SHARED_FORMS::_INFO_FORM_DESIGN& design) {
        Application->CreateForm(m_Main);
        // Must come between the two creations: Create_InfoForm is given only the design, and the
        // dialog already wears the main form's looks when it returns.
        m_Main->m_Looks = {&m_Skins, U(Root() / "Skin"), u"Test", &m_Languages, u"English"};
        return SHARED_FORMS::Create_InfoForm(design);
    }
    // Shows the form, lets the answer act on it and returns the modal result. An empty answer is
    // allowed and simply closes the form. The handler is taken away again so that it can't reach a
    // later show.
    int ShowModal(TForm* form, std::function<void(TForm*)> answer) {
        vcl::test::SetModalHandler([answer](TForm* f) {
            if (answer) answer(f);
            // Closes the form only if the answer has not ended it, so a result set by the answer
            // is kept and a show can't hang.
            if (f->Modal() && f->ModalResult == mrNone) f->Close();
        });
        const int r = form->ShowModal();
        vcl::test::SetModalHandler(nullptr);
        return r;
    }

    SKIN_MGR::CSkinMgr m_Skins;
    MULTI_LANGUAGE_MGR::CLanguageMgr m_Languages;
    TLooksForm* m_Main = nullptr;
};

TEST_F(InfoFormTest, WithoutEntriesEachProgramsCopyKeepsItsDesign) {
    struct Case {
        const SHARED_FORMS::_INFO_FORM_DESIGN* design;
        TRect text, ok, okText;
        bool okAutoSize;
    };
    // Both files load without error but hold nothing for the dialog, so what is checked below can
    // come from the design alone.
    Looks("[Other]\r\n", "[Other]\r\n");
    // The two designs differ in position and in whether the OK picture sizes itself. In the
    // installer's copy the caption at 220, 238 with size 23 by 19 lies inside the picture, which
    // spans 174 to 288 across and 224 to 270 down.
    for (const Case& c : {Case{&SHARED_FORMS::INSTALL_INFO_DESIGN, Bounds(135, 154, 185, 23), Bounds(174, 224, 114, 46),
                               Bounds(220, 238, 23, 19), true},
                          Case{&SHARED_FORMS::UNINSTALL_INFO_DESIGN, Bounds(138, 138, 185, 23),
                               Bounds(166, 219, 114, 46), Bounds(212, 233, 25, 19), false}}) {
        // Each round needs a new pair of forms. m_Main is cleared by hand because delete leaves
        // the old address in it, which TearDown would delete a second time if no new form took its
        // place.
        delete SHARED_FORMS::InfoForm;
        delete m_Main;
        m_Main = nullptr;
        vcl::test::Reset();
        TInfoForm* f = Make(*c.design);
        EXPECT_EQ(f->Section(), c.design->Section);
        EXPECT_EQ(f->ClientWidth(), 440);
        EXPECT_EQ(f->ClientHeight(), 338);
        EXPECT_EQ(f->Label_InfoText_Msg->BoundsRect(), c.text);
        EXPECT_EQ(f->Image_InfoOk_Button->BoundsRect(), c.ok);
        EXPECT_EQ(f->Label_InfoOk_Button->BoundsRect(), c.okText);
        EXPECT_EQ(f->Image_InfoOk_Button->AutoSize(), c.okAutoSize);
        EXPECT_EQ(f->Label_InfoText_Msg->Caption(), u"Please remove device!");
        EXPECT_EQ(f->Label_InfoOk_Button->Caption(), u"OK");
        // The casts give the list one element type; images and labels mixed in braces would not
        // let the loop deduce one.
        for (TControl* control : {static_cast<TControl*>(f->Image_Info_Background),
                                  static_cast<TControl*>(f->Image_InfoOk_Button),
                                  static_cast<TControl*>(f->Label_InfoText_Msg),
                                  static_cast<TControl*>(f->Label_InfoOk_Button)})
            EXPECT_TRUE(control->Visible());
    }
}

TEST_F(InfoFormTest, TheMainFormsSkinAndLanguageGiveItsLooksFromItsOwnSection) {
    // The background has an entry in two sections, and the one in [Install] with its 10 by 10
    // rectangle is a decoy. In the picture entries the first value is the visibility and the last
    // four are the rectangle, so the OK picture is hidden and must lie at 190, 300 with size 120
    // by 40.
    Looks("[Install]\r\n"
          "Image_Info_Background=1, 0, bg.png, , , , 0, 0, 10, 10\r\n"
          "[Install_InformationDlg]\r\n"
          "Image_Info_Background=1, 0, bg.png, , , , 0, 0, 500, 400\r\n"
          "Image_InfoOk_Button=0, 1, ok.png, , , , 190, 300, 120, 40\r\n",
          "[Install_InformationDlg]\r\n"
          "Label_InfoText_Msg=0,1,Hello,FFFFFF,FFFFFF,FFFFFF,FFFFFF,Tahoma,12,0,20,100,460,30\r\n"
          "Label_InfoOk_Button=1,1,Fine,FFFFFF,FFFFFF,FFFFFF,FFFFFF,Tahoma,10,1,200,308,100,24\r\n",
          {{"bg.png", {500, 400}}, {"ok.png", {120, 40}}});
    TInfoForm* f = Make(SHARED_FORMS::INSTALL_INFO_DESIGN);
    EXPECT_EQ(f->Image_Info_Background->Picture->Width(), 500);
    EXPECT_EQ(f->Image_InfoOk_Button->BoundsRect(), Bounds(190, 300, 120, 40));
    EXPECT_EQ(f->Label_InfoOk_Button->Caption(), u"Fine");
    EXPECT_EQ(f->Label_InfoText_Msg->Caption(), u"Hello");
    // Only an explicit 0 hides: the OK picture and the message; the OK text stays.
    EXPECT_FALSE(f->Image_InfoOk_Button->Visible());
    // A hidden label still takes its caption from the language file, as the text Hello above
    // shows; hiding affects only whether it is seen.
    EXPECT_FALSE(f->Label_InfoText_Msg->Visible());
    EXPECT_TRUE(f->Label_InfoOk_Button->Visible());
    EXPECT_TRUE(f->Image_Info_Background->Visible());
    // The size is checked while the dialog is open because it is taken over at show: the client
    // area grows from the design's 440 by 338 to the 500 by 400 of the background.
    ShowModal(f, [&](TForm*) {
        EXPECT_EQ(f->ClientWidth(), 500);
        EXPECT_EQ(f->ClientHeight(), 400);
    });
    // A later language is applied on request only, from the same section.
    WriteText(Root() / "Language" / "German" / "Language.ini",
              "[Install_InformationDlg]\r\nLabel_InfoOk_Button=1,1,Gut,FFFFFF,FFFFFF,FFFFFF,FFFFFF,Tahoma,10,1,"
              "-1,-1,-1,-1\r\n");
    // Loading only adds German to the manager. The main form's looks still name English, so the
    // call below has to name the language itself.
    ASSERT_EQ(m_Languages.Load_Languages(u"German", U(Root() / "Language" / "German" / "Language.ini"), kSections,
                                         nullptr, 0),
              0);
    f->ApplyLanguageTexts(&m_Languages, u"German", f->Section());
    EXPECT_EQ(f->Label_InfoOk_Button->Caption(), u"Gut");
}

// One dialog is shown three times: once for each OK control, pressed with the right button, and
// once for a left press on the background.
TEST_F(InfoFormTest, AnyButtonOnOkClosesAndOnlyTheLeftButtonOnTheBackgroundDrags) {
    Looks("[Install_InformationDlg]\r\n", "[Install_InformationDlg]\r\n");
    TInfoForm* f = Make(SHARED_FORMS::INSTALL_INFO_DESIGN);
    std::vector<WPARAM> commands;
    // Records system commands and keeps them from the original procedure, so no real window move
    // starts during the test. All other messages must be passed on, or the form would stop
    // working.
    f->WindowProc = [&commands, inherited = f->WindowProc](TMessage& m) {
        if (m.Msg == WM_SYSCOMMAND) commands.push_back(m.WParam);
        else inherited(m);
    };
    for (TControl* ok : {static_cast<TControl*>(f->Image_InfoOk_Button), static_cast<TControl*>(f->Label_InfoOk_Button)}) {
        bool closed = false;
        vcl::test::SetModalHandler([&](TForm*) {
            // The right button on the background comes first, while the list is still empty, so a
            // drag started by it would show at once.
            vcl::test::MouseDown(f->Image_Info_Background, mbRight, 5, 5);
            vcl::test::MouseUp(f->Image_Info_Background, mbRight, 5, 5);
            EXPECT_TRUE(commands.empty());
            vcl::test::MouseDown(ok, mbRight, 3, 3);
            vcl::test::MouseUp(ok, mbRight, 3, 3);
            // Read before the fallback below, which ends the show when the press did nothing;
            // otherwise the fallback's own result could pass for that of the button.
            closed = f->ModalResult != mrNone;
            if (!closed) f->Close();
        });
        f->ShowModal();
        vcl::test::SetModalHandler(nullptr);
        EXPECT_TRUE(closed);
    }
    ShowModal(f, [&](TForm*) {
        vcl::test::MouseDown(f->Image_Info_Background, mbLeft, 5, 5);
        vcl::test::MouseUp(f->Image_Info_Background, mbLeft, 5, 5);
    });
    // A single entry for all three shows: the left press on the background sent it, and the right
    // presses, on the background as on OK, added none.
    EXPECT_EQ(commands, std::vector<WPARAM>{0xF012});
}

// Return and Escape close the notice as its OK does, in both programs' copies.
TEST_F(InfoFormTest, ReturnAndEscapeCloseTheNoticeAsItsOk) {
    Looks("[Other]\r\n", "[Other]\r\n");
    for (const SHARED_FORMS::_INFO_FORM_DESIGN* design :
         {&SHARED_FORMS::INSTALL_INFO_DESIGN, &SHARED_FORMS::UNINSTALL_INFO_DESIGN})
        for (const WORD key : {WORD(VK_RETURN), WORD(VK_ESCAPE)}) {
            // Two designs with two keys make four rounds, each with new forms; the trace tells
            // which of them failed.
            SCOPED_TRACE(win::ToUtf8(design->Section) + " key " + std::to_string(key));
            delete SHARED_FORMS::InfoForm;
            delete m_Main;
            m_Main = nullptr;
            vcl::test::Reset();
            TInfoForm* f = Make(*design);
            bool closed = false;
            vcl::test::SetModalHandler([&](TForm* shown) {
                vcl::test::KeyDown(shown, key);
                // Taken straight after the key, so only the key can have set the result; the Close
                // that follows merely keeps a failed round from hanging.
                closed = shown->ModalResult != mrNone;
                if (!closed) shown->Close();
            });
            f->ShowModal();
            vcl::test::SetModalHandler(nullptr);
            EXPECT_TRUE(closed);
        }
}

// A second setup program's refusal, before any window of its own: in the
// language and skin of the layout beside it (the installer's first language,
// the install folder's language in use), else in plain text.
TEST_F(InfoFormTest, TheSetupRunningRefusalSpeaksTheLayoutsLanguageInItsSkin) {
    // The language files are the project's own, not test text, so the sentences expected below
    // must change together with those files.
    const fs::path data = fs::path(VELQUIN_SOURCE_DIR) / "data";
    const fs::path folder = Root() / "drive_c" / "Program";
    // The copy below creates the Language folder itself but not the folders above it, so these
    // must exist first.
    fs::create_directories(folder);
    fs::copy(data / "Language", folder / "Language", fs::copy_options::recursive);
    // One picture serves both programs' sections, and its width of 440 later proves that the skin
    // was found.
    WritePng(folder / "Skin" / "Default" / "Back.png", 440, 338);
    WriteText(folder / "Skin" / "Default" / "SkinSetting.ini",
              "[Install_InformationDlg]\nImage_Info_Background=1, 0, Back.png, , , , 0, 0, 440, 338\n"
              "[Uninstall_InformationDlg]\nImage_Info_Background=1, 0, Back.png, , , , 0, 0, 440, 338\n");
    std::string layout = velquin::test::ReadFile((data / "SetupLayout.ini").string());
    // 19 is the length of the text being replaced: 12 characters up to the equals sign and 7 for
    // English. If the layout no longer holds that text, replace throws and the test fails instead
    // of going on in the wrong language.
    layout.replace(layout.find("AppLanguage=English"), 19, "AppLanguage=German");
    WriteText(folder / "SetupLayout.ini", layout);
    // The first row expects English although the layout now says German, because a program that is
    // not installed goes by the installer's first language. The second is installed and follows
    // the German entry. The third finds no language files and falls back to the built-in text.
    const struct {
        const SHARED_FORMS::_INFO_FORM_DESIGN& design;
        bool installed, withLanguage;
        std::u16string text;
    } rows[] = {
        {SHARED_FORMS::INSTALL_INFO_DESIGN, false, true,
         u"Another setup of Velquin Audio is running. Please wait until it has finished."},
        {SHARED_FORMS::UNINSTALL_INFO_DESIGN, true, true,
         u"Ein anderes Setup von Velquin Audio läuft gerade. Bitte warten Sie auf sein Ende."},
        {SHARED_FORMS::UNINSTALL_INFO_DESIGN, true, false, INSTALL_MGR::kSetupRunningNotice},
    };
    for (const auto& row : rows) {
        // The removal is not undone, so a row without languages has to come after those that need
        // them.
        if (!row.withLanguage) fs::remove_all(folder / "Language");
        std::u16string shown;
        int width = 0;
        // Text and width are copied out while the notice is open, because the test has no hold on
        // the dialog once the call returns. The cast relies on the notice being the only form
        // shown here.
        vcl::test::SetModalHandler([&](TForm* f) {
            auto* notice = static_cast<TInfoForm*>(f);
            shown = notice->Label_InfoText_Msg->Caption();
            width = notice->Image_Info_Background->Picture->Width();
            f->Close();
        });
        // The path stands for the running program; its folder is where layout, languages and skin
        // are looked for. No file of that name is created, so only the location counts.
        SHARED_FORMS::Show_SetupRunningNotice(row.design, win::UnmapPath(folder / "Setup_x32"), row.installed);
        vcl::test::SetModalHandler(nullptr);
        EXPECT_EQ(shown, row.text) << row.installed;
        // Expected in the last row too: losing the languages must not cost the notice its skin. If
        // no dialog were shown at all, the width would still be 0.
        EXPECT_EQ(width, 440) << row.installed;
    }
}

}  // namespace
