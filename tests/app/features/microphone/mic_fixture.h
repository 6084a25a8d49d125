// The microphone manager on the simulated machine, built for each test as
// the program's composition builds it: a small window of either layout with
// the microphone controls at their design places, routed as the main windows
// route them, and a tiny skin and language whose pictures tell their states
// apart by width.
#pragma once

#include <sstream>
#include <string>

#include "app/core/global_slot.h"
#include "app/features/microphone/mic_mgr.h"
#include "tests/support/feature_fixture.h"

namespace mic_test {

using velquin::test::ReadText;
using velquin::test::U;
using velquin::test::WriteText;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;
// A second product for the tests with two microphones. They plug it into the machine themselves
// before bringing it up.
constexpr WORD kOther = sim::kProductId8;

// Picture widths of the test skin: which picture a control shows.
constexpr int kOffWidth = 11, kOnWidth = 12, kBarWidth = 13, kThumbWidth = 14, kCustomWidth = 15,
              kCustomDownWidth = 16, kPictureWidth = 17;

// The numbers go into the text unchecked, so a test can store a volume outside the slider's steps,
// such as 250 or -7, and see how the manager holds it.
inline std::string Settings(int onOff = 1, int volume = 70) {
    std::ostringstream s;
    s << "[MIC_Setting]\r\nMIC_LastOnOff=" << onOff << "\r\nMIC_LastVolume=" << volume << "\r\n";
    return s.str();
}
// Each key in `keys` must end in \r\n: LoadConfig appends the settings text directly, and without
// the line break the next section's header would run on from the last key.
inline std::string Config(const std::string& keys) { return "[MIC_Config]\r\n" + keys; }

inline _GLOBAL_SLOT<MIC_MGR::CMicMgr> s_MicMgr;
// Bound once at start-up, before any test has called Make, so it counts on the slot building each
// test's manager at the same address. The slot has to stay declared above it to be initialized
// first.
inline MIC_MGR::CMicMgr& g_MicMgr = s_MicMgr.Ref();

class FeatureTest : public velquin::test::FeatureTest {
protected:
    // Refers to a live manager only between Make_Managers and Destroy_Managers.
    MIC_MGR::CMicMgr& mgr = g_MicMgr;

    void Make_Managers() override {
        s_MicMgr.Make();
        Use_Managers({{BASIC_MGR::MGR_KIND_MIC, &g_MicMgr}});
        g_ProgramMgr.m_MicMgr = &g_MicMgr;
    }
    void Destroy_Managers() override { s_MicMgr.Destroy(); }

    // Expects the read to succeed. A test of a malformed file calls WriteConfig and
    // Get_Config_Setting_FromINI itself and checks the result.
    void LoadConfig(const std::string& keys, const std::string& settings = Settings()) {
        WriteConfig(Config(keys) + settings);
        ASSERT_EQ(mgr.Get_Config_Setting_FromINI(), 0);
    }

    // The microphone controls of the layout at their design places; the
    // type-1 window also hands its buffer messages to the manager.
    void MakeForm(int uiType) {
        MakeWindow(uiType, uiType == 1 ? 380 : 330, uiType == 1 ? 300 : 200);
        if (uiType == 1) {
            custom = Add<TImage>(u"Image_Mic_Custom", 0, 0, 184, 27);
            customLabel = Add<TLabel>(u"Label_Mic_Custom", 60, 5, 90, 16, u"Custom Button");
            muteLabel = Add<TLabel>(u"Label_Mic_Mute", 259, 5, 30, 16, u"Mute");
            picture = Add<TImage>(u"Image_Mic_Picture", 0, 18, 245, 274);
            gain = Add<TImage>(u"Image_Mic_Gain", 258, 33, 107, 36);
            graduation = Add<TImage>(u"Image_Mic_Graduation", 266, 99, 30, 182);
            gainLabel = Add<TLabel>(u"Label_Mic_Gain", 304, 41, 28, 16, u"Gain");
            value = Add<TImage>(u"Image_Mic_Value", 310, 74, 30, 23);
            onOff = Add<TImage>(u"Image2S_Mic_OnOff", 181, 0, 184, 27);
            bar = Add<TImage>(u"Image_Mic_Bar", 310, 99, 31, 191);
            thumb = Add<TImage>(u"Image_Mic_Thumb", 305, 168, 40, 45);
            shape = Add<TShape>(u"Shape_Mic_Bar", 30, 242, 187, 6);
            volumeLabel = Add<TLabel>(u"Label_Mic_Volume", 316, 80, 20, 13, u"100");
            // The earlier procedure is copied before it is replaced. Calling m_Form->WindowProc
            // from inside the new one would enter itself again without end.
            TWndMethod inherited = m_Form->WindowProc;
            m_Form->WindowProc = [this, inherited](TMessage& m) {
                // The posted buffers get here only while the test processes events. The message is
                // passed on afterwards like the others.
                if (m.Msg == MM_WIM_DATA) mgr.On_MicWaveIn_Data(m);
                inherited(m);
            };
        } else {
            bar = Add<TImage>(u"Image_Mic_Bar", 87, 99, 180, 30);
            onOff = Add<TImage>(u"Image2S_Mic_OnOff", 34, 101, 28, 28);
            volumeLabel = Add<TLabel>(u"Label_Mic_Volume", 274, 112, 24, 16, u"55");
            caption = Add<TLabel>(u"Label_Mic", 36, 135, 24, 16, u"MIC");
            shape = Add<TShape>(u"Shape_Mic_Bar", 95, 111, 65, 6);
            thumb = Add<TImage>(u"Image_Mic_Thumb", 168, 101, 28, 28);
        }
        // Comes after both branches, so the manager is attached to a window that already has its
        // controls.
        Attach({&mgr}, uiType);
        mgr.Set_ComponentName();
    }

    void LoadSkin(const std::string& section) {
        // This class's LoadSkin hides the base one, so the call has to name the base class.
        velquin::test::FeatureTest::LoadSkin({{"Off.png", kOffWidth},
                                              {"On.png", kOnWidth},
                                              {"Bar.png", kBarWidth},
                                              {"Thumb.png", kThumbWidth},
                                              {"Custom.png", kCustomWidth},
                                              {"CustomDown.png", kCustomDownWidth},
                                              {"Picture.png", kPictureWidth}},
                                             "[Microphone]\r\n" + section, {u"Microphone"});
    }
    // The pictures that the runtime steps change.
    void LoadStateSkin(int meterWidth = 187) {
        // meterWidth is the widest bar the meter may draw, in steps of ten pixels: with 187, a
        // loud signal gives 180.
        LoadSkin("Image2S_Mic_OnOff=1, 1, Off.png, On.png, -1, -1, -1, -1\r\n"
                 "Image_Mic_Custom=1, 1, Custom.png, CustomDown.png, , , -1, -1, -1, -1\r\n"
                 "Shape_Mic_Bar=1, -1, -1, -1, -1, " +
                 std::to_string(meterWidth) + ", -1\r\n");
    }
    void LoadLanguage(const std::string& name, const std::string& section) {
        velquin::test::FeatureTest::LoadLanguage(name, "[Microphone]\r\n" + section, {u"Microphone"});
        g_LanguageName = win::FromUtf8(name);
    }
    // Form, data module, skin and configuration of a runtime test.
    void Ready(int uiType, const std::string& keys, const std::string& settings = Settings()) {
        // Leaves the manager without a device: until BringUp or Init_Device runs, the poll and the
        // switch return 1.
        MakeForm(uiType);
        MakeDataModule();
        LoadStateSkin();
        LoadConfig(keys, settings);
    }

    void SetMic(int step, bool muted, WORD product = kP, bool present = true, int signal = -1) {
        // Starts from the endpoint's present values, so what is not set below is kept. Step, mute
        // and presence are always written: a call that leaves out `present` makes an unreadable
        // endpoint readable again.
        sim::EndpointValues v = Endpoint(product);
        v.mic.step = std::uint32_t(step);
        v.mic.muted = muted;
        v.mic.present = present;
        // 0 is a real signal, silence, so only a negative value means leave it as it is.
        if (signal >= 0) v.signal = std::uint32_t(signal);
        ASSERT_TRUE(machine.SetEndpoints(kV, product, v));
    }
    // Needs the data module, which Ready makes and MakeForm does not ask for.
    bool PollTimerOn() const { return DataModule_App->Timer_MIC_Volume->Enabled; }

    // Set by MakeForm for the controls its layout has. In a test that makes only a type-2 window,
    // `custom` and `muteLabel` stay null, and with only a type-1 window `caption` does.
    TImage* custom = nullptr;
    TLabel* customLabel = nullptr;
    TLabel* muteLabel = nullptr;
    TImage* picture = nullptr;
    TImage* gain = nullptr;
    TImage* graduation = nullptr;
    TLabel* gainLabel = nullptr;
    TImage* value = nullptr;
    TImage* onOff = nullptr;
    TImage* bar = nullptr;
    TImage* thumb = nullptr;
    TShape* shape = nullptr;
    TLabel* volumeLabel = nullptr;
    TLabel* caption = nullptr;
};

}  // namespace mic_test
