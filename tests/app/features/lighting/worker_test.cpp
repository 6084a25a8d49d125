// The mode workers against a slow lighting controller: wake-ups merged during
// a step, steps and user-interface sends that never run into each other, the
// latest choice winning, and a close in the middle of a step.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "shared/device/usb_q4xx_mgr.h"
#include "tests/app/features/lighting/led_fixture.h"

using namespace led_test;

namespace {

// The HID lock served in arrival order, as the system's mutex serves its
// waiters; the process-local one lets its last owner take it straight back.
class FairLock {
public:
    void Lock() {
        std::unique_lock<std::mutex> hold(m_Mutex);
        const auto me = std::this_thread::get_id();
        if (m_Depth && m_Owner == me) {
            ++m_Depth;
            return;
        }
        const unsigned long ticket = m_Next++;
        m_Turn.wait(hold, [&] { return m_Serving == ticket && m_Depth == 0; });
        m_Owner = me;
        m_Depth = 1;
    }
    void Unlock() {
        std::unique_lock<std::mutex> hold(m_Mutex);
        if (--m_Depth == 0) {
            ++m_Serving;
            m_Turn.notify_all();
        }
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Turn;
    std::thread::id m_Owner;
    int m_Depth = 0;
    unsigned long m_Next = 0, m_Serving = 0;
};
FairLock* s_FairLock = nullptr;
int Fair_Acquire(WORD, WORD, DWORD_PTR) {
    s_FairLock->Lock();
    return 0;
}
int Fair_Release(WORD, WORD, DWORD_PTR) {
    s_FairLock->Unlock();
    return 0;
}

class WorkerTest : public LedTest {
protected:
    // One Ring step: 16 colours of three writes, then the command.
    static constexpr std::uint32_t kRingWrites = 16 * 3 + 1;

    void ReadySlow(const std::string& extra = "") {
        Ready(extra + SlowController());
        ASSERT_TRUE(WaitIdle());
    }
    // Waits until the step of the signal has begun on the controller.
    bool StepStarted(std::uint32_t writesBefore) {
        return WaitFor([&] { return McuWrites() > writesBefore; });
    }
};

TEST_F(WorkerTest, SignalsDuringAStepGiveExactlyOneMoreRun) {
    ReadySlow();
    const auto writes = McuWrites();
    mgr.LED_Signal_Mode(6);
    ASSERT_TRUE(StepStarted(writes));
    for (int i = 0; i < 3; ++i) mgr.LED_Signal_Mode(6);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(mgr.LED_Steps_Run(), 2);
    EXPECT_EQ(McuWrites() - writes, 2 * kRingWrites);
    Close();
}

TEST_F(WorkerTest, AModeChosenAgainIsSentAgain) {
    ReadySlow();
    mgr.m_CurrentMode = 1;
    mgr.On_MouseUp(m_Form->FindComponent(u"Image_LED_Single_Mode_Button"), mbLeft, {}, 1, 1, -1);
    ASSERT_TRUE(WaitIdle());
    mgr.On_MouseUp(m_Form->FindComponent(u"Image_LED_Single_Mode_Button"), mbLeft, {}, 1, 1, -1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(mgr.LED_Steps_Run(), 2);
    Close();
}

// Sends from the user-interface thread queue behind a running step: the
// device never sees one sequence inside another.
TEST_F(WorkerTest, StepsAndUserInterfaceSendsNeverInterleave) {
    FairLock fair;
    s_FairLock = &fair;
    g_UsbQ4xxMgr.m_OnAppAcquireLock = &Fair_Acquire;
    g_UsbQ4xxMgr.m_OnAppReleaseLock = &Fair_Release;
    ReadySlow("LED_SaveType=0\r\n");
    mgr.m_CurrentMode = 6;
    const auto writes = McuWrites();
    mgr.LED_Signal_Mode(6);
    ASSERT_TRUE(StepStarted(writes));
    mgr.LED_Set_Color(6, 3, 0x00FF00);
    mgr.LED_Change_Speed();
    mgr.LED_Signal_Mode(5);
    mgr.LED_Signal_Mode(4);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Interleaves(), 0u);
    Close();
    g_UsbQ4xxMgr.m_OnAppAcquireLock = g_UsbQ4xxMgr.m_OnAppReleaseLock = nullptr;
}

// A manager before the lighting in the coordinator's list whose close and
// clicks write to the chip, as the hardware equaliser's do.
struct HidUser : BASIC_MGR::CBasicMgrDefaults {
    int Write() { return g_UsbQ4xxMgr.EQ_Set_OnOff(sim::kVendorId, sim::kProductId5, 1, &g_ProgramMgr.m_ReportFormat); }
    void On_FormClose(TObject*, TCloseAction&) override { Write(); }
};

// What the window does during a controller step returns while the step
// still runs: other HID users, the lighting's own sends and the close never
// wait out its pauses.
TEST_F(WorkerTest, NothingOnTheWindowsThreadWaitsForARunningStep) {
    const std::string pauses = "LED_UseMCU=1\r\n[LED_MCU_Config]\r\nLED_Number=16\r\nLED_I2C_ContinueSleepTime=100\r\n";
    HidUser eq;
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"another HID user", [&] { EXPECT_EQ(eq.Write(), 0); }},
        {"a colour", [&] { mgr.LED_Set_Color(6, 3, 0x00FF00); }},
        {"the speed", [&] { mgr.LED_Change_Speed(); }},
        {"save", [&] { Up(u"Image_LED_Save_Button"); }},
        {"the program's close", [&] {
             TCloseAction action = caFree;
             g_ProgramMgr.On_FormClose(nullptr, action);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Ready(pauses);
        ASSERT_TRUE(WaitIdle());
        Use_Managers({{BASIC_MGR::MGR_KIND_EQ, &eq}, {BASIC_MGR::MGR_KIND_LED, &g_LedMgr}});
        mgr.m_CurrentMode = 6;
        const auto writes = McuWrites();
        mgr.LED_Signal_Mode(6);
        ASSERT_TRUE(StepStarted(writes));
        c.act();
        // A whole Ring step is 49 writes with 100 ms after each colour byte.
        EXPECT_LT(McuWrites() - writes, kRingWrites);
        Close();
        EXPECT_LT(McuWrites() - writes, kRingWrites) << "the close cut the step short";
    }
}

// Save on a controller whose I2C master is stuck: the click returns while
// the save waits out its time-out, the failure is logged, and a close ends
// the wait at once.
TEST_F(WorkerTest, ASaveOnAStuckMasterNeitherHoldsTheWindowNorTheClose) {
    Ready("LED_UseMCU=1\r\n[LED_MCU_Config]\r\nLED_I2C_Timeout=1500\r\nLED_I2C_ContinueSleepTime=0\r\n");
    ASSERT_TRUE(machine.InjectFault(kV, kP, {sim::Fault::I2cStuck}));
    {
        win::DebugCapture log;
        Up(u"Image_LED_Save_Button");
        EXPECT_FALSE(mgr.LED_Workers_Idle()) << "the save runs after the click has returned";
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(log.Contains(u"***** LED_Send_MCU_Save_Command_V1 (Save) ERROR! (ret = 1999) *****\n"));
    }
    // A save that could wait for ever, one queued behind it, the close, then
    // saves that come after the close (clicks still in the window's queue).
    mgr.m_Config.m_I2C_Timeout = 600000;
    win::DebugCapture log;
    const auto polls = ReportsOut();
    Up(u"Image_LED_Save_Button");
    ASSERT_TRUE(WaitFor([&] { return ReportsOut() > polls; })) << "the first save waits for the master";
    Up(u"Image_LED_Save_Button");
    Close();
    EXPECT_TRUE(mgr.LED_Workers_Idle());
    const auto texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         std::u16string(u"***** LED_Send_MCU_Save_Command_V1 (Save) ERROR! (ret = 1999) *****\n")),
              1)
        << "the running save ended at the close and the queued one was dropped";
    mgr.m_Config.m_I2C_Timeout = 200;  // a save run here would not hang the test
    const auto afterClose = ReportsOut();
    bool ran = false;
    mgr.LED_Post_Send([&] { ran = true; });
    Up(u"Image_LED_Save_Button");
    EXPECT_FALSE(ran) << "a send after the close ran on the window's thread";
    EXPECT_EQ(ReportsOut(), afterClose);
    EXPECT_TRUE(log.Contains(u"***** LED send after the close is dropped *****\n"));
}

// Two choices while a step runs: the later one is what the device ends with.
TEST_F(WorkerTest, TheLatestChoiceWins) {
    ReadySlow();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const auto writes = McuWrites();
        mgr.LED_Signal_Mode(6);
        ASSERT_TRUE(StepStarted(writes));
        const int first = round % 2 ? 4 : 5, second = round % 2 ? 5 : 4;
        mgr.LED_Signal_Mode(first);
        mgr.LED_Signal_Mode(second);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(machine.McuLastTarget(kV, kP), second == 4 ? 0xA5 : 0xA6);
    }
    Close();
}

// A close during a Ring step ends it between two writes and joins every worker.
TEST_F(WorkerTest, ACloseDuringAStepCutsItShortAndEndsTheWorkers) {
    ReadySlow();
    const auto writes = McuWrites();
    mgr.LED_Signal_Mode(6);
    ASSERT_TRUE(StepStarted(writes));
    Close();
    EXPECT_LT(McuWrites() - writes, kRingWrites);
    EXPECT_TRUE(mgr.LED_Workers_Idle());
    const auto after = McuWrites();
    mgr.LED_Signal_Mode(6);  // no worker, no event: nothing happens
    EXPECT_EQ(McuWrites(), after);
}

TEST_F(WorkerTest, ACloseWithEveryWorkerAsleepSendsNothing) {
    ReadySlow();
    const auto before = ReportsOut();
    Close();
    EXPECT_EQ(ReportsOut(), before);
    EXPECT_EQ(mgr.LED_Steps_Run(), 0);
}

TEST_F(WorkerTest, ALightingThatIsNotUsedStartsNoWorker) {
    MakeForm();
    LoadConfig("LED_VisibleType=0\r\n");
    ASSERT_EQ(mgr.Init_UI(), 0);
    mgr.LED_Signal_Mode(3);
    EXPECT_TRUE(mgr.LED_Workers_Idle());
    EXPECT_EQ(menu->Items->Count(), 0);
    Close();
}

// The manager's destruction without a close first still ends the workers.
TEST_F(WorkerTest, DestructionEndsWorkersThatWereNeverClosed) {
    ReadySlow();
    const auto writes = McuWrites();
    mgr.LED_Signal_Mode(6);
    ASSERT_TRUE(StepStarted(writes));
    s_LedMgr.Destroy();
    s_LedMgr.Make();
    EXPECT_LT(McuWrites() - writes, kRingWrites);
}

}  // namespace
