// The settings dialog: the language list and its choice, the start with the
// system in the simulated registry, and the link of the language file.

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/core/program_mgr.h"
#include "app/dialogs/info_form.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "shared/install/install_mgr.h"
#include "tests/app/dialogs/dialog_fixture.h"
#include "tests/support/registry_hold.h"

namespace {

using namespace dialogs_test;
namespace fs = std::filesystem;

// The path names WOW6432Node itself and the helpers below open it with KEY_WOW64_64KEY, so it is
// taken literally in the 64-bit view and does not depend on the bitness of the test program.
constexpr char16_t kRun32[] = u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char16_t kApp[] = u"VelquinApp_x32.exe";
// The value the dialog should write: TargetFolderFullPath and AppFileName from SetUp joined,
// quoted because the folder has a space in it, then the switch. The tests compare the whole text,
// so a change to the folder or the program name in SetUp must be made here too.
constexpr char16_t kData[] = u"\"C:\\Program Files\\Velquin\\VelquinApp_x32.exe\" -boot";
// Every right that writes to a key: what a user without administrator
// rights lacks on the machine-wide keys.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0xD0000;

// Gives each test a layout file, a two-language map and an install manager. Run values are set up
// and checked through the registry functions directly, so a check sees what was really stored and
// not what the dialog believes.
class SettingTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_Layout = Root() / "SetupLayout.ini";
        g_ApplicationFolderPath.SetupLayoutFullPath = U(m_Layout);
        g_ApplicationFolderPath.AppFileName = kApp;
        g_ApplicationFolderPath.TargetFolderFullPath = u"C:\\Program Files\\Velquin\\";
        Map({{u"English", u"English"}, {u"German", u"Deutsch"}});
        WriteText(m_Layout, "[Language]\r\nDefaultLanguage=English\r\nAppLanguage=English\r\n");
    }
    // The link test's recorder holds a reference to a local of the test body, which is gone by
    // now, so it is dropped before anything else is torn down.
    void TearDown() override {
        win::SetShellRequestRecorder(nullptr);
        DialogTest::TearDown();
    }
    // In each pair the first part is the name g_LanguageName is compared with, the second the text
    // the list shows. The order of the pairs is the order of the rows.
    void Map(SECTION_PAIR_LIST pairs) { g_ApplicationFolderPath.MultiLanguageFolderMap = std::move(pairs); }
    // The skin's switch pictures are 17 (off) and 18 (on) pixels wide.
    void Looks() {
        Skin("[SettingDlg]\r\nImage2S_BootStart_CheckBox=1, 0, w17.png, w18.png, 129, 240, 17, 20\r\n",
             {{"w17.png", 17}, {"w18.png", 18}});
        // Both languages also carry a caption of the LED section, outside the dialog, so that a
        // switch of language can be seen to reach more than the dialog's own labels.
        Language("English", "[SettingDlg]\r\nLabel_Select_Language_Msg=1,1,Choose your language\r\n"
                            "LabelURL_Link_1=1,1,Site,https://velquin.example.com/\r\n"
                            "[LED]\r\nLabel_LED_Caption=1,1,Lighting\r\n");
        Language("German", "[SettingDlg]\r\nLabel_Select_Language_Msg=1,1,Sprache wählen\r\n"
                           "[LED]\r\nLabel_LED_Caption=1,1,Beleuchtung\r\n");
    }
    // Make deletes the dialog of an earlier call, so a pointer kept from that call dangles. The
    // dialog only borrows the install manager; the fixture owns it, and TearDown deletes the
    // dialogs while it is still alive.
    TSettingForm* Dialog() {
        TSettingForm* form = Make(SettingForm);
        form->m_InstallMgr = &m_InstallMgr;
        return form;
    }
    // Returns only after the dialog has closed, so an answer may capture the caller's locals by
    // reference. Without an answer the handler in ShowModal closes the dialog at once, which
    // leaves just the effects of the show itself.
    void Show(TSettingForm* form, std::function<void(TSettingForm*)> answer = nullptr) {
        ShowModal(form, [&](TForm*) {
            if (answer) answer(form);
        });
    }
    // A failed ASSERT leaves only this function, not the test that called it; the checks after the
    // call still run.
    static void Toggle(TSettingForm* form) { ASSERT_TRUE(vcl::test::Click(form->Image2S_BootStart_CheckBox, 3, 3)); }

    // The program's Run value: its type and text, or an empty type when there is none.
    std::pair<DWORD, std::u16string> RunValue() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRun32, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            return {REG_NONE, u"<no key>"};
        DWORD type = REG_NONE;
        char16_t text[256] = {};
        // The size is in bytes, 512 for the 256 characters. A longer value makes the query fail
        // and is then reported like a missing one, as REG_NONE with an empty text. Only a key that
        // can't be opened gives "<no key>".
        DWORD size = sizeof text;
        const LSTATUS r = RegQueryValueExW(key, kApp, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        if (r != ERROR_SUCCESS) return {REG_NONE, u""};
        return {type, type == REG_SZ ? std::u16string(text) : u""};
    }
    // Needs the key to exist and to allow writing, so it has to run before a test refuses write
    // rights. With a type other than REG_SZ the text is ignored and a REG_DWORD of 1 is stored.
    void SetRunValue(const std::u16string& data, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRun32, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
        // The registry counts bytes and the stored text includes its closing zero: a text of 2
        // characters is written as (2 + 1) * 2 = 6 bytes.
        if (type == REG_SZ)
            RegSetValueExW(key, kApp, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           DWORD((data.size() + 1) * 2));
        else {
            const DWORD one = 1;
            RegSetValueExW(key, kApp, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        }
        RegCloseKey(key);
    }

    std::filesystem::path m_Layout;
    INSTALL_MGR::CInstallMgr m_InstallMgr;
};

TEST_F(SettingTest, TheListShowsTheMapAndSelectsTheExactCurrentName) {
    Looks();
    // The selected row is the index of the current name in the map, or -1 when no name matches. In
    // the case with German twice, rows 0 and 2 both match and 2 is expected: the last match wins.
    struct Case {
        SECTION_PAIR_LIST map;
        const char16_t* current;
        int selected;
    } cases[] = {
        {{{u"English", u"English"}, {u"German", u"Deutsch"}}, u"English", 0},
        {{{u"English", u"English"}, {u"German", u"Deutsch"}}, u"German", 1},
        {{{u"English", u"English"}, {u"German", u"Deutsch"}}, u"german", -1},  // letter case counts
        {{{u"English", u"English"}, {u"German", u"Deutsch"}}, u"Klingon", -1},
        {{{u"German", u"Deutsch"}, {u"English", u"English"}, {u"German", u"Deutsch 2"}}, u"German", 2},
        {{}, u"English", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::ToUtf8(c.current) + " of " + std::to_string(c.map.size()));
        Map(c.map);
        g_LanguageName = c.current;
        // The flag is shared by all dialogs of this kind, not kept in the form, so it is cleared
        // for each new form to have its show count as a first one.
        SETTING_FORM::g_IsFirstShowDone = 0;
        TSettingForm* form = Dialog();
        Show(form);
        // Fatal on a wrong count, because the loop below reads the rows by index.
        ASSERT_EQ(form->ComboBox_Select_Language->Items->Count(), int(c.map.size()));
        for (std::size_t i = 0; i < c.map.size(); ++i)
            EXPECT_EQ(form->ComboBox_Select_Language->Items->Get(int(i)), c.map[i].second);
        EXPECT_EQ(form->ComboBox_Select_Language->ItemIndex(), c.selected);
    }
}

TEST_F(SettingTest, ChoosingALanguageSwitchesTheTextsAtOnceAndStoresOnlyTheAppLanguage) {
    Looks();
    Ready("");
    TSettingForm* form = Dialog();
    TLabel* mainCaption = Label(u"Label_LED_Caption");
    ASSERT_EQ(mainCaption->Caption(), u"Lighting");
    win::DebugCapture log;
    Show(form, [&](TSettingForm* f) {
        // Setting ItemIndex from code raises no change event in the VCL, so the handler is called
        // by hand, as a user's choice would do it.
        f->ComboBox_Select_Language->ItemIndex = 1;
        f->ComboBox_Select_LanguageChange(f->ComboBox_Select_Language);
    });
    EXPECT_EQ(g_LanguageName, u"German");
    EXPECT_TRUE(log.Contains(u"Select language name = German\n"));
    EXPECT_EQ(form->Label_Select_Language_Msg->Caption(), u"Sprache wählen");
    EXPECT_EQ(mainCaption->Caption(), u"Beleuchtung");
    // The whole file is compared, which also proves that DefaultLanguage kept its value.
    EXPECT_EQ(ReadText(m_Layout), "[Language]\r\nDefaultLanguage=English\r\nAppLanguage=German\r\n");

    // The current language again: nothing is written, nothing changes.
    WriteText(m_Layout, "[Language]\r\nDefaultLanguage=English\r\nAppLanguage=Elsewhere\r\n");
    // Two markers catch needless work: storing the choice would replace Elsewhere by German in the
    // file, and applying the language again would replace this caption by Beleuchtung.
    mainCaption->Caption = u"untouched";
    Show(form, [&](TSettingForm* f) {
        EXPECT_EQ(f->ComboBox_Select_Language->ItemIndex(), 1);
        f->ComboBox_Select_LanguageChange(f->ComboBox_Select_Language);
    });
    EXPECT_EQ(ReadText(m_Layout), "[Language]\r\nDefaultLanguage=English\r\nAppLanguage=Elsewhere\r\n");
    EXPECT_EQ(mainCaption->Caption(), u"untouched");
    // No selection picks nothing.
    form->ComboBox_Select_Language->ItemIndex = -1;
    // With no row selected the index is -1, which must not be used to look up the map; the
    // language stays the one chosen before.
    form->ComboBox_Select_LanguageChange(form->ComboBox_Select_Language);
    EXPECT_EQ(g_LanguageName, u"German");
}

TEST_F(SettingTest, TheSwitchWritesAndRemovesTheRunValueAtOnce) {
    Looks();
    TSettingForm* form = Dialog();
    int offPicture = 0, onPicture = 0;
    Show(form, [&](TSettingForm* f) {
        offPicture = Shown(f->Image2S_BootStart_CheckBox);
        Toggle(f);
        onPicture = Shown(f->Image2S_BootStart_CheckBox);
        // Read while the dialog is still up, so the value must come from the click and not from
        // the closing.
        EXPECT_EQ(RunValue(), std::make_pair(REG_SZ, std::u16string(kData)));
        Toggle(f);
        EXPECT_EQ(RunValue().first, REG_NONE);
        // The third click takes the switch from off, on, off to on again, so that the checks after
        // the close find a value that closing could have lost.
        Toggle(f);
    });
    EXPECT_EQ(offPicture, 17);
    EXPECT_EQ(onPicture, 18);
    EXPECT_EQ(RunValue(), std::make_pair(REG_SZ, std::u16string(kData)));
    EXPECT_TRUE(form->m_BootStart);
    // A right button on the switch toggles too; the caption beside it does not.
    Show(form, [&](TSettingForm* f) {
        EXPECT_EQ(Shown(f->Image2S_BootStart_CheckBox), 18);
        vcl::test::Click(f->Label_BootStart_Button, 2, 2);
        EXPECT_EQ(RunValue().first, REG_SZ);
        vcl::test::MouseDown(f->Image2S_BootStart_CheckBox, mbRight, 3, 3);
        vcl::test::MouseUp(f->Image2S_BootStart_CheckBox, mbRight, 3, 3);
    });
    EXPECT_EQ(RunValue().first, REG_NONE);
}

TEST_F(SettingTest, TheShowBringsTheRunValueInLineWithWhatItReads) {
    Looks();
    // No click happens here; the show alone makes the change. A text naming another folder counts
    // as on and is rewritten to this program's path. A value of the wrong type counts as off and
    // is removed, so that the registry agrees with the picture.
    struct Case {
        const char* what;
        std::u16string data;
        DWORD type;
        bool shown;
        std::pair<DWORD, std::u16string> after;
    } cases[] = {
        {"another folder", u"\"D:\\Old\\VelquinApp_x32.exe\" -boot", REG_SZ, true, {REG_SZ, kData}},
        {"another type", u"", REG_DWORD, false, {REG_NONE, u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRunValue(c.data, c.type);
        SETTING_FORM::g_IsFirstShowDone = 0;
        TSettingForm* form = Dialog();
        Show(form);
        EXPECT_EQ(form->m_BootStart, c.shown);
        EXPECT_EQ(Shown(form->Image2S_BootStart_CheckBox), c.shown ? 18 : 17);
        EXPECT_EQ(RunValue(), c.after);
    }
}

TEST_F(SettingTest, WithoutWriteRightsTheValueReadsAsItIsAndStays) {
    Looks();
    SetRunValue(kData);
    // Refused only after SetRunValue, which itself needs KEY_SET_VALUE. Reading is not among the
    // refused rights, so both the dialog and RunValue can still query the value.
    ASSERT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, kRun32, kWriteRights), ERROR_SUCCESS);
    TSettingForm* form = Dialog();
    Show(form);
    EXPECT_TRUE(form->m_BootStart);
    EXPECT_TRUE(form->Get_BootStart());
    EXPECT_EQ(Shown(form->Image2S_BootStart_CheckBox), 18);
    EXPECT_EQ(RunValue(), std::make_pair(REG_SZ, std::u16string(kData)));
}

TEST_F(SettingTest, AValueThatCannotBeReadIsNeverDeleted) {
    Looks();
    SetRunValue(kData);
    // Writing allowed, reading refused: the show can't know, so it changes nothing.
    ASSERT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, kRun32, KEY_QUERY_VALUE), ERROR_SUCCESS);
    TSettingForm* form = Dialog();
    Show(form);
    // A value that can't be read is shown as off, although it exists. Off must not lead to a
    // removal here, as it does for a value of the wrong type.
    EXPECT_FALSE(form->m_BootStart);
    EXPECT_EQ(Shown(form->Image2S_BootStart_CheckBox), 17);
    // RunValue needs the query right too; without lifting the refusal first it would report "<no
    // key>" instead of the value.
    ASSERT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, kRun32, 0), ERROR_SUCCESS);
    EXPECT_EQ(RunValue(), std::make_pair(REG_SZ, std::u16string(kData)));
}

using velquin::test::RegistryHold;

TEST_F(SettingTest, AWriteTheRegistryRefusesLeavesTheSwitchAtWhatTheRegistryHoldsAndIsLogged) {
    Looks();
    struct Case {
        const char* what;
        bool present;  // the value before the click
        bool locked;   // else the key refuses writes
    } cases[] = {
        {"refused, off", false, false},
        {"refused, on", true, false},
        {"locked, off", false, true},
        {"locked, on", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal of the round before would also stop the preparation of this one, so it is
        // lifted first. The third round, for example, has to delete the value that the second one
        // wrote and kept.
        ASSERT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, kRun32, 0), ERROR_SUCCESS);
        if (c.present) {
            SetRunValue(kData);
        } else if (RunValue().first != REG_NONE) {
            ASSERT_EQ(m_InstallMgr.DeleteRunValue(kApp), 0);
        }
        if (!c.locked) {
            ASSERT_EQ(win::SetRegistryKeyRefused(HKEY_LOCAL_MACHINE, kRun32, kWriteRights), ERROR_SUCCESS);
        }
        TSettingForm* form = Dialog();
        win::DebugCapture log;
        Show(form, [&](TSettingForm* f) {
            EXPECT_EQ(f->m_BootStart, c.present);
            // The hold starts inside the show, once the dialog has read its state, and ends with
            // this lambda, so it covers the click but not the RunValue check after the close.
            std::optional<RegistryHold> hold;
            if (c.locked) {
                ASSERT_TRUE(hold.emplace().Held());
            }
            Toggle(f);
        });
        EXPECT_EQ(form->m_BootStart, c.present);
        EXPECT_EQ(Shown(form->Image2S_BootStart_CheckBox), c.present ? 18 : 17);
        EXPECT_EQ(RunValue().first, c.present ? REG_SZ : REG_NONE);
        // The click asks for the opposite of what is there: with a value present the delete fails,
        // without one the write fails. The log line must name the operation that was tried.
        EXPECT_TRUE(log.Contains(c.present ? u"***** DeleteRunValue ERROR! (ret = " : u"***** WriteRunValue ERROR! (ret = "))
            << win::ToUtf8(log.All());
    }
}

TEST_F(SettingTest, OnlyWebLinksOfTheLanguageFileGoToTheShell) {
    Skin("[SettingDlg]\r\n");
    struct Case {
        std::string link;
        bool opened;
    } cases[] = {
        {"https://velquin.example.com/support", true},
        {"HTTP://velquin.example.com", true},
        {"file:///etc/passwd", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"/bin/sh", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"", false},
    };
    std::vector<std::pair<std::u16string, std::u16string>> requests;
    win::SetShellRequestRecorder([&](const std::u16string& verb, const std::u16string& file, const std::u16string&) {
        requests.emplace_back(verb, file);
    });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Each case gets a language of its own, L0 to L7, whose file holds just the link under
        // test; it is selected before the dialog is made.
        const std::string name = "L" + std::to_string(n++);
        Language(name, "[SettingDlg]\r\nLabelURL_Link_1=1,1,Site," + c.link + "\r\n");
        g_LanguageName = win::FromUtf8(name);
        SETTING_FORM::g_IsFirstShowDone = 0;
        TSettingForm* form = Dialog();
        // Emptied before the show, so a request made by the show itself, without the click, would
        // be counted as well.
        requests.clear();
        Show(form, [&](TSettingForm* f) { ASSERT_TRUE(vcl::test::Click(f->LabelURL_Link_1, 2, 2)); });
        if (c.opened) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0], std::make_pair(std::u16string(u"open"), win::FromUtf8(c.link)));
        } else {
            EXPECT_TRUE(requests.empty());
        }
    }
}

// With no browser the desktop's opener ends with a failure: the user is told,
// and the log says so; an opener that succeeds shows nothing.
TEST_F(SettingTest, ALinkThatNoBrowserOpensIsSaidSo) {
    Skin("[SettingDlg]\r\n");
    Language("English", "[SettingDlg]\r\nLabelURL_Link_1=1,1,Site,https://velquin.example.com/support\r\n"
                        "[InformationDlg]\r\nText_NoSupport=1,1,Not for this device\r\n"
                        "Text_LinkNotOpened=1,1,The web page could not be opened.\r\n");
    // The notice appears in this dialog, so it has to exist before a link fails. It is made once
    // and kept for both rounds, and its own text is checked at the end of each.
    Make(InfoForm);
    const struct {
        const char* opener;
        bool told;
    } cases[] = {{"exit 3", true}, {"exit 0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        const fs::path opener = Root() / "opener.sh";
        const fs::path done = Root() / "opener.done";
        // A file left by the round before would make the wait below believe that this round's
        // opener has already run.
        fs::remove(done);
        WriteText(opener, std::string("#!/bin/sh\ntouch '") + done.string() + "'\n" + c.opener + "\n");
        fs::permissions(opener, fs::perms::owner_all);
        // Set before the click, since that is what starts the opener; the script just written
        // stands in for the desktop's own.
        setenv("VELQUIN_SHELL_OPEN", opener.c_str(), 1);
        win::DebugCapture log;
        SETTING_FORM::g_IsFirstShowDone = 0;
        TSettingForm* form = Dialog();
        Show(form, [&](TSettingForm* f) { ASSERT_TRUE(vcl::test::Click(f->LabelURL_Link_1, 2, 2)); });
        std::vector<std::u16string> notices;
        // The notice comes after the settings dialog has closed, and ShowModal has removed its
        // handler by then. This one notes the text of each notice and closes it, so that the modal
        // show can return.
        vcl::test::SetModalHandler([&](TForm* f) {
            if (auto* info = dynamic_cast<TInfoForm*>(f)) notices.push_back(info->Label_InfoText_Msg->Caption());
            f->Close();
        });
        // Until the opener has ended and the form has seen it.
        for (int i = 0; i < 2000 && !(fs::exists(done) && !form->Is_WatchingLink()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        vcl::test::SetModalHandler(nullptr);
        unsetenv("VELQUIN_SHELL_OPEN");
        if (c.told) {
            // Comparing the whole list also catches a notice shown twice.
            EXPECT_EQ(notices, std::vector<std::u16string>{u"The web page could not be opened."});
            EXPECT_TRUE(log.Contains(u"***** The link could not be opened (exit 3): https://velquin.example.com/support *****"))
                << win::ToUtf8(log.All());
        } else {
            EXPECT_TRUE(notices.empty());
            EXPECT_FALSE(log.Contains(u"could not be opened"));
        }
        EXPECT_EQ(InfoForm->m_TextComponent.m_ComponentName, u"Text_NoSupport") << "the features' notice stays theirs";
    }
}

}  // namespace
