// The speaker's render endpoint of the device with a given vendor and product
// ID: master volume and mute. As for the microphone, a device without its own
// endpoint has none (SPEAKER_ERROR_NO_ENDPOINT); no other device's endpoint
// is touched in its place. On Windows 5 and earlier through the mixer, as for
// the microphone.
#pragma once

#include "platform/win/types.h"

namespace USBSPEAKER_MGR {

inline constexpr int SPEAKER_ERROR_NO_ENDPOINT = 1;
inline constexpr int SPEAKER_ERROR_NO_VOLUME = 2;
inline constexpr int SPEAKER_ERROR_CALL = 3;
// The mixer path's "no mixer or line with the control".
inline constexpr int SPEAKER_ERROR_NO_MIXER_LINE = 2;

class CUsbSpeakerMgr {
public:
    CUsbSpeakerMgr();

    int Speaker_Get_MasterVolume(WORD vendorId, WORD productId, int* volume);
    int Speaker_Set_MasterVolume(WORD vendorId, WORD productId, unsigned int volume);
    int Speaker_Get_MasterVolumeMute(WORD vendorId, WORD productId, int* mute);
    int Speaker_Set_MasterVolumeMute(WORD vendorId, WORD productId, int mute);
    // Whether the device has its own speaker endpoint (on old Windows: a
    // mixer of its description). Nothing is read or set.
    bool Speaker_Is_Present(WORD vendorId, WORD productId);

    BYTE m_IsLegacyWindows = 0;
};

}  // namespace USBSPEAKER_MGR
