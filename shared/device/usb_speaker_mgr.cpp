/*
 * Reads and sets a USB device's speaker volume and mute by one of two routes, chosen when the
 * constructor tests the Windows version. On newer systems WithVolume finds the device's render
 * endpoint, opens its volume interface and runs the caller's lambda on it; on version 5 and
 * earlier Mixer works the matching mixer control. The device is looked up afresh on each call, so
 * the object keeps no audio interface between calls.
 */
#include "shared/device/usb_speaker_mgr.h"

#include "platform/win/audio.h"
#include "platform/win/sysinfo.h"
#include "shared/device/endpoint_search.h"

namespace USBSPEAKER_MGR {
namespace {

// The search initialises COM for itself, on every path.
IMMDevice* Endpoint(WORD v, WORD p) {
    CoInitialize(nullptr);
    IMMDevice* device = USB_ENDPOINT::FindEndpoint(USB_ENDPOINT::FindDescription(v, p, eRender), eRender);
    CoUninitialize();
    return device;
}

// Returns what work returns, or SPEAKER_ERROR_NO_ENDPOINT or SPEAKER_ERROR_NO_VOLUME without
// having called it. The interface is only lent: it is released as soon as work returns, so work
// must neither keep nor release it.
template <class Work>
int WithVolume(WORD v, WORD p, Work work) {
    IMMDevice* device = Endpoint(v, p);
    if (!device) return SPEAKER_ERROR_NO_ENDPOINT;
    CoInitialize(nullptr);
    IAudioEndpointVolume* volume = nullptr;
    int result = SPEAKER_ERROR_NO_VOLUME;
    if (SUCCEEDED(device->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume)))) {
        result = work(volume);
        volume->Release();
    }
    CoUninitialize();
    device->Release();
    return result;
}

// value is the input when set is true and the output when it is false. The caller picks the codes
// for a failed transfer, 4 and 5 for volume, 6 and 7 for mute, which tells the two controls apart.
int Mixer(WORD v, WORD p, DWORD type, bool set, DWORD& value, int readCode, int writeCode) {
    switch (USB_ENDPOINT::MixerControl(USB_ENDPOINT::FindDescription(v, p, eRender), eRender, type, set, value)) {
        case USB_ENDPOINT::kMixerOk: return 0;
        case USB_ENDPOINT::kMixerNoLine: return SPEAKER_ERROR_NO_MIXER_LINE;
        // The same number as SPEAKER_ERROR_CALL, so 3 means different things on the two routes.
        case USB_ENDPOINT::kMixerNoControl: return 3;
        case USB_ENDPOINT::kMixerReadWrite: return set ? writeCode : readCode;
    }
    return SPEAKER_ERROR_NO_MIXER_LINE;
}

}  // namespace

CUsbSpeakerMgr::CUsbSpeakerMgr() {
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A failed query leaves the flag at 0, the endpoint route. Version 5.1 sets it, 6.1 does not.
    if (RtlGetVersion(&version) == STATUS_SUCCESS) m_IsLegacyWindows = (version.dwMajorVersion & 0xFF) <= 5 ? 1 : 0;
}

bool CUsbSpeakerMgr::Speaker_Is_Present(WORD v, WORD p) {
    return USB_ENDPOINT::HasEndpoint(v, p, eRender, m_IsLegacyWindows != 0);
}

int CUsbSpeakerMgr::Speaker_Get_MasterVolume(WORD v, WORD p, int* volume) {
    if (m_IsLegacyWindows) {
        DWORD value = 0;
        int r = Mixer(v, p, MIXERCONTROL_CONTROLTYPE_VOLUME, false, value, 4, 5);
        // Rounds down: 65535 gives 100 and 32768 gives 50.
        if (r == 0 && volume) *volume = int(value * 100u / 65535u);
        return r;
    }
    return WithVolume(v, p, [volume](IAudioEndpointVolume* endpoint) {
        UINT step = 0, count = 0;
        if (FAILED(endpoint->GetVolumeStepInfo(&step, &count))) return SPEAKER_ERROR_CALL;
        if (volume) *volume = USB_ENDPOINT::StepPercent(step, count);
        return 0;
    });
}

int CUsbSpeakerMgr::Speaker_Set_MasterVolume(WORD v, WORD p, unsigned int volume) {
    if (m_IsLegacyWindows) {
        DWORD value = DWORD(volume * 65535u / 100u);
        return Mixer(v, p, MIXERCONTROL_CONTROLTYPE_VOLUME, true, value, 4, 5);
    }
    return WithVolume(v, p, [volume](IAudioEndpointVolume* endpoint) {
        // The scalar runs from 0.0 to 1.0, so 75 percent goes in as 0.75.
        endpoint->SetMasterVolumeLevelScalar(float(volume * 0.01), &GUID_NULL);
        return 0;
    });
}

int CUsbSpeakerMgr::Speaker_Get_MasterVolumeMute(WORD v, WORD p, int* mute) {
    if (m_IsLegacyWindows) {
        DWORD value = 0;
        int r = Mixer(v, p, MIXERCONTROL_CONTROLTYPE_MUTE, false, value, 6, 7);
        if (r == 0 && mute) *mute = int(value);
        return r;
    }
    return WithVolume(v, p, [mute](IAudioEndpointVolume* endpoint) {
        BOOL m = FALSE;
        if (FAILED(endpoint->GetMute(&m))) return SPEAKER_ERROR_CALL;
        if (mute) *mute = m;
        return 0;
    });
}

int CUsbSpeakerMgr::Speaker_Set_MasterVolumeMute(WORD v, WORD p, int mute) {
    if (m_IsLegacyWindows) {
        DWORD value = DWORD(mute);
        return Mixer(v, p, MIXERCONTROL_CONTROLTYPE_MUTE, true, value, 6, 7);
    }
    return WithVolume(v, p, [mute](IAudioEndpointVolume* endpoint) {
        return FAILED(endpoint->SetMute(mute, &GUID_NULL)) ? SPEAKER_ERROR_CALL : 0;
    });
}

}  // namespace USBSPEAKER_MGR
