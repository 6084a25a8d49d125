// The base of a feature manager's tests: the shared objects built afresh for
// each test on the simulated machine with one device plugged, the feature's
// managers at their kinds in the coordinator's list (as the composition puts
// them; the test links no other feature), an AppConfig file the test writes,
// a small main window with the controls the test adds by name, and a tiny
// skin and language written by the test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/core/basic_mgr.h"
#include "app/core/main_forms.h"
#include "app/core/mgr_roles.h"
#include "app/core/data_module_app.h"
#include "app/core/globals.h"
#include "app/core/program_mgr.h"
#include "app/core/setting_cache.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/files.h"
#include "tests/support/shipped_files.h"
#include "tests/support/sim_device.h"

namespace velquin::test {

// The main window's manager as far as the coordinator's bring-up asks it:
// no groups to highlight.
class GrouplessAppMainMgr : public BASIC_MGR::CBasicMgrDefaults, public BASIC_MGR::CAppMainRole {
public:
    int Get_GroupType() override { return 1; }
    int Get_SelectGroup() override { return 0; }
    int Select_Group(int, int) override { return 0; }
    int Set_DeviceStatus_UI(bool) override { return 0; }
    std::vector<std::u16string> Get_StartPictureFileNames() override { return {}; }
};

// A manager of the test's feature and its kind.
struct _FEATURE_AT_KIND {
    int Kind;
    BASIC_MGR::CBasicMgr* Mgr;
};

class FeatureTest : public SimDeviceTest {
protected:
    static constexpr WORD kV = sim::kVendorId;
    static constexpr WORD kP = sim::kProductId5;

    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        SKIN_MGR::PictureCache().Clear();
        g_ApplicationFolderPath = _APPLICATION_FOLDER_PATH{};
        g_ApplicationFolderPath.FirstTimeInsertDevice = u"1";
        Make_SharedObjects();
        Make_Managers();
        Reset_SettingCache(&g_SettingCache);
        ASSERT_TRUE(machine.Plug(kV, kP));
        m_Config = Root() / "AppConfig-V2.ini";
    }
    void TearDown() override {
        delete DataModule_App;
        DataModule_App = nullptr;
        APP_MAIN_MGR::Register_MainForm_V2(nullptr);
        APP_MAIN_MGR::Register_MainForm_V1(nullptr);
        delete m_Form;
        m_Form = nullptr;
        Destroy_Managers();
        Destroy_SharedObjects();
        SKIN_MGR::PictureCache().Clear();
        vcl::test::Reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // The feature's managers, made after the shared objects and destroyed
    // before them; Make_Managers hands them to the coordinator with Use_Managers.
    virtual void Make_Managers() {}
    virtual void Destroy_Managers() {}
    // The coordinator's list with the given managers at their kinds and
    // managers that do nothing at the others.
    void Use_Managers(std::initializer_list<_FEATURE_AT_KIND> features) {
        std::vector<BASIC_MGR::CBasicMgr*> list;
        for (auto& other : m_OtherMgrs) list.push_back(&other);
        list[BASIC_MGR::MGR_KIND_APPMAIN] = &m_AppMainMgr;
        for (const _FEATURE_AT_KIND& f : features) list[f.Kind] = f.Mgr;
        g_ProgramMgr.m_MgrList = list;
        g_ProgramMgr.m_AppMainMgr = &m_AppMainMgr;
    }

    // A fresh run of the application on a fresh machine, for tables of cases.
    void Restart() {
        TearDown();
        machine.Reset();
        SetUp();
    }

    // The main window of the layout, registered as the application's window
    // of that layout; the test adds its controls.
    TForm* MakeWindow(int uiType, int width = 330, int height = 340) {
        m_Form = new TForm(Application);
        m_Form->Name = uiType == 1 ? u"MainForm_V1" : u"MainForm_V2";
        m_Form->SetBounds(0, 0, width, height);
        m_Form->Color = TColor(0x140F0D);
        if (uiType == 1) APP_MAIN_MGR::Register_MainForm_V1(m_Form);
        else APP_MAIN_MGR::Register_MainForm_V2(m_Form);
        return m_Form;
    }
    template <class T>
    T* Add(const char16_t* name, int left, int top, int width, int height, const char16_t* caption = nullptr) {
        auto* c = new T(m_Form);
        c->Name = name;
        c->Parent = m_Form;
        c->SetBounds(left, top, width, height);
        if (caption) c->Caption = caption;
        return c;
    }
    // The window handed to the managers, which find their controls on it as
    // the start-up has them do.
    void Attach(std::initializer_list<BASIC_MGR::CBasicMgr*> managers, int uiType) {
        for (BASIC_MGR::CBasicMgr* m : managers) {
            m->Set_MainForm(m_Form, uiType);
            m->Set_ControlList();
        }
    }
    void MakeDataModule() { DataModule_App = new TDataModule_App(Application); }

    // The AppConfig file, loaded into the settings store.
    void WriteConfig(const std::string& text) {
        WriteText(m_Config, text);
        ASSERT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 0);
    }
    std::string ConfigOnDisk() const { return ReadText(m_Config); }
    // The AppConfig file damaged (a NUL cuts its text short) and loaded
    // again: the store refuses it, so every write fails and the file stays
    // as it is. Returns what it holds.
    std::string RefuseConfig() {
        const std::string damaged = ConfigOnDisk() + std::string(1, '\0') + "\r\n";
        WriteText(m_Config, damaged);
        EXPECT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 7);
        return damaged;
    }
    // A key's value in the file on disk, "" when it is not there.
    std::string ConfigValueOnDisk(const std::string& key) const {
        const std::string text = ConfigOnDisk();
        const std::size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos) return "";
        const std::size_t from = at + key.size() + 2;
        return text.substr(from, text.find_first_of("\r\n", from) - from);
    }
    // The filter driver's last block of the feature code, all zeros when none came.
    std::array<std::uint8_t, sim::kBlockSize> LastBlock(std::uint8_t featureCode) {
        auto b = machine.LastBlock(kV, kP, featureCode);
        EXPECT_TRUE(b.has_value());
        return b.value_or(std::array<std::uint8_t, sim::kBlockSize>{});
    }
    std::uint32_t BlockCount(std::uint8_t featureCode) { return machine.BlockCount(kV, kP, featureCode); }

    // A skin "Test": solid pictures of the given widths (so a control's
    // picture tells which file it shows) and its SkinSetting.ini.
    void LoadSkin(const std::vector<std::pair<std::string, int>>& pictures, const std::string& ini,
                  std::vector<std::u16string> sections) {
        const std::filesystem::path skin = Root() / "Skin" / "Test";
        for (const auto& [file, width] : pictures) WritePng(skin / file, width, 5);
        WriteText(skin / "SkinSetting.ini", ini);
        g_SkinFolderPath = U(Root() / "Skin");
        g_SkinName = u"Test";
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", std::move(sections), nullptr, 0), 0);
    }
    void LoadLanguage(const std::string& name, const std::string& ini, std::vector<std::u16string> sections) {
        const std::filesystem::path file = Root() / "Language" / name / "Language.ini";
        WriteText(file, ini);
        ASSERT_EQ(g_LanguageMgr.Load_Languages(win::FromUtf8(name), U(file), std::move(sections), nullptr, 0), 0);
    }
    static int Shown(TImage* image) { return image->Picture->Width(); }

    // The layout's shipped AppConfig, loaded into the settings store.
    void LoadShippedConfig(int uiType) {
        std::filesystem::copy_file(ShippedItem(uiType == 1 ? "AppConfig-V1.ini" : "AppConfig-V2.ini"), m_Config,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 0);
    }
    // The skin as the build draws it and the shipped English texts, for the
    // given sections.
    void LoadShippedSkinAndEnglish(const char16_t* skin, const std::vector<std::u16string>& sections) {
        g_SkinFolderPath = U(ProgramFolder() / "Skin");
        g_SkinName = skin;
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", sections, nullptr, 0), 0);
        const std::filesystem::path english =
            std::filesystem::path(VELQUIN_SOURCE_DIR) / "data" / "Language" / "English" / "Language.ini";
        ASSERT_EQ(g_LanguageMgr.Load_Languages(u"English", U(english), sections, nullptr, 0), 0);
        g_LanguageName = u"English";
    }
    // Where renders for review go.
    static std::filesystem::path ReviewFolder() {
        const std::filesystem::path out = std::filesystem::path(VELQUIN_BINARY_DIR) / "test-output";
        std::filesystem::create_directories(out);
        return out;
    }

    sim::EndpointValues Endpoint(WORD product = kP) {
        auto v = machine.Endpoints(kV, product);
        EXPECT_TRUE(v.has_value());
        return v.value_or(sim::EndpointValues{});
    }
    std::uint8_t Reg(std::uint16_t address) { return machine.ReadRegister(kV, kP, address).value_or(0xEE); }

    // The coordinator's bring-up of the plugged device, as the arrival runs it.
    int BringUp(WORD product = kP) {
        g_ProgramMgr.m_VID = kV;
        g_ProgramMgr.m_PID = product;
        return g_ProgramMgr.Init_Device(true);
    }

    std::filesystem::path m_Config;
    TForm* m_Form = nullptr;

private:
    BASIC_MGR::CBasicMgrDefaults m_OtherMgrs[BASIC_MGR::MGR_KIND_STOREALL];
    GrouplessAppMainMgr m_AppMainMgr;
};

}  // namespace velquin::test
