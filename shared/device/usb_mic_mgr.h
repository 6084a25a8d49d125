// The microphone's capture endpoint (volume, mute, automatic gain control).
// The endpoint layer on ALSA is not built yet: until it is, every operation
// finds no endpoint and answers MIC_ERROR_NO_ENDPOINT, leaving its out value
// alone, as it does on a machine without the device's capture endpoint.
#pragma once

#include "platform/win/types.h"

namespace USBMIC_MGR {

inline constexpr int MIC_ERROR_NO_ENDPOINT = -1;

class CUsbMicMgr {
public:
    CUsbMicMgr();

    int Mic_Set_Mute(WORD vendorId, WORD productId, int mute);
    int Mic_Get_Mute(WORD vendorId, WORD productId, int* mute);
    int Mic_Set_Boost(WORD vendorId, WORD productId, int on);
    int Mic_Get_Boost(WORD vendorId, WORD productId, int* on);
    int Mic_Set_Volume(WORD vendorId, WORD productId, unsigned int percent);
    int Mic_Get_Volume(WORD vendorId, WORD productId, int* percent);

    DWORD m_IsLegacyWindows = 0;
    HWND m_hMicCaptureWnd = nullptr;
};

}  // namespace USBMIC_MGR
