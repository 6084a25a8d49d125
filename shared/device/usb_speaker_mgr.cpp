#include "shared/device/usb_speaker_mgr.h"

namespace USBSPEAKER_MGR {

int CUsbSpeakerMgr::Speaker_Get_MasterVolume(WORD, WORD, int*) { return SPEAKER_ERROR_NO_ENDPOINT; }
int CUsbSpeakerMgr::Speaker_Set_MasterVolume(WORD, WORD, unsigned int) { return SPEAKER_ERROR_NO_ENDPOINT; }
int CUsbSpeakerMgr::Speaker_Get_MasterVolumeMute(WORD, WORD, int*) { return SPEAKER_ERROR_NO_ENDPOINT; }
int CUsbSpeakerMgr::Speaker_Set_MasterVolumeMute(WORD, WORD, int) { return SPEAKER_ERROR_NO_ENDPOINT; }

}  // namespace USBSPEAKER_MGR
