// Every window, page and dialog of the control application as a user sees
// it, on both layouts and in both shipped languages: the program started as
// it starts (its own managers, the shipped files), each page reached the way
// a user reaches it, each render saved to renders/looks/ and every caption
// checked (tests/support/caption_check.h).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/main_forms.h"
#include "app/core/program_mgr.h"
#include "app/core/warning_dialog.h"
#include "app/dialogs/color_form.h"
#include "app/dialogs/info_form.h"
#include "app/dialogs/setting_form.h"
#include "app/dialogs/warning_form.h"
#include "app/features/common/feature_mgr.h"
#include "app/main_window/main_form_v1.h"
#include "app/main_window/main_form_v2.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "shared/forms/deferred_forms.h"
#include "tests/app/core/app_fixture.h"
#include "tests/support/caption_check.h"
#include "tests/support/files.h"
#include "tests/support/shipped_files.h"

namespace velquin::test {
namespace {

namespace fs = std::filesystem;

constexpr UINT kDeviceChange = 0x0219;

class AppLooks : public SimDeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        vcl::test::SetTrayAvailable(true);
        g_IsIDE = true;
        m_Folder = win::MapPath(u"C:\\Velquin\\Build\\Win32\\Debug\\");
        CopyShipped(m_Folder, {"SetupLayout.ini", "AppConfig-V1.ini", "AppConfig-V2.ini", "DeviceConfig.ini",
                               "DeviceActive.ico", "DeviceUnactive.ico", "Skin", "Language"});
        WriteDeviceGroup(u"JQX AUDIO DeviceId Group", {u"USB\\VID_E1E5&PID_51XX"});
        InitGlobals();
    }
    void TearDown() override {
        vcl::test::SetModalHandler(nullptr);
        if (m_Form) m_Form->Close();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        SHARED_FORMS::Drop_DeferredForms();
        Application->DestroyComponents();
        // The tray's two icons belong to nobody; the program's exit leaves them to the system.
        delete g_ProgramMgr.m_ActiveIcon;
        delete g_ProgramMgr.m_UnactiveIcon;
        g_ProgramMgr.m_ActiveIcon = g_ProgramMgr.m_UnactiveIcon = nullptr;
        Unwire_Dialogs();
        ExitGlobals();
        g_IsIDE = false;
        vcl::test::Reset();
    }
    void SetLayout(const std::string& key, const std::string& value) {
        SetIniKey(m_Folder / "SetupLayout.ini", key, value);
    }
    // The program's start in that layout with its skin, the device plugged.
    void Start(int layout) {
        const std::string skin = layout == 1 ? "Compact" : "Default";
        SetLayout("MainForm_UI_Type", std::to_string(layout));
        SetLayout("DefaultSkin", skin);
        SetLayout("AppSkin", skin);
        sim::PlugOptions options;
        options.shape = 5;
        ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, options));
        g_MainForm_UI_Type = layout;
        Create_Forms();
        m_Form = layout == 1 ? static_cast<TForm*>(MainForm_V1) : static_cast<TForm*>(MainForm_V2);
        ASSERT_NE(m_Form, nullptr);
        m_Form->Show();
        Pump();
        ASSERT_TRUE(g_ProgramMgr.Is_DeviceActive()) << "the simulated device is up";
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    // The language as the tray menu picks it.
    void Language(const std::string& name) {
        const SECTION_PAIR_LIST& map = g_ApplicationFolderPath.MultiLanguageFolderMap;
        for (std::size_t i = 0; i < map.size(); ++i)
            if (map[i].first == win::FromUtf8(name)) {
                TMenuItem* item = g_ProgramMgr.m_LanguageMenuItems[i];
                ASSERT_NE(item, nullptr);
                item->OnClick(item);
                Pump();
                ASSERT_EQ(g_LanguageName, win::FromUtf8(name));
                return;
            }
        FAIL() << "no language " << name;
    }
    static void Arrive(bool arrive) {
        USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(sim::kVendorId, sim::kProductId5, nullptr, kDeviceChange,
                                                   arrive ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
        Pump();
    }
    // A dialog, opened the way the program opens it, looked at while it is up.
    void LookAtDialog(const std::string& name, const std::function<void()>& open) {
        bool shown = false;
        vcl::test::SetModalHandler([&](TForm* dialog) {
            shown = true;
            m_Looks.Look(dialog, name);
            dialog->Close();
        });
        open();
        vcl::test::SetModalHandler(nullptr);
        EXPECT_TRUE(shown) << name;
    }
    void LookAtDialogs(const std::string& prefix) {
        LookAtDialog(prefix + "_notice", [] { FEATURE_MGR::g_ShowNoSupportNotice(); });
        LookAtDialog(prefix + "_confirmation", [] { g_ShowWarningDialog(u""); });
        LookAtDialog(prefix + "_settings", [this] { vcl::test::Click(m_Form, u"Image_App_Setting_Button"); });
        LookAtDialog(prefix + "_colour", [] {
            unsigned colour = 0x27B4E8;
            Show_ColorForm(nullptr, 0, 0, colour);
        });
    }
    fs::path m_Folder;
    TForm* m_Form = nullptr;
    LooksLog m_Looks{fs::path(VELQUIN_BINARY_DIR) / "renders" / "looks"};
};

TEST_F(AppLooks, EveryPageAndDialogOfLayoutTwoInBothLanguages) {
    Start(2);
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Language(language);
        const std::string prefix = std::string("v2_") + language;
        m_Looks.Look(m_Form, prefix + "_main");
        // Each lighting mode shows its own controls and its name on the mode button.
        for (const char* mode : {"Single", "Breathe", "Blink", "Multi_Breathe", "Ring", "Off", "Rainbow"}) {
            ASSERT_TRUE(vcl::test::Click(m_Form, win::FromUtf8(std::string("Image_LED_") + mode + "_Mode_Button")));
            Pump();
            m_Looks.Look(m_Form, prefix + "_main_led_" + mode);
        }
        Arrive(false);
        m_Looks.Look(m_Form, prefix + "_connect");
        Arrive(true);
        LookAtDialogs(prefix);
    }
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

TEST_F(AppLooks, EveryPageAndDialogOfLayoutOneInBothLanguages) {
    Start(1);
    const char16_t* captions[] = {u"Label_EQ_Caption",       u"Label_SoundField_Caption", u"Label_Mic_Caption",
                                  u"Label_Surround_Caption", u"Label_Enc_Caption",        u"Label_Magician_Caption",
                                  u"Label_LED_Caption"};
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Language(language);
        const std::string prefix = std::string("v1_") + language;
        for (const char16_t* caption : captions) {
            ASSERT_TRUE(vcl::test::Click(m_Form, caption)) << win::ToUtf8(caption);
            Pump();
            std::string page = win::ToUtf8(caption).substr(6);
            page = page.substr(0, page.size() - 8);
            m_Looks.Look(m_Form, prefix + "_" + page);
        }
        Arrive(false);
        m_Looks.Look(m_Form, prefix + "_unconnected");
        Arrive(true);
        LookAtDialogs(prefix);
    }
    EXPECT_TRUE(m_Looks.Clean()) << m_Looks.Report();
}

}  // namespace
}  // namespace velquin::test
