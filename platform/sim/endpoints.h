// The simulated devices' audio endpoints, as Windows would keep them: per
// device a speaker (render) and a microphone (capture) endpoint with volume
// steps and mute, the microphone's automatic gain control and boost, and the
// signal its capture gives. One file per device beside the chip's state
// ($ROOT/sim/devices/VVVV-PPPP.ep), read and written under flock, so every
// process sees the same values. The values outlive unplugging, as Windows
// remembers an endpoint's volume.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sim {

struct EndpointSide {
    bool present = true;  // the device has this endpoint
    bool muted = false;
    std::uint32_t steps = 101;  // volume steps, at least 1
    std::uint32_t step = 100;   // the current one, below steps
};

struct EndpointValues {
    EndpointSide speaker;
    EndpointSide mic;
    bool agcPresent = true;  // the microphone's topology has an automatic gain control
    bool agc = false;
    std::uint32_t boost = 0;   // the microphone boost level, 0-3
    std::uint32_t signal = 0;  // capture signal: mean distance from silence of each sample, 0-127
};

// nullopt when the device was never plugged.
std::optional<EndpointValues> ReadEndpoints(std::uint16_t vendorId, std::uint16_t productId);
// Read, change, write under one lock; false when the device was never plugged
// (and create is false) or the file cannot be written.
bool UpdateEndpoints(std::uint16_t vendorId, std::uint16_t productId,
                     const std::function<void(EndpointValues&)>& change, bool create = false);

// Percent as the tool shows and sets it: step * 100 / (steps - 1), and the
// nearest step for a percent; a single-step endpoint is at 100.
std::uint32_t StepPercent(const EndpointSide& side);
std::uint32_t PercentStep(const EndpointSide& side, std::uint32_t percent);

// The tool's names of the values ("speaker-volume", "mic-mute", ...) and
// setting one from its text; false for an unknown name or a bad value.
// `allowed`, when given, gets what the value may be when it is refused.
bool SetEndpointValue(EndpointValues& values, const std::string& name, const std::string& text,
                      std::string* allowed = nullptr);
std::string EndpointText(const EndpointValues& values);

void RegisterAudioBackend();

}  // namespace sim
