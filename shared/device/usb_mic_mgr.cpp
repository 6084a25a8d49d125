#include "shared/device/usb_mic_mgr.h"

namespace USBMIC_MGR {

CUsbMicMgr::CUsbMicMgr() = default;

int CUsbMicMgr::Mic_Set_Mute(WORD, WORD, int) { return MIC_ERROR_NO_ENDPOINT; }
int CUsbMicMgr::Mic_Get_Mute(WORD, WORD, int*) { return MIC_ERROR_NO_ENDPOINT; }
int CUsbMicMgr::Mic_Set_Boost(WORD, WORD, int) { return MIC_ERROR_NO_ENDPOINT; }
int CUsbMicMgr::Mic_Get_Boost(WORD, WORD, int*) { return MIC_ERROR_NO_ENDPOINT; }
int CUsbMicMgr::Mic_Set_Volume(WORD, WORD, unsigned int) { return MIC_ERROR_NO_ENDPOINT; }
int CUsbMicMgr::Mic_Get_Volume(WORD, WORD, int*) { return MIC_ERROR_NO_ENDPOINT; }

}  // namespace USBMIC_MGR
