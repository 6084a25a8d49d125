// The audio endpoints beneath the Core Audio, DirectSound, mixer and wave-in
// calls. Two implementations: ALSA (alsa_audio.cpp), one render and one
// capture endpoint per sound card, and the simulated machine of platform/sim,
// which registers itself. Selection as for the HID backend: VELQUIN_DEVICE=sim
// takes the simulator, anything else ALSA; it is read at every use, as neither
// backend keeps state of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

namespace win::audio {

enum class Flow { Render = 0, Capture = 1 };

// One active endpoint as the system lists it.
struct EndpointInfo {
    std::string key;               // the backend's own name for it; also the endpoint id
    std::string deviceKey;         // the device it belongs to (one mixer per device)
    std::u16string friendlyName;   // "Speakers (...)" / "Microphone (...)"
    std::u16string deviceName;     // the device's product name ("USB Audio Device")
    std::u16string interfacePath;  // "\\?\USB#VID_xxxx&PID_xxxx&MI_00#..." for a USB device
};

// A running capture: 8-bit unsigned samples, 128 is silence.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // Blocks until `count` samples came (or the stream broke: false).
    virtual bool Read(std::uint8_t* samples, std::size_t count) = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // The active endpoints of one direction, in a stable order.
    virtual std::vector<EndpointInfo> Endpoints(Flow flow) = 0;
    // Controls of an endpoint by key; false when it is gone or lacks the control.
    // The volume is a position among `count` steps (count >= 1).
    virtual bool GetVolumeSteps(const std::string& key, UINT& step, UINT& count) = 0;
    virtual bool SetVolumeScalar(const std::string& key, float level) = 0;
    virtual bool GetMute(const std::string& key, bool& muted) = 0;
    virtual bool SetMute(const std::string& key, bool muted) = 0;
    // The automatic gain control of a capture endpoint's device, where it has one.
    virtual bool HasAutoGainControl(const std::string& key) = 0;
    virtual bool GetAutoGainControl(const std::string& key, bool& on) = 0;
    virtual bool SetAutoGainControl(const std::string& key, bool on) = 0;
    // The system's preferred recording device, mono; nullptr when there is none.
    virtual std::unique_ptr<CaptureStream> OpenDefaultCapture(DWORD samplesPerSecond, WORD bitsPerSample) = 0;
};

void RegisterSimulatedBackend(std::function<Backend&()> backend);
Backend& CurrentBackend();
Backend& AlsaBackend();

// The parts of /proc/asound/cardN/usbid ("e1e5:5105"); false for another text.
bool ParseUsbId(const std::string& text, WORD& vendorId, WORD& productId);

}  // namespace win::audio
