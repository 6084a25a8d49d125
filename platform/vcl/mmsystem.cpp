#include "platform/vcl/mmsystem.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/win/audio_backend.h"

namespace {

// Buffers fill in 50 ms pieces, a level meter's whole buffer at 8 kHz: one
// wake-up per buffer keeps a running meter cheap while the program idles.
constexpr std::size_t kPieceMs = 50;
// While the recording device is gone, how often a running capture looks for
// it again.
constexpr auto kReopenPause = std::chrono::milliseconds(250);

struct WaveIn {
    std::unique_ptr<win::audio::CaptureStream> stream;
    HWND window = nullptr;
    DWORD rate = 0;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<WAVEHDR*> queue;
    bool running = false;
    bool closing = false;
    bool broken = false;
    std::thread worker;
};

std::mutex& OpenLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<WaveIn*>& Open() {
    static auto* s = new std::set<WaveIn*>;
    return *s;
}

WaveIn* Find(HWAVEIN h) {
    std::lock_guard g(OpenLock());
    auto* w = reinterpret_cast<WaveIn*>(h);
    return Open().count(w) ? w : nullptr;
}

// With the device's lock held: the front buffer goes back to its owner.
void Return(WaveIn* w, HWAVEIN h) {
    WAVEHDR* hdr = w->queue.front();
    w->queue.pop_front();
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (w->window) PostMessageW(w->window, MM_WIM_DATA, WPARAM(h), reinterpret_cast<LPARAM>(hdr));
}

void Run(WaveIn* w, HWAVEIN h) {
    const std::size_t piece = std::max<std::size_t>(1, w->rate * kPieceMs / 1000);
    std::vector<std::uint8_t> samples(piece);
    std::unique_lock l(w->lock);
    for (;;) {
        w->wake.wait(l, [w] { return w->closing || (w->running && !w->queue.empty()); });
        if (w->closing) return;
        if (w->broken) {
            // A device that went away and came back (a microphone switched off
            // and on, a headset plugged again) is a new stream: the capture
            // goes on with it rather than staying silent for good.
            if (w->wake.wait_for(l, kReopenPause, [w] { return w->closing; })) return;
            if (!w->running) continue;
            l.unlock();
            auto stream = win::audio::CurrentBackend().OpenDefaultCapture(w->rate, 8);
            l.lock();
            if (!stream) continue;
            std::swap(w->stream, stream);
            w->broken = false;
            // The old stream goes outside the lock; a close waits for this thread.
            l.unlock();
            stream.reset();
            l.lock();
            continue;
        }
        WAVEHDR* hdr = w->queue.front();
        const std::size_t want = std::min<std::size_t>(piece, hdr->dwBufferLength - hdr->dwBytesRecorded);
        l.unlock();
        const bool ok = want == 0 || w->stream->Read(samples.data(), want);
        l.lock();
        if (!ok) {
            w->broken = true;  // the device went away: nothing comes until it is back
            continue;
        }
        // The queue may have been reset meanwhile; the samples are then dropped.
        if (w->queue.empty() || w->queue.front() != hdr || !w->running) continue;
        std::copy_n(samples.data(), want, reinterpret_cast<std::uint8_t*>(hdr->lpData) + hdr->dwBytesRecorded);
        hdr->dwBytesRecorded += DWORD(want);
        if (hdr->dwBytesRecorded >= hdr->dwBufferLength) Return(w, h);
    }
}

}  // namespace

MMRESULT waveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                    DWORD flags) {
    if (!waveIn || !format) return MMSYSERR_INVALPARAM;
    *waveIn = nullptr;
    if (flags != CALLBACK_NULL && flags != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels != 1 || format->wBitsPerSample != 8 ||
        format->nBlockAlign != 1 || format->nSamplesPerSec == 0)
        return WAVERR_BADFORMAT;
    HWND window = flags == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    if (flags == CALLBACK_WINDOW && !IsWindow(window)) return MMSYSERR_INVALPARAM;
    auto stream = win::audio::CurrentBackend().OpenDefaultCapture(format->nSamplesPerSec, 8);
    if (!stream) return MMSYSERR_NODRIVER;
    auto* w = new WaveIn;
    w->stream = std::move(stream);
    w->window = window;
    w->rate = format->nSamplesPerSec;
    HWAVEIN h = reinterpret_cast<HWAVEIN>(w);
    {
        std::lock_guard g(OpenLock());
        Open().insert(w);
    }
    w->worker = std::thread(Run, w, h);
    *waveIn = h;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR* hdr, UINT size) {
    if (!Find(h)) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < kWaveHdrSize32 || !hdr->lpData) return MMSYSERR_INVALPARAM;
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR* hdr, UINT size) {
    WaveIn* w = Find(h);
    if (!w) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < kWaveHdrSize32) return MMSYSERR_INVALPARAM;
    std::lock_guard g(w->lock);
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR* hdr, UINT size) {
    WaveIn* w = Find(h);
    if (!w) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < kWaveHdrSize32) return MMSYSERR_INVALPARAM;
    if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    std::lock_guard g(w->lock);
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    hdr->dwBytesRecorded = 0;
    w->queue.push_back(hdr);
    w->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN h) {
    WaveIn* w = Find(h);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard g(w->lock);
    w->running = true;
    w->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStop(HWAVEIN h) {
    WaveIn* w = Find(h);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard g(w->lock);
    if (w->running && !w->queue.empty() && w->queue.front()->dwBytesRecorded > 0) Return(w, h);
    w->running = false;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN h) {
    WaveIn* w = Find(h);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard g(w->lock);
    w->running = false;
    while (!w->queue.empty()) Return(w, h);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN h) {
    WaveIn* w = Find(h);
    if (!w) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard g(w->lock);
        if (!w->queue.empty()) return WAVERR_STILLPLAYING;
        w->closing = true;
        w->wake.notify_all();
    }
    {
        std::lock_guard g(OpenLock());
        Open().erase(w);
    }
    // The worker may be inside a read of at most one piece.
    w->worker.join();
    delete w;
    return MMSYSERR_NOERROR;
}
