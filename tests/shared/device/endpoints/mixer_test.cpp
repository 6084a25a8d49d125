// The endpoints on old Windows go through the mixer: the same simulated
// endpoints, seen as mixer controls of 0-65535.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/sim/machine.h"
#include "platform/win/sysinfo.h"
#include "shared/device/usb_mic_mgr.h"
#include "shared/device/usb_speaker_mgr.h"
#include "tests/support/sim_device.h"

namespace {

using USBMIC_MGR::CUsbMicMgr;
using USBSPEAKER_MGR::CUsbSpeakerMgr;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;
constexpr WORD kOther = sim::kProductId8;
// Lies outside both the 0-100 volumes and the 0/1 flags, so a getter that writes its output on a
// failure path is noticed.
constexpr int kUntouched = -77;

// The system facts must be in place before the managers are built, because the legacy flag is
// already set on a freshly built manager. That is why the managers are pointers made in the
// constructor body: plain members would be constructed before the body runs.
class MixerPathTest : public velquin::test::SimDeviceTest {
protected:
    MixerPathTest() {
        win::SystemFacts xp;
        xp.major = 5;
        xp.minor = 1;
        xp.build = 2600;
        win::WriteSystemFacts(xp);
        machine.Plug(kV, kP);
        mic = std::make_unique<CUsbMicMgr>();
        speaker = std::make_unique<CUsbSpeakerMgr>();
    }
    sim::EndpointValues Values() { return machine.Endpoints(kV, kP).value_or(sim::EndpointValues{}); }
    // Reads the endpoint values, lets the caller edit the copy and writes the whole set back, so
    // fields the caller leaves alone keep their values.
    void Set(const std::function<void(sim::EndpointValues&)>& change) {
        auto v = Values();
        change(v);
        ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    }
    std::unique_ptr<CUsbMicMgr> mic;
    std::unique_ptr<CUsbSpeakerMgr> speaker;
};

TEST_F(MixerPathTest, TheLegacyFlagFollowsTheWindowsVersion) {
    EXPECT_EQ(mic->m_IsLegacyWindows, 1u);
    EXPECT_EQ(speaker->m_IsLegacyWindows, 1);
}

TEST_F(MixerPathTest, VolumeConversionsAtTheirLimits) {
    // 65536 steps: a step is a mixer value.
    Set([](sim::EndpointValues& v) {
        v.speaker.steps = v.mic.steps = 65536;
        v.speaker.step = v.mic.step = 32767;
    });
    // Step 32767 of 65535 is 49.99 percent, and the getters cut the fraction off, which gives 49.
    int s = kUntouched, m = kUntouched;
    EXPECT_EQ(speaker->Speaker_Get_MasterVolume(kV, kP, &s), 0);
    EXPECT_EQ(mic->Mic_Get_Volume(kV, kP, &m), 0);
    EXPECT_EQ(s, 49);
    EXPECT_EQ(m, 49);

    // Setting cuts off as well: 50 percent of 65535 is 32767.5 and lands on 32767, and 1 percent
    // is 655.35 and lands on 655. A value set and read back can therefore come out one lower; 0
    // and 100 come back exactly.
    EXPECT_EQ(speaker->Speaker_Set_MasterVolume(kV, kP, 50), 0);
    EXPECT_EQ(Values().speaker.step, 32767u);
    EXPECT_EQ(mic->Mic_Set_Volume(kV, kP, 1), 0);
    EXPECT_EQ(Values().mic.step, 655u);
    EXPECT_EQ(mic->Mic_Get_Volume(kV, kP, &m), 0);
    EXPECT_EQ(m, 0);  // 655 / 65535 of the range: just under one percent
    EXPECT_EQ(speaker->Speaker_Set_MasterVolume(kV, kP, 100), 0);
    EXPECT_EQ(Values().speaker.step, 65535u);
    EXPECT_EQ(speaker->Speaker_Get_MasterVolume(kV, kP, &s), 0);
    EXPECT_EQ(s, 100);
    EXPECT_EQ(speaker->Speaker_Set_MasterVolume(kV, kP, 0), 0);
    EXPECT_EQ(speaker->Speaker_Get_MasterVolume(kV, kP, &s), 0);
    EXPECT_EQ(s, 0);
}

TEST_F(MixerPathTest, MuteAndBoostRoundTrip) {
    int out = kUntouched;
    EXPECT_EQ(speaker->Speaker_Set_MasterVolumeMute(kV, kP, 1), 0);
    EXPECT_EQ(speaker->Speaker_Get_MasterVolumeMute(kV, kP, &out), 0);
    EXPECT_EQ(out, 1);
    // The speaker's mute must stay on the speaker's line; the microphone is muted only by its own
    // call below.
    EXPECT_FALSE(Values().mic.muted);
    EXPECT_EQ(mic->Mic_Set_Mute(kV, kP, 1), 0);
    EXPECT_EQ(mic->Mic_Get_Mute(kV, kP, &out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(mic->Mic_Set_Boost(kV, kP, 1), 0);
    EXPECT_TRUE(Values().agc);
    EXPECT_EQ(mic->Mic_Get_Boost(kV, kP, &out), 0);
    EXPECT_EQ(out, 1);
}

TEST_F(MixerPathTest, WithoutTheControlOrTheDeviceTheMixerLineIsMissing) {
    Set([](sim::EndpointValues& v) { v.agcPresent = false; });
    int out = kUntouched;
    EXPECT_EQ(mic->Mic_Set_Boost(kV, kP, 1), 1);
    EXPECT_EQ(mic->Mic_Get_Boost(kV, kP, &out), 1);

    // Another device without endpoints never reaches this device's mixer.
    ASSERT_TRUE(machine.Plug(kV, kOther));
    // A plugged device has endpoints unless told otherwise, so both are taken away here.
    auto none = machine.Endpoints(kV, kOther).value();
    none.speaker.present = none.mic.present = false;
    ASSERT_TRUE(machine.SetEndpoints(kV, kOther, none));
    // The first product is plugged but has no endpoints, the second is not plugged at all. Both
    // give the same code: 2 from the speaker manager, 1 from the microphone manager.
    for (WORD p : {kOther, WORD(0)}) {
        EXPECT_EQ(speaker->Speaker_Set_MasterVolume(kV, p, 10), 2);
        EXPECT_EQ(speaker->Speaker_Get_MasterVolumeMute(kV, p, &out), 2);
        EXPECT_EQ(mic->Mic_Set_Mute(kV, p, 1), 1);
        EXPECT_EQ(mic->Mic_Get_Volume(kV, p, &out), 1);
    }
    EXPECT_EQ(out, kUntouched);
    // Step 100 is what the device was plugged with, since the only change made to it was the
    // missing boost control.
    EXPECT_EQ(Values().speaker.step, 100u);
    EXPECT_FALSE(Values().mic.muted);
}

}  // namespace
