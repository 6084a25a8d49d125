// The uninstaller's window on the shipped skin and languages (read from the
// build's program folder, as the developer switch does): construction,
// binding, pages, the finish message, the close flags and the closes it
// refuses. Renders of every page go to the build folder.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "platform/vcl/testing.h"
#include "platform/win/debug.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/info_form.h"
#include "shared/install/device_id_writer.h"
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
    // The progress picture shows the skin's picture of that step.
    const QImage step40(QString::fromStdString(
        (fs::path(VELQUIN_BINARY_DIR) / "bin" / "Skin" / "Default" / "Uninstall" / "Progress_040.png").string()));
    ASSERT_FALSE(step40.isNull());
    TGraphic* shown = form->ImageXS_Uninstall_Percent->Picture->Graphic();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->StraightImage().convertToFormat(QImage::Format_ARGB32),
              step40.convertToFormat(QImage::Format_ARGB32));
    Save("english_progress40");
    TMessage m = Done(0xF0000003u);
    form->WndProc(m);
    Save("english_failed");
    EXPECT_EQ(form->Label_UninstallSuccess_Msg->Caption(), u"The uninstall did not complete. (F0000003)");
}

TEST_F(Window, TheGermanTextsFitTheirPlaces) {
    // The developer layout's language is English; the German file is read
    // through a layout that names it.
    Make();
    ASSERT_TRUE(form->m_IsInitOK);
    form->m_LanguageName = u"German";
    form->m_LanguageFilePath = win::UnmapPath(fs::path(VELQUIN_BINARY_DIR) / "bin" / "Language" / "German" / "Language.ini");
    ASSERT_EQ(form->m_LanguageMgr.Load_Languages(u"German", form->m_LanguageFilePath, {u"Uninstall", u"Uninstall_InformationDlg"},
                                                 nullptr, 0),
              0);
    form->ApplyMainFormLanguage(u"German", u"Uninstall");
    EXPECT_EQ(form->Label_Cancel_Button->Caption(), u"Abbrechen");
    form->Show();
    for (int page = 0; page < 3; ++page) {
        form->Notebook_Uninstall->PageIndex = page;
        Save("german_page" + std::to_string(page));
    }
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
    EXPECT_FALSE(form->IsBusy());
    EXPECT_TRUE(form->CloseQuery());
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

TEST_F(Window, AConstructionThatStopsKeepsTheWindowNotSetUp) {
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, (std::u16string(u"SOFTWARE\\") + kAudioDeviceIdGroup).c_str());
    Make();
    EXPECT_FALSE(form->m_IsInitOK);
    const auto boxes = vcl::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, u"***** Get device ID from registry ERROR! *****\n");
    // The lock exists from the start: the checks that take it still work.
    EXPECT_FALSE(form->IsBusy());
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
