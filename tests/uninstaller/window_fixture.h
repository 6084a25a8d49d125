// The uninstaller's window on the shipped layout, skin and languages, copied
// into the developer folder that the developer switch reads, on a fresh
// simulated machine whose registry holds the shipped device list.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "platform/vcl/testing.h"
#include "platform/win/files.h"
#include "platform/win/text.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/info_form.h"
#include "shared/install/device_id_writer.h"
#include "tests/support/shipped_files.h"
#include "tests/support/sim_device.h"
#include "uninstaller/main_window/main_form.h"

namespace uninstaller_test {

namespace fs = std::filesystem;
using namespace UNINSTALLER;

class WindowTest : public velquin::test::SimDeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        g_IsIDE = true;
        velquin::test::CopyShipped(Root() / "drive_c" / "Velquin" / "build" / "bin",
                                   {"SetupLayout.ini", "DeviceConfig.ini", "Skin", "Language"});
        const std::u16string config = win::UnmapPath(fs::path(VELQUIN_SOURCE_DIR) / "data" / "DeviceConfig.ini");
        DEVICEID_MGR::CDeviceIdMgr group;
        ASSERT_EQ(group.ReadDeviceIdGroupFromIni(config, u"AUDIO_VID_PID"), 0);
        ASSERT_EQ(group.WriteDeviceIdGroupToRegistry(kAudioDeviceIdGroup), 0);
    }
    void TearDown() override {
        delete AdjustForm;
        delete SHARED_FORMS::InfoForm;
        delete form;
        form = nullptr;
        g_IsIDE = false;
        vcl::test::Reset();
    }
    TMainForm* Make() {
        form = new TMainForm(Application);
        return form;
    }
    // As the program makes its forms: the window first, then the notice
    // dialog (which takes the window's looks) and the layout tool.
    TMainForm* MakeAll() {
        Application->CreateForm(form);
        Create_SharedForms();
        return form;
    }
    void Save(const std::string& name) { Save(form, name); }
    static void Save(TForm* shown, const std::string& name) {
        const fs::path out = fs::path(VELQUIN_BINARY_DIR) / "renders" / "uninstaller";
        fs::create_directories(out);
        ASSERT_TRUE(vcl::test::SaveRender(shown, win::FromUtf8((out / (name + ".png")).string())));
    }
    static TMessage Done(DWORD code) {
        TMessage m;
        m.Msg = WM_UNINSTALL_DONE;
        m.WParam = code;
        return m;
    }
    TMainForm* form = nullptr;
};

}  // namespace uninstaller_test
