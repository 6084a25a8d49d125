// Tests of the application core: a fresh system root with the simulated
// device, the global objects built for each test, and managers whose results
// a test scripts.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/basic_mgr.h"
#include "app/core/data_module_app.h"
#include "app/program/composition.h"
#include "app/core/my_tray_icon.h"
#include "app/core/program_mgr.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "shared/setup_layout/setup_layout.h"
#include "tests/support/sim_device.h"
#include "tools/device_ids/device_id_maker.h"

namespace velquin::test {

// Every call of every fake lands here, as "Kind:Operation".
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// A manager that records its calls and answers what the test set, per operation.
class FakeMgr final : public BASIC_MGR::CBasicMgr {
public:
    explicit FakeMgr(int kind) : m_Kind(kind) {}
    std::map<std::string, std::vector<int>> script;  // results in call order; then 0
    bool lastIsNew = false;
    // Whether its feature is shown, and what a read of its settings makes of it.
    bool shown = true;
    std::optional<bool> shownOnRead;
    WORD lastVid = 0, lastPid = 0, lastChip = 0;
    _REPORT_FORMAT lastFormat{};

    int Answer(const char* op) {
        Calls().push_back(std::to_string(m_Kind) + ":" + op);
        auto it = script.find(op);
        if (it == script.end() || it->second.empty()) return 0;
        const int r = it->second.front();
        it->second.erase(it->second.begin());
        return r;
    }
    int Get_Config_Setting_FromINI() override {
        if (shownOnRead) shown = *shownOnRead;
        return Answer("Get_Config_Setting_FromINI");
    }
    bool Is_Shown() const override { return shown; }
    int Set_MainForm(TForm*, int) override { return Answer("Set_MainForm"); }
    int Set_ComponentName() override { return Answer("Set_ComponentName"); }
    int After_Get_Config_Setting_FromINI() override { return Answer("After_Get_Config_Setting_FromINI"); }
    int Set_ControlList() override { return Answer("Set_ControlList"); }
    int After_Get_SkinAndLanguage_FromINI() override { return Answer("After_Get_SkinAndLanguage_FromINI"); }
    int Set_ComponentVisible_UI() override { return Answer("Set_ComponentVisible_UI"); }
    int Set_ComponentTransparent_UI() override { return Answer("Set_ComponentTransparent_UI"); }
    int Select_Skin_UI() override { return Answer("Select_Skin_UI"); }
    int Select_Language_UI() override { return Answer("Select_Language_UI"); }
    int Init_UI() override { return Answer("Init_UI"); }
    int Init_LoadType() override { return Answer("Init_LoadType"); }
    int Init_Device(bool isNew, WORD v, WORD p, WORD c, const _REPORT_FORMAT* f) override {
        lastIsNew = isNew;
        lastVid = v;
        lastPid = p;
        lastChip = c;
        lastFormat = *f;
        return Answer("Init_Device");
    }
    int Device_Remove() override { return Answer("Device_Remove"); }
    int On_MouseDown(TObject*, TMouseButton, TShiftState, int, int, int) override { return Answer("On_MouseDown"); }
    int On_MouseMove(TObject*, TShiftState, int, int, int) override { return Answer("On_MouseMove"); }
    int On_MouseUp(TObject*, TMouseButton, TShiftState, int, int, int) override { return Answer("On_MouseUp"); }
    void On_FormClose(TObject*, TCloseAction&) override { Answer("On_FormClose"); }
    unsigned Needed_Channels() const override { return channels; }
    void Show_ChannelOff() override { Answer("Show_ChannelOff"); }
    unsigned channels = 0;  // what Needed_Channels answers

private:
    int m_Kind;
};

inline void WriteDeviceGroup(const std::u16string& group, const std::vector<std::u16string>& ids) {
    HKEY key = nullptr;
    const std::u16string path = u"SOFTWARE\\" + group;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::u16string entry = velquin::device_ids::MakeEntry(ids[i]);
        RegSetValueExW(key, win::Format(u"%d", int(i + 1)).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(entry.c_str()), DWORD((entry.size() + 1) * 2));
    }
    RegCloseKey(key);
}

// The globals of one run of the application, on the simulated machine, with
// fakes in place of the thirteen managers.
class AppTest : public SimDeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        vcl::test::SetTrayAvailable(true);
        Calls().clear();
        g_IsIDE = false;
        g_IsMinimizeApp = false;
        g_MainForm_UI_Type = 2;
        IsInitTimes = 1;
        g_ApplicationFolderPath = _APPLICATION_FOLDER_PATH{};
        g_ApplicationFolderPath.FirstTimeInsertDevice = u"1";
        g_ApplicationFolderPath.InitTimerTimes = u"3";
        WriteDeviceGroup(u"JQX AUDIO DeviceId Group", {u"USB\\VID_E1E5&PID_51XX"});
        InitGlobals();
        for (int i = 0; i < 13; ++i) fakes.emplace_back(i);
        for (int i = 0; i < 13; ++i) g_ProgramMgr.m_MgrList[i] = &fakes[i];
    }
    void TearDown() override {
        // What the application object would free at exit.
        delete g_ProgramMgr.m_MyTrayIcon;
        for (TMenuItem* item : g_ProgramMgr.m_LanguageMenuItems) delete item;
        delete g_ProgramMgr.m_ActiveIcon;
        delete g_ProgramMgr.m_UnactiveIcon;
        delete DataModule_App;
        delete form;
        // And whatever else a case left to the application object, so that
        // the next case of the same process starts with none.
        Application->DestroyComponents();
        ExitGlobals();
        vcl::test::Reset();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    void MakeDataModule() { DataModule_App = new TDataModule_App(Application); }
    // A main window with the two controls the coordinator looks for.
    void MakeForm(int uiType = 2) {
        form = new TForm(Application);
        notebook = new TNotebook(form);
        notebook->Name = u"Notebook_App";
        notebook->Parent = form;
        notebook->Pages->Add(u"ConnectPage");
        notebook->Pages->Add(u"MainPage");
        g_ProgramMgr.m_MainForm = form;
        g_ProgramMgr.m_UIType = uiType;
    }
    void Plug(WORD pid = sim::kProductId5, WORD chip = sim::kDefaultChipId) {
        sim::PlugOptions o;
        o.shape = pid == sim::kProductId4 ? 4 : pid == sim::kProductId8 ? 8 : 5;
        o.chipId = chip;
        ASSERT_TRUE(machine.Plug(sim::kVendorId, pid, o));
    }
    static std::vector<std::string> CallsOf(const std::string& op) {
        std::vector<std::string> kinds;
        for (const auto& c : Calls())
            if (c.substr(c.find(':') + 1) == op) kinds.push_back(c.substr(0, c.find(':')));
        return kinds;
    }
    static std::vector<std::string> Kinds(int from, int to) {
        std::vector<std::string> k;
        for (int i = from; i <= to; ++i) k.push_back(std::to_string(i));
        return k;
    }

    std::vector<FakeMgr> fakes;
    TForm* form = nullptr;
    TNotebook* notebook = nullptr;
};

}  // namespace velquin::test
