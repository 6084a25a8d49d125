// The microphone and speaker endpoints on the simulated machine and on ALSA.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/sim/machine.h"
#include "platform/sim/state.h"
#include "platform/win/audio.h"
#include "platform/win/audio_backend.h"
#include "platform/win/debug.h"
#include "platform/vcl/winuser.h"
#include "shared/device/usb_mic_mgr.h"
#include "shared/device/usb_speaker_mgr.h"
#include "tests/support/sim_device.h"

namespace {

using USBMIC_MGR::CUsbMicMgr;
using USBSPEAKER_MGR::CUsbSpeakerMgr;
using velquin::test::ScopedDeviceSelection;
using velquin::test::ScopedSystemRoot;
using velquin::test::SimDeviceTest;

constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;
constexpr WORD kOther = sim::kProductId8;
constexpr int kUntouched = -77;

class EndpointTest : public SimDeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(machine.Plug(kV, kP)); }
    sim::EndpointValues Values(WORD p = kP) {
        auto v = machine.Endpoints(kV, p);
        EXPECT_TRUE(v.has_value());
        return v.value_or(sim::EndpointValues{});
    }
    void SetSteps(std::uint32_t speakerSteps, std::uint32_t micSteps) {
        auto v = Values();
        v.speaker.steps = speakerSteps;
        v.mic.steps = micSteps;
        v.speaker.step = v.mic.step = 0;
        ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    }
    CUsbMicMgr mic;
    CUsbSpeakerMgr speaker;
};

struct PercentCase {
    std::uint32_t steps;
    unsigned set;         // percent given to the set operation
    std::uint32_t step;   // where the endpoint stands afterwards
    int get;              // percent the get operation reports
};

// The set takes the percent as the scalar level (the nearest step), the get
// reports step * 100 / (steps - 1), truncated.
const PercentCase kPercentCases[] = {
    {101, 0, 0, 0},   {101, 1, 1, 1},    {101, 50, 50, 50}, {101, 99, 99, 99}, {101, 100, 100, 100},
    {33, 0, 0, 0},    {33, 1, 0, 0},     {33, 3, 1, 3},     {33, 62, 20, 62},  {33, 98, 31, 96},
    {33, 100, 32, 100}, {2, 49, 0, 0},   {2, 51, 1, 100},   {1, 0, 0, 100},    {1, 100, 0, 100},
};

TEST_F(EndpointTest, SpeakerVolumeRoundTripsWithThePercentConversions) {
    for (const PercentCase& c : kPercentCases) {
        SCOPED_TRACE("steps " + std::to_string(c.steps) + ", set " + std::to_string(c.set));
        SetSteps(c.steps, 101);
        EXPECT_EQ(speaker.Speaker_Set_MasterVolume(kV, kP, c.set), 0);
        EXPECT_EQ(Values().speaker.step, c.step);
        int volume = kUntouched;
        EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 0);
        EXPECT_EQ(volume, c.get);
    }
    EXPECT_EQ(Values().mic.step, 0u);  // the microphone was not touched
}

TEST_F(EndpointTest, MicVolumeRoundTripsWithThePercentConversions) {
    for (const PercentCase& c : kPercentCases) {
        SCOPED_TRACE("steps " + std::to_string(c.steps) + ", set " + std::to_string(c.set));
        SetSteps(101, c.steps);
        EXPECT_EQ(mic.Mic_Set_Volume(kV, kP, c.set), 0);
        EXPECT_EQ(Values().mic.step, c.step);
        int volume = kUntouched;
        EXPECT_EQ(mic.Mic_Get_Volume(kV, kP, &volume), 0);
        EXPECT_EQ(volume, c.get);
    }
    EXPECT_EQ(Values().speaker.step, 0u);
}

TEST_F(EndpointTest, GetVolumeReadsAStepSetFromOutside) {
    auto v = Values();
    v.speaker.steps = v.mic.steps = 33;
    v.speaker.step = 20;  // step 20 of 33
    v.mic.step = 32;
    ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    int s = kUntouched, m = kUntouched;
    EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &s), 0);
    EXPECT_EQ(mic.Mic_Get_Volume(kV, kP, &m), 0);
    EXPECT_EQ(s, 62);
    EXPECT_EQ(m, 100);
}

TEST_F(EndpointTest, MuteRoundTripsOnEachEndpointAlone) {
    int muted = kUntouched;
    EXPECT_EQ(speaker.Speaker_Set_MasterVolumeMute(kV, kP, 1), 0);
    EXPECT_TRUE(Values().speaker.muted);
    EXPECT_FALSE(Values().mic.muted);
    EXPECT_EQ(speaker.Speaker_Get_MasterVolumeMute(kV, kP, &muted), 0);
    EXPECT_EQ(muted, 1);

    EXPECT_EQ(mic.Mic_Set_Mute(kV, kP, 1), 0);
    EXPECT_EQ(mic.Mic_Get_Mute(kV, kP, &muted), 0);
    EXPECT_EQ(muted, 1);
    EXPECT_EQ(speaker.Speaker_Set_MasterVolumeMute(kV, kP, 0), 0);
    EXPECT_EQ(speaker.Speaker_Get_MasterVolumeMute(kV, kP, &muted), 0);
    EXPECT_EQ(muted, 0);
    EXPECT_TRUE(Values().mic.muted);
    EXPECT_EQ(mic.Mic_Set_Mute(kV, kP, 0), 0);
    EXPECT_EQ(mic.Mic_Get_Mute(kV, kP, &muted), 0);
    EXPECT_EQ(muted, 0);
}

TEST_F(EndpointTest, BoostSwitchesTheAutomaticGainControl) {
    int on = kUntouched;
    EXPECT_EQ(mic.Mic_Set_Boost(kV, kP, 1), 0);
    EXPECT_TRUE(Values().agc);
    EXPECT_EQ(mic.Mic_Get_Boost(kV, kP, &on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(mic.Mic_Set_Boost(kV, kP, 0), 0);
    EXPECT_FALSE(Values().agc);
    EXPECT_EQ(mic.Mic_Get_Boost(kV, kP, &on), 0);
    EXPECT_EQ(on, 0);
}

// A switch that nothing takes says so, as the mixer path does.
TEST_F(EndpointTest, BoostWithoutTheControlIsRefusedAndReadsOff) {
    auto v = Values();
    v.agcPresent = false;
    v.agc = true;  // what a set would have to leave alone
    ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    EXPECT_EQ(mic.Mic_Set_Boost(kV, kP, 0), USBMIC_MGR::MIC_ERROR_NO_BOOST);
    EXPECT_EQ(mic.Mic_Set_Boost(kV, kP, 1), USBMIC_MGR::MIC_ERROR_NO_BOOST);
    EXPECT_TRUE(Values().agc);
    int on = kUntouched;
    EXPECT_EQ(mic.Mic_Get_Boost(kV, kP, &on), 0);
    EXPECT_EQ(on, 0);
}

// Every operation of both endpoints with the "no endpoint" result and its
// out value left alone.
void ExpectNoEndpoint(CUsbMicMgr& mic, CUsbSpeakerMgr& speaker, WORD v, WORD p) {
    int out = kUntouched;
    EXPECT_EQ(speaker.Speaker_Get_MasterVolume(v, p, &out), 1);
    EXPECT_EQ(speaker.Speaker_Set_MasterVolume(v, p, 10), 1);
    EXPECT_EQ(speaker.Speaker_Get_MasterVolumeMute(v, p, &out), 1);
    EXPECT_EQ(speaker.Speaker_Set_MasterVolumeMute(v, p, 1), 1);
    EXPECT_EQ(mic.Mic_Get_Volume(v, p, &out), -1);
    EXPECT_EQ(mic.Mic_Set_Volume(v, p, 10), -1);
    EXPECT_EQ(mic.Mic_Get_Mute(v, p, &out), -1);
    EXPECT_EQ(mic.Mic_Set_Mute(v, p, 1), -1);
    EXPECT_EQ(mic.Mic_Get_Boost(v, p, &out), -1);
    EXPECT_EQ(mic.Mic_Set_Boost(v, p, 1), -1);
    EXPECT_EQ(out, kUntouched);
}

TEST_F(EndpointTest, ADeviceWithoutEndpointsNeverReachesAnotherDevicesEndpoint) {
    // kP has endpoints and is listed first; the other device has none.
    ASSERT_TRUE(machine.Plug(kV, kOther));
    auto none = Values(kOther);
    none.speaker.present = none.mic.present = false;
    ASSERT_TRUE(machine.SetEndpoints(kV, kOther, none));
    const sim::EndpointValues before = Values();

    ExpectNoEndpoint(mic, speaker, kV, kOther);
    ExpectNoEndpoint(mic, speaker, 0, 0);       // the managers' "no device yet"
    ExpectNoEndpoint(mic, speaker, kV, 0x1234);  // never plugged

    const sim::EndpointValues after = Values();
    EXPECT_EQ(after.speaker.step, before.speaker.step);
    EXPECT_EQ(after.speaker.muted, before.speaker.muted);
    EXPECT_EQ(after.mic.step, before.mic.step);
    EXPECT_EQ(after.mic.muted, before.mic.muted);
    EXPECT_EQ(after.agc, before.agc);
}

TEST_F(EndpointTest, EachDeviceGetsItsOwnEndpoint) {
    ASSERT_TRUE(machine.Plug(kV, kOther));
    EXPECT_EQ(speaker.Speaker_Set_MasterVolume(kV, kOther, 30), 0);
    EXPECT_EQ(mic.Mic_Set_Mute(kV, kOther, 1), 0);
    EXPECT_EQ(Values(kOther).speaker.step, 30u);
    EXPECT_TRUE(Values(kOther).mic.muted);
    EXPECT_EQ(Values().speaker.step, 100u);
    EXPECT_FALSE(Values().mic.muted);
}

TEST_F(EndpointTest, AnUnpluggedDeviceHasNoEndpointAndKeepsItsValues) {
    EXPECT_EQ(speaker.Speaker_Set_MasterVolume(kV, kP, 40), 0);
    ASSERT_TRUE(machine.Unplug(kV, kP));
    ExpectNoEndpoint(mic, speaker, kV, kP);
    ASSERT_TRUE(machine.Plug(kV, kP));
    int volume = kUntouched;
    EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 0);
    EXPECT_EQ(volume, 40);
}

TEST_F(EndpointTest, OnlyTheMissingSideReportsNoEndpoint) {
    auto v = Values();
    v.mic.present = false;
    ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    int out = kUntouched;
    EXPECT_EQ(mic.Mic_Get_Volume(kV, kP, &out), -1);
    EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &out), 0);
    EXPECT_EQ(out, 100);
}

std::string RunTool(const std::string& args) {
    std::string out;
    FILE* f = ::popen((std::string(VELQUIN_SIM_TOOL) + " " + args).c_str(), "r");
    if (!f) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
    return out;
}

TEST_F(EndpointTest, TheToolInAnotherProcessSeesAndSetsTheSameEndpoints) {
    EXPECT_EQ(speaker.Speaker_Set_MasterVolume(kV, kP, 70), 0);
    EXPECT_EQ(mic.Mic_Set_Mute(kV, kP, 1), 0);
    std::string shown = RunTool("endpoint E1E5 5105");
    EXPECT_NE(shown.find("speaker-volume 70\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("mic-mute 1\n"), std::string::npos) << shown;

    std::string set = RunTool("endpoint E1E5 5105 set speaker-volume 40 mic-mute 0 mic-agc 1");
    EXPECT_NE(set.find("speaker-volume 40\n"), std::string::npos) << set;
    int volume = kUntouched, muted = kUntouched, on = kUntouched;
    EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 0);
    EXPECT_EQ(mic.Mic_Get_Mute(kV, kP, &muted), 0);
    EXPECT_EQ(mic.Mic_Get_Boost(kV, kP, &on), 0);
    EXPECT_EQ(volume, 40);
    EXPECT_EQ(muted, 0);
    EXPECT_EQ(on, 1);

    // A bad name or value changes nothing.
    EXPECT_EQ(RunTool("endpoint E1E5 5105 set speaker-volume 101"), "");
    EXPECT_EQ(RunTool("endpoint E1E5 5105 set speaker-volume 10 mic-colour 1"), "");
    EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 0);
    EXPECT_EQ(volume, 40);
}

// The endpoints are read again only after a change to the machine's files:
// each change, by another process or by this one through any writer, is seen
// at the very next read after one that came before it.
TEST_F(EndpointTest, EveryChangeIsSeenAtTheNextRead) {
    struct Step {
        const char* what;
        std::function<void()> change;
        int speakerResult;  // of Speaker_Get_MasterVolumeMute afterwards
        int muted;
    };
    const auto path = sim::DeviceFilePath(kV, kP);
    const auto endpointFile = std::filesystem::path(path).replace_extension(".ep");
    const Step steps[] = {
        {"the tool mutes", [] { RunTool("endpoint E1E5 5105 set speaker-mute 1"); }, 0, 1},
        {"the tool unmutes", [] { RunTool("endpoint E1E5 5105 set speaker-mute 0"); }, 0, 0},
        {"the tool unplugs", [] { RunTool("unplug E1E5 5105"); }, 1, kUntouched},
        {"the tool plugs", [] { RunTool("plug E1E5 5105"); }, 0, 0},
        {"this process mutes", [&] { ASSERT_EQ(speaker.Speaker_Set_MasterVolumeMute(kV, kP, 1), 0); }, 0, 1},
        {"this process unplugs", [&] { ASSERT_TRUE(machine.Unplug(kV, kP)); }, 1, kUntouched},
        {"this process plugs", [&] { ASSERT_TRUE(machine.Plug(kV, kP)); }, 0, 1},
        {"the endpoint file is replaced whole",
         [&] {
             // Another writer's copy, unmuted, renamed over the file.
             const auto copy = endpointFile.string() + ".new";
             std::filesystem::copy_file(endpointFile, copy);
             {
                 std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
                 f.seekp(9);  // the speaker's mute byte, after the magic and the present byte
                 f.put(char(0));
             }
             std::filesystem::rename(copy, endpointFile);
         },
         0, 0},
        {"the state file is removed", [&] { std::filesystem::remove(path); }, 1, kUntouched},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        int before = kUntouched;
        speaker.Speaker_Get_MasterVolumeMute(kV, kP, &before);  // what the last step left, read once
        step.change();
        int muted = kUntouched;
        EXPECT_EQ(speaker.Speaker_Get_MasterVolumeMute(kV, kP, &muted), step.speakerResult);
        EXPECT_EQ(muted, step.muted);
    }
}

// Another root is another machine, and coming back to the first one sees
// what changed there meanwhile.
TEST_F(EndpointTest, TheReadsFollowTheSystemRoot) {
    int volume = kUntouched;
    ASSERT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 0);
    const std::string first = win::SystemRootPath().native();
    {
        ScopedSystemRoot other;
        EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 1);
        // The first machine changes while this one is looked at.
        ::setenv("VELQUIN_SYSTEM_ROOT", first.c_str(), 1);
        RunTool("endpoint E1E5 5105 set speaker-volume 25");
        ::setenv("VELQUIN_SYSTEM_ROOT", other.Path().c_str(), 1);
        EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 1);
    }
    EXPECT_EQ(speaker.Speaker_Get_MasterVolume(kV, kP, &volume), 0);
    EXPECT_EQ(volume, 25);
}

std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The polls read hundreds of times an hour: no read, change or change of
// root may hold a descriptor more.
TEST_F(EndpointTest, ReadsAndChangesHoldNoDescriptorMore) {
    int out = kUntouched;
    auto round = [&](int i) {
        speaker.Speaker_Get_MasterVolumeMute(kV, kP, &out);
        mic.Mic_Get_Volume(kV, kP, &out);
        auto v = Values();
        v.speaker.muted = (i & 1) != 0;
        ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
        speaker.Speaker_Get_MasterVolumeMute(kV, kP, &out);
        EXPECT_EQ(out, i & 1);
        if (i % 10 == 0) {
            ScopedSystemRoot other;
            speaker.Speaker_Get_MasterVolumeMute(kV, kP, &out);
        }
    };
    round(0);
    const std::size_t before = OpenDescriptors();
    for (int i = 1; i <= 200; ++i) round(i);
    EXPECT_EQ(OpenDescriptors(), before);
}

// A forked child looks at the machine with its own watch: it must not take
// the changes that the parent is to see.
TEST_F(EndpointTest, AForkedChildLeavesTheParentsChangesToIt) {
    int muted = kUntouched;
    ASSERT_EQ(speaker.Speaker_Get_MasterVolumeMute(kV, kP, &muted), 0);
    ASSERT_EQ(muted, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto v = machine.Endpoints(kV, kP);
        if (!v) ::_exit(2);
        v->speaker.muted = true;
        int seen = kUntouched;
        // The child's own change, then its own read.
        const bool ok = machine.SetEndpoints(kV, kP, *v) && speaker.Speaker_Get_MasterVolumeMute(kV, kP, &seen) == 0;
        ::_exit(ok && seen == 1 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(speaker.Speaker_Get_MasterVolumeMute(kV, kP, &muted), 0);
    EXPECT_EQ(muted, 1);
}

TEST_F(EndpointTest, DirectSoundNamesTheDevicesByTheirUsbPath) {
    struct Seen {
        int calls = 0;
        std::vector<std::u16string> paths;
    } seen;
    DirectSoundCaptureEnumerateW(
        [](LPGUID guid, LPCWSTR, LPCWSTR, LPVOID ctx) -> BOOL {
            auto* s = static_cast<Seen*>(ctx);
            ++s->calls;
            std::u16string path;
            if (guid && SUCCEEDED(DirectSoundDeviceInterfacePath(*guid, path))) s->paths.push_back(path);
            return TRUE;
        },
        &seen);
    EXPECT_EQ(seen.calls, 2);  // the default device, then ours
    ASSERT_EQ(seen.paths.size(), 1u);
    EXPECT_EQ(seen.paths[0].rfind(u"\\\\?\\USB#VID_E1E5&PID_5105", 0), 0u);
}

TEST(AlsaEndpointTest, NoCardOfTheDeviceGivesNoEndpoint) {
    ScopedDeviceSelection alsa(nullptr);
    CUsbMicMgr mic;
    CUsbSpeakerMgr speaker;
    EXPECT_STREQ(win::audio::CurrentBackend().Name(), "alsa");
    // No card here carries the made-up vendor; on a machine without a sound
    // card the endpoint lists are empty as well.
    ExpectNoEndpoint(mic, speaker, kV, kP);
    ExpectNoEndpoint(mic, speaker, 0, 0);
}

TEST(AlsaEndpointTest, UsbIdText) {
    WORD v = 0, p = 0;
    EXPECT_TRUE(win::audio::ParseUsbId("e1e5:5105", v, p));
    EXPECT_EQ(v, 0xE1E5);
    EXPECT_EQ(p, 0x5105);
    for (const char* bad : {"", "e1e5-5105", "e1e5:510", "e1e5:51055", "xxxx:5105"})
        EXPECT_FALSE(win::audio::ParseUsbId(bad, v, p)) << bad;
}

TEST(MicCaptureWindowTest, ConstructionMakesTheHiddenCaptureWindowOnce) {
    // Run alone (as CTest runs each case) the first instance makes the window.
    CUsbMicMgr first;
    if (first.m_hMicCaptureWnd) {
        EXPECT_FALSE(IsWindowVisible(first.m_hMicCaptureWnd));
    }
    // The class is the process's: a later instance reuses it for a window of its own.
    win::DebugCapture capture;
    CUsbMicMgr second;
    EXPECT_NE(second.m_hMicCaptureWnd, nullptr);
    EXPECT_NE(second.m_hMicCaptureWnd, first.m_hMicCaptureWnd);
    EXPECT_FALSE(capture.Contains(u"ERROR"));
    int out = kUntouched;
    EXPECT_EQ(second.Mic_Get_Volume(0, 0, &out), -1);
}

}  // namespace
