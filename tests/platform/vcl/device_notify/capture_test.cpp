// Wave-in capture: filled buffers come back to the window as MM_WIM_DATA with
// the simulated microphone's signal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/vcl/mmsystem.h"
#include "platform/vcl/vcl.h"
#include "tests/support/sim_device.h"

namespace {

// Runs the waveIn calls against a simulated microphone and checks the buffers that come back
// through a window. CaptureProc turns each MM_WIM_DATA into an entry of the static list behind
// Heard(), and the tests read that list while Pump runs the Qt event loop. SetUp plugs the device
// in and readies two buffers; Open prepares and queues them, and Close stops, resets, unprepares
// and closes, in that order.
constexpr WORD kV = sim::kVendorId;
constexpr WORD kP = sim::kProductId5;
// At the meter format's 8000 bytes per second, 400 bytes are 50 ms of sound.
constexpr DWORD kBytes = 400;

struct Filled {
    HWAVEIN device;
    WAVEHDR* header;
    DWORD recorded;
    // Mean distance of the samples from 128, the midpoint of unsigned 8-bit PCM, or -1 when
    // nothing was recorded.
    int mean;
};
// Static because the window procedure is a plain function that cannot reach the fixture. It
// outlives each test, so SetUp has to clear it.
std::vector<Filled>& Heard() {
    static std::vector<Filled> heard;
    return heard;
}

LRESULT CaptureProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == MM_WIM_DATA) {
        auto* h = reinterpret_cast<WAVEHDR*>(l);
        int sum = 0;
        // The cast to an unsigned byte matters where char is signed: a sample of 133 would read as
        // -123 and count as 251 away from the midpoint instead of 5.
        for (DWORD i = 0; i < h->dwBytesRecorded; ++i) sum += std::abs(int(std::uint8_t(h->lpData[i])) - 128);
        Heard().push_back({reinterpret_cast<HWAVEIN>(w), h, h->dwBytesRecorded,
                           h->dwBytesRecorded ? sum / int(h->dwBytesRecorded) : -1});
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

WAVEFORMATEX MeterFormat() {
    // Mono at one byte per sample, so a buffer's byte count is also its sample count, which the
    // mean in CaptureProc relies on.
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
}

class CaptureTest : public velquin::test::SimDeviceTest {
protected:
    static void SetUpTestSuite() {
        Application->Initialize();
        WNDCLASSEXW wc;
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &CaptureProc;
        wc.lpszClassName = u"CaptureTestClass";
        RegisterClassExW(&wc);
    }
    void SetUp() override {
        Heard().clear();
        window = CreateWindowExW(0, u"CaptureTestClass", u"capture", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(machine.Plug(kV, kP));
        for (int i = 0; i < 2; ++i) {
            buffers[i].assign(kBytes, 0);
            // The header keeps a raw pointer into the vector, so a buffer must not be resized
            // while it is queued. Flags start at 0: neither prepared nor done.
            headers[i] = WAVEHDR{buffers[i].data(), kBytes, 0, 0, 0, 1, nullptr, 0};
        }
    }
    void TearDown() override { DestroyWindow(window); }
    void Signal(std::uint32_t level, bool muted = false) {
        // Reads the current endpoints and writes them back changed, so settings not named here
        // keep their values.
        auto v = machine.Endpoints(kV, kP).value();
        v.signal = level;
        v.mic.muted = muted;
        ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    }
    HWAVEIN Open() {
        HWAVEIN h = nullptr;
        WAVEFORMATEX f = MeterFormat();
        EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        // headers[0] is queued first, and the turn-taking test depends on that order. Preparing
        // comes before adding because an unprepared header is refused.
        for (auto& header : headers) {
            EXPECT_EQ(waveInPrepareHeader(h, &header, kWaveHdrSize32), MMSYSERR_NOERROR);
            EXPECT_EQ(waveInAddBuffer(h, &header, kWaveHdrSize32), MMSYSERR_NOERROR);
        }
        return h;
    }
    // Tests the condition before running events, so one that already holds returns true at once.
    // The deadline is only looked at between calls of done, which may therefore overrun it.
    static bool Pump(const std::function<bool()>& done, int ms = 5000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    void Close(HWAVEIN h) {
        EXPECT_EQ(waveInStop(h), MMSYSERR_NOERROR);
        // Reset takes back the buffers still queued; closing with buffers queued fails with
        // WAVERR_STILLPLAYING.
        EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
        for (auto& header : headers) EXPECT_EQ(waveInUnprepareHeader(h, &header, kWaveHdrSize32), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    }

    HWND window = nullptr;
    std::vector<char> buffers[2];
    WAVEHDR headers[2];
};

TEST_F(CaptureTest, FilledBuffersComeBackWithTheSignalAndTakeTurns) {
    Signal(5);
    HWAVEIN h = Open();
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    // Each buffer handed back is queued again, as the level meter does.
    std::size_t requeued = 0;
    ASSERT_TRUE(Pump([&] {
        // requeued counts the entries already given back, so each message is answered once however
        // often Pump calls this. With only two buffers, the list would otherwise stop at two
        // entries and never reach four.
        for (; requeued < Heard().size(); ++requeued) waveInAddBuffer(h, Heard()[requeued].header, kWaveHdrSize32);
        return Heard().size() >= 4;
    }));
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Heard()[i].device, h);
        EXPECT_EQ(Heard()[i].recorded, kBytes);
        EXPECT_EQ(Heard()[i].mean, 5);
        // Buffers return in the order they were queued: 0, 1, 0, 1.
        EXPECT_EQ(Heard()[i].header, &headers[i % 2]);
    }
    Close(h);
}

TEST_F(CaptureTest, AMutedMicrophoneGivesSilence) {
    // A level well above zero, so that a mean of 0 can only come from the muting.
    Signal(40, true);
    HWAVEIN h = Open();
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([] { return !Heard().empty(); }));
    EXPECT_EQ(Heard()[0].mean, 0);
    Close(h);
}

TEST_F(CaptureTest, ResetHandsEveryBufferBackAndCloseWaitsForIt) {
    HWAVEIN h = Open();
    // Both buffers are still queued from Open. The refused close leaves the handle usable for the
    // reset that follows.
    EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(Pump([] { return Heard().size() >= 2; }));
    for (const auto& header : headers) EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    for (auto& header : headers) EXPECT_EQ(waveInUnprepareHeader(h, &header, kWaveHdrSize32), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(h), MMSYSERR_INVALHANDLE);
}

// The microphone switched off in the system and on again: the running
// capture takes the signal of the one that came back.
TEST_F(CaptureTest, ACaptureGoesOnWhenItsMicrophoneComesBack) {
    Signal(5);
    HWAVEIN h = Open();
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    std::size_t requeued = 0;
    auto requeue = [&] {
        for (; requeued < Heard().size(); ++requeued) waveInAddBuffer(h, Heard()[requeued].header, kWaveHdrSize32);
    };
    // The comma runs requeue first and then yields the test on the list.
    ASSERT_TRUE(Pump([&] { return requeue(), !Heard().empty(); }));
    auto v = machine.Endpoints(kV, kP).value();
    v.mic.present = false;
    ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    // Gone: no buffer comes back for six pieces' time.
    ASSERT_TRUE(Pump([&] {
        requeue();
        // Buffers were queued again just above, so silence cannot come from a lack of them. One
        // that was already on its way raises the count, and Pump then tries another 300 ms round.
        const std::size_t before = Heard().size();
        const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < quiet) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Heard().size() == before;
    }));
    v.mic.present = true;
    v.signal = 9;
    ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    EXPECT_TRUE(Pump([&] {
        requeue();
        // Only the newest buffer is judged, as earlier ones may still hold the old level. The new
        // level differs from the old 5, so a match shows fresh signal.
        return !Heard().empty() && Heard().back().mean == 9;
    }, 10000)) << "the last buffer's mean is " << Heard().back().mean;
    Close(h);
}

TEST_F(CaptureTest, NoMicrophoneNoCapture) {
    auto v = machine.Endpoints(kV, kP).value();
    v.mic.present = false;
    ASSERT_TRUE(machine.SetEndpoints(kV, kP, v));
    // Starts non-null so that the check below proves the failed open cleared it.
    HWAVEIN h = reinterpret_cast<HWAVEIN>(std::intptr_t(1));
    WAVEFORMATEX f = MeterFormat();
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NODRIVER);
    EXPECT_EQ(h, nullptr);
    // The microphone is still absent, so this also shows that a bad format is reported ahead of a
    // missing device.
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(window), 0, CALLBACK_WINDOW), WAVERR_BADFORMAT);
}

TEST_F(CaptureTest, UnpreparedBuffersAreRefused) {
    HWAVEIN h = nullptr;
    WAVEFORMATEX f = MeterFormat();
    ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(h, &headers[0], kWaveHdrSize32), WAVERR_UNPREPARED);
    // A size too small for the header is refused. Nothing was ever queued, so the close succeeds
    // without a reset.
    EXPECT_EQ(waveInPrepareHeader(h, &headers[0], 16), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

}  // namespace
