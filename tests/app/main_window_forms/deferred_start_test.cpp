// The start makes only the main window of the layout in use; the other
// window, the dialogs and the layout tool are made at their first use, and
// then are what they would have been had they been made at start.
#include "app/core/warning_dialog.h"
#include "app/features/common/feature_mgr.h"
#include "forms_fixture.h"
#include "shared/languages/language_mgr.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/files.h"

namespace velquin::test {
namespace {

// A dialog as a case looks at it: the form, one of its language labels and
// its section.
struct TSkinDialogProbe {
    // Null until the dialog is made. The cases then give a null label as well, because they reach
    // the label through the form.
    TForm* form;
    TLabel* label;
    const char16_t* section;
};

class DeferredStartTest : public FormsTest {
protected:
    // The base comes first: it sets programFolder, under which the two writers below put their
    // files.
    void SetUp() override {
        FormsTest::SetUp();
        WriteConfigs();
        WriteSetupLayout({{"RegionCut", "0"}});
        // These flags are globals and outlive a test, so each is put back to 0; otherwise a dialog
        // shown by an earlier test could count here as already shown.
        INFO_FORM::g_IsFirstShowDone = 0;
        WARNING_FORM::g_IsFirstShowDone = 0;
        COLOR_FORM::g_IsFirstShowDone = 0;
        SETTING_FORM::g_IsFirstShowDone = 0;
    }
    // Lists the names in the order in which Application holds its components. The cases compare
    // whole vectors, so a missing form, an extra one or a wrong order each fails.
    static std::vector<std::u16string> Components() {
        std::vector<std::u16string> names;
        for (int i = 0; i < Application->ComponentCount(); ++i) names.push_back(Application->Components(i)->Name());
        return names;
    }
    // Two skins and two languages whose dialog sections tell them apart:
    // the background of each dialog is 40 pixels wide in skin "Plain" and
    // 70 in "Blue"; each dialog's message reads "<language> <section>".
    void LoadLooks() {
        const std::vector<std::pair<const char*, const char*>> dialogs = {
            {"InformationDlg", "Image_Info_Background"},
            {"WarningDlg", "Image_Warning_Background"},
            {"SettingDlg", "Image_Setting_Background"},
            {"ColorDlg", "Image_Color_Background"}};
        const std::map<std::string, const char*> labels = {{"InformationDlg", "Label_InfoOk_Button"},
                                                           {"WarningDlg", "Label_WarningText_Msg"},
                                                           {"SettingDlg", "Label_Setting_Title"},
                                                           {"ColorDlg", "Label_Red"}};
        std::vector<std::u16string> sections;
        for (const auto& [section, background] : dialogs) sections.push_back(win::FromUtf8(section));
        for (const auto& [skin, width] : std::vector<std::pair<std::string, int>>{{"Plain", 40}, {"Blue", 70}}) {
            std::string ini;
            // For "Blue" and the notice this gives "[InformationDlg]" and
            // "Image_Info_Background=1, 0, back.png, , , , 0, 0, 70, 30": the width goes into the
            // next to last field, and the height of 30 is the same for both skins.
            for (const auto& [section, background] : dialogs)
                ini += "[" + std::string(section) + "]\r\n" + background + "=1, 0, back.png, , , , 0, 0, " +
                       std::to_string(width) + ", 30\r\n";
            WritePng(programFolder / "Skin" / skin / "back.png", width, 30);
            WriteFile("Skin/" + skin + "/SkinSetting.ini", ini);
        }
        g_SkinFolderPath = ProgramFolder() + u"Skin";
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", sections, nullptr, 0), 0);
        for (const char* language : {"English", "German"}) {
            std::string ini;
            // Each caption carries both its language and its section, for example
            // "Label_Red=1,1,German ColorDlg", so a text from the wrong language or the wrong
            // dialog is told apart.
            for (const auto& [section, label] : labels)
                ini += "[" + section + "]\r\n" + label + "=1,1," + language + " " + section + "\r\n";
            WriteFile(std::string("Language/") + language + "/Language.ini", ini);
            ASSERT_EQ(g_LanguageMgr.Load_Languages(win::FromUtf8(language),
                                                   ProgramFolder() + u"Language\\" + win::FromUtf8(language) +
                                                       u"\\Language.ini",
                                                   sections, nullptr, 0),
                      0);
        }
        // The starting look. A case switches by assigning these two names again after the windows
        // are made; both sets are already loaded by then.
        g_SkinName = u"Plain";
        g_LanguageName = u"English";
    }
};

TEST_F(DeferredStartTest, TheStartMakesOnlyTheWindowOfTheLayoutInUse) {
    // Both layouts run in one test, so a round must leave nothing behind: the clean-up at its end
    // is what lets the next round expect null pointers and a component list with one window.
    for (int layout : {2, 1}) {
        SCOPED_TRACE(layout);
        const std::u16string active = layout == 2 ? u"MainForm_V2" : u"MainForm_V1";
        const std::u16string other = layout == 2 ? u"MainForm_V1" : u"MainForm_V2";
        CreateWindows(layout);
        EXPECT_EQ(Components(), std::vector<std::u16string>{active});
        ASSERT_NE(Application->MainForm(), nullptr);
        EXPECT_EQ(Application->MainForm()->Name(), active);
        // The two windows are different classes; the casts give both branches of the choice the
        // common type TForm*.
        EXPECT_EQ(layout == 2 ? static_cast<TForm*>(MainForm_V1) : static_cast<TForm*>(MainForm_V2), nullptr);
        // A waiting form is asked for by the address of its global pointer, not by the pointer's
        // value, which is null for all of them.
        for (const void* waiting : {layout == 2 ? static_cast<const void*>(&MainForm_V1) : &MainForm_V2,
                                    static_cast<const void*>(&WarningForm), static_cast<const void*>(&SettingForm),
                                    static_cast<const void*>(&InfoForm), static_cast<const void*>(&ColorForm),
                                    static_cast<const void*>(&AdjustForm)})
            EXPECT_TRUE(SHARED_FORMS::Is_Waiting(waiting));
        for (TForm* f : std::initializer_list<TForm*>{WarningForm, SettingForm, InfoForm, ColorForm, AdjustForm})
            EXPECT_EQ(f, nullptr);

        // The layout bodies reach the other window by asking for it: it is
        // made inert, second among the forms, and the main form stays.
        TForm* inert = layout == 2 ? APP_MAIN_MGR::Get_MainForm_V1() : APP_MAIN_MGR::Get_MainForm_V2();
        ASSERT_NE(inert, nullptr);
        EXPECT_EQ(inert->Name(), other);
        EXPECT_EQ(Components(), (std::vector<std::u16string>{active, other}));
        EXPECT_EQ(Application->MainForm()->Name(), active);
        EXPECT_EQ(g_ProgramMgr.m_MainForm->Name(), active);
        EXPECT_FALSE(inert->Visible());

        // Dropped first, so that no form still waits once the windows are gone. The window
        // pointers are then cleared, because TearDown deletes through them again and the next
        // round expects one of them to be null.
        SHARED_FORMS::Drop_DeferredForms();
        delete MainForm_V1;
        delete MainForm_V2;
        MainForm_V1 = nullptr;
        MainForm_V2 = nullptr;
    }
}

// Each dialog, first shown after the skin and the language were switched,
// shows the current ones; the others stay unmade.
TEST_F(DeferredStartTest, ADialogFirstShownAfterASwitchShowsTheCurrentSkinAndLanguage) {
    LoadLooks();
    struct Case {
        const char* name;
        std::function<void()> use;
        // Called afresh each time instead of storing a probe, since the global form pointer is
        // null before use() and set after it.
        std::function<TSkinDialogProbe()> dialog;
    };
    CreateWindows(2);
    // Just the two names change here; no form is told. As no dialog exists yet, each has to pick
    // up "Blue" and "German" when it is made or shown.
    g_SkinName = u"Blue";
    g_LanguageName = u"German";
    unsigned colour = 0x102030;
    const std::vector<Case> cases = {
        {"notice", [] { FEATURE_MGR::g_ShowNoSupportNotice(); },
         [] { return TSkinDialogProbe{InfoForm, InfoForm ? InfoForm->Label_InfoOk_Button : nullptr, u"InformationDlg"}; }},
        {"confirmation", [] { Ask_Warning(u"Reset?"); },
         [] {
             return TSkinDialogProbe{WarningForm, WarningForm ? WarningForm->Label_WarningText_Msg : nullptr,
                                     u"WarningDlg"};
         }},
        {"settings", [] { MainForm_V2->Image_App_Setting_ButtonClick(MainForm_V2->Image_App_Setting_Button); },
         [] {
             return TSkinDialogProbe{SettingForm, SettingForm ? SettingForm->Label_Setting_Title : nullptr,
                                     u"SettingDlg"};
         }},
        {"colour", [&colour] { LED_MGR::g_LedColorDialog.Show(nullptr, 5, 3, colour); },
         [] { return TSkinDialogProbe{ColorForm, ColorForm ? ColorForm->Label_Red : nullptr, u"ColorDlg"}; }},
    };
    std::vector<std::u16string> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.dialog().form, nullptr) << "not made before its use";
        std::u16string caption;
        int width = 0;
        TForm* shown = nullptr;
        // Runs while the dialog is up, the moment at which its look counts: the caption and width
        // are copied out, then mrCancel ends the modal state so that use() returns.
        vcl::test::SetModalHandler([&](TForm* f) {
            shown = f;
            const TSkinDialogProbe probe = c.dialog();
            if (probe.label) caption = probe.label->Caption();
            width = f->ClientWidth;
            f->ModalResult = mrCancel;
        });
        c.use();
        // The handler holds references to this round's locals, so it is removed before they go out
        // of scope.
        vcl::test::SetModalHandler(nullptr);
        const TSkinDialogProbe probe = c.dialog();
        ASSERT_NE(probe.form, nullptr);
        EXPECT_EQ(shown, probe.form);
        EXPECT_EQ(probe.form->Owner(), Application);
        EXPECT_EQ(caption, u"German " + std::u16string(probe.section));
        EXPECT_EQ(width, 70) << "the background of skin Blue";
        made.push_back(probe.form->Name());
    }
    EXPECT_EQ(SettingForm->m_InstallMgr, &g_InstallMgr) << "wired when made";
    EXPECT_EQ(ColorForm->m_LedMgr, &g_LedMgr);
    EXPECT_EQ(AdjustForm, nullptr);
    EXPECT_EQ(MainForm_V1, nullptr);
    // Made in another order than the start's, they still stand in its order.
    EXPECT_EQ(Components(), (std::vector<std::u16string>{u"MainForm_V2", u"WarningForm", u"SettingForm", u"InfoForm",
                                                         u"ColorForm"}));
}

TEST_F(DeferredStartTest, TheLayoutOneSettingButtonMakesNoDialogWithoutADevice) {
    CreateWindows(1);
    MainForm_V1->Image_App_Setting_ButtonClick(MainForm_V1->Image_App_Setting_Button);
    EXPECT_EQ(SettingForm, nullptr);
    // A null pointer alone would not tell a form not yet made from one given up; it must also
    // still be waiting, ready for a later use.
    EXPECT_TRUE(SHARED_FORMS::Is_Waiting(&SettingForm));
}

TEST_F(DeferredStartTest, AtTheEndNothingWaitingIsMade) {
    CreateWindows(2);
    // The same two calls, in the same order, as in the fixture's TearDown, which repeats them
    // after this test; both must therefore bear a second call.
    SHARED_FORMS::Drop_DeferredForms();
    Unwire_Dialogs();
    // After the drop, asking yields null instead of making the form, so a caller at this stage has
    // to cope with null.
    EXPECT_EQ(APP_MAIN_MGR::Get_MainForm_V1(), nullptr);
    EXPECT_EQ(SHARED_FORMS::Need_Form(AdjustForm), nullptr);
    EXPECT_EQ(Components(), std::vector<std::u16string>{u"MainForm_V2"});
}

}  // namespace
}  // namespace velquin::test
