// What the microphone and speaker endpoints share: finding the device's
// DirectSound description by its USB path, and the active endpoint whose name
// carries that description.
#pragma once

#include <string>

#include "platform/win/audio.h"
#include "platform/win/mixer.h"

namespace USB_ENDPOINT {

// "\\?\USB#VID_%0.4X&PID_%0.4X", the device's USB path prefix.
std::u16string UsbPathPrefix(WORD vendorId, WORD productId);
// The description (at most 255 characters) of the first DirectSound device of
// that direction whose interface path starts with the prefix; empty for none.
std::u16string FindDescription(WORD vendorId, WORD productId, EDataFlow flow);
// The first active endpoint whose friendly name contains the description.
// An empty description finds nothing: without its own endpoint the device
// has none, rather than another device's.
IMMDevice* FindEndpoint(const std::u16string& description, EDataFlow flow);
// Whether the device has its own endpoint of that direction: on old Windows
// (legacy) a DirectSound device of its USB path, else an active endpoint of
// its description. Nothing is read or set.
bool HasEndpoint(WORD vendorId, WORD productId, EDataFlow flow, bool legacy);
// step * 100 / (count - 1); a single-step endpoint is at its full volume.
int StepPercent(UINT step, UINT count);

// The mixer path of old Windows. Results of MixerControl:
enum MixerResult { kMixerOk = 0, kMixerNoLine = 1, kMixerNoControl = 2, kMixerReadWrite = 3 };
// Finds the mixer whose product name matches the description (over the
// shorter length, without regard to case; an empty description matches
// none), then the control of `controlType` on its wave-in destination or a
// microphone source (capture), or on its speakers destination (render), and
// reads or writes its one value. `bounds` receives the control's range.
MixerResult MixerControl(const std::u16string& description, EDataFlow flow, DWORD controlType, bool set,
                         DWORD& value, LONG* minimum = nullptr, LONG* maximum = nullptr);

}  // namespace USB_ENDPOINT
