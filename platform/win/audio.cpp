/*
 * Answers the Windows calls for audio endpoints and DirectSound listings from the current audio
 * backend. An endpoint's key is the thread through it all: the enumerator lists or finds
 * endpoints, a device wraps one, and the volume and topology objects made from it keep the key and
 * ask the backend anew on each call. Gain control is reached from the endpoint's topology through
 * its connector to an adapter ID, then GetDevice, the adapter's topology, a subunit and its part.
 * The DirectSound calls derive their GUIDs from the same keys. New objects carry one reference,
 * which belongs to the caller.
 */
#include "platform/win/audio.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/audio_backend.h"
#include "platform/win/shell_link.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"

// Our own identifiers: nothing outside this layer reads their values.
const GUID GUID_NULL{};
// These must all differ, because QueryInterface and Activate choose what to return by comparing
// them.
const GUID CLSID_MMDeviceEnumerator{0x5651A001, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x01}};
const GUID IID_IUnknown{0x5651A002, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x02}};
const GUID IID_IMMDeviceEnumerator{0x5651A003, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x03}};
const GUID IID_IAudioEndpointVolume{0x5651A004, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x04}};
const GUID IID_IAudioAutoGainControl{0x5651A005, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x05}};
const GUID IID_IDeviceTopology{0x5651A006, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x06}};
const GUID IID_IPart{0x5651A007, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x07}};
const PROPERTYKEY PKEY_Device_FriendlyName{
    {0x5651A008, 0x7E1A, 0x4C0E, {0x9A, 0x61, 0x56, 0x51, 0x00, 0x00, 0x00, 0x08}}, 14};

namespace {

using win::audio::Flow;

// Counted per thread, so the first CoInitialize on each thread gives S_OK and further ones
// S_FALSE.
thread_local int t_ComInits = 0;

// Copies text into memory the caller frees with CoTaskMemFree, which is why it uses malloc. The
// terminator is copied too: "abc" takes four units. Null when memory runs out.
LPWSTR TaskString(const std::u16string& text) {
    auto* p = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (!p) return nullptr;
    std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return p;
}

// The shared base of the COM objects here: it counts references and answers for IUnknown and one
// interface of its own. The count starts at one, so a new object can be handed out without AddRef.
template <class I>
class Object : public I {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == Iid()) {
            AddRef();
            *object = static_cast<I*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override {
        // The result of the decrement is kept, since the count must not be read again: once it is
        // down, another thread may delete the object.
        ULONG n = --m_Refs;
        if (n == 0) delete this;
        return n;
    }

protected:
    // A class that returns GUID_NULL has no interface ID for callers to ask for; they get it
    // through a typed method instead.
    virtual const GUID& Iid() const = 0;

private:
    std::atomic<ULONG> m_Refs{1};
};

// Marks the ID of an endpoint's adapter: "alsa:0:capture" becomes "adapter:alsa:0:capture". It is
// an array so that sizeof gives its length plus the terminator, as GetDevice needs.
const char kAdapterPrefix[] = "adapter:";

// Keeps no setting of its own. A backend that refuses the key, as after the card was unplugged,
// shows up as an invalidated device.
class AutoGainControl : public Object<IAudioAutoGainControl> {
public:
    explicit AutoGainControl(std::string key) : m_Key(std::move(key)) {}
    HRESULT GetEnabled(BOOL* enabled) override {
        bool on = false;
        if (!enabled) return E_POINTER;
        if (!win::audio::CurrentBackend().GetAutoGainControl(m_Key, on)) return AUDCLNT_E_DEVICE_INVALIDATED;
        *enabled = on ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT SetEnabled(BOOL enable, LPCGUID) override {
        return win::audio::CurrentBackend().SetAutoGainControl(m_Key, enable != 0) ? S_OK
                                                                                   : AUDCLNT_E_DEVICE_INVALIDATED;
    }

protected:
    const GUID& Iid() const override { return IID_IAudioAutoGainControl; }

private:
    std::string m_Key;
};

// A part of the adapter's topology; only the gain part offers the control.
class Part : public Object<IPart> {
public:
    Part(std::string key, bool gain) : m_Key(std::move(key)), m_Gain(gain) {}
    HRESULT Activate(DWORD, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // The output is already null here, so a refused request leaves no stale pointer with the
        // caller.
        if (iid != IID_IAudioAutoGainControl || !m_Gain) return E_NOINTERFACE;
        *object = static_cast<IAudioAutoGainControl*>(new AutoGainControl(m_Key));
        return S_OK;
    }

protected:
    const GUID& Iid() const override { return IID_IPart; }

private:
    std::string m_Key;
    bool m_Gain;
};

// Stands for one control of the adapter; its only use is to be asked for its part.
class Subunit : public Object<ISubunit> {
public:
    Subunit(std::string key, bool gain) : m_Key(std::move(key)), m_Gain(gain) {}
    // A part is a separate object with its own count, made anew for each request, so it can
    // outlive the subunit it came from.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object && iid == IID_IPart) {
            *object = static_cast<IPart*>(new Part(m_Key, m_Gain));
            return S_OK;
        }
        return Object<ISubunit>::QueryInterface(iid, object);
    }

protected:
    const GUID& Iid() const override { return GUID_NULL; }

private:
    std::string m_Key;
    bool m_Gain;
};

class Connector : public Object<IConnector> {
public:
    explicit Connector(std::string key) : m_Key(std::move(key)) {}
    // The ID is meant for GetDevice, which returns the same endpoint as an adapter device.
    HRESULT GetDeviceIdConnectedTo(LPWSTR* id) override {
        if (!id) return E_POINTER;
        *id = TaskString(win::FromUtf8(kAdapterPrefix + m_Key));
        return *id ? S_OK : E_OUTOFMEMORY;
    }

protected:
    const GUID& Iid() const override { return GUID_NULL; }

private:
    std::string m_Key;
};

// An endpoint's topology has one connector, to its adapter; the adapter's
// topology has a volume subunit and, where the device has it, a gain one.
class Topology : public Object<IDeviceTopology> {
public:
    Topology(std::string key, bool adapter) : m_Key(std::move(key)), m_Adapter(adapter) {}
    HRESULT GetConnectorCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = m_Adapter ? 0 : 1;
        return S_OK;
    }
    HRESULT GetConnector(UINT index, IConnector** connector) override {
        if (!connector) return E_POINTER;
        *connector = nullptr;
        if (m_Adapter || index != 0) return E_INVALIDARG;
        *connector = new Connector(m_Key);
        return S_OK;
    }
    // Zero for an endpoint; for an adapter two with gain control and one without, asked of the
    // backend each time.
    HRESULT GetSubunitCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = !m_Adapter ? 0 : (win::audio::CurrentBackend().HasAutoGainControl(m_Key) ? 2 : 1);
        return S_OK;
    }
    HRESULT GetSubunit(UINT index, ISubunit** subunit) override {
        if (!subunit) return E_POINTER;
        *subunit = nullptr;
        UINT count = 0;
        GetSubunitCount(&count);
        // Index 0 is the volume subunit and index 1 the gain one, which is in range only when the
        // count is 2.
        if (index >= count) return E_INVALIDARG;
        *subunit = new Subunit(m_Key, index == 1);
        return S_OK;
    }

protected:
    const GUID& Iid() const override { return IID_IDeviceTopology; }

private:
    std::string m_Key;
    bool m_Adapter;
};

class EndpointVolume : public Object<IAudioEndpointVolume> {
public:
    explicit EndpointVolume(std::string key) : m_Key(std::move(key)) {}
    HRESULT SetMasterVolumeLevelScalar(float level, LPCGUID) override {
        // Written as a negated test so that NaN, for which both comparisons are false, is refused
        // too.
        if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
        return win::audio::CurrentBackend().SetVolumeScalar(m_Key, level) ? S_OK : AUDCLNT_E_DEVICE_INVALIDATED;
    }
    HRESULT GetMasterVolumeLevelScalar(float* level) override {
        if (!level) return E_POINTER;
        // Steps run from 0 to count - 1, so step 44 of 88 gives 44 / 87, about 0.506. A range of a
        // single step reads as 1.0, which avoids a division by zero.
        UINT step = 0, count = 0;
        if (!win::audio::CurrentBackend().GetVolumeSteps(m_Key, step, count)) return AUDCLNT_E_DEVICE_INVALIDATED;
        *level = count > 1 ? float(step) / float(count - 1) : 1.0f;
        return S_OK;
    }
    HRESULT SetMute(BOOL mute, LPCGUID) override {
        return win::audio::CurrentBackend().SetMute(m_Key, mute != 0) ? S_OK : AUDCLNT_E_DEVICE_INVALIDATED;
    }
    HRESULT GetMute(BOOL* mute) override {
        if (!mute) return E_POINTER;
        // Read into a local first, so the caller's value is untouched when the backend fails.
        bool m = false;
        if (!win::audio::CurrentBackend().GetMute(m_Key, m)) return AUDCLNT_E_DEVICE_INVALIDATED;
        *mute = m ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT GetVolumeStepInfo(UINT* step, UINT* stepCount) override {
        if (!step || !stepCount) return E_POINTER;
        return win::audio::CurrentBackend().GetVolumeSteps(m_Key, *step, *stepCount) ? S_OK
                                                                                     : AUDCLNT_E_DEVICE_INVALIDATED;
    }

protected:
    const GUID& Iid() const override { return IID_IAudioEndpointVolume; }

private:
    std::string m_Key;
};

class PropertyStore : public Object<IPropertyStore> {
public:
    explicit PropertyStore(std::u16string friendlyName) : m_Name(std::move(friendlyName)) {}
    HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) override {
        if (!value) return E_POINTER;
        // This overwrites the value without freeing what it held, so a caller that reuses one has
        // to clear it first.
        PropVariantInit(value);
        if (key.fmtid == PKEY_Device_FriendlyName.fmtid && key.pid == PKEY_Device_FriendlyName.pid) {
            value->vt = VT_LPWSTR;
            // The string now belongs to the caller, and PropVariantClear frees it.
            value->pwszVal = TaskString(m_Name);
        }
        return S_OK;  // an unknown key reads as empty, as on Windows
    }

protected:
    const GUID& Iid() const override { return GUID_NULL; }

private:
    std::u16string m_Name;
};

// One endpoint, seen either as itself or as its adapter. It holds a copy of the endpoint's
// details, so its names and ID stay readable after the card is gone.
class Device : public Object<IMMDevice> {
public:
    Device(win::audio::EndpointInfo info, bool adapter) : m_Info(std::move(info)), m_Adapter(adapter) {}
    HRESULT Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Both kinds of device offer a topology, but only the endpoint itself offers the volume.
        if (iid == IID_IDeviceTopology) {
            *object = static_cast<IDeviceTopology*>(new Topology(m_Info.key, m_Adapter));
            return S_OK;
        }
        if (iid == IID_IAudioEndpointVolume && !m_Adapter) {
            *object = static_cast<IAudioEndpointVolume*>(new EndpointVolume(m_Info.key));
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT OpenPropertyStore(DWORD, IPropertyStore** store) override {
        if (!store) return E_POINTER;
        *store = new PropertyStore(m_Info.friendlyName);
        return S_OK;
    }
    // The reverse of GetDevice: the ID given here finds the same device in the same form, while
    // the backend still lists it.
    HRESULT GetId(LPWSTR* id) override {
        if (!id) return E_POINTER;
        *id = TaskString(win::FromUtf8(m_Adapter ? kAdapterPrefix + m_Info.key : m_Info.key));
        return *id ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetState(DWORD* state) override {
        if (!state) return E_POINTER;
        *state = DEVICE_STATE_ACTIVE;
        return S_OK;
    }

protected:
    const GUID& Iid() const override { return GUID_NULL; }

private:
    win::audio::EndpointInfo m_Info;
    bool m_Adapter;
};

// A copy of the list as it stood when it was made, so count and indexes stay fixed while cards
// come and go.
class Collection : public Object<IMMDeviceCollection> {
public:
    explicit Collection(std::vector<win::audio::EndpointInfo> items) : m_Items(std::move(items)) {}
    HRESULT GetCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = UINT(m_Items.size());
        return S_OK;
    }
    HRESULT Item(UINT index, IMMDevice** device) override {
        if (!device) return E_POINTER;
        *device = nullptr;
        if (index >= m_Items.size()) return E_INVALIDARG;
        *device = new Device(m_Items[index], false);
        return S_OK;
    }

protected:
    const GUID& Iid() const override { return GUID_NULL; }

private:
    std::vector<win::audio::EndpointInfo> m_Items;
};

class Enumerator : public Object<IMMDeviceEnumerator> {
public:
    HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD stateMask, IMMDeviceCollection** devices) override {
        if (!devices) return E_POINTER;
        *devices = nullptr;
        if (flow != eRender && flow != eCapture && flow != eAll) return E_INVALIDARG;
        std::vector<win::audio::EndpointInfo> items;
        // Every endpoint a backend lists counts as active. A mask without that state gives an
        // empty collection and S_OK, not an error.
        if (stateMask & DEVICE_STATE_ACTIVE) {
            auto& b = win::audio::CurrentBackend();
            // With eAll both tests pass, so render endpoints come before capture ones.
            if (flow != eCapture)
                for (auto& e : b.Endpoints(Flow::Render)) items.push_back(std::move(e));
            if (flow != eRender)
                for (auto& e : b.Endpoints(Flow::Capture)) items.push_back(std::move(e));
        }
        *devices = new Collection(std::move(items));
        return S_OK;
    }
    HRESULT GetDevice(LPCWSTR id, IMMDevice** device) override {
        if (!id || !device) return E_POINTER;
        *device = nullptr;
        std::string key = win::ToUtf8(id);
        bool adapter = key.rfind(kAdapterPrefix, 0) == 0;
        // Removes the eight characters of the prefix, turning "adapter:alsa:0:capture" into
        // "alsa:0:capture". The flag keeps the difference for the device made below.
        if (adapter) key.erase(0, sizeof kAdapterPrefix - 1);
        auto& b = win::audio::CurrentBackend();
        for (Flow f : {Flow::Render, Flow::Capture})
            for (auto& e : b.Endpoints(f))
                if (e.key == key) {
                    *device = new Device(e, adapter);
                    return S_OK;
                }
        return E_NOTFOUND;
    }

protected:
    const GUID& Iid() const override { return IID_IMMDeviceEnumerator; }
};

// A stable GUID per endpoint key, as DirectSound keeps one per device.
GUID GuidOf(const std::string& key) {
    // Two running hashes over the key fill the 128 bits. All constants are fixed, so a key gives
    // the same GUID in every run; changing one would change every GUID that callers have stored,
    // and the lookup by GUID relies on computing it again.
    std::uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull;
    // Taken as unsigned, so bytes above 127 are not sign-extended and the result does not depend
    // on the platform's char.
    for (unsigned char c : key) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 ^ c) * 6364136223846793005ull + 1;
    }
    GUID g;
    g.Data1 = DWORD(h1 >> 32);
    g.Data2 = WORD(h1 >> 16);
    g.Data3 = WORD(h1);
    for (int i = 0; i < 8; ++i) g.Data4[i] = BYTE(h2 >> (8 * i));
    return g;
}

bool LegacyWindows() {
    RTL_OSVERSIONINFOW v{};
    // RtlGetVersion expects the caller to set the size first.
    v.dwOSVersionInfoSize = sizeof v;
    // Only the low byte of the major version is compared: 5 is legacy, 6 is not. If the version
    // cannot be read, the newer behaviour applies.
    return RtlGetVersion(&v) == STATUS_SUCCESS && (v.dwMajorVersion & 0xFF) <= 5;
}

// The devices of the enumeration running on this thread: a callback that asks
// for a device's interface path gets it from the list it is being walked
// through, rather than from a second and third listing.
struct EnumeratedDevice {
    GUID guid;
    std::u16string interfacePath;
};
// Null while no enumeration runs on this thread. It points at a local of Enumerate, which must
// reset it before that local goes.
thread_local const std::vector<EnumeratedDevice>* t_Enumerating = nullptr;

HRESULT Enumerate(Flow flow, LPDSENUMCALLBACKW callback, LPVOID context) {
    if (!callback) return E_INVALIDARG;
    // The default device comes first, without a GUID.
    const char16_t* primary = flow == Flow::Render ? u"Primary Sound Driver" : u"Primary Sound Capture Driver";
    // A callback that stops here saves the listing of the devices. Stopping early is not an error,
    // so the result is still DS_OK.
    if (!callback(nullptr, primary, u"", context)) return DS_OK;
    // Windows before Vista describes a device by its product name, later ones
    // by the endpoint's name.
    const bool legacy = LegacyWindows();
    const std::vector<win::audio::EndpointInfo> endpoints = win::audio::CurrentBackend().Endpoints(flow);
    // Runs parallel to endpoints: the same index means the same device.
    std::vector<EnumeratedDevice> devices;
    devices.reserve(endpoints.size());
    for (const auto& e : endpoints) devices.push_back({GuidOf(e.key), e.interfacePath});
    // Remembers the list that was set before and puts it back on every way out, so a callback may
    // start an enumeration of its own. It must be made before the pointer is changed, and after
    // devices, so that it is destroyed first and the pointer never outlives the list.
    struct Walk {
        const std::vector<EnumeratedDevice>* outer = t_Enumerating;
        ~Walk() { t_Enumerating = outer; }
    } walk;
    t_Enumerating = &devices;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const auto& e = endpoints[i];
        // A copy, so a callback that writes through its pointer cannot spoil the list used for
        // path lookups.
        GUID g = devices[i].guid;
        const std::u16string& description = legacy ? e.deviceName : e.friendlyName;
        // The strings passed on last only for the one callback; it has to copy what it wants to
        // keep.
        std::u16string module = win::FromUtf8("{0.0." + std::to_string(int(flow)) + ".00000000}." + e.key);
        if (!callback(&g, description.c_str(), module.c_str(), context)) break;
    }
    return DS_OK;
}

}  // namespace

HRESULT CoInitialize(LPVOID) { return t_ComInits++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    // A surplus call is ignored. At -1 the next CoInitialize would wrongly report S_FALSE for a
    // first call.
    if (t_ComInits > 0) --t_ComInits;
}

// COM need not be initialised on the calling thread: the system's callers
// initialise it on some paths only, and nothing here depends on an apartment.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Shell links come first and deal with the outer object themselves; the enumerator below
    // cannot be aggregated.
    if (clsid == CLSID_ShellLink) return win::CreateShellLink(outer, iid, object);
    if (outer) return E_INVALIDARG;
    if (clsid != CLSID_MMDeviceEnumerator) return REGDB_E_CLASSNOTREG;
    auto* e = new Enumerator;
    HRESULT hr = e->QueryInterface(iid, object);
    // Drops the creator's reference. On success the caller's one remains; if the interface is
    // unknown, the count reaches zero and the enumerator is deleted.
    e->Release();
    return hr;
}

void CoTaskMemFree(LPVOID memory) { std::free(memory); }

void PropVariantInit(PROPVARIANT* value) {
    if (value) *value = PROPVARIANT{};
}

HRESULT PropVariantClear(PROPVARIANT* value) {
    if (!value) return E_POINTER;
    // Only a string owns memory here. The reset that follows means a second clear does not free it
    // again.
    if (value->vt == VT_LPWSTR) CoTaskMemFree(value->pwszVal);
    *value = PROPVARIANT{};
    return S_OK;
}

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
    return Enumerate(Flow::Render, callback, context);
}

HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
    return Enumerate(Flow::Capture, callback, context);
}

HRESULT DirectSoundDeviceInterfacePath(const GUID& device, std::u16string& path) {
    path.clear();
    // Inside a callback the device is usually in the list being walked, and the backend need not
    // be asked.
    if (t_Enumerating)
        for (const EnumeratedDevice& d : *t_Enumerating)
            if (d.guid == device) {
                path = d.interfacePath;
                return S_OK;
            }
    auto& b = win::audio::CurrentBackend();
    for (Flow f : {Flow::Render, Flow::Capture})
        for (const auto& e : b.Endpoints(f))
            if (GuidOf(e.key) == device) {
                path = e.interfacePath;
                return S_OK;
            }
    return E_NOTFOUND;
}
