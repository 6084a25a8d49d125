// The two volume polls: what a tick does with the device active and inactive,
// and the order of semaphore, timer and refreshes within one tick.
#include <string>
#include <vector>

#include "app_fixture.h"
#include "app/features/microphone/mic_mgr.h"
#include "app/features/speaker/speaker_mgr.h"
#include "platform/win/handles.h"
#include "platform/win/sync.h"

namespace velquin::test {
namespace {

// What a refresh saw: its name, whether its timer ran and whether its
// semaphore was held.
struct Seen {
    std::string op;
    bool timerEnabled;
    bool semaphoreHeld;
};

// A wait of zero time tests the semaphore without blocking. If it succeeds it has taken a count,
// which is given back at once: a count of 1 goes to 0 and back to 1, and the answer is false. This
// also works on the thread that holds it, since a semaphore has no owner, unlike a mutex.
bool Held(HANDLE semaphore) {
    if (WaitForSingleObject(semaphore, 0) == WAIT_TIMEOUT) return true;
    ReleaseSemaphore(semaphore, 1, nullptr);
    return false;
}

// One log serves both watched managers, so the order of entries is the order of calls.
std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}
// What every watched refresh returns; a test sets it to -1 to play a failing device read.
int g_RefreshResult = 0;

// Timer and semaphore are sampled here, inside the tick, because the tick has put both back by the
// time FireTimer returns.
void Record(const char* op, TTimer* timer, HANDLE semaphore) {
    Log().push_back({op, timer->Enabled, Held(semaphore)});
}

// The overrides record the call and do not pass it on to the base class, so a tick reads no real
// speaker.
class WatchedSpeakerMgr : public SPEAKER_MGR::CSpeakerMgr {
public:
    int Refresh_MasterVolumeMute() override {
        Record("Refresh_MasterVolumeMute", DataModule_App->Timer_Speaker_Volume, g_SpeakerVolumeSemaphore);
        return g_RefreshResult;
    }
    int Refresh_MasterVolume() override {
        Record("Refresh_MasterVolume", DataModule_App->Timer_Speaker_Volume, g_SpeakerVolumeSemaphore);
        return g_RefreshResult;
    }
};

class WatchedMicMgr : public MIC_MGR::CMicMgr {
public:
    int Refresh_MicMute() override {
        Record("Refresh_MicMute", DataModule_App->Timer_MIC_Volume, g_MicVolumeSemaphore);
        return g_RefreshResult;
    }
    int Refresh_MicVolume() override {
        Record("Refresh_MicVolume", DataModule_App->Timer_MIC_Volume, g_MicVolumeSemaphore);
        return g_RefreshResult;
    }
};

// The table is initialised before any test has made the data module. It therefore keeps a member
// pointer for the timer and the address of the semaphore handle, and both are resolved only when a
// test uses them.
struct Poll {
    const char* name;
    TTimer* TDataModule_App::*timer;
    HANDLE* semaphore;
    std::vector<std::string> refreshes;
};

const std::vector<Poll> kPolls = {
    {"speaker", &TDataModule_App::Timer_Speaker_Volume, &g_SpeakerVolumeSemaphore,
     {"Refresh_MasterVolumeMute", "Refresh_MasterVolume"}},
    {"microphone", &TDataModule_App::Timer_MIC_Volume, &g_MicVolumeSemaphore,
     {"Refresh_MicMute", "Refresh_MicVolume"}},
};

class VolumePollTest : public AppTest {
protected:
    // The log and the refresh result are globals that outlast a test, so they are reset here. The
    // watched managers go into the program manager in place of real ones, which is how a tick
    // comes to call the overrides.
    void SetUp() override {
        AppTest::SetUp();
        Log().clear();
        g_RefreshResult = 0;
        MakeDataModule();
        g_ProgramMgr.m_SpeakerMgr = &speaker;
        g_ProgramMgr.m_MicMgr = &mic;
    }
    // Each poll's timer enabled, as its manager leaves it with sync on.
    TTimer* Start(const Poll& poll) {
        TTimer* timer = DataModule_App->*poll.timer;
        EXPECT_EQ(timer->Interval, 500u);
        timer->Enabled = true;
        return timer;
    }
    static std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (const Seen& s : Log()) ops.push_back(s.op);
        return ops;
    }

    WatchedSpeakerMgr speaker;
    WatchedMicMgr mic;
};

TEST_F(VolumePollTest, ATickWithoutActiveDeviceDoesNothingAndTheTimerRuns) {
    for (const Poll& poll : kPolls) {
        SCOPED_TRACE(poll.name);
        g_ProgramMgr.m_IsDeviceActive = false;
        TTimer* timer = Start(poll);
        // FireTimer answers whether the timer was running: true here, false in the last test,
        // where the polls have been stopped.
        EXPECT_TRUE(vcl::test::FireTimer(timer));
        EXPECT_TRUE(Log().empty());
        EXPECT_TRUE(timer->Enabled);
        EXPECT_FALSE(Held(*poll.semaphore));
    }
}

TEST_F(VolumePollTest, ATickRefreshesMuteThenVolumeWithTheTimerOffAndTheSemaphoreHeld) {
    for (const Poll& poll : kPolls) {
        SCOPED_TRACE(poll.name);
        // Cleared for each poll, or the microphone's turn would still see the speaker's entries.
        Log().clear();
        g_ProgramMgr.m_IsDeviceActive = true;
        TTimer* timer = Start(poll);
        EXPECT_TRUE(vcl::test::FireTimer(timer));
        EXPECT_EQ(Ops(), poll.refreshes);
        for (const Seen& s : Log()) {
            EXPECT_FALSE(s.timerEnabled) << s.op;
            EXPECT_TRUE(s.semaphoreHeld) << s.op;
        }
        // The tick has to switch the timer back on after the refreshes; left off, it would end the
        // poll after one tick.
        EXPECT_TRUE(timer->Enabled);
        EXPECT_FALSE(Held(*poll.semaphore));
    }
}

// The start-up lets the window handle messages in its skin step: a tick
// then must not read through managers that are half made.
TEST_F(VolumePollTest, ATickDuringTheStartUpDoesNothingAndTheTimerRuns) {
    for (const Poll& poll : kPolls) {
        SCOPED_TRACE(poll.name);
        Log().clear();
        // With the device active, only the start-up can be what holds the tick back.
        g_ProgramMgr.m_IsDeviceActive = true;
        g_ProgramMgr.Begin_StartUp();
        TTimer* timer = Start(poll);
        EXPECT_TRUE(vcl::test::FireTimer(timer));
        EXPECT_TRUE(Log().empty());
        EXPECT_TRUE(timer->Enabled);
        g_ProgramMgr.End_StartUp(true);
        // The same timer, fired again once the start-up has ended, does refresh.
        EXPECT_TRUE(vcl::test::FireTimer(timer));
        EXPECT_EQ(Ops(), poll.refreshes);
    }
}

TEST_F(VolumePollTest, FailingReadsKeepThePollGoing) {
    g_RefreshResult = -1;
    g_ProgramMgr.m_IsDeviceActive = true;
    for (const Poll& poll : kPolls) {
        SCOPED_TRACE(poll.name);
        Log().clear();
        TTimer* timer = Start(poll);
        for (int tick = 0; tick < 3; ++tick) EXPECT_TRUE(vcl::test::FireTimer(timer));
        // Three ticks with two refreshes each make 6, so a failed mute read does not skip the
        // volume read after it, nor a failed tick the next one.
        EXPECT_EQ(Log().size(), 6u);
        EXPECT_TRUE(timer->Enabled);
        EXPECT_FALSE(Held(*poll.semaphore));
    }
}

TEST_F(VolumePollTest, TheDeviceGoingAwayStopsBothPolls) {
    g_ProgramMgr.m_IsDeviceActive = true;
    // Both timers run before the reset, so finding them stopped afterwards is the reset's doing.
    for (const Poll& poll : kPolls) Start(poll);
    g_ProgramMgr.__Reset_DeviceState();
    for (const Poll& poll : kPolls) EXPECT_FALSE(vcl::test::FireTimer(DataModule_App->*poll.timer)) << poll.name;
    EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace velquin::test
