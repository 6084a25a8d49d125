// A device that lacks a channel (the filter driver, the microphone or the
// speaker endpoint) comes up with the managers that do not need it; the
// others stay off, one line each, until a watch finds the channel there.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/features/common/feature_mgr.h"
#include "shared/device/usb_q4xx_mgr.h"
#include "tests/app/core/app_fixture.h"

namespace channel_test {
namespace {

using namespace velquin::test;
using BASIC_MGR::CHANNEL_FILTER;
using BASIC_MGR::CHANNEL_MIC;
using BASIC_MGR::CHANNEL_SPEAKER;
constexpr WORD kVid = sim::kVendorId;
constexpr WORD kPid = sim::kProductId5;

int s_Notices = 0;

class Channels : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeDataModule();
        MakeForm(2);
        s_Notices = 0;
        FEATURE_MGR::g_ShowNoSupportNotice = [] { ++s_Notices; };
    }
    void TearDown() override {
        FEATURE_MGR::g_ShowNoSupportNotice = nullptr;
        AppTest::TearDown();
    }
    // Plugs the device as the options say and runs the start's device steps.
    void Start(bool filter = true) {
        sim::PlugOptions o;
        o.filterDriver = filter;
        ASSERT_TRUE(machine.Plug(kVid, kPid, o));
        delete g_ProgramMgr.m_MyTrayIcon;
        g_ProgramMgr.m_MyTrayIcon = nullptr;
        ASSERT_EQ(g_ProgramMgr.After_Get_SkinAndLanguage_FromINI(), 0);
    }
    void Present(bool mic, bool speaker) {
        auto v = machine.Endpoints(kVid, kPid).value();
        v.mic.present = mic;
        v.speaker.present = speaker;
        ASSERT_TRUE(machine.SetEndpoints(kVid, kPid, v));
    }
    PROGRAM_MGR::CProgramMgr& P() const { return g_ProgramMgr; }
    TTimer* Watch() const { return DataModule_App->Timer_Channel; }
};

// Each channel missing at the start: only the managers that need it stay
// out, each with its line, and the device is up.
TEST_F(Channels, AMissingChannelLeavesOutOnlyTheManagersThatNeedIt) {
    struct Case {
        const char* name;
        bool filter, mic, speaker;
        std::vector<std::u16string> lines;
    } const cases[] = {
        {"no filter driver", false, true, true,
         {u"***** CProgramMgr::Init_Device (ENC) OFF! (no filter driver) *****\n",
          u"***** CProgramMgr::Init_Device (Surround) OFF! (no filter driver) *****\n"}},
        {"no microphone", true, false, true, {u"***** CProgramMgr::Init_Device (MIC) OFF! (no microphone endpoint) *****\n"}},
        {"no speaker", true, true, false, {u"***** CProgramMgr::Init_Device (Speaker) OFF! (no speaker endpoint) *****\n"}},
        {"nothing but the registers", false, false, false,
         {u"***** CProgramMgr::Init_Device (Speaker) OFF! (no speaker endpoint) *****\n",
          u"***** CProgramMgr::Init_Device (MIC) OFF! (no microphone endpoint) *****\n",
          u"***** CProgramMgr::Init_Device (ENC) OFF! (no filter driver) *****\n",
          u"***** CProgramMgr::Init_Device (Surround) OFF! (no filter driver) *****\n"}},
    };
    fakes[1].channels = CHANNEL_SPEAKER;
    fakes[2].channels = CHANNEL_MIC;
    fakes[3].channels = CHANNEL_FILTER;
    fakes[7].channels = CHANNEL_FILTER;
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(machine.SetFilterDriver(kVid, kPid, c.filter));
        Present(c.mic, c.speaker);
        P().__Reset_DeviceState();
        P().m_VID = kVid;
        P().m_PID = kPid;
        Calls().clear();
        win::DebugCapture log;
        EXPECT_EQ(P().Init_Device(true), 0);
        std::vector<std::u16string> lines = c.lines;
        lines.push_back(u"##### Device ready (VID_E1E5&PID_5105) #####\n");
        EXPECT_EQ(log.Texts(), lines);
        EXPECT_TRUE(P().Is_DeviceActive());
        EXPECT_EQ(notebook->PageIndex(), 1);
        std::vector<std::string> up;
        for (int i = 0; i < 13; ++i) {
            const bool off = (fakes[i].channels & CHANNEL_FILTER && !c.filter) ||
                             (fakes[i].channels & CHANNEL_MIC && !c.mic) ||
                             (fakes[i].channels & CHANNEL_SPEAKER && !c.speaker);
            EXPECT_EQ(P().Is_MgrOff(&fakes[i]), off) << i;
            if (!off) up.push_back(std::to_string(i));
        }
        EXPECT_EQ(CallsOf("Init_LoadType"), up) << "an off manager's load type would read its channel";
        EXPECT_EQ(CallsOf("Init_Device"), up);
        std::vector<std::string> off;
        for (int i = 0; i < 13; ++i)
            if (std::find(up.begin(), up.end(), std::to_string(i)) == up.end()) off.push_back(std::to_string(i));
        EXPECT_EQ(CallsOf("Show_ChannelOff"), off) << "an off panel shows what its manager holds";
        EXPECT_EQ(Watch()->Enabled, up.size() < 13u);
    }
    P().__Reset_DeviceState();
    EXPECT_FALSE(Watch()->Enabled);
    EXPECT_FALSE(P().Is_MgrOff(&fakes[3]));
}

// The filter driver attaching later brings its managers up at the watch's
// next look, without a new plug; the others are not run again.
TEST_F(Channels, TheWatchBringsAManagerUpWhenItsChannelComes) {
    fakes[3].channels = CHANNEL_FILTER;
    fakes[9].channels = CHANNEL_FILTER;
    fakes[2].channels = CHANNEL_MIC;
    Start(false);
    ASSERT_EQ(P().Init_Device(true), 0);
    ASSERT_TRUE(Watch()->Enabled);
    Calls().clear();
    win::DebugCapture log;
    P().On_Timer_Channel();
    EXPECT_TRUE(Calls().empty()) << "nothing came";
    EXPECT_TRUE(log.Texts().empty());
    EXPECT_TRUE(Watch()->Enabled);

    ASSERT_TRUE(machine.SetFilterDriver(kVid, kPid, true));
    P().On_Timer_Channel();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"3:Init_LoadType", "3:Init_Device", "9:Init_LoadType", "9:Init_Device"}));
    EXPECT_TRUE(fakes[3].lastIsNew);
    EXPECT_EQ(fakes[3].lastVid, kVid);
    EXPECT_EQ(fakes[3].lastChip, sim::kDefaultChipId);
    EXPECT_EQ(log.Texts(), (std::vector<std::u16string>{
                               u"##### CProgramMgr::Init_Device (ENC) ON! (filter driver) #####\n",
                               u"##### CProgramMgr::Init_Device (SoundField) ON! (filter driver) #####\n"}));
    EXPECT_FALSE(P().Is_MgrOff(&fakes[3]));
    EXPECT_TRUE(Watch()->Enabled) << "the channel can go again";
}

// A channel that goes away while the device stays turns off the managers
// that need it, as a start without it does: one line each, the panel drawn
// off, its actions refused; the others stay as they are. It coming back
// brings them up again as new.
TEST_F(Channels, AChannelThatGoesAwayTurnsItsManagersOffUntilItComesBack) {
    struct Case {
        const char* name;
        int kind;
        unsigned channel;
        std::u16string line;
    } const cases[] = {
        {"filter driver", 9, CHANNEL_FILTER, u"***** CProgramMgr::Init_Device (SoundField) OFF! (no filter driver) *****\n"},
        {"microphone", 2, CHANNEL_MIC, u"***** CProgramMgr::Init_Device (MIC) OFF! (no microphone endpoint) *****\n"},
        {"speaker", 1, CHANNEL_SPEAKER, u"***** CProgramMgr::Init_Device (Speaker) OFF! (no speaker endpoint) *****\n"},
    };
    fakes[9].channels = CHANNEL_FILTER;
    fakes[2].channels = CHANNEL_MIC;
    fakes[1].channels = CHANNEL_SPEAKER;
    Start();
    ASSERT_EQ(P().Init_Device(true), 0);
    ASSERT_TRUE(Watch()->Enabled) << "the channels in use are watched";
    auto set = [&](unsigned channel, bool there) {
        if (channel == CHANNEL_FILTER) ASSERT_TRUE(machine.SetFilterDriver(kVid, kPid, there));
        else Present(channel == CHANNEL_MIC ? there : true, channel == CHANNEL_SPEAKER ? there : true);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.channel, false);
        Calls().clear();
        s_Notices = 0;
        {
            win::DebugCapture log;
            P().On_Timer_Channel();
            EXPECT_EQ(log.Texts(), std::vector<std::u16string>{c.line});
        }
        EXPECT_EQ(Calls(), std::vector<std::string>{std::to_string(c.kind) + ":Show_ChannelOff"});
        EXPECT_TRUE(P().Is_MgrOff(&fakes[c.kind]));
        EXPECT_TRUE(FEATURE_MGR::Refuse_ChannelOff(&fakes[c.kind], true));
        EXPECT_EQ(s_Notices, 1);
        EXPECT_TRUE(P().Is_DeviceActive()) << "the device stays up";
        EXPECT_TRUE(Watch()->Enabled);
        Calls().clear();
        {
            win::DebugCapture log;
            P().On_Timer_Channel();
            EXPECT_TRUE(log.Texts().empty()) << "one line, not one a look";
        }
        EXPECT_TRUE(Calls().empty());

        set(c.channel, true);
        fakes[c.kind].lastIsNew = false;
        P().On_Timer_Channel();
        EXPECT_EQ(Calls(), (std::vector<std::string>{std::to_string(c.kind) + ":Init_LoadType",
                                                     std::to_string(c.kind) + ":Init_Device"}));
        EXPECT_TRUE(fakes[c.kind].lastIsNew);
        EXPECT_FALSE(P().Is_MgrOff(&fakes[c.kind]));
    }
}

// One that fails when its channel comes is tried again only when the
// channel comes anew, not at every look.
TEST_F(Channels, AManagerThatFailsWhenItsChannelComesWaitsForItToComeAgain) {
    fakes[4].channels = CHANNEL_FILTER;
    Start(false);
    ASSERT_EQ(P().Init_Device(true), 0);
    fakes[4].script["Init_Device"] = {3};
    ASSERT_TRUE(machine.SetFilterDriver(kVid, kPid, true));
    win::DebugCapture log;
    Calls().clear();
    P().On_Timer_Channel();
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** CProgramMgr::Init_Device (AGC) ERROR! *****\n"});
    EXPECT_TRUE(P().Is_MgrOff(&fakes[4]));
    P().On_Timer_Channel();
    EXPECT_EQ(CallsOf("Init_Device"), std::vector<std::string>{"4"});
    ASSERT_TRUE(machine.SetFilterDriver(kVid, kPid, false));
    P().On_Timer_Channel();
    ASSERT_TRUE(machine.SetFilterDriver(kVid, kPid, true));
    P().On_Timer_Channel();
    EXPECT_EQ(CallsOf("Init_Device"), (std::vector<std::string>{"4", "4"}));
    EXPECT_FALSE(P().Is_MgrOff(&fakes[4]));
}

// An off manager's panel takes no action: the press and the move reach it
// not, the release shows the notice. The close leaves it alone, and a
// removal ends the watch.
TEST_F(Channels, AnOffManagersPanelIsRefusedAndItsCloseSkipped) {
    fakes[8].channels = CHANNEL_FILTER;
    Start(false);
    ASSERT_EQ(P().Init_Device(true), 0);
    EXPECT_TRUE(FEATURE_MGR::Refuse_ChannelOff(&fakes[8], false));
    EXPECT_EQ(s_Notices, 0);
    EXPECT_TRUE(FEATURE_MGR::Refuse_ChannelOff(&fakes[8], true));
    EXPECT_EQ(s_Notices, 1);
    EXPECT_FALSE(FEATURE_MGR::Refuse_ChannelOff(&fakes[7], true));
    EXPECT_EQ(s_Notices, 1);

    Calls().clear();
    TCloseAction action = caFree;
    P().On_FormClose(nullptr, action);
    EXPECT_EQ(CallsOf("On_FormClose"), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "9", "10",
                                                                  "11", "12"}));

    machine.Unplug(kVid, kPid);
    EXPECT_EQ(USBQ4XX_MGR::CUsbQ4xxMgr::__OnDeviceChange(kVid, kPid, nullptr, 0x0219, DBT_DEVICEREMOVECOMPLETE, 0), 1);
    EXPECT_FALSE(Watch()->Enabled);
    EXPECT_FALSE(P().Is_MgrOff(&fakes[8]));
}

// A reload with settings that need a channel the device lacks leaves that
// manager out instead of failing; one that was off and no longer needs it
// is given the device.
TEST_F(Channels, AReloadFollowsTheChannelsTheNewSettingsNeed) {
    fakes[10].channels = CHANNEL_FILTER;
    Start(false);
    ASSERT_EQ(P().Init_Device(true), 0);
    fakes[10].channels = 0;
    fakes[9].channels = CHANNEL_FILTER;
    Calls().clear();
    win::DebugCapture log;
    EXPECT_EQ(P().Reload_Init_Device(), 0);
    EXPECT_EQ(log.Texts(), std::vector<std::u16string>{u"***** CProgramMgr::Init_Device (SoundField) OFF! (no filter driver) *****\n"});
    std::vector<std::string> run = Kinds(0, 8);
    run.push_back("10");
    run.push_back("11");
    run.push_back("12");
    EXPECT_EQ(CallsOf("Init_Device"), run);
    EXPECT_TRUE(fakes[10].lastIsNew) << "it had no device yet";
    EXPECT_FALSE(fakes[11].lastIsNew);
    EXPECT_TRUE(P().Is_MgrOff(&fakes[9]));
    EXPECT_TRUE(Watch()->Enabled);
}

}  // namespace
}  // namespace channel_test
