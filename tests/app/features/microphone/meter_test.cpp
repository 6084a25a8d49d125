// The level meter of the type-1 window: the bar width of a buffer, the
// capture's open, start, stop and close, the buffers it hands back, and the
// bar following the simulated microphone's signal.
#include <chrono>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "tests/app/features/microphone/mic_fixture.h"

using namespace mic_test;
using MIC_MGR::kMicWaveBufferSize;
using MIC_MGR::Meter_Width;

namespace {

// A buffer whose mean distance from silence is `mean`, in the two halves
// above and below 128.
std::vector<std::uint8_t> MeanBuffer(int mean) {
    std::vector<std::uint8_t> b(kMicWaveBufferSize);
    for (int i = 0; i < kMicWaveBufferSize; ++i) b[i] = std::uint8_t(i % 2 ? 128 - mean : 128 + mean);
    return b;
}
std::vector<std::uint8_t> Filled(std::uint8_t value) { return std::vector<std::uint8_t>(kMicWaveBufferSize, value); }

TEST(MeterWidthTest, TheMeanScalesToTenPixelStepsUpToTheWidestBar) {
    std::vector<std::uint8_t> alternating(kMicWaveBufferSize);
    for (int i = 0; i < kMicWaveBufferSize; ++i) alternating[i] = i % 2 ? 255 : 0;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> samples;
        int maxWidth, current, width;
    } const cases[] = {
        {"silence", Filled(128), 187, 99, 0},
        {"all 0", Filled(0), 187, 99, 180},
        {"all 255", Filled(255), 187, 99, 180},
        {"alternating 0 and 255 (mean 127)", alternating, 187, 99, 180},
        {"mean 1", MeanBuffer(1), 187, 99, 30},
        {"mean 5", MeanBuffer(5), 187, 99, 150},
        {"mean 6", MeanBuffer(6), 187, 99, 180},
        {"mean 1, too few steps", MeanBuffer(1), 50, 99, 0},
        {"mean 2, widest 50", MeanBuffer(2), 50, 99, 20},
        {"no width in the skin, silence", Filled(128), -1, 99, 0},
        {"no width in the skin, loud", Filled(0), -1, 99, 99},
        {"widest under 20, silence", Filled(128), 15, 99, 0},
        {"widest under 20, loud", Filled(0), 15, 99, 99},
        {"widest 20, loud", Filled(0), 20, 99, 20},
        {"widest 0, loud", Filled(0), 0, 99, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Meter_Width(k.samples.data(), kMicWaveBufferSize, k.maxWidth, k.current), k.width) << k.name;
}

class MeterTest : public FeatureTest {
protected:
    // A message as the capture posts it for one of the manager's buffers,
    // with these samples.
    TMessage Filled_Message(int buffer, const std::vector<std::uint8_t>& samples) {
        WAVEHDR* header = mgr.m_WaveHeader[buffer];
        waveInReset(mgr.m_hWaveIn);  // hands both back, so the test owns them
        std::memcpy(header->lpData, samples.data(), samples.size());
        return TMessage{MM_WIM_DATA, WPARAM(mgr.m_hWaveIn), reinterpret_cast<LPARAM>(header), 0};
    }
    // Lets the capture's posted buffers reach the window until the bar's
    // width is `width`; false when it never gets there.
    bool WaitForWidth(int width) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (shape->Width == width) return true;
            QThread::msleep(5);
        }
        return false;
    }
};

TEST_F(MeterTest, AFilledBufferSetsTheBarAndIsQueuedAgain) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    ASSERT_NE(mgr.m_hWaveIn, nullptr);
    TMessage m = Filled_Message(0, MeanBuffer(5));
    EXPECT_EQ(mgr.On_MicWaveIn_Data(m), 0);
    EXPECT_EQ(shape->Width, 150);
    EXPECT_TRUE(mgr.m_WaveHeader[0]->dwFlags & WHDR_INQUEUE);
    // The same header once more while it is queued: it is being filled, not read.
    std::memset(mgr.m_WaveHeader[0]->lpData, 128, kMicWaveBufferSize);
    EXPECT_EQ(mgr.On_MicWaveIn_Data(m), 0);
    EXPECT_EQ(shape->Width, 150);
}

// Buffers that are not the open capture's are neither read nor queued.
TEST_F(MeterTest, StaleBufferHeadersAreIgnored) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    std::vector<char> foreign(kMicWaveBufferSize, 0);
    WAVEHDR stranger{foreign.data(), DWORD(kMicWaveBufferSize), DWORD(kMicWaveBufferSize), 0, WHDR_DONE, 1, nullptr, 0};
    shape->Width = 77;
    TMessage m{MM_WIM_DATA, WPARAM(mgr.m_hWaveIn), reinterpret_cast<LPARAM>(&stranger), 0};
    EXPECT_EQ(mgr.On_MicWaveIn_Data(m), 0);
    TMessage empty{MM_WIM_DATA, WPARAM(mgr.m_hWaveIn), 0, 0};
    EXPECT_EQ(mgr.On_MicWaveIn_Data(empty), 0);
    EXPECT_EQ(shape->Width, 77);
    EXPECT_EQ(stranger.dwFlags, DWORD(WHDR_DONE));

    // After the close, a message for a header of the closed capture.
    WAVEHDR* old = mgr.m_WaveHeader[1];
    EXPECT_EQ(mgr.__CloseMic(), 0);
    TMessage late{MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(old), 0};
    EXPECT_EQ(mgr.On_MicWaveIn_Data(late), 0);
    EXPECT_EQ(shape->Width, 77);
}

TEST_F(MeterTest, ASecondCloseDoesNothing) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    g_ProgramMgr.Device_Remove();
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
    EXPECT_EQ(mgr.m_WaveBuffer[0], nullptr);
    EXPECT_EQ(mgr.m_WaveHeader[1], nullptr);
    TCloseAction action = caFree;
    mgr.On_FormClose(nullptr, action);
    EXPECT_EQ(mgr.__CloseMic(), 0);
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
}

// A capture that was opened but never started or stopped is closed too.
TEST_F(MeterTest, TheCloseIsKeyedOnTheOpenCapture) {
    MakeForm(1);
    ASSERT_EQ(mgr.__OpenMic(), 0);
    ASSERT_NE(mgr.m_hWaveIn, nullptr);
    EXPECT_FALSE(mgr.m_IsWaveInOpen);
    const HWAVEIN h = mgr.m_hWaveIn;
    EXPECT_EQ(mgr.__CloseMic(), 0);
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
    EXPECT_EQ(waveInStart(h), MMRESULT(MMSYSERR_INVALHANDLE));  // really closed
}

// A retry or a reload runs Init_Device again: exactly one capture stays,
// started or stopped by the on/off value.
TEST_F(MeterTest, ABringUpAgainKeepsTheOneCapture) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    const HWAVEIN first = mgr.m_hWaveIn;
    WAVEHDR* header = mgr.m_WaveHeader[0];
    ASSERT_NE(first, nullptr);
    mgr.m_Setting.OnOff = 0;
    EXPECT_EQ(mgr.Init_Device(false, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(mgr.m_hWaveIn, first);
    EXPECT_EQ(mgr.m_WaveHeader[0], header);
    EXPECT_EQ(mgr.m_PID, kP);  // a reload keeps the identity
    EXPECT_TRUE(Endpoint().mic.muted);
}

TEST_F(MeterTest, TheTypeTwoWindowOpensNoCapture) {
    Ready(2, "MIC_LoadType=3\r\n", Settings(1, 50));
    ASSERT_EQ(BringUp(), 0);
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
    EXPECT_EQ(mgr.Set_MicOnOff(false), 0);
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
}

TEST_F(MeterTest, AMeterThatCannotOpenFailsTheBringUp) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(1, 50));
    mgr.m_MainForm = nullptr;  // no window to post the buffers to
    win::DebugCapture log;
    EXPECT_EQ(mgr.Init_Device(true, kV, kP, 0x8012, nullptr), 1);
    EXPECT_TRUE(log.Contains(u"***** CMicMgr::__OpenMic ERROR! *****\n"));
    EXPECT_EQ(mgr.m_hWaveIn, nullptr);
}

// The bar follows the simulated microphone: silent gives no bar, loud a wide one.
TEST_F(MeterTest, TheBarFollowsTheSignalWhileTheMicrophoneIsOn) {
    Ready(1, "MIC_LoadType=3\r\n", Settings(1, 50));
    SetMic(50, false, kP, true, 0);
    ASSERT_EQ(BringUp(), 0);
    EXPECT_TRUE(shape->Visible());
    SetMic(50, false, kP, true, 100);
    EXPECT_TRUE(WaitForWidth(180));
    SetMic(50, false, kP, true, 0);
    EXPECT_TRUE(WaitForWidth(0));
    SetMic(50, false, kP, true, 5);
    EXPECT_TRUE(WaitForWidth(150));
}

}  // namespace
