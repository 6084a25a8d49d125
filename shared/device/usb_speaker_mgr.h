// The speaker's render endpoint (master volume and mute). The endpoint layer
// on ALSA is not built yet: until it is, every operation finds no endpoint and
// answers SPEAKER_ERROR_NO_ENDPOINT, leaving its out value alone, as it does
// on a machine without an active render endpoint.
#pragma once

#include "platform/win/types.h"

namespace USBSPEAKER_MGR {

inline constexpr int SPEAKER_ERROR_NO_ENDPOINT = 1;

class CUsbSpeakerMgr {
public:
    CUsbSpeakerMgr() = default;

    int Speaker_Get_MasterVolume(WORD vendorId, WORD productId, int* volume);
    int Speaker_Set_MasterVolume(WORD vendorId, WORD productId, unsigned int volume);
    int Speaker_Get_MasterVolumeMute(WORD vendorId, WORD productId, int* mute);
    int Speaker_Set_MasterVolumeMute(WORD vendorId, WORD productId, int mute);

    BYTE m_IsLegacyWindows = 0;
};

}  // namespace USBSPEAKER_MGR
