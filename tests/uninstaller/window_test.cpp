// The uninstaller's window on the shipped layout, skin and languages (laid
// out in the folder the developer switch reads): construction,
// binding, pages, the finish message, the close flags and the closes it
// refuses. Renders of every page go to the build folder.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/vcl/testing.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/setupapi.h"
#include "platform/win/sim_log.h"
#include "platform/win/text.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/info_form.h"
#include "shared/install/device_id_writer.h"
#include "tests/support/caption_check.h"
#include "tests/support/files.h"
#include "tests/support/setup_run_end.h"
#include "tests/support/sim_device.h"
#include "tests/uninstaller/window_fixture.h"
#include "uninstaller/main_window/main_form.h"

namespace {

namespace fs = std::filesystem;
using namespace UNINSTALLER;

class Window : public uninstaller_test::WindowTest {};

TEST_F(Window, TheShippedSkinAndLanguageDressEveryPage) {
    win::DebugCapture log;
    Make();
    ASSERT_TRUE(form->m_IsInitOK);
    EXPECT_EQ(form->ClientWidth(), 600);
    EXPECT_EQ(form->ClientHeight(), 400);
    EXPECT_EQ(Application->Title(), u"Velquin Audio Uninstall");
    EXPECT_FALSE(form->Image_Uninstall_Background->Picture->Width() == 0);
    EXPECT_FALSE(form->Image_Close_Enable->Picture->Width() == 0);
    EXPECT_FALSE(form->Image_Close_Enable->Visible());
    EXPECT_FALSE(form->Image_Close_Disable->Visible());
    EXPECT_EQ(form->Label_Cancel_Button->Caption(), u"Cancel");
    EXPECT_EQ(form->m_TextComponent[2].m_Text, u"Please connect the device before you uninstall.");
    // The eleven progress pictures, each file named once in order.
    std::size_t at = 0;
    for (int i = 0; i < kProgressPictures; ++i) {
        ASSERT_NE(form->m_PercentImage[i], nullptr);
        EXPECT_FALSE(form->m_PercentImage[i]->Picture->Width() == 0) << i;
        const std::string name = win::ToUtf8(win::Format(u"Progress_%.3d.png\n", 10 * i));
        at = win::ToUtf8(log.All()).find(name, at);
        EXPECT_NE(at, std::string::npos) << name;
    }
    form->Show();
    for (int page = 0; page < 3; ++page) {
        form->Notebook_Uninstall->PageIndex = page;
        Save("english_page" + std::to_string(page));
    }
    form->ShowProgress(40);
    form->Notebook_Uninstall->PageIndex = 1;
    EXPECT_EQ(form->Taskbar_App->ProgressValue(), 40);
    // The progress picture is now the 40 % stage's own, as the skin draws it.
    const auto face = [](TImage* image) {
        TGraphic* graphic = image->Picture->Graphic();
        return graphic ? graphic->StraightImage().convertToFormat(QImage::Format_ARGB32) : QImage();
    };
    const QImage stage(QString::fromStdString(
        (fs::path(VELQUIN_BINARY_DIR) / "bin" / "Skin" / "Default" / "Uninstall" / "Progress_040.png").string()));
    ASSERT_FALSE(stage.isNull());
    EXPECT_EQ(face(form->ImageXS_Uninstall_Percent), stage.convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(face(form->ImageXS_Uninstall_Percent), face(form->m_PercentImage[0]));
    Save("english_progress40");
    TMessage m = Done(0xF0000003u);
    form->WndProc(m);
    Save("english_failed");
    EXPECT_EQ(form->Label_UninstallSuccess_Msg->Caption(), u"The uninstall did not complete. (F0000003)");
}

// The setup windows take the layout's DefaultSkin, whichever shipped skin
// that is: every skin dresses every control that the default one dresses,
// with pictures that are there.
TEST_F(Window, EveryShippedSkinDressesTheSetupWindows) {
    const std::u16string root = win::UnmapPath(fs::path(VELQUIN_BINARY_DIR) / "bin" / "Skin");
    const std::vector<std::u16string> sections = {u"Install", u"Install_InformationDlg", u"Uninstall",
                                                  u"Uninstall_InformationDlg"};
    SKIN_MGR::CSkinMgr skins;
    ASSERT_EQ(skins.Load_Skins(root, u"SkinSetting.ini", sections, nullptr, 0), 0);
    ASSERT_GE(skins.m_SkinList.size(), 2u);
    const SKIN_MGR::CSkin* reference = nullptr;
    for (const SKIN_MGR::CSkin* skin : skins.m_SkinList)
        if (skin->m_SkinName == u"Default") reference = skin;
    ASSERT_NE(reference, nullptr);
    for (const SKIN_MGR::CSkin* skin : skins.m_SkinList) {
        SCOPED_TRACE(win::ToUtf8(skin->m_SkinName));
        for (const SKIN_MGR::CComponentSkin* entry : reference->m_ComponentSkinList) {
            const std::string what = win::ToUtf8(entry->m_SectionName + u" " + entry->m_ComponentName);
            ASSERT_NE(skins.Get_ComponentSkin(skin->m_SkinName, entry->m_ComponentName, entry->m_SectionName), nullptr)
                << what;
            for (int n : {0, 1, 2, 3, 11}) {  // 11: the picture of a picture link
                const auto picture = [&](const std::u16string& name) {
                    return skins.Get_ImageFileName(root, name, entry->m_ComponentName, entry->m_SectionName, n);
                };
                if (picture(reference->m_SkinName).empty()) continue;
                const std::u16string file = picture(skin->m_SkinName);
                EXPECT_TRUE(!file.empty() && FileExists(file)) << what << " picture " << n << ": " << win::ToUtf8(file);
            }
        }
    }
}

// The entries of a section of a plain-text language file, by name: the
// comma-separated fields after the "=".
std::map<std::string, std::vector<std::string>> SectionEntries(const fs::path& file, const std::string& section) {
    std::map<std::string, std::vector<std::string>> entries;
    std::istringstream in(velquin::test::ReadText(file));
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) inside = line == "[" + section + "]";
        const std::size_t equals = line.find('=');
        if (!inside || line.starts_with(";") || equals == std::string::npos) continue;
        std::vector<std::string>& fields = entries[line.substr(0, equals)];
        std::istringstream values(line.substr(equals + 1));
        for (std::string field; std::getline(values, field, ',');) fields.push_back(field);
    }
    return entries;
}

// Every caption of the window and of its notice in German: each label the
// language names shows the language's text at the language's place, each
// text the window shows with it is the language's, and every one of them
// fits where it is drawn.
TEST_F(Window, TheGermanTextsFitTheirPlaces) {
    // The developer layout's language is English; the German file is read
    // through a layout that names it.
    MakeAll();
    ASSERT_TRUE(form->m_IsInitOK);
    const fs::path file = fs::path(VELQUIN_BINARY_DIR) / "bin" / "Language" / "German" / "Language.ini";
    form->m_LanguageName = u"German";
    form->m_LanguageFilePath = win::UnmapPath(file);
    ASSERT_EQ(form->m_LanguageMgr.Load_Languages(u"German", form->m_LanguageFilePath, {u"Uninstall", u"Uninstall_InformationDlg"},
                                                 nullptr, 0),
              0);
    form->ApplyMainFormLanguage(u"German", u"Uninstall");
    form->Show();
    const auto entries = SectionEntries(file, "Uninstall");
    const auto text = [&](const std::string& name) {
        const auto at = entries.find(name);
        return at == entries.end() || at->second.size() < 3 ? std::u16string(u"<no entry>") : win::FromUtf8(at->second[2]);
    };
    ASSERT_TRUE(entries.contains("Label_Uninstall_Button"));
    for (const auto& [name, fields] : entries) {
        if (!name.starts_with("Label_")) continue;
        auto* label = dynamic_cast<TLabel*>(vcl::test::FindControl(form, win::FromUtf8(name)));
        ASSERT_NE(label, nullptr) << name;
        ASSERT_GE(fields.size(), 7u) << name;
        EXPECT_EQ(label->Caption(), text(name)) << name;
        // The last four fields are its place.
        const std::vector<int> place = {label->Left, label->Top, label->Width, label->Height};
        std::vector<int> given;
        for (std::size_t i = fields.size() - 4; i < fields.size(); ++i) given.push_back(std::stoi(fields[i]));
        EXPECT_EQ(place, given) << name;
    }
    for (const MULTI_LANGUAGE_MGR::CTextComponent& t : form->m_TextComponent)
        EXPECT_EQ(t.m_Text, text(win::ToUtf8(t.m_ComponentName))) << win::ToUtf8(t.m_ComponentName);

    std::vector<std::string> faults;
    const auto look = [&](TForm* shown, const std::string& name) {
        Save(shown, name);
        for (std::string& fault : velquin::test::CaptionFaults(shown, name)) faults.push_back(std::move(fault));
    };
    for (int page = 0; page < 3; ++page) {
        form->Notebook_Uninstall->PageIndex = page;
        look(form, "german_page" + std::to_string(page));
    }
    // The failure's caption: the language's text and the code.
    TMessage failed = Done(0xF0000003u);
    form->WndProc(failed);
    EXPECT_EQ(form->Label_UninstallSuccess_Msg->Caption(), text("Text_Uninstall_Error") + u" (F0000003)");
    look(form, "german_failed");

    // The notice that asks for the device, in the window's language.
    const auto notice = SectionEntries(file, "Uninstall_InformationDlg");
    ASSERT_TRUE(notice.contains("Label_InfoOk_Button"));
    form->m_ApplicationFolderPath.Uninstall_CheckHardwareDevice = u"1";
    bool noticed = false;
    vcl::test::SetModalHandler([&](TForm* shown) {
        noticed = true;
        auto* info = dynamic_cast<SHARED_FORMS::TInfoForm*>(shown);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Label_InfoText_Msg->Caption(), text("Text_Insert_Device"));
        EXPECT_EQ(info->Label_InfoOk_Button->Caption(), win::FromUtf8(notice.at("Label_InfoOk_Button").at(2)));
        look(shown, "german_notice");
        shown->Close();
    });
    form->Notebook_Uninstall->PageIndex = 0;
    form->Image_Uninstall_ButtonMouseDown(nullptr, mbLeft, {}, 0, 0);
    form->Image_Uninstall_ButtonMouseUp(nullptr, mbLeft, {}, 0, 0);
    vcl::test::SetModalHandler(nullptr);
    EXPECT_TRUE(noticed);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// Without its skin and language (no layout beside the program names them) the
// window keeps its design: every design caption is whole where it is drawn.
TEST_F(Window, TheDesignCaptionsFitTheirPlaces) {
    g_IsIDE = false;
    MakeAll();
    form->Show();
    ASSERT_EQ(form->Label_Uninstall_Button->Caption(), u"Uninstall");
    std::vector<std::string> faults;
    for (int page = 0; page < 3; ++page) {
        form->Notebook_Uninstall->PageIndex = page;
        const std::string name = "design_page" + std::to_string(page);
        Save(form, name);
        for (std::string& fault : velquin::test::CaptionFaults(form, name)) faults.push_back(std::move(fault));
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(Window, TheFinishMessageShowsTheResultAndFreesTheClose) {
    Make();
    ASSERT_TRUE(form->m_IsInitOK);
    form->Show();
    const std::u16string success = form->Label_UninstallSuccess_Msg->Caption();
    form->MarkStarted();
    form->Notebook_Uninstall->PageIndex = 1;
    EXPECT_FALSE(form->m_IsSkipFinalRemoval);
    // Every close is refused while the worker runs: the button, the system's.
    EXPECT_FALSE(form->CloseQuery());
    form->Image_Close_ButtonMouseUp(nullptr, mbLeft, {}, 0, 0);
    form->Perform(WM_CLOSE, 0, 0);
    EXPECT_TRUE(form->Visible());
    TMessage ok = Done(0);
    form->WndProc(ok);
    EXPECT_EQ(form->Notebook_Uninstall->PageIndex(), 2);
    EXPECT_EQ(form->Label_UninstallSuccess_Msg->Caption(), success);
    EXPECT_TRUE(form->Image_Uninstall_Done->Visible());
    EXPECT_FALSE(form->m_IsSkipFinalRemoval);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_TRUE(form->CloseQuery());
}

// A run that failed leaves what a second run needs: the close removes
// nothing more, and the page shows no success picture.
TEST_F(Window, AFailedRunShowsItsCodeAloneAndItsCloseRemovesNothing) {
    Make();
    ASSERT_TRUE(form->m_IsInitOK);
    form->Show();
    form->MarkStarted();
    form->Notebook_Uninstall->PageIndex = 1;
    TMessage failed = Done(0xF0000003u);
    form->WndProc(failed);
    EXPECT_EQ(form->Label_UninstallSuccess_Msg->Caption(), u"The uninstall did not complete. (F0000003)");
    EXPECT_FALSE(form->Image_Uninstall_Done->Visible());
    EXPECT_TRUE(form->m_IsSkipFinalRemoval);
    const std::u16string target = form->m_ApplicationFolderPath.TargetFolderFullPath;
    form->m_InstallMgr.CreateFolderPath(target);
    for (const char16_t* name : {u"AppConfig-V2.ini", u"LinkRelay.exe", u"VelquinUninstall_x32"})
        std::ofstream(win::MapPath(target + name)) << "left by the install";
    form->Close();
    for (const char16_t* name : {u"AppConfig-V2.ini", u"LinkRelay.exe", u"VelquinUninstall_x32"})
        EXPECT_TRUE(FileExists(target + name)) << win::ToUtf8(name);
}

TEST_F(Window, CancelClosesWithoutTheFinalRemoval) {
    Make();
    form->Show();
    std::vector<std::u16string> started;
    win::SetShellRequestRecorder(
        [&](const std::u16string&, const std::u16string& file, const std::u16string&) { started.push_back(file); });
    form->m_IsSkipFinalRemoval = false;  // as after a start; Cancel sets it back
    form->Image_Cancel_ButtonMouseUp(nullptr, mbRight, {}, 0, 0);
    win::SetShellRequestRecorder(nullptr);
    EXPECT_TRUE(form->m_IsSkipFinalRemoval);
    EXPECT_TRUE(started.empty());
}

// What an interrupted earlier run removed already (the device-ID group) does
// not keep this run from finishing the removal, even where the layout asks
// for the device, which it then cannot know; the devices that run left
// disabled come back as the window is made.
TEST_F(Window, TheWindowOfASecondRunComesUpAndBringsTheDevicesBack) {
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, (std::u16string(u"SOFTWARE\\") + kAudioDeviceIdGroup).c_str());
    constexpr char16_t kDevice[] = u"USB\\VID_E1E5&PID_5105&MI_00\\1";
    ASSERT_EQ(win::AddSetupDevice({kDevice, {u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"}, {}, true, false}),
              ERROR_SUCCESS);
    INSTALL_MGR::CInstallMgr earlier;
    earlier.RememberDisabledDevice(0xE1E5, 0x5105);
    win::SetSetupDeviceEnabled(kDevice, false);
    win::DebugCapture log;
    Make();
    EXPECT_TRUE(form->m_IsInitOK);
    EXPECT_TRUE(vcl::test::MessageBoxes().empty());
    EXPECT_TRUE(log.Contains(u"***** Get device ID from registry ERROR! *****\n"));
    EXPECT_TRUE(win::SetupDeviceEnabled(kDevice));
    EXPECT_EQ(win::ReadSimLog("restart_device.log"),
              std::vector<std::string>{"JQX_RestartDevice \"\"-E 0xE1E5 0x5105\"\" -> 0"});
    EXPECT_FALSE(form->IsBusy());
    form->m_ApplicationFolderPath.Uninstall_CheckHardwareDevice = u"1";
    EXPECT_EQ(form->CheckStart(), StartCheck::Start);
    EXPECT_TRUE(log.Contains(u"@@@@@ No device-ID group: an earlier uninstall is finished without the device check @@@@@\n"));
}

// The worker's pauses pass at once.
class QuickWindow : public TMainForm {
public:
    using TMainForm::TMainForm;
    void Pause(DWORD) override {}
    int Fail() { return 1; }
};

// The end of a run with a device on the record: one that the run could not
// enable (unplugged while it was disabled) stays on it and is asked for, one
// that came back leaves it. A failed run names its step instead: a device it
// could not turn back on stays on the record. The run finds that out on its
// own thread: another program holding the registry as the window gets the
// result changes neither the notice nor the record, nor keeps the done page
// waiting.
TEST_F(Window, TheRunsEndTellsTheDevicesLeftDisabledWhileAnotherProgramHoldsTheRegistry) {
    const struct {
        const char* name;
        bool enabled;  // at the run's end
        int failAt;
        std::vector<std::u16string> notices;
    } cases[] = {
        {"left disabled", false, 0,
         {u"The device was unplugged while it was turned off: plug it in and start the setup program once to turn it "
          u"back on."}},
        {"enabled", true, 0, {}},
        {"a failed run", false, 7, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete AdjustForm;
        delete SHARED_FORMS::InfoForm;
        delete form;
        vcl::test::Reset();
        form = new QuickWindow(Application);
        Create_SharedForms();
        ASSERT_TRUE(form->m_IsInitOK);
        form->Show();
        ASSERT_NO_FATAL_FAILURE(velquin::test::AddRecordedDevice(false));
        velquin::test::RecordDevice(form->m_InstallMgr, c.enabled);
        form->MarkStarted();
        form->Notebook_Uninstall->PageIndex = 1;
        UninstallStepTable steps = {};
        if (c.failAt != 0) steps[c.failAt - 1] = static_cast<UninstallStep>(&QuickWindow::Fail);
        form->RunUninstallSequenceWith(steps);
        const velquin::test::RunEnd end = velquin::test::TakeRunEnd();
        EXPECT_EQ(form->Notebook_Uninstall->PageIndex(), 2);
        if (c.failAt != 0) {
            EXPECT_EQ(form->Label_UninstallSuccess_Msg->Caption(), u"The uninstall did not complete. (F0000007)");
        }
        EXPECT_EQ(end.notices, c.notices);
        EXPECT_EQ(end.recordKept, !c.enabled);
    }
}

TEST_F(Window, TheNoticeShowsTheLanguageTextAndTheStartWaitsForItsOk) {
    MakeAll();
    ASSERT_TRUE(form->m_IsInitOK);
    ASSERT_NE(SHARED_FORMS::InfoForm, nullptr);
    EXPECT_EQ(SHARED_FORMS::InfoForm->Section(), u"Uninstall_InformationDlg");
    form->Show();
    // The device must be present and none is.
    form->m_ApplicationFolderPath.Uninstall_CheckHardwareDevice = u"1";
    std::u16string shown, ok;
    bool pressedMeanwhile = false;
    const QImage released = vcl::test::Render(form->Image_Uninstall_Button);
    form->Image_Uninstall_ButtonMouseDown(nullptr, mbLeft, {}, 0, 0);
    vcl::test::SetModalHandler([&](TForm* f) {
        ASSERT_EQ(f, SHARED_FORMS::InfoForm);
        shown = SHARED_FORMS::InfoForm->Label_InfoText_Msg->Caption();
        ok = SHARED_FORMS::InfoForm->Label_InfoOk_Button->Caption();
        pressedMeanwhile = !(vcl::test::Render(form->Image_Uninstall_Button) == released);
        Save(SHARED_FORMS::InfoForm, "english_notice");
        SHARED_FORMS::InfoForm->Image_InfoOk_ButtonMouseUp(nullptr, mbLeft, {}, 0, 0);
    });
    form->Image_Uninstall_ButtonMouseUp(nullptr, mbLeft, {}, 0, 0);
    vcl::test::SetModalHandler(nullptr);
    EXPECT_EQ(shown, u"Please connect the device before you uninstall.");
    EXPECT_EQ(ok, u"OK");
    EXPECT_TRUE(pressedMeanwhile);
    // Back on the confirm page, nothing started, the button released.
    EXPECT_EQ(form->Notebook_Uninstall->PageIndex(), 0);
    EXPECT_FALSE(form->IsBusy());
    EXPECT_TRUE(vcl::test::Render(form->Image_Uninstall_Button) == released);
    EXPECT_EQ(SHARED_FORMS::InfoForm->ClientWidth(), SHARED_FORMS::InfoForm->Image_Info_Background->Width());
}

// What stays after a failed step, under the reason it stays; a path breaks
// only after a separator.
TEST_F(Window, TheNotRemovedNoticeSaysWhyPerCauseAndBreaksPathsAtSeparators) {
    MakeAll();
    ASSERT_TRUE(form->m_IsInitOK);
    form->Show();
    const std::u16string file = u"C:\\Program Files (x86)\\Velquin Audio\\AppConfig-V2.ini";
    const std::u16string folder = u"C:\\Program Files (x86)\\Velquin Audio\\";
    struct Case {
        bool behindLink;
        std::vector<std::u16string> paths;
        const char16_t* opening;
        const char* render;
    } cases[] = {
        {false, {file}, u"These could not be deleted and stay", "not_removed_notice"},
        {true, {folder}, u"The install folder is a link to another folder", "not_removed_link_notice"},
    };
    for (const Case& c : cases) {
        form->m_NotRemoved = c.paths;
        form->m_IsTargetBehindLink = c.behindLink;
        std::u16string shown;
        vcl::test::SetModalHandler([&](TForm*) {
            shown = SHARED_FORMS::InfoForm->Label_InfoText_Msg->Caption();
            Save(SHARED_FORMS::InfoForm, c.render);
            SHARED_FORMS::InfoForm->Image_InfoOk_ButtonMouseUp(nullptr, mbLeft, {}, 0, 0);
        });
        SendMessageW(form->Handle(), UNINSTALLER::WM_UNINSTALL_NOT_REMOVED, 0, 0);
        vcl::test::SetModalHandler(nullptr);
        EXPECT_EQ(shown.rfind(c.opening, 0), 0u) << win::ToUtf8(shown);
        EXPECT_EQ(shown.find(c.behindLink ? u"could not be deleted" : u"link"), std::u16string::npos);
        EXPECT_NE(shown.find(UNINSTALLER::BreakableAtSeparators(c.paths[0])), std::u16string::npos);
    }
}

TEST(NoticePaths, BreakOnlyAfterASeparatorAndKeepASeparatorApartFromABracket) {
    const struct {
        std::u16string path, shown;
    } rows[] = {
        {u"C:\\A B\\C-D.ini", u"C:\\\u200BA\u00A0B\\\u200BC-\u2060D.ini"},
        {u"C:/x/", u"C:/\u200Bx/\u200B"},
        {u"A (x86)\\V", u"A\u00A0(x86)\u202F\\\u200BV"},
        {u"", u""},
    };
    for (const auto& row : rows) EXPECT_EQ(UNINSTALLER::BreakableAtSeparators(row.path), row.shown) << win::ToUtf8(row.path);
}

TEST_F(Window, TheLayoutToolOpensOnCtrlAltShiftZWhenTheLayoutAllowsIt) {
    MakeAll();
    ASSERT_TRUE(form->m_IsInitOK);
    ASSERT_NE(AdjustForm, nullptr);
    form->Show();
    const TShiftState all{ssShift, ssAlt, ssCtrl};
    form->m_ApplicationFolderPath.ComponentDialogHotKey = u"0";
    vcl::test::KeyUp(form, 0x5A, all);
    EXPECT_FALSE(AdjustForm->Visible());
    form->m_ApplicationFolderPath.ComponentDialogHotKey = u"1";
    vcl::test::KeyUp(form, 0x5A, TShiftState{ssShift, ssCtrl});
    vcl::test::KeyUp(form, 0x59, all);
    EXPECT_FALSE(AdjustForm->Visible());
    // While the uninstall runs too.
    form->MarkStarted();
    form->Notebook_Uninstall->PageIndex = 1;
    vcl::test::KeyUp(form, 0x5A, all);
    EXPECT_TRUE(AdjustForm->Visible());
    form->ClearBusy();
}

}  // namespace
