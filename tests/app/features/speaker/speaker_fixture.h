// The speaker and play-gain managers on the simulated machine: the shared
// objects and the two managers built for each test, as the program's
// composition builds them (this feature's tests link no other feature), an AppConfig file the test writes, a small
// type-2 window with the two panels' controls, and a tiny skin and language
// whose pictures tell their states apart by width.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/data_module_app.h"
#include "app/core/basic_mgr.h"
#include "app/core/global_slot.h"
#include "app/core/globals.h"
#include "app/core/mgr_roles.h"
#include "app/core/program_mgr.h"
#include "app/core/setting_cache.h"
#include "app/features/speaker/play_gain_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "app/core/main_forms.h"
#include "platform/vcl/testing.h"
#include "platform/vcl/vcl.h"
#include "platform/win/debug.h"
#include "platform/win/text.h"
#include "shared/languages/language_mgr.h"
#include "shared/settings/ini_mgr.h"
#include "shared/setup_layout/setup_layout.h"
#include "shared/skins/picture_cache.h"
#include "shared/skins/skin_mgr.h"
#include "tests/support/sim_device.h"

namespace speaker_test {

namespace fs = std::filesystem;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;
// SetUp plugs in kP only; a test that uses kOther has to plug it in itself.
constexpr WORD kOther = sim::kProductId8;

// Picture widths of the test skin: which picture a control shows.
constexpr int kSpeakerOffWidth = 11, kSpeakerOnWidth = 12, kBarWidth = 13, kThumbWidth = 14;
// The widths must stay distinct and above 0: Shown compares nothing else, and an image without a
// picture has width 0.
constexpr int kPlayGainOffWidth = 15, kPlayGainOnWidth = 16;

inline std::u16string U(const fs::path& p) { return win::FromUtf8(p.string()); }

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the line breaks exactly as given. The temporary stream closes at the end
    // of the statement, so a load on the next line finds the whole text.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path& path) {
    // A file that cannot be opened gives an empty string, not an error, so a test that expects
    // text fails on its comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WritePng(const fs::path& path, int w, int h) {
    fs::create_directories(path.parent_path());
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(0xFF336699u);
    // A failed assertion leaves this helper only; the calling test runs on unless it checks for
    // fatal failures.
    ASSERT_TRUE(img.save(QString::fromStdString(path.string()), "PNG"));
}

// The setting sections with every key the savers write.
inline std::string SettingSections(int speakerOnOff = 1, int speakerVolume = 70, int playGainOnOff = 0,
                                   int playGainValue = 31) {
    // The text starts with its own section header, so it can follow any configuration text that
    // ends with a line break.
    std::ostringstream s;
    s << "[Speaker_Setting]\r\nSpeaker_LastOnOff=" << speakerOnOff << "\r\nSpeaker_LastVolume=" << speakerVolume
      << "\r\n[PlayGain_Setting]\r\nPlayGain_LastOnOff=" << playGainOnOff << "\r\nPlayGain_LastValue="
      << playGainValue << "\r\n";
    return s.str();
}

// The main window's manager as far as the coordinator's bring-up asks it:
// no groups to highlight.
class GrouplessAppMainMgr : public BASIC_MGR::CBasicMgrDefaults, public BASIC_MGR::CAppMainRole {
public:
    int Get_GroupType() override { return 1; }
    int Get_SelectGroup() override { return 0; }
    int Select_Group(int, int) override { return 0; }
    int Set_DeviceStatus_UI(bool) override { return 0; }
};

// The feature's two managers, at their kinds in the coordinator's list; the
// other kinds hold managers that do nothing.
inline _GLOBAL_SLOT<SPEAKER_MGR::CSpeakerMgr> s_SpeakerMgr;
// Bound during static initialisation, before the slot holds a manager. It may be used only between
// Make_FeatureGlobals and Destroy_FeatureGlobals.
inline SPEAKER_MGR::CSpeakerMgr& g_SpeakerMgr = s_SpeakerMgr.Ref();
inline _GLOBAL_SLOT<PLAYGAIN_MGR::CPlayGainMgr> s_PlayGainMgr;
inline PLAYGAIN_MGR::CPlayGainMgr& g_PlayGainMgr = s_PlayGainMgr.Ref();
// One entry for each kind, so that the index in the coordinator's list equals the kind. Unlike the
// two managers in slots, these live as long as the process and are not rebuilt between tests.
inline BASIC_MGR::CBasicMgrDefaults s_OtherMgrs[BASIC_MGR::MGR_KIND_STOREALL];
inline GrouplessAppMainMgr s_AppMainMgr;

inline void Make_FeatureGlobals() {
    // The shared objects come first because the coordinator that receives the list below is used
    // right after.
    Make_SharedObjects();
    std::vector<BASIC_MGR::CBasicMgr*> list;
    // Every place is filled before three of them are replaced, so the coordinator finds no null
    // pointer when it walks the list.
    for (auto& other : s_OtherMgrs) list.push_back(&other);
    list[BASIC_MGR::MGR_KIND_APPMAIN] = &s_AppMainMgr;
    list[BASIC_MGR::MGR_KIND_SPEAKER] = &g_SpeakerMgr;
    list[BASIC_MGR::MGR_KIND_PLAYGAIN] = &g_PlayGainMgr;
    g_ProgramMgr.m_MgrList = list;
    g_ProgramMgr.m_AppMainMgr = &s_AppMainMgr;
    g_ProgramMgr.m_SpeakerMgr = &g_SpeakerMgr;
    s_SpeakerMgr.Make();
    s_PlayGainMgr.Make();
}

inline void Destroy_FeatureGlobals() {
    // Taken down in the reverse order of the making, with the shared objects last because the
    // managers work on them.
    s_PlayGainMgr.Destroy();
    s_SpeakerMgr.Destroy();
    Destroy_SharedObjects();
}

class FeatureTest : public velquin::test::SimDeviceTest {
protected:
    static void SetUpTestSuite() { Application->Initialize(); }
    void SetUp() override {
        vcl::test::Reset();
        // Each test writes a skin with the same name and file names, so a picture cached by an
        // earlier test could be taken for this one's.
        SKIN_MGR::PictureCache().Clear();
        g_ApplicationFolderPath = _APPLICATION_FOLDER_PATH{};
        g_ApplicationFolderPath.FirstTimeInsertDevice = u"1";
        Make_FeatureGlobals();
        Reset_SettingCache(&g_SettingCache);
        ASSERT_TRUE(machine.Plug(kV, kP));
        // Only the path is set here; the file does not exist until a test writes it.
        m_Config = Root() / "AppConfig-V2.ini";
    }
    void TearDown() override {
        // The order matters: the data module with its timers goes first, then the form's
        // registration, then the form, and the managers last, so that no timer or control handler
        // can reach a destroyed manager. Deleting a null pointer does nothing, so tests without a
        // form or data module end here too.
        delete DataModule_App;
        DataModule_App = nullptr;
        APP_MAIN_MGR::Register_MainForm_V2(nullptr);
        APP_MAIN_MGR::Register_MainForm_V1(nullptr);
        delete m_Form;
        m_Form = nullptr;
        Destroy_FeatureGlobals();
        SKIN_MGR::PictureCache().Clear();
        vcl::test::Reset();
        // Events still queued are delivered now, so they do not run in the middle of the next
        // test.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // A fresh run of the application on a fresh machine, for tables of cases.
    void Restart() {
        TearDown();
        // The machine is reset between the two calls because SetUp plugs the device in again.
        // Controls from before the restart are gone, so the next row has to call MakeForm.
        machine.Reset();
        SetUp();
    }
    // Writes the AppConfig file and reads it through both managers.
    void LoadConfig(const std::string& configSections, const std::string& settingSections = SettingSections()) {
        // The configuration text must end with a line break, or the first settings header would
        // land on the line of its last key.
        WriteText(m_Config, configSections + settingSections);
        ASSERT_EQ(g_AppIniMgr.Load_File(U(m_Config)), 0);
        ASSERT_EQ(g_SpeakerMgr.Get_Config_Setting_FromINI(), 0);
        ASSERT_EQ(g_PlayGainMgr.Get_Config_Setting_FromINI(), 0);
    }
    std::string ConfigOnDisk() const { return ReadText(m_Config); }

    template <class T>
    T* Add(const char16_t* name, int left, int top, int width, int height, const char16_t* caption = nullptr) {
        // The form owns the control and frees it, so m_Form must be set before the first Add. The
        // name has to match the key in the skin or language file, as with Image2S_Speaker_OnOff.
        auto* c = new T(m_Form);
        c->Name = name;
        c->Parent = m_Form;
        c->SetBounds(left, top, width, height);
        if (caption) c->Caption = caption;
        return c;
    }
    // The type-2 window's speaker and play-gain controls, at their design
    // places, routed to the managers as the window routes them.
    void MakeForm(int uiType = 2) {
        // A second call without a TearDown in between would lose the first form, since m_Form is
        // the only pointer kept to it.
        m_Form = new TForm(Application);
        m_Form->Name = u"MainForm_V2";
        m_Form->SetBounds(0, 0, 330, 340);
        m_Form->Color = TColor(0x140F0D);
        if (uiType == 1) APP_MAIN_MGR::Register_MainForm_V1(m_Form);
        else APP_MAIN_MGR::Register_MainForm_V2(m_Form);
        speakerSwitch = Add<TImage>(u"Image2S_Speaker_OnOff", 39, 47, 24, 25);
        bar = Add<TImage>(u"Image_Speaker_Bar", 87, 47, 180, 30);
        barShape = Add<TShape>(u"Shape_Speaker_Bar", 109, 59, 65, 6);
        thumb = Add<TImage>(u"Image_Speaker_Thumb", 168, 49, 28, 28);
        volumeLabel = Add<TLabel>(u"Label_Speaker_Volume", 274, 52, 24, 16, u"100");
        speakerLabel = Add<TLabel>(u"Label_Speaker", 36, 77, 24, 16, u"SPK");
        playGainSwitch = Add<TImage>(u"Image2S_PlayGain_OnOff", 183, 248, 24, 26);
        playGainLabel = Add<TLabel>(u"Label_PlayGain", 170, 286, 54, 17, u"PlayGain");
        // With automatic sizing a new caption could change a label's bounds, which the tests
        // compare with those from the skin and language.
        for (TLabel* l : {volumeLabel, speakerLabel, playGainLabel}) l->AutoSize = false;
        barShape->Brush->Color = clAqua;

        // The handlers capture nothing and reach the managers through the globals, so they are
        // valid only while those exist.
        auto speakerDown = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_SpeakerMgr.On_MouseDown(s, b, sh, x, y, -1);
        };
        auto speakerUp = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_SpeakerMgr.On_MouseUp(s, b, sh, x, y, -1);
        };
        auto speakerMove = [](TObject* s, TShiftState sh, int x, int y) { g_SpeakerMgr.On_MouseMove(s, sh, x, y, -1); };
        for (TControl* c : {static_cast<TControl*>(speakerSwitch), static_cast<TControl*>(bar),
                            static_cast<TControl*>(barShape), static_cast<TControl*>(speakerLabel),
                            static_cast<TControl*>(thumb)}) {
            c->OnMouseDown = speakerDown;
            c->OnMouseUp = speakerUp;
        }
        // Of the speaker's controls only the thumb reports moves, which a drag needs; the value
        // label below reports presses but no releases.
        thumb->OnMouseMove = speakerMove;
        volumeLabel->OnMouseDown = speakerDown;
        auto playGainDown = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_PlayGainMgr.On_MouseDown(s, b, sh, x, y, -1);
        };
        auto playGainUp = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_PlayGainMgr.On_MouseUp(s, b, sh, x, y, -1);
        };
        auto playGainMove = [](TObject* s, TShiftState sh, int x, int y) {
            g_PlayGainMgr.On_MouseMove(s, sh, x, y, -1);
        };
        for (TControl* c : {static_cast<TControl*>(playGainSwitch), static_cast<TControl*>(playGainLabel)}) {
            c->OnMouseDown = playGainDown;
            c->OnMouseUp = playGainUp;
        }
        playGainSwitch->OnMouseMove = playGainMove;
        // Both managers get the form once all controls are on it, together with the layout number
        // that chose its registration above.
        g_SpeakerMgr.Set_MainForm(m_Form, uiType);
        g_PlayGainMgr.Set_MainForm(m_Form, uiType);
    }
    // The application owns the module, but TearDown deletes it by hand so that its timers do not
    // outlive the test.
    void MakeDataModule() { DataModule_App = new TDataModule_App(Application); }

    // A skin "Test" whose pictures differ in width, with the entries given.
    void LoadSkin(const std::string& speakerSection, const std::string& playGainSection) {
        const fs::path skin = Root() / "Skin" / "Test";
        WritePng(skin / "SpkOff.png", kSpeakerOffWidth, 5);
        WritePng(skin / "SpkOn.png", kSpeakerOnWidth, 5);
        WritePng(skin / "Bar.png", kBarWidth, 5);
        WritePng(skin / "Thumb.png", kThumbWidth, 5);
        WritePng(skin / "PgOff.png", kPlayGainOffWidth, 5);
        WritePng(skin / "PgOn.png", kPlayGainOnWidth, 5);
        // The speaker entries must end with a line break, because the play-gain header follows
        // them directly.
        WriteText(skin / "SkinSetting.ini", "[Speaker]\r\n" + speakerSection + "[PlayGain]\r\n" + playGainSection);
        g_SkinFolderPath = U(Root() / "Skin");
        g_SkinName = u"Test";
        ASSERT_EQ(g_SkinMgr.Load_Skins(g_SkinFolderPath, u"SkinSetting.ini", {u"Speaker", u"PlayGain"}, nullptr, 0),
                  0);
    }
    // The switch entries that every runtime test needs for its pictures.
    void LoadStateSkin() {
        LoadSkin("Image2S_Speaker_OnOff=1, 1, SpkOff.png, SpkOn.png, -1, -1, -1, -1\r\n",
                 "Image2S_PlayGain_OnOff=1, 1, PgOff.png, PgOn.png, -1, -1, -1, -1\r\n");
    }
    void LoadLanguage(const std::string& name, const std::string& sections) {
        const fs::path file = Root() / "Language" / name / "Language.ini";
        WriteText(file, sections);
        // This loads the language without selecting it; a test that wants its texts sets
        // g_LanguageName as well.
        ASSERT_EQ(g_LanguageMgr.Load_Languages(win::FromUtf8(name), U(file), {u"Speaker", u"PlayGain"}, nullptr, 0),
                  0);
    }

    static int Shown(TImage* image) { return image->Picture->Width(); }

    sim::EndpointValues Endpoint(WORD product = kP) {
        auto v = machine.Endpoints(kV, product);
        EXPECT_TRUE(v.has_value());
        // A missing device is recorded as a failure, and default values are returned so that the
        // test goes on without an exception.
        return v.value_or(sim::EndpointValues{});
    }
    void SetSpeaker(int step, bool muted, WORD product = kP, bool present = true) {
        // The current values are read first and only the speaker's fields replaced, so whatever
        // else the endpoints hold stays as it was.
        sim::EndpointValues v = Endpoint(product);
        v.speaker.step = std::uint32_t(step);
        v.speaker.muted = muted;
        v.speaker.present = present;
        ASSERT_TRUE(machine.SetEndpoints(kV, product, v));
    }
    // 0xEE stands for a register that could not be read; the play-gain tests expect it nowhere, so
    // a failed read cannot pass as a match.
    std::uint8_t Reg(std::uint16_t address) { return machine.ReadRegister(kV, kP, address).value_or(0xEE); }

    // The coordinator's bring-up of the plugged device, as the arrival runs it.
    int BringUp(WORD product = kP) {
        // The identity has to be in place before Init_Device, which takes no product of its own. A
        // result other than 0 means that the bring-up failed.
        g_ProgramMgr.m_VID = kV;
        g_ProgramMgr.m_PID = product;
        return g_ProgramMgr.Init_Device(true);
    }

    fs::path m_Config;
    TForm* m_Form = nullptr;
    // The form owns these controls: the pointers are valid from MakeForm until TearDown deletes
    // the form.
    TImage* speakerSwitch = nullptr;
    TImage* bar = nullptr;
    TShape* barShape = nullptr;
    TImage* thumb = nullptr;
    TLabel* volumeLabel = nullptr;
    TLabel* speakerLabel = nullptr;
    TImage* playGainSwitch = nullptr;
    TLabel* playGainLabel = nullptr;
};

}  // namespace speaker_test
