/*
 * Reads and sets the mute, volume and automatic gain control of a USB microphone picked by vendor
 * and product ID. The setters and getters branch on m_IsLegacyWindows, which the constructor fills
 * in: the legacy branch goes through Mixer, the other through WithVolume or Boost, which look the
 * endpoint up afresh on each call and release it before returning. A nonzero result names the step
 * that failed, and output pointers are written only when the result is 0. The hidden window works
 * apart from this: it hands filled capture buffers to the callback found through g_MicCapture and
 * queues them again.
 */
#include "shared/device/usb_mic_mgr.h"

#include "shared/device/hidden_window.h"

#include "platform/win/audio.h"
#include "platform/win/debug.h"
#include "platform/win/sysinfo.h"
#include "shared/device/endpoint_search.h"

namespace USBMIC_MGR {

CUsbMicMgr* g_MicCapture = nullptr;

namespace {

// The length reported to the callback for each buffer. The header's own byte count isn't
// consulted, so a buffer queued on m_hWaveIn must hold at least 400 bytes.
constexpr DWORD kCaptureBytes = 400;

LRESULT MicCaptureWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == MM_WIM_DATA && g_MicCapture) {
        auto* header = reinterpret_cast<WAVEHDR*>(lParam);
        // The callback comes before the buffer is queued again, because the driver may overwrite
        // the data once it has the buffer back. A callback that needs the samples later has to
        // copy them.
        if (g_MicCapture->m_OnCaptureData && header)
            g_MicCapture->m_OnCaptureData(reinterpret_cast<const BYTE*>(header->lpData), kCaptureBytes);
        if (g_MicCapture->m_hWaveIn && header) waveInAddBuffer(g_MicCapture->m_hWaveIn, header, kWaveHdrSize32);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The endpoint of the device, or null. The search itself leaves COM alone.
IMMDevice* Endpoint(WORD v, WORD p) {
    // The description found for the USB IDs is the key for the endpoint search. The caller owns
    // the returned reference and must release it.
    return USB_ENDPOINT::FindEndpoint(USB_ENDPOINT::FindDescription(v, p, eCapture), eCapture);
}

// Runs `work` on the endpoint's volume interface with COM initialised for it.
template <class Work>
int WithVolume(WORD v, WORD p, Work work) {
    IMMDevice* device = Endpoint(v, p);
    if (!device) return MIC_ERROR_NO_ENDPOINT;
    CoInitialize(nullptr);
    IAudioEndpointVolume* volume = nullptr;
    // Stays 1 when Activate fails, so 1 means that the endpoint exists but gave no volume
    // interface. On the mixer path the same number means that no mixer line was found.
    int result = 1;
    if (SUCCEEDED(device->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume)))) {
        result = work(volume);
        volume->Release();
    }
    CoUninitialize();
    device->Release();
    return result;
}

// The mixer path: the control's value, with the codes of the failing step.
int Mixer(WORD v, WORD p, DWORD type, bool set, DWORD& value, int readCode, int writeCode, LONG* min = nullptr,
          LONG* max = nullptr) {
    // value is the input when set is true and receives the reading otherwise; min and max are
    // wanted only by the volume getter.
    switch (USB_ENDPOINT::MixerControl(USB_ENDPOINT::FindDescription(v, p, eCapture), eCapture, type, set, value, min,
                                       max)) {
        case USB_ENDPOINT::kMixerOk: return 0;
        case USB_ENDPOINT::kMixerNoLine: return MIC_ERROR_NO_MIXER_LINE;
        case USB_ENDPOINT::kMixerNoControl: return 2;
        // The caller's codes tell which control failed: mute passes 5 and 6, volume 3 and 4, boost
        // 7 and 8, the read code first.
        case USB_ENDPOINT::kMixerReadWrite: return set ? writeCode : readCode;
    }
    return MIC_ERROR_NO_MIXER_LINE;
}

}  // namespace

CUsbMicMgr::CUsbMicMgr() {
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // If the query fails, the flag keeps its 0 and the endpoint path is used. Major version 5
    // gives 1, while 6 or 10 gives 0.
    if (RtlGetVersion(&version) == STATUS_SUCCESS) m_IsLegacyWindows = (version.dwMajorVersion & 0xFF) <= 5 ? 1 : 0;

    HWND window = USBHID_MGR::CreateHiddenDeviceWindow(u"JQXMicCaptureClass", u"_JQX Audio MicCapture Window_",
                                                       &MicCaptureWndProc, 0x0008 /* CS_DBLCLKS */);
    // A missing window costs only the capture messages: the mute, volume and boost calls don't use
    // m_hMicCaptureWnd.
    if (!window) {
        OutputDebugStringW(u"***** Install the MIC Capture callback window ERROR *****\n");
        return;
    }
    m_hMicCaptureWnd = window;
}

// The window ends with the process, as its class does.
CUsbMicMgr::~CUsbMicMgr() = default;

int CUsbMicMgr::Mic_Set_Mute(WORD v, WORD p, int mute) {
    if (m_IsLegacyWindows) {
        DWORD value = DWORD(mute);
        return Mixer(v, p, MIXERCONTROL_CONTROLTYPE_MUTE, true, value, 5, 6);
    }
    return WithVolume(v, p, [mute](IAudioEndpointVolume* volume) {
        volume->SetMute(mute, &GUID_NULL);
        return 0;
    });
}

bool CUsbMicMgr::Mic_Is_Present(WORD v, WORD p) {
    return USB_ENDPOINT::HasEndpoint(v, p, eCapture, m_IsLegacyWindows != 0);
}

int CUsbMicMgr::Mic_Get_Mute(WORD v, WORD p, int* mute) {
    if (m_IsLegacyWindows) {
        DWORD value = 0;
        int r = Mixer(v, p, MIXERCONTROL_CONTROLTYPE_MUTE, false, value, 5, 6);
        // mute may be null; the call then only tests whether the control can be read.
        if (r == 0 && mute) *mute = int(value);
        return r;
    }
    return WithVolume(v, p, [mute](IAudioEndpointVolume* volume) {
        BOOL m = FALSE;
        if (SUCCEEDED(volume->GetMute(&m)) && mute) *mute = m;
        return 0;
    });
}

int CUsbMicMgr::Mic_Set_Volume(WORD v, WORD p, unsigned int percent) {
    if (m_IsLegacyWindows) {
        // Scales 0 to 100 onto 0 to 65535, rounding down: 50 gives 3276750 / 100 = 32767. Dividing
        // first would turn every value below 100 into 0.
        DWORD value = DWORD(percent * 65535u / 100u);
        return Mixer(v, p, MIXERCONTROL_CONTROLTYPE_VOLUME, true, value, 3, 4);
    }
    return WithVolume(v, p, [percent](IAudioEndpointVolume* volume) {
        // The interface takes a scalar from 0.0 to 1.0, so percent has to be 0 to 100; 50 becomes
        // 0.5.
        volume->SetMasterVolumeLevelScalar(float(percent * 0.01), &GUID_NULL);
        return 0;
    });
}

int CUsbMicMgr::Mic_Get_Volume(WORD v, WORD p, int* percent) {
    if (m_IsLegacyWindows) {
        DWORD value = 0;
        // The range turns the raw value into a percentage, and the cast cuts the fraction off.
        // With a range of 0 to 65535, 32767 gives 49.999 and so 49, one less than the 50 that
        // Mic_Set_Volume turns into 32767.
        LONG min = 0, max = 0;
        int r = Mixer(v, p, MIXERCONTROL_CONTROLTYPE_VOLUME, false, value, 3, 4, &min, &max);
        // An empty range has no position in it: it reads as full.
        if (r == 0 && percent) *percent = max > min ? int(double(value) / double(max - min) * 100.0) : 100;
        return r;
    }
    return WithVolume(v, p, [percent](IAudioEndpointVolume* volume) {
        UINT step = 0, count = 0;
        // The 2 keeps a failed step query apart from the 1 that WithVolume returns when there is
        // no interface at all.
        if (FAILED(volume->GetVolumeStepInfo(&step, &count))) return 2;
        if (percent) *percent = USB_ENDPOINT::StepPercent(step, count);
        return 0;
    });
}

int CUsbMicMgr::Mic_Set_Boost(WORD v, WORD p, int on) {
    if (m_IsLegacyWindows) {
        DWORD value = DWORD(on);
        return Mixer(v, p, MIXERCONTROL_CONTROLTYPE_MUX, true, value, 7, 8);
    }
    return Boost(v, p, true, &on);
}

int CUsbMicMgr::Mic_Get_Boost(WORD v, WORD p, int* on) {
    if (m_IsLegacyWindows) {
        DWORD value = 0;
        int r = Mixer(v, p, MIXERCONTROL_CONTROLTYPE_MUX, false, value, 7, 8);
        if (r == 0 && on) *on = int(value);
        return r;
    }
    return Boost(v, p, false, on);
}

// The automatic gain control lives on a part of the adapter's topology that
// the endpoint's connector leads to.
int CUsbMicMgr::Boost(WORD v, WORD p, bool set, int* on) {
    IMMDevice* device = Endpoint(v, p);
    if (!device) return MIC_ERROR_NO_ENDPOINT;
    CoInitialize(nullptr);
    int result = 0;
    IMMDeviceEnumerator* enumerator = nullptr;
    IDeviceTopology* topology = nullptr;
    IConnector* connector = nullptr;
    LPWSTR adapterId = nullptr;
    IMMDevice* adapter = nullptr;
    IDeviceTopology* adapterTopology = nullptr;
    UINT subunits = 0;
    // Each step needs the one before it, and the first failure fixes the result at 1 to 7.
    // Pointers of steps not reached stay null, which the releases at the end rely on.
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&enumerator))))
        result = 1;
    else if (FAILED(device->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&topology))))
        result = 2;
    else if (FAILED(topology->GetConnector(0, &connector)))
        result = 3;
    else if (FAILED(connector->GetDeviceIdConnectedTo(&adapterId)))
        result = 4;
    else if (FAILED(enumerator->GetDevice(adapterId, &adapter)))
        result = 5;
    else if (FAILED(adapter->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr,
                                      reinterpret_cast<void**>(&adapterTopology))))
        result = 6;
    else if (FAILED(adapterTopology->GetSubunitCount(&subunits)))
        result = 7;
    bool found = false;
    // Stops at the first subunit that offers the control, so further ones are neither read nor
    // switched.
    for (UINT i = 0; result == 0 && i < subunits && !found; ++i) {
        ISubunit* subunit = nullptr;
        if (FAILED(adapterTopology->GetSubunit(i, &subunit))) {
            result = 8;
            break;
        }
        IPart* part = nullptr;
        HRESULT hr = subunit->QueryInterface(IID_IPart, reinterpret_cast<void**>(&part));
        // The part holds its own reference, so this one can go whether or not the query worked.
        subunit->Release();
        if (FAILED(hr)) {
            result = 9;
            break;
        }
        IAudioAutoGainControl* agc = nullptr;
        // A failure here is normal for a subunit without gain control, so the walk goes on and no
        // error code is set.
        if (SUCCEEDED(part->Activate(CLSCTX_ALL, IID_IAudioAutoGainControl, reinterpret_cast<void**>(&agc)))) {
            found = true;
            if (set) {
                agc->SetEnabled(on && *on ? TRUE : FALSE, nullptr);
            } else {
                BOOL enabled = FALSE;
                if (SUCCEEDED(agc->GetEnabled(&enabled)) && on) *on = enabled;
            }
            agc->Release();
        }
        part->Release();
    }
    // Without the control the switch reads as off, and a switch is refused.
    if (result == 0 && !found && !set && on) *on = 0;
    if (result == 0 && !found && set) result = MIC_ERROR_NO_BOOST;
    if (adapterTopology) adapterTopology->Release();
    if (adapter) adapter->Release();
    // GetDeviceIdConnectedTo allocates the string with the COM task allocator, so it is freed
    // there and not with delete.
    if (adapterId) CoTaskMemFree(adapterId);
    if (connector) connector->Release();
    if (topology) topology->Release();
    if (enumerator) enumerator->Release();
    CoUninitialize();
    device->Release();
    return result;
}

}  // namespace USBMIC_MGR
