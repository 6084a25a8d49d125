// The automatic-gain-control and boost managers on the simulated machine,
// built for each test as the composition builds them, with a probe manager
// after them; a small type-2 window with the two switches and captions, and
// a tiny skin whose pictures tell the states apart by width.
#pragma once

#include <string>

#include "app/core/global_slot.h"
#include "app/features/gain/agc_mgr.h"
#include "app/features/gain/boost_mgr.h"
#include "tests/support/block_recorder.h"
#include "tests/support/feature_fixture.h"
#include "tests/support/probe_mgr.h"

namespace gain_test {

using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

constexpr int kAgcOffWidth = 11, kAgcOnWidth = 12, kBoostOffWidth = 13, kBoostOnWidth = 14;

inline _GLOBAL_SLOT<AGC_MGR::CAgcMgr> s_AgcMgr;
inline AGC_MGR::CAgcMgr& g_AgcMgr = s_AgcMgr.Ref();
inline _GLOBAL_SLOT<BOOST_MGR::CBoostMgr> s_BoostMgr;
inline BOOST_MGR::CBoostMgr& g_BoostMgr = s_BoostMgr.Ref();

// The setting sections with the keys the savers write (the store writes
// only keys that are there).
inline std::string Settings(int agcOnOff = 0, int boostOnOff = 0) {
    return "[AGC_Setting]\r\nAGC_LastOnOff=" + std::to_string(agcOnOff) + "\r\n[BOOST_Setting]\r\nBOOST_LastOnOff=" +
           std::to_string(boostOnOff) + "\r\n";
}

class FeatureTest : public velquin::test::FeatureTest {
protected:
    void Make_Managers() override {
        s_AgcMgr.Make();
        s_BoostMgr.Make();
        probe = velquin::test::ProbeMgr{};
        Use_Managers({{BASIC_MGR::MGR_KIND_AGC, &g_AgcMgr},
                      {BASIC_MGR::MGR_KIND_BOOST, &g_BoostMgr},
                      {BASIC_MGR::MGR_KIND_PLAYGAIN, &probe}});
    }
    void Destroy_Managers() override {
        s_BoostMgr.Destroy();
        s_AgcMgr.Destroy();
    }
    // Writes the AppConfig file and reads it through both managers.
    void LoadConfig(const std::string& config, const std::string& settings = Settings()) {
        WriteConfig(config + settings);
        ASSERT_EQ(g_AgcMgr.Get_Config_Setting_FromINI(), 0);
        ASSERT_EQ(g_BoostMgr.Get_Config_Setting_FromINI(), 0);
    }
    // The two switches and captions at their design places, routed as the
    // type-2 window routes them.
    void MakeForm(int uiType = 2) {
        MakeWindow(uiType);
        agcSwitch = Add<TImage>(u"Image2S_Agc_OnOff", 55, 226, 48, 48);
        agcLabel = Add<TLabel>(u"Label_Agc", 31, 247, 26, 16, u"AGC");
        boostSwitch = Add<TImage>(u"Image2S_Boost_OnOff", 242, 239, 48, 48);
        boostLabel = Add<TLabel>(u"Label_Boost", 249, 290, 37, 16, u"Boost");
        for (TLabel* l : {agcLabel, boostLabel}) l->AutoSize = false;
        auto agcDown = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_AgcMgr.On_MouseDown(s, b, sh, x, y, -1);
        };
        auto boostDown = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_BoostMgr.On_MouseDown(s, b, sh, x, y, -1);
        };
        agcSwitch->OnMouseDown = agcDown;
        agcLabel->OnMouseDown = agcDown;
        boostSwitch->OnMouseDown = boostDown;
        boostLabel->OnMouseDown = boostDown;
        m_Form->Show();
        Attach({&g_AgcMgr, &g_BoostMgr}, uiType);
    }
    void LoadSkin(const std::string& agcSection, const std::string& boostSection) {
        velquin::test::FeatureTest::LoadSkin({{"AgcOff.png", kAgcOffWidth},
                                              {"AgcOn.png", kAgcOnWidth},
                                              {"BoostOff.png", kBoostOffWidth},
                                              {"BoostOn.png", kBoostOnWidth}},
                                             "[AGC]\r\n" + agcSection + "[Boost]\r\n" + boostSection,
                                             {u"AGC", u"Boost"});
    }
    void LoadStateSkin() {
        LoadSkin("Image2S_Agc_OnOff=1, 1, AgcOff.png, AgcOn.png, -1, -1, -1, -1\r\n",
                 "Image2S_Boost_OnOff=1, 1, BoostOff.png, BoostOn.png, -1, -1, -1, -1\r\n");
    }
    void SetMicAgc(bool on, bool present = true, WORD product = kP) {
        sim::EndpointValues v = Endpoint(product);
        v.agc = on;
        v.mic.present = present;
        ASSERT_TRUE(machine.SetEndpoints(kV, product, v));
    }

    velquin::test::ProbeMgr probe;
    TImage* agcSwitch = nullptr;
    TLabel* agcLabel = nullptr;
    TImage* boostSwitch = nullptr;
    TLabel* boostLabel = nullptr;
};

}  // namespace gain_test
