// The speaker and play-gain managers on the simulated machine, built for
// each test as the program's composition builds them (this feature's tests
// link no other feature): a small type-2 window with the two panels'
// controls, and a tiny skin and language whose pictures tell their states
// apart by width.
#pragma once

#include <sstream>
#include <string>

#include "app/core/global_slot.h"
#include "app/features/speaker/play_gain_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "tests/support/feature_fixture.h"

namespace speaker_test {

namespace fs = std::filesystem;

constexpr WORD kOther = sim::kProductId8;

// Picture widths of the test skin: which picture a control shows.
constexpr int kSpeakerOffWidth = 11, kSpeakerOnWidth = 12, kBarWidth = 13, kThumbWidth = 14;
constexpr int kPlayGainOffWidth = 15, kPlayGainOnWidth = 16;

using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;

// The setting sections with every key the savers write.
inline std::string SettingSections(int speakerOnOff = 1, int speakerVolume = 70, int playGainOnOff = 0,
                                   int playGainValue = 31) {
    std::ostringstream s;
    s << "[Speaker_Setting]\r\nSpeaker_LastOnOff=" << speakerOnOff << "\r\nSpeaker_LastVolume=" << speakerVolume
      << "\r\n[PlayGain_Setting]\r\nPlayGain_LastOnOff=" << playGainOnOff << "\r\nPlayGain_LastValue="
      << playGainValue << "\r\n";
    return s.str();
}

// The feature's two managers.
inline _GLOBAL_SLOT<SPEAKER_MGR::CSpeakerMgr> s_SpeakerMgr;
inline SPEAKER_MGR::CSpeakerMgr& g_SpeakerMgr = s_SpeakerMgr.Ref();
inline _GLOBAL_SLOT<PLAYGAIN_MGR::CPlayGainMgr> s_PlayGainMgr;
inline PLAYGAIN_MGR::CPlayGainMgr& g_PlayGainMgr = s_PlayGainMgr.Ref();

class FeatureTest : public velquin::test::FeatureTest {
protected:
    void Make_Managers() override {
        s_SpeakerMgr.Make();
        s_PlayGainMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_SPEAKER, &g_SpeakerMgr}, {BASIC_MGR::MGR_KIND_PLAYGAIN, &g_PlayGainMgr}});
        g_ProgramMgr.m_SpeakerMgr = &g_SpeakerMgr;
    }
    void Destroy_Managers() override {
        s_PlayGainMgr.Destroy();
        s_SpeakerMgr.Destroy();
    }
    // Writes the AppConfig file and reads it through both managers.
    void LoadConfig(const std::string& configSections, const std::string& settingSections = SettingSections()) {
        WriteConfig(configSections + settingSections);
        ASSERT_EQ(g_SpeakerMgr.Get_Config_Setting_FromINI(), 0);
        ASSERT_EQ(g_PlayGainMgr.Get_Config_Setting_FromINI(), 0);
    }

    // The type-2 window's speaker and play-gain controls, at their design
    // places, routed to the managers as the window routes them.
    void MakeForm(int uiType = 2) {
        MakeWindow(uiType);
        m_Form->Name = u"MainForm_V2";
        speakerSwitch = Add<TImage>(u"Image2S_Speaker_OnOff", 39, 47, 24, 25);
        bar = Add<TImage>(u"Image_Speaker_Bar", 87, 47, 180, 30);
        barShape = Add<TShape>(u"Shape_Speaker_Bar", 109, 59, 65, 6);
        thumb = Add<TImage>(u"Image_Speaker_Thumb", 168, 49, 28, 28);
        volumeLabel = Add<TLabel>(u"Label_Speaker_Volume", 274, 52, 24, 16, u"100");
        speakerLabel = Add<TLabel>(u"Label_Speaker", 36, 77, 24, 16, u"SPK");
        playGainSwitch = Add<TImage>(u"Image2S_PlayGain_OnOff", 183, 248, 24, 26);
        playGainLabel = Add<TLabel>(u"Label_PlayGain", 170, 286, 54, 17, u"PlayGain");
        for (TLabel* l : {volumeLabel, speakerLabel, playGainLabel}) l->AutoSize = false;
        barShape->Brush->Color = clAqua;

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
        Attach({&g_SpeakerMgr, &g_PlayGainMgr}, uiType);
    }

    // A skin "Test" whose pictures differ in width, with the entries given.
    void LoadSkin(const std::string& speakerSection, const std::string& playGainSection) {
        velquin::test::FeatureTest::LoadSkin({{"SpkOff.png", kSpeakerOffWidth},
                               {"SpkOn.png", kSpeakerOnWidth},
                               {"Bar.png", kBarWidth},
                               {"Thumb.png", kThumbWidth},
                               {"PgOff.png", kPlayGainOffWidth},
                               {"PgOn.png", kPlayGainOnWidth}},
                              "[Speaker]\r\n" + speakerSection + "[PlayGain]\r\n" + playGainSection,
                              {u"Speaker", u"PlayGain"});
    }
    // The switch entries that every runtime test needs for its pictures.
    void LoadStateSkin() {
        LoadSkin("Image2S_Speaker_OnOff=1, 1, SpkOff.png, SpkOn.png, -1, -1, -1, -1\r\n",
                 "Image2S_PlayGain_OnOff=1, 1, PgOff.png, PgOn.png, -1, -1, -1, -1\r\n");
    }
    void LoadLanguage(const std::string& name, const std::string& sections) {
        velquin::test::FeatureTest::LoadLanguage(name, sections, {u"Speaker", u"PlayGain"});
    }

    void SetSpeaker(int step, bool muted, WORD product = kP, bool present = true) {
        sim::EndpointValues v = Endpoint(product);
        v.speaker.step = std::uint32_t(step);
        v.speaker.muted = muted;
        v.speaker.present = present;
        ASSERT_TRUE(machine.SetEndpoints(kV, product, v));
    }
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
