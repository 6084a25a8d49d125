// The microphone's capture endpoint of the device with a given vendor and
// product ID: volume, mute and the automatic gain control that the
// application calls boost. The endpoint is the active capture endpoint whose
// name carries the DirectSound description of the device's USB path; a
// device without one has no endpoint (MIC_ERROR_NO_ENDPOINT), and no other
// device's endpoint is touched in its place. On Windows 5 and earlier the
// same values go through the mixer whose product name is that description.
#pragma once

#include "platform/vcl/mmsystem.h"
#include "platform/win/types.h"

namespace USBMIC_MGR {

inline constexpr int MIC_ERROR_NO_ENDPOINT = -1;
// The mixer path's "no mixer line with the control".
inline constexpr int MIC_ERROR_NO_MIXER_LINE = 1;
// A switch of the boost on an endpoint whose topology has no automatic gain
// control: nothing took it. (A read gives off.)
inline constexpr int MIC_ERROR_NO_BOOST = 10;

// What the capture window hands filled buffers to.
using MicCaptureCallback = void (*)(const BYTE* data, DWORD bytes);

class CUsbMicMgr {
public:
    CUsbMicMgr();
    ~CUsbMicMgr();
    CUsbMicMgr(const CUsbMicMgr&) = delete;
    CUsbMicMgr& operator=(const CUsbMicMgr&) = delete;

    int Mic_Set_Mute(WORD vendorId, WORD productId, int mute);
    int Mic_Get_Mute(WORD vendorId, WORD productId, int* mute);
    int Mic_Set_Boost(WORD vendorId, WORD productId, int on);
    int Mic_Get_Boost(WORD vendorId, WORD productId, int* on);
    int Mic_Set_Volume(WORD vendorId, WORD productId, unsigned int percent);
    int Mic_Get_Volume(WORD vendorId, WORD productId, int* percent);
    // Whether the device has its own microphone endpoint (on old Windows: a
    // mixer of its description). Nothing is read or set.
    bool Mic_Is_Present(WORD vendorId, WORD productId);

    DWORD m_IsLegacyWindows = 0;
    HWND m_hMicCaptureWnd = nullptr;
    // Read by the capture window through g_MicCapture; nothing sets them.
    HWAVEIN m_hWaveIn = nullptr;
    MicCaptureCallback m_OnCaptureData = nullptr;

private:
    int Boost(WORD vendorId, WORD productId, bool set, int* on);
};

// The capture window's way to its manager; null unless someone sets it.
extern CUsbMicMgr* g_MicCapture;

}  // namespace USBMIC_MGR
