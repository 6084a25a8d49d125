#include "shared/device/endpoint_search.h"

#include "platform/win/text.h"

namespace USB_ENDPOINT {
namespace {

struct Search {
    std::u16string prefix;
    std::u16string description;
};

BOOL OnDevice(LPGUID guid, LPCWSTR description, LPCWSTR, LPVOID context) {
    auto* s = static_cast<Search*>(context);
    if (!guid) return TRUE;  // the default device
    std::u16string path;
    if (FAILED(DirectSoundDeviceInterfacePath(*guid, path)) || path.empty()) return TRUE;
    path = win::ToUpperAscii(path);
    if (path.size() < s->prefix.size() || !win::StartsWithNoCase(path, s->prefix)) return TRUE;
    s->description = description ? std::u16string(description).substr(0, 255) : std::u16string();
    return FALSE;
}

}  // namespace

std::u16string UsbPathPrefix(WORD v, WORD p) { return win::Format(u"\\\\?\\USB#VID_%0.4X&PID_%0.4X", v, p); }

std::u16string FindDescription(WORD v, WORD p, EDataFlow flow) {
    Search s{UsbPathPrefix(v, p), {}};
    if (flow == eCapture) DirectSoundCaptureEnumerateW(&OnDevice, &s);
    else DirectSoundEnumerateW(&OnDevice, &s);
    return s.description;
}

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
            if (name.vt == VT_LPWSTR && name.pwszVal &&
                std::u16string_view(name.pwszVal).find(description) != std::u16string_view::npos)
                found = device;
            else
                device->Release();
            PropVariantClear(&name);
        }
    }
    devices->Release();
    return found;
}

int StepPercent(UINT step, UINT count) {
    if (count <= 1) return 100;
    return int(step * 100u / (count - 1));
}

}  // namespace USB_ENDPOINT
