// The installer window made as the program makes it, on a fresh simulated
// machine: the layout, device list, icon, skin and languages that ship are
// copied into the developer folder that "-IDE" reads. The worker's thread is
// the test's: it starts nothing unless a case runs the real one.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "installer/window/main_form.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/sim_log.h"
#include "platform/win/text.h"
#include "shared/forms/adjust_form.h"
#include "shared/skins/picture_cache.h"
#include "tests/support/files.h"
#include "tests/support/shipped_files.h"
#include "tests/support/sim_device.h"

namespace installer_window_test {

namespace fs = std::filesystem;
using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

class TTestMainForm : public INSTALLER::TMainForm {
public:
    explicit TTestMainForm(TComponent* owner) : TMainForm(owner) {}
    // Without a worker: a thread that only ends; null when the test says so.
    HANDLE Start_InstallThread() override {
        ++m_Starts;
        if (m_FailStart) return nullptr;
        return CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
    }
    int Search_PresentDevices() override {
        ++m_Searches;
        return m_FailSearch ? 1 : TMainForm::Search_PresentDevices();
    }
    // The worker's pauses pass at once, for a case that runs its sequence.
    void Pause(DWORD) override {}
    int m_Starts = 0;
    int m_Searches = 0;
    bool m_FailStart = false;
    bool m_FailSearch = false;
};

class WindowTest : public velquin::test::SimDeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        SKIN_MGR::PictureCache().Clear();
        INSTALLER::g_IsIDE = true;
        m_Folder = Root() / "drive_c" / "Velquin" / "build" / "bin";
        velquin::test::CopyShipped(m_Folder, {"SetupLayout.ini", "DeviceConfig.ini", "DeviceActive.ico", "Skin", "Language"});
        vcl::test::SetModalHandler([this](TForm* form) {
            if (auto* notice = dynamic_cast<SHARED_FORMS::TInfoForm*>(form))
                m_Notices.push_back(win::ToUtf8(notice->Label_InfoText_Msg->Caption()));
            form->Close();
        });
        win::SetShellRequestRecorder([this](const std::u16string&, const std::u16string& file,
                                            const std::u16string& parameters) {
            m_Started.push_back(win::ToUtf8(file) + " " + win::ToUtf8(parameters));
        });
    }
    void TearDown() override {
        win::SetShellRequestRecorder(nullptr);
        delete AdjustForm;
        delete SHARED_FORMS::InfoForm;
        delete m_Form;
        m_Form = nullptr;
        INSTALLER::g_IsIDE = false;
        SKIN_MGR::PictureCache().Clear();
        vcl::test::Reset();
    }
    // One key=value of the copied SetupLayout.ini (the key must be there).
    void SetLayout(const std::string& key, const std::string& value) {
        velquin::test::SetIniKey(m_Folder / "SetupLayout.ini", key, value);
    }
    // The window and the forms beside it gone, the class library as at the
    // start: a case that makes them again starts as the first did.
    void Forget() {
        delete AdjustForm;
        delete SHARED_FORMS::InfoForm;
        delete m_Form;
        m_Form = nullptr;
        vcl::test::Reset();
    }
    // The three forms in the program's order; the window shown.
    TTestMainForm* Make() {
        Application->CreateForm(m_Form);
        SHARED_FORMS::Create_InfoForm(SHARED_FORMS::INSTALL_INFO_DESIGN);
        Application->CreateForm(AdjustForm);
        // Mouse events reach only what is shown.
        m_Form->Show();
        return m_Form;
    }
    static void Click(TControl* control, TMouseButton button = mbLeft) {
        vcl::test::MouseDown(control, button, 2, 2);
        vcl::test::MouseUp(control, button, 2, 2);
    }
    static QImage Face(TImage* image) {
        TGraphic* graphic = image->Picture->Graphic();
        return graphic ? graphic->StraightImage() : QImage();
    }
    QImage SkinPicture(const std::string& name) const {
        return QImage(QString::fromStdString((m_Folder / "Skin" / "Default" / "Install" / name).string()))
            .convertToFormat(QImage::Format_ARGB32);
    }
    static void CreateKey(const char16_t* path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static bool KeyExists(const char16_t* path) {
        HKEY key = nullptr;
        if (RegOpenKeyW(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    static std::u16string RunValue(const std::u16string& name) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_READ,
                          &key) != ERROR_SUCCESS)
            return u"";
        char16_t data[512] = {};
        DWORD size = sizeof(data) - 2;
        DWORD type = 0;
        const LSTATUS read = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return read == ERROR_SUCCESS ? std::u16string(data) : u"";
    }
    // The result of the worker as the window receives it.
    void Result(DWORD code) {
        TMessage m{INSTALLER::WM_INSTALL_DONE, code, 0, 0};
        m_Form->WindowProc(m);
    }

    fs::path m_Folder;
    TTestMainForm* m_Form = nullptr;
    std::vector<std::string> m_Notices;
    std::vector<std::string> m_Started;
};

}  // namespace installer_window_test
