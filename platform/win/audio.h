// Windows audio as the system calls it: COM start-up, the Core Audio endpoint
// interfaces (enumerator, device, property store, endpoint volume, device
// topology down to the automatic gain control) and the DirectSound device
// enumeration. Our own small declarations; the objects are plain C++ classes
// with the COM reference counting, over the endpoints of audio_backend.h.
#pragma once

#include <string>

#include "platform/win/hid.h"  // GUID
#include "platform/win/types.h"

using REFIID = const GUID&;
using REFCLSID = const GUID&;
using LPCGUID = const GUID*;
using LPGUID = GUID*;

inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88890004u);
inline constexpr HRESULT E_NOTFOUND = static_cast<HRESULT>(0x80070490u);  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr DWORD STGM_READ = 0;
inline constexpr DWORD DEVICE_STATE_ACTIVE = 0x1;

extern const GUID GUID_NULL;
extern const GUID CLSID_MMDeviceEnumerator;
extern const GUID IID_IUnknown;
extern const GUID IID_IMMDeviceEnumerator;
extern const GUID IID_IAudioEndpointVolume;
extern const GUID IID_IAudioAutoGainControl;
extern const GUID IID_IDeviceTopology;
extern const GUID IID_IPart;

HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, struct IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);
void CoTaskMemFree(LPVOID memory);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// ---- property store ----

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
extern const PROPERTYKEY PKEY_Device_FriendlyName;

inline constexpr WORD VT_EMPTY = 0;
inline constexpr WORD VT_LPWSTR = 31;
struct PROPVARIANT {
    WORD vt = VT_EMPTY;
    WORD wReserved1 = 0, wReserved2 = 0, wReserved3 = 0;
    LPWSTR pwszVal = nullptr;
};
void PropVariantInit(PROPVARIANT* value);
HRESULT PropVariantClear(PROPVARIANT* value);

struct IPropertyStore : IUnknown {
    virtual HRESULT GetValue(const PROPERTYKEY& key, PROPVARIANT* value) = 0;
};

// ---- devices ----

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };

struct IMMDevice : IUnknown {
    virtual HRESULT Activate(REFIID iid, DWORD context, PROPVARIANT* params, void** object) = 0;
    virtual HRESULT OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;
    // The id in CoTaskMemAlloc'd memory: CoTaskMemFree it.
    virtual HRESULT GetId(LPWSTR* id) = 0;
    virtual HRESULT GetState(DWORD* state) = 0;
};

struct IMMDeviceCollection : IUnknown {
    virtual HRESULT GetCount(UINT* count) = 0;
    virtual HRESULT Item(UINT index, IMMDevice** device) = 0;
};

struct IMMDeviceEnumerator : IUnknown {
    virtual HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD stateMask, IMMDeviceCollection** devices) = 0;
    virtual HRESULT GetDevice(LPCWSTR id, IMMDevice** device) = 0;
};

// ---- endpoint volume ----

struct IAudioEndpointVolume : IUnknown {
    virtual HRESULT SetMasterVolumeLevelScalar(float level, LPCGUID eventContext) = 0;
    virtual HRESULT GetMasterVolumeLevelScalar(float* level) = 0;
    virtual HRESULT SetMute(BOOL mute, LPCGUID eventContext) = 0;
    virtual HRESULT GetMute(BOOL* mute) = 0;
    virtual HRESULT GetVolumeStepInfo(UINT* step, UINT* stepCount) = 0;
};

// ---- device topology, as far as the automatic gain control ----

struct IAudioAutoGainControl : IUnknown {
    virtual HRESULT GetEnabled(BOOL* enabled) = 0;
    virtual HRESULT SetEnabled(BOOL enable, LPCGUID eventContext) = 0;
};

struct IPart : IUnknown {
    virtual HRESULT Activate(DWORD context, REFIID iid, void** object) = 0;
};

struct ISubunit : IUnknown {};

struct IConnector : IUnknown {
    virtual HRESULT GetDeviceIdConnectedTo(LPWSTR* deviceId) = 0;
};

struct IDeviceTopology : IUnknown {
    virtual HRESULT GetConnectorCount(UINT* count) = 0;
    virtual HRESULT GetConnector(UINT index, IConnector** connector) = 0;
    virtual HRESULT GetSubunitCount(UINT* count) = 0;
    virtual HRESULT GetSubunit(UINT index, ISubunit** subunit) = 0;
};

// ---- DirectSound device enumeration ----

using LPDSENUMCALLBACKW = BOOL (*)(LPGUID guid, LPCWSTR description, LPCWSTR module, LPVOID context);
inline constexpr HRESULT DS_OK = 0;
HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);
HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);
// What DirectSound's device property set answers for a device's interface:
// the device interface path behind an enumerated GUID. Empty text for an
// unknown GUID (E_NOTFOUND).
HRESULT DirectSoundDeviceInterfacePath(const GUID& device, std::u16string& path);
