// Wave-in capture as the system calls it: open the preferred recording
// device, queue buffers, start, stop, reset and close; with CALLBACK_WINDOW
// each filled buffer comes back to the window as a posted MM_WIM_DATA
// (wParam the device handle, lParam the WAVEHDR). The samples come from the
// audio backend (ALSA's default capture, or the simulated device's signal).
#pragma once

#include "platform/vcl/winuser.h"
#include "platform/win/mixer.h"

struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;

inline constexpr UINT WAVE_MAPPER = UINT(-1);
inline constexpr DWORD CALLBACK_NULL = 0x00000;
inline constexpr DWORD CALLBACK_WINDOW = 0x10000;

inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
// The header size that 32-bit callers pass; larger sizes are accepted too.
inline constexpr UINT kWaveHdrSize32 = 32;

// Mono 8-bit PCM only, as the level meter captures it.
MMRESULT waveInOpen(HWAVEIN* waveIn, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN waveIn, WAVEHDR* header, UINT headerSize);
MMRESULT waveInUnprepareHeader(HWAVEIN waveIn, WAVEHDR* header, UINT headerSize);
MMRESULT waveInAddBuffer(HWAVEIN waveIn, WAVEHDR* header, UINT headerSize);
MMRESULT waveInStart(HWAVEIN waveIn);
// Hands back the buffer being filled, with what it holds so far.
MMRESULT waveInStop(HWAVEIN waveIn);
// Stops and hands back every queued buffer.
MMRESULT waveInReset(HWAVEIN waveIn);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveInClose(HWAVEIN waveIn);
