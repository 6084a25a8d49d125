// The noise-cancellation manager on the simulated machine, built for each
// test as the composition builds it, with a probe manager after it; a small
// window of either layout with the panel's controls at their design places,
// routed as the windows route them, and a tiny skin whose pictures tell the
// switch's states apart by width.
#pragma once

#include <string>

#include "app/core/global_slot.h"
#include "app/features/noise/enc_mgr.h"
#include "tests/support/block_recorder.h"
#include "tests/support/feature_fixture.h"
#include "tests/support/probe_mgr.h"

namespace enc_test {

using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

// Tests compare Shown against these numbers, so the widths must stay distinct: 12 on the switch
// means On.png was drawn, not just some picture.
constexpr int kOffWidth = 11, kOnWidth = 12, kBarWidth = 13, kThumbWidth = 14, kNoiseBarWidth = 15,
              kNoiseThumbWidth = 16, kValueWidth = 17;

inline _GLOBAL_SLOT<ENC_MGR::CEncMgr> s_EncMgr;
// Bound to the slot once, before Make has run, and shared by every test; use the manager only
// between Make_Managers and Destroy_Managers.
inline ENC_MGR::CEncMgr& g_EncMgr = s_EncMgr.Ref();

// The setting sections with the keys the savers write.
inline std::string Settings(int onOff = 0, int talk = 0, int noise = 0) {
    // Both levels use the key ENC_LastValue, told apart only by their section. Settings(1, 12, 20)
    // stores switch 1, talk level 12 and noise level 20.
    return "[ENC_Setting]\r\nENC_LastOnOff=" + std::to_string(onOff) + "\r\nENC_LastValue=" + std::to_string(talk) +
           "\r\n[ENC_Noise_Setting]\r\nENC_LastValue=" + std::to_string(noise) + "\r\n";
}

// Call MakeForm, then load skin and configuration, then bring the device up. The class hides a
// base of the same name, which is why LoadSkin qualifies its call.
class FeatureTest : public velquin::test::FeatureTest {
protected:
    void Make_Managers() override {
        s_EncMgr.Make();
        probe = velquin::test::ProbeMgr{};
        // The probe comes second, so a device counted there proves that the bring-up got past the
        // noise manager.
        Use_Managers({{BASIC_MGR::MGR_KIND_ENC, &g_EncMgr}, {BASIC_MGR::MGR_KIND_AGC, &probe}});
    }
    void Destroy_Managers() override { s_EncMgr.Destroy(); }

    // The texts are joined as they are, so config must end with a line break. A read that is meant
    // to fail needs WriteConfig and a direct call, since this asserts success.
    void LoadConfig(const std::string& config, const std::string& settings = Settings()) {
        WriteConfig(config + settings);
        ASSERT_EQ(g_EncMgr.Get_Config_Setting_FromINI(), 0);
    }

    void MakeForm(int uiType = 2) {
        // A restarted case must not see the controls of the window before.
        valuePicture = nullptr;
        // These exist on one layout only. A pointer left from the earlier window would pass the
        // null checks in TalkControls and NoiseControls; the other five controls are assigned on
        // both layouts.
        barShape = noiseShape = nullptr;
        noiseValue = nullptr;
        noiseBar = noiseThumb = nullptr;
        MakeWindow(uiType);
        // The handlers capture nothing, so they stay valid on the controls after this function
        // returns.
        auto down = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_EncMgr.On_MouseDown(s, b, sh, x, y, -1);
        };
        auto move = [](TObject* s, TShiftState sh, int x, int y) { g_EncMgr.On_MouseMove(s, sh, x, y, -1); };
        auto up = [](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            g_EncMgr.On_MouseUp(s, b, sh, x, y, -1);
        };
        // A press reaches the manager from every wired control, but moves come only from the
        // thumbs. On layout 2 the bars, shapes and value labels get the press alone.
        auto wire = [&](TControl* c, bool withMove, bool withUp) {
            c->OnMouseDown = down;
            if (withMove) c->OnMouseMove = move;
            if (withUp) c->OnMouseUp = up;
        };
        // The control names double as skin entry keys, as Image2S_Enc_OnOff does in LoadStateSkin,
        // so they must match exactly.
        if (uiType == 1) {
            onOff = Add<TImage>(u"Image2S_Enc_OnOff", 48, 80, 30, 30);
            caption = Add<TLabel>(u"Label_Enc", 96, 85, 120, 20, u"ENC FUNCTION");
            bar = Add<TImage>(u"Image_Enc_Bar", 248, 80, 31, 191);
            thumb = Add<TImage>(u"Image_Enc_Thumb", 245, 144, 40, 45);
            valuePicture = Add<TImage>(u"Image_Enc_Value", 248, 51, 30, 23);
            value = Add<TLabel>(u"Label_Enc_Value", 256, 56, 16, 16, u"10");
            wire(onOff, false, true);
            wire(caption, false, true);
            wire(bar, false, true);
            wire(thumb, true, true);
        } else {
            bar = Add<TImage>(u"Image_Enc_Bar", 87, 155, 180, 30);
            onOff = Add<TImage>(u"Image2S_Enc_OnOff", 36, 162, 28, 33);
            caption = Add<TLabel>(u"Label_Enc", 36, 196, 38, 21, u"ENC");
            value = Add<TLabel>(u"Label_Enc_Value", 274, 166, 16, 16, u"20");
            barShape = Add<TShape>(u"Shape_Enc_Bar", 106, 168, 65, 6);
            thumb = Add<TImage>(u"Image_Enc_Thumb", 168, 157, 28, 28);
            noiseValue = Add<TLabel>(u"Label_Enc_Noise_Value", 274, 200, 16, 16, u"20");
            noiseBar = Add<TImage>(u"Image_Enc_Noise_Bar", 87, 190, 180, 30);
            noiseShape = Add<TShape>(u"Shape_Enc_Noise_Bar", 109, 203, 65, 6);
            noiseThumb = Add<TImage>(u"Image_Enc_Noise_Thumb", 170, 192, 28, 28);
            wire(onOff, false, true);
            wire(caption, false, true);
            wire(thumb, true, true);
            wire(noiseThumb, true, true);
            for (TControl* c : std::initializer_list<TControl*>{bar, value, barShape, noiseValue, noiseBar, noiseShape})
                wire(c, false, false);
        }
        // Fixed label sizes keep the design bounds when a caption changes; noiseValue is null on
        // layout 1.
        for (TLabel* l : {caption, value, noiseValue})
            if (l) l->AutoSize = false;
        m_Form->Show();
        Attach({&g_EncMgr}, uiType);
    }
    // Every control of the panel that the window has.
    std::vector<TControl*> TalkControls() const {
        // Six controls on either layout: the common five plus valuePicture on layout 1 or barShape
        // on layout 2.
        std::vector<TControl*> all = {onOff, bar, thumb, value, caption};
        if (valuePicture) all.push_back(valuePicture);
        if (barShape) all.push_back(barShape);
        return all;
    }
    std::vector<TControl*> NoiseControls() const {
        // MakeForm creates the four noise controls together, so one null check covers them all.
        if (!noiseBar) return {};
        return {noiseBar, noiseThumb, noiseShape, noiseValue};
    }

    // Each non-empty section text must end with a line break, or the next header would run into
    // its last entry.
    void LoadSkin(const std::string& encSection, const std::string& noiseSection) {
        velquin::test::FeatureTest::LoadSkin({{"Off.png", kOffWidth},
                                              {"On.png", kOnWidth},
                                              {"Bar.png", kBarWidth},
                                              {"Thumb.png", kThumbWidth},
                                              {"NoiseBar.png", kNoiseBarWidth},
                                              {"NoiseThumb.png", kNoiseThumbWidth},
                                              {"Value.png", kValueWidth}},
                                             "[ENC]\r\n" + encSection + "[ENC_Noise]\r\n" + noiseSection,
                                             {u"ENC", u"ENC_Noise"});
    }
    // The four -1 values leave the switch at the bounds MakeForm gave it; only its two pictures
    // are set.
    void LoadStateSkin() { LoadSkin("Image2S_Enc_OnOff=1, 1, Off.png, On.png, -1, -1, -1, -1\r\n", ""); }

    // The manager list holds this object's address, so Make_Managers resets it by assignment.
    velquin::test::ProbeMgr probe;
    TImage* onOff = nullptr;
    TLabel* caption = nullptr;
    TImage* bar = nullptr;
    TImage* thumb = nullptr;
    TImage* valuePicture = nullptr;
    TLabel* value = nullptr;
    TShape* barShape = nullptr;
    TLabel* noiseValue = nullptr;
    TImage* noiseBar = nullptr;
    TShape* noiseShape = nullptr;
    TImage* noiseThumb = nullptr;
};

}  // namespace enc_test
