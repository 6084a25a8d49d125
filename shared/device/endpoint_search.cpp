/*
 * Ties a USB device, given by its vendor and product id, to its Windows audio endpoint by text
 * alone. A DirectSound enumeration yields the description of the device whose interface path
 * starts with the USB prefix, and that description is then the key for both the Core Audio lookup
 * and the older mixer lookup. An empty description stands for "not found" throughout, so each
 * lookup turns it away first. FindEndpoint expects COM to be initialized on the calling thread;
 * HasEndpoint does that for itself.
 */
#include "shared/device/endpoint_search.h"

#include <algorithm>
#include <vector>

#include "platform/win/text.h"

namespace USB_ENDPOINT {
namespace {

struct Search {
    std::u16string prefix;
    std::u16string description;
};

// DirectSound calls this once per device: TRUE goes on to the next, FALSE ends the enumeration, so
// the first match wins. A device without a readable interface path is passed over.
BOOL OnDevice(LPGUID guid, LPCWSTR description, LPCWSTR, LPVOID context) {
    auto* s = static_cast<Search*>(context);
    if (!guid) return TRUE;  // the default device
    std::u16string path;
    if (FAILED(DirectSoundDeviceInterfacePath(*guid, path)) || path.empty()) return TRUE;
    path = win::ToUpperAscii(path);
    if (path.size() < s->prefix.size() || !win::StartsWithNoCase(path, s->prefix)) return TRUE;
    // A match without a description still ends the search, but leaves the empty string that
    // callers take as no device.
    s->description = description ? std::u16string(description).substr(0, 255) : std::u16string();
    return FALSE;
}

}  // namespace

std::u16string UsbPathPrefix(WORD v, WORD p) {
    // Written out digit by digit: the polls ask for it at every search.
    std::u16string prefix(u"\\\\?\\USB#VID_0000&PID_0000");
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    // i counts hex digits from the lowest, so the indexes run backwards from the last digit of
    // each field, 15 and 24. For v = 0x12AB, i = 0 puts B at 15, then A at 14, 2 at 13 and 1 at
    // 12.
    for (int i = 0; i < 4; ++i) {
        prefix[15 - i] = kHex[(v >> (4 * i)) & 0xF];
        prefix[24 - i] = kHex[(p >> (4 * i)) & 0xF];
    }
    return prefix;
}

std::u16string FindDescription(WORD v, WORD p, EDataFlow flow) {
    Search s{UsbPathPrefix(v, p), {}};
    // The enumeration runs its callbacks before it returns, so the local Search outlives them. If
    // it fails, the description stays empty and reads as no device.
    if (flow == eCapture) DirectSoundCaptureEnumerateW(&OnDevice, &s);
    else DirectSoundEnumerateW(&OnDevice, &s);
    return s.description;
}

bool HasEndpoint(WORD vendorId, WORD productId, EDataFlow flow, bool legacy) {
    const std::u16string description = FindDescription(vendorId, productId, flow);
    // On old Windows the DirectSound match alone decides. An empty description is a no on both
    // paths, before COM is touched.
    if (legacy || description.empty()) return !description.empty();
    CoInitialize(nullptr);
    IMMDevice* device = FindEndpoint(description, flow);
    // The reference must go before COM is shut down on this thread; after that the pointer is only
    // compared with null.
    if (device) device->Release();
    CoUninitialize();
    return device != nullptr;
}

// The caller owns the returned reference and must release it.
IMMDevice* FindEndpoint(const std::u16string& description, EDataFlow flow) {
    if (description.empty()) return nullptr;
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&enumerator))))
        return nullptr;
    IMMDeviceCollection* devices = nullptr;
    HRESULT hr = enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &devices);
    enumerator->Release();
    if (FAILED(hr)) return nullptr;
    UINT count = 0;
    IMMDevice* found = nullptr;
    if (SUCCEEDED(devices->GetCount(&count))) {
        for (UINT i = 0; i < count && !found; ++i) {
            IMMDevice* device = nullptr;
            // A failure here, on the property store or on the name ends the whole search with
            // null; only an endpoint whose name does not match is passed over.
            if (FAILED(devices->Item(i, &device))) break;
            IPropertyStore* store = nullptr;
            if (FAILED(device->OpenPropertyStore(STGM_READ, &store))) {
                device->Release();
                break;
            }
            PROPVARIANT name;
            PropVariantInit(&name);
            hr = store->GetValue(PKEY_Device_FriendlyName, &name);
            store->Release();
            if (FAILED(hr)) {
                device->Release();
                break;
            }
            // A missing property also reads as success, with an empty variant, hence the type
            // check. The search is for a substring, so a description cut at 255 characters can
            // still match; case counts.
            if (name.vt == VT_LPWSTR && name.pwszVal &&
                std::u16string_view(name.pwszVal).find(description) != std::u16string_view::npos)
                found = device;
            else
                device->Release();
            // Frees the string, so it has to follow the comparison that looks into it.
            PropVariantClear(&name);
        }
    }
    devices->Release();
    return found;
}

namespace {

// All controls of a line: whether one has the type; false when they cannot be read.
bool LineHas(HMIXER mixer, const MIXERLINEW& line, DWORD type, bool& has) {
    has = false;
    // A line without controls is a readable line that lacks the type, not an error.
    if (line.cControls == 0) return true;
    std::vector<MIXERCONTROLW> controls(line.cControls);
    MIXERLINECONTROLSW lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = line.dwLineID;
    lc.cControls = line.cControls;
    lc.cbmxctrl = sizeof(MIXERCONTROLW);
    lc.pamxctrl = controls.data();
    if (mixerGetLineControlsW(reinterpret_cast<HMIXEROBJ>(mixer), &lc, MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
        return false;
    for (const auto& c : controls) has = has || c.dwControlType == type;
    return true;
}

// The mixer's product name has room for only 31 characters, so a longer one arrives cut and just
// the common length is compared: 31 against 40 characters compares the first 31. An empty
// description would match any product, which is why FindMixerLine rejects it beforehand.
bool NamesMatch(const WCHAR* product, const std::u16string& description) {
    std::u16string_view name(product);
    const std::size_t n = std::min(name.size(), description.size());
    return win::EqualsNoCase(name.substr(0, n), std::u16string_view(description).substr(0, n));
}

// On true the mixer stays open and the caller must close it; on false each mixer opened here has
// been closed and the outputs are untouched.
bool FindMixerLine(const std::u16string& description, EDataFlow flow, DWORD type, HMIXER& found, MIXERLINEW& out) {
    if (description.empty()) return false;
    const UINT count = mixerGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        HMIXER mixer = nullptr;
        if (mixerOpen(&mixer, id, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) continue;
        MIXERCAPSW caps{};
        if (mixerGetDevCapsW(id, &caps, sizeof caps) != MMSYSERR_NOERROR || !NamesMatch(caps.szPname, description)) {
            mixerClose(mixer);
            continue;
        }
        MIXERLINEW line{};
        line.cbStruct = sizeof line;
        line.dwComponentType = flow == eCapture ? MIXERLINE_COMPONENTTYPE_DST_WAVEIN : MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        auto obj = reinterpret_cast<HMIXEROBJ>(mixer);
        if (mixerGetLineInfoW(obj, &line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) {
            mixerClose(mixer);
            continue;
        }
        bool has = false;
        // Unreadable controls end the search over the remaining mixers too, whereas a mixer
        // without the wanted destination is merely skipped.
        if (!LineHas(mixer, line, type, has)) {
            mixerClose(mixer);
            return false;
        }
        if (has) {
            found = mixer;
            out = line;
            return true;
        }
        // For capture the control may sit on the wave-in destination itself or on one of the
        // source lines feeding it, so the destination is tried first.
        if (flow == eCapture) {
            for (DWORD s = 0; s < line.cConnections; ++s) {
                MIXERLINEW source{};
                source.cbStruct = sizeof source;
                source.dwDestination = line.dwDestination;
                source.dwSource = s;
                if (mixerGetLineInfoW(obj, &source, MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) break;
                // A source of undefined type is accepted as a possible microphone.
                if (source.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE &&
                    source.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED)
                    continue;
                if (!LineHas(mixer, source, type, has)) {
                    mixerClose(mixer);
                    return false;
                }
                if (has) {
                    found = mixer;
                    out = source;
                    return true;
                }
            }
        }
        mixerClose(mixer);
    }
    return false;
}

}  // namespace

// value is the input of a write and the output of a read; it is left as it was on any failure.
MixerResult MixerControl(const std::u16string& description, EDataFlow flow, DWORD type, bool set, DWORD& value,
                         LONG* minimum, LONG* maximum) {
    HMIXER mixer = nullptr;
    MIXERLINEW line{};
    if (!FindMixerLine(description, flow, type, mixer, line)) return kMixerNoLine;
    auto obj = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERCONTROLW control{};
    MIXERLINECONTROLSW lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = line.dwLineID;
    lc.dwControlType = type;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof control;
    lc.pamxctrl = &control;
    if (mixerGetLineControlsW(obj, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE) != MMSYSERR_NOERROR) {
        mixerClose(mixer);
        return kMixerNoControl;
    }
    // Filled in before the transfer, so the range is valid even when the result is
    // kMixerReadWrite.
    if (minimum) *minimum = control.Bounds.lMinimum;
    if (maximum) *maximum = control.Bounds.lMaximum;
    MIXERCONTROLDETAILS_UNSIGNED detail{value};
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = control.dwControlID;
    // One channel means one value for the whole line: a write sets its channels alike.
    d.cChannels = 1;
    d.cbDetails = sizeof detail;
    d.paDetails = &detail;
    MMRESULT r = set ? mixerSetControlDetails(obj, &d, MIXER_SETCONTROLDETAILSF_VALUE)
                     : mixerGetControlDetailsW(obj, &d, MIXER_GETCONTROLDETAILSF_VALUE);
    mixerClose(mixer);
    if (r != MMSYSERR_NOERROR) return kMixerReadWrite;
    value = detail.dwValue;
    return kMixerOk;
}

// Rounds down: step 1 of 4 gives 100 / 3 = 33, and the last step, 3, gives 100. The test for a
// count of 1 or less also keeps the divisor from being zero.
int StepPercent(UINT step, UINT count) {
    if (count <= 1) return 100;
    return int(step * 100u / (count - 1));
}

}  // namespace USB_ENDPOINT
