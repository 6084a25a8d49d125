// Tests of the two main windows and the layout tool: the application core's
// fixture (fakes in place of the coordinator's managers) with the program's
// folder under the developer path, so each test's files sit in its own root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/core/main_forms.h"
#include "app/dialogs/color_form.h"
#include "app/dialogs/info_form.h"
#include "app/dialogs/setting_form.h"
#include "app/dialogs/warning_form.h"
#include "app/features/equaliser/eq_mgr.h"
#include "app/features/gain/agc_mgr.h"
#include "app/features/gain/boost_mgr.h"
#include "app/features/lighting/led_mgr.h"
#include "app/features/microphone/mic_mgr.h"
#include "app/features/noise/enc_mgr.h"
#include "app/features/sound_field/sound_field_mgr.h"
#include "app/features/speaker/play_gain_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "app/features/surround/surround_mgr.h"
#include "app/features/voice/magician_mgr.h"
#include "shared/forms/adjust_form.h"
#include "shared/forms/deferred_forms.h"
#include "app/main_window/app_main_mgr.h"
#include "app/main_window/main_form_v1.h"
#include "app/main_window/main_form_v2.h"
#include "platform/win/files.h"
#include "shared/settings/ini_mgr.h"
#include "tests/app/core/app_fixture.h"

namespace velquin::test {

namespace fs = std::filesystem;

// Every mouse operation a window passes to a manager, as
// "Family:event:control:page id" (events D, M, U and 2 for a double click).
inline std::vector<std::string>& Routed() {
    static std::vector<std::string> routed;
    return routed;
}

template <class Base>
class Recording : public Base {
public:
    explicit Recording(std::string family) : m_Family(std::move(family)) {}
    int On_MouseDown(TObject* s, TMouseButton, TShiftState, int, int, int page) override { return Note("D", s, page); }
    int On_MouseMove(TObject* s, TShiftState, int, int, int page) override { return Note("M", s, page); }
    int On_MouseUp(TObject* s, TMouseButton, TShiftState, int, int, int page) override { return Note("U", s, page); }

protected:
public:
    std::function<void()> onNote;

protected:
    int Note(const char* event, TObject* sender, int page) {
        if (onNote) onNote();
        auto* c = dynamic_cast<TComponent*>(sender);
        Routed().push_back(m_Family + ":" + event + ":" + (c ? win::ToUtf8(c->Name()) : "?") + ":" +
                           std::to_string(page));
        return 7;  // ignored by the windows
    }
    std::string m_Family;
};

class RecordingLed : public Recording<LED_MGR::CLedMgr> {
public:
    RecordingLed() : Recording("LED") {}
    void On_LED_DblClick(TObject* s) override { Note("2", s, 0); }
};

// One recording manager of each family that a window routes to.
struct RecordingManagers {
    Recording<SPEAKER_MGR::CSpeakerMgr> speaker{"Speaker"};
    Recording<MIC_MGR::CMicMgr> mic{"MIC"};
    Recording<ENC_MGR::CEncMgr> enc{"ENC"};
    Recording<AGC_MGR::CAgcMgr> agc{"AGC"};
    Recording<BOOST_MGR::CBoostMgr> boost{"Boost"};
    Recording<PLAYGAIN_MGR::CPlayGainMgr> playGain{"PlayGain"};
    Recording<SURROUND_MGR::CSurroundMgr> surround{"Surround"};
    Recording<MAGICIAN_MGR::CMagicianMgr> magician{"Magician"};
    Recording<SOUNDFIELD_MGR::CSoundFieldMgr> soundField{"SoundField"};
    Recording<EQ_MGR::CEqMgr> eq{"EQ"};
    RecordingLed led;

    template <class Form>
    void Install(Form* form) {
        form->m_SpeakerMgr = &speaker;
        form->m_MicMgr = &mic;
        form->m_EncMgr = &enc;
        form->m_AgcMgr = &agc;
        form->m_BoostMgr = &boost;
        form->m_PlayGainMgr = &playGain;
        form->m_SurroundMgr = &surround;
        form->m_MagicianMgr = &magician;
        form->m_SoundFieldMgr = &soundField;
        form->m_EqMgr = &eq;
        form->m_LedMgr = &led;
    }
};

// A coordinator whose start-up steps answer what the test scripts and
// record their order. The skin and language loads are its own.
class ScriptedProgramMgr : public PROGRAM_MGR::CProgramMgr {
public:
    std::map<std::string, int> results;
    std::vector<std::string> steps;
    // Whether the watched window's drawing was held at each step.
    TWinControl* watched = nullptr;
    std::vector<bool> drawingHeld;

    int Answer(const std::string& step) {
        steps.push_back(step);
        if (watched) drawingHeld.push_back(watched->IsDrawingLocked());
        auto it = results.find(step);
        return it == results.end() ? 0 : it->second;
    }
    int After_Get_Config_Setting_FromINI() override { return Answer("After_Get_Config_Setting_FromINI"); }
    int Set_ControlList() override { return Answer("Set_ControlList"); }
    // The fixture's skins are made for no layout: checked where a test asks.
    int Check_SkinFitsLayout() override {
        return results.count("Check_SkinFitsLayout") ? Answer("Check_SkinFitsLayout") : 0;
    }
    int After_Get_SkinAndLanguage_FromINI() override { return Answer("After_Get_SkinAndLanguage_FromINI"); }
    int Set_ComponentVisible_UI() override { return Answer("Set_ComponentVisible_UI"); }
    int Set_ComponentTransparent_UI() override { return Answer("Set_ComponentTransparent_UI"); }
    int Select_Skin_UI() override { return Answer("Select_Skin_UI"); }
    int Select_Language_UI() override { return Answer("Select_Language_UI"); }
    int Init_UI() override { return Answer("Init_UI"); }
    int Init_LoadType() override { return Answer("Init_LoadType"); }
    int Init_Device(bool isNew) override { return Answer(isNew ? "Init_Device(new)" : "Init_Device"); }
    int Get_Config_Setting_FromINI(bool fullPath, const std::u16string& name) override {
        lastConfigName = name;
        lastConfigFullPath = fullPath;
        if (onConfig) onConfig();
        return Answer("Get_Config_Setting_FromINI");
    }
    std::function<void()> onConfig;
    std::u16string lastConfigName;
    bool lastConfigFullPath = false;
};

class FormsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Routed().clear();
        g_IsIDE = true;
        programFolder = win::MapPath(u"C:\\Velquin\\Build\\Win32\\Debug\\");
        fs::create_directories(programFolder);
        fs::create_directories(programFolder / "Skin");
    }
    void TearDown() override {
        // What the program's exit does: nothing waiting is made any more.
        SHARED_FORMS::Drop_DeferredForms();
        Unwire_Dialogs();
        APP_MAIN_MGR::Register_FormRegionCut(nullptr);
        delete AdjustForm;
        delete ColorForm;
        delete InfoForm;
        delete SettingForm;
        delete WarningForm;
        delete MainForm_V2;
        delete MainForm_V1;
        MainForm_V2 = nullptr;
        MainForm_V1 = nullptr;
        AdjustForm = nullptr;
        APP_MAIN_MGR::Register_MainForm_V1(nullptr);
        APP_MAIN_MGR::Register_MainForm_V2(nullptr);
        AppTest::TearDown();
    }
    // The developer path's folder, Windows-shaped with its last "\".
    static std::u16string ProgramFolder() { return u"C:\\Velquin\\Build\\Win32\\Debug\\"; }
    void WriteFile(const std::string& name, const std::string& text) {
        fs::create_directories((programFolder / name).parent_path());
        std::ofstream(programFolder / name, std::ios::binary) << text;
    }
    // A setup layout with the keys the windows read; the language map is
    // empty so that the start-up's language load has nothing to read.
    void WriteSetupLayout(const std::map<std::string, std::string>& values = {}) {
        std::map<std::string, std::string> v = {{"RegionCut", "1"},
                                                {"AppSkin", "Default"},
                                                {"AppFormTransparentColor", "0"},
                                                {"ComponentDialogHotKey", "1"},
                                                {"AppTitle", "Velquin Audio"}};
        for (const auto& [k, value] : values) v[k] = value;
        WriteFile("SetupLayout.ini", "[Language]\r\nLanguageFolderName=Language\r\nAppLanguage=English\r\n"
                                     "[MultiLanguageFolderMap]\r\n"
                                     "[Skin]\r\nSkinFolderName=Skin\r\nDefaultSkin=Default\r\nRegionCut=" +
                                         v["RegionCut"] + "\r\nAppSkin=" + v["AppSkin"] +
                                         "\r\nAppFormTransparentColor=" + v["AppFormTransparentColor"] +
                                         "\r\n[Application]\r\nAppTitle=" + v["AppTitle"] +
                                         "\r\nComponentDialogHotKey=" + v["ComponentDialogHotKey"] + "\r\n");
    }
    void WriteConfigs() {
        WriteFile("AppConfig-V2.ini", "[AppMain_Config]\r\nAppMain_GroupType=1\r\n");
        WriteFile("AppConfig-V1.ini", "[AppMain_Config]\r\nAppMain_GroupType=1\r\n");
    }
    // The forms as the entry routine makes them: the window of the layout
    // in use; the other window, the dialogs and the layout tool wait.
    void CreateWindows(int layout) {
        g_MainForm_UI_Type = layout;
        Create_Forms();
    }
    // The window of the other layout, made at this first need.
    template <class Window>
    static Window* Inert(Window*& window) {
        return SHARED_FORMS::Need_Form(window);
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

    fs::path programFolder;
};

}  // namespace velquin::test
