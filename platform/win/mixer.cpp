/*
 * Answers mixer calls by building devices, lines and controls afresh from the audio backend's
 * endpoints when a call needs them, so the one state kept is a table from handle to device key. An
 * open handle is turned back into a device, the device into lines, and a line's control into an ID
 * that later calls search for again. Reads and writes of a control share one routine, which passes
 * them to the endpoint behind the line. Since a key and not an index is remembered, a handle stays
 * with its device when others come or go, and is refused while its device is absent.
 */
#include "platform/win/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/audio_backend.h"

namespace {

using win::audio::Flow;

// The value is added to eight times a line's ID to form a control ID, so it must stay below 8.
enum Kind : DWORD { kVolume = 0, kMute = 1, kMux = 2 };
constexpr DWORD kMaxValue = 65535;

struct MixerDevice {
    std::string key;
    std::u16string name;
    std::optional<std::string> render, capture;  // endpoint keys
};

// Joins endpoints that share a device key. Playback endpoints come first, so devices that can play
// take the lower indexes.
std::vector<MixerDevice> Devices() {
    std::vector<MixerDevice> out;
    auto& b = win::audio::CurrentBackend();
    for (Flow f : {Flow::Render, Flow::Capture})
        for (const auto& e : b.Endpoints(f)) {
            auto it = std::find_if(out.begin(), out.end(), [&](const MixerDevice& d) { return d.key == e.deviceKey; });
            if (it == out.end()) {
                out.push_back(MixerDevice{e.deviceKey, e.deviceName, {}, {}});
                // push_back can move the elements, so the iterator is taken anew.
                it = out.end() - 1;
            }
            (f == Flow::Render ? it->render : it->capture) = e.key;
        }
    return out;
}

// Open mixers remember their device by key; a handle is an index + 1.
struct Handles {
    std::mutex lock;
    std::vector<std::optional<std::string>> keys;
};
Handles& TheHandles() {
    // Never deleted, so mixer calls made while statics are destroyed at exit still find the table.
    static auto* h = new Handles;
    return *h;
}

std::optional<MixerDevice> DeviceOf(HMIXEROBJ h) {
    std::string key;
    {
        auto& t = TheHandles();
        std::lock_guard g(t.lock);
        auto i = reinterpret_cast<std::uintptr_t>(h);
        if (i == 0 || i > t.keys.size() || !t.keys[i - 1]) return std::nullopt;
        // The key is copied so that the lock is released before the backend is asked for its
        // devices.
        key = *t.keys[i - 1];
    }
    for (auto& d : Devices())
        if (d.key == key) return d;
    return std::nullopt;
}

// The lines of a device: destinations first (speakers, wave-in), and the
// wave-in destination's one source, the microphone.
struct Line {
    DWORD id, destination, source, componentType, connections;
    std::string endpoint;
    std::vector<Kind> controls;
};

std::vector<Line> Lines(const MixerDevice& d) {
    std::vector<Line> lines;
    DWORD dest = 0;
    if (d.render) {
        // Destinations are numbered in order of presence: with both directions the speakers are 0
        // and wave-in 1, but on a device that only records, wave-in is 0.
        lines.push_back({dest, dest, 0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 0, *d.render, {kVolume, kMute}});
        ++dest;
    }
    if (d.capture) {
        // Wave-in carries no controls itself; its one connection is the microphone line below,
        // which has them.
        lines.push_back({dest, dest, 0, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, *d.capture, {}});
        std::vector<Kind> mic = {kVolume, kMute};
        if (win::audio::CurrentBackend().HasAutoGainControl(*d.capture)) mic.push_back(kMux);
        // The 0x10000 bit keeps a source's ID apart from its destination's: the microphone under
        // destination 1 is 0x10001.
        lines.push_back({0x10000 | dest, dest, 0, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 0, *d.capture, mic});
    }
    return lines;
}

DWORD TypeOf(Kind k) {
    switch (k) {
        case kVolume: return MIXERCONTROL_CONTROLTYPE_VOLUME;
        case kMute: return MIXERCONTROL_CONTROLTYPE_MUTE;
        case kMux: return MIXERCONTROL_CONTROLTYPE_MUX;
    }
    return 0;
}

void Name(WCHAR* out, std::size_t room, std::u16string_view text) {
    std::memset(out, 0, room * sizeof(WCHAR));
    std::memcpy(out, text.data(), std::min(text.size(), room - 1) * sizeof(WCHAR));
}

void FillLine(const Line& l, MIXERLINEW* out) {
    // The size is the caller's and survives the clearing; the fields used as search input are
    // overwritten with the found line's own values.
    const DWORD size = out->cbStruct;
    std::memset(out, 0, sizeof *out);
    out->cbStruct = size;
    out->dwDestination = l.destination;
    out->dwSource = l.source;
    out->dwLineID = l.id;
    out->dwComponentType = l.componentType;
    out->cChannels = 1;
    out->cConnections = l.connections;
    out->cControls = DWORD(l.controls.size());
    const char16_t* name = l.componentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS ? u"Speakers"
                           : l.componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN ? u"Recording Control"
                                                                                    : u"Microphone";
    Name(out->szShortName, 16, name);
    Name(out->szName, 64, name);
}

void FillControl(const Line& l, Kind k, MIXERCONTROLW* c) {
    std::memset(c, 0, sizeof *c);
    c->cbStruct = sizeof *c;
    c->dwControlID = l.id * 8 + k;
    c->dwControlType = TypeOf(k);
    c->Bounds.dwMinimum = 0;
    c->Bounds.dwMaximum = k == kVolume ? kMaxValue : 1;
    c->Metrics.cSteps = k == kVolume ? kMaxValue + 1 : 2;
    const char16_t* name = k == kVolume ? u"Volume" : k == kMute ? u"Mute" : u"Auto Gain Control";
    Name(c->szShortName, 16, name);
    Name(c->szName, 64, name);
}

// The control of an id on the device's lines.
bool FindControl(const MixerDevice& d, DWORD id, Line& line, Kind& kind) {
    // Builds the lines again and compares IDs instead of taking the ID apart, so an ID whose line
    // or control is gone is not found.
    for (const Line& l : Lines(d))
        for (Kind k : l.controls)
            if (l.id * 8 + k == id) {
                line = l;
                kind = k;
                return true;
            }
    return false;
}

}  // namespace

UINT mixerGetNumDevs() { return UINT(Devices().size()); }

MMRESULT mixerOpen(HMIXER* mixer, UINT id, DWORD_PTR, DWORD_PTR, DWORD flags) {
    if (!mixer) return MMSYSERR_INVALPARAM;
    *mixer = nullptr;
    if (flags != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
    auto devices = Devices();
    if (id >= devices.size()) return MMSYSERR_BADDEVICEID;
    auto& t = TheHandles();
    std::lock_guard g(t.lock);
    // The size after the push is the handle, so the first open gives 1 and a null handle is never
    // valid. Entries are never erased, so later handles can't repeat an earlier one.
    t.keys.push_back(devices[id].key);
    *mixer = reinterpret_cast<HMIXER>(std::uintptr_t(t.keys.size()));
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
    auto& t = TheHandles();
    std::lock_guard g(t.lock);
    auto i = reinterpret_cast<std::uintptr_t>(mixer);
    if (i == 0 || i > t.keys.size() || !t.keys[i - 1]) return MMSYSERR_INVALHANDLE;
    // Emptied, not erased: erasing would shift the entries behind it and change what their handles
    // mean. A second close finds it empty and fails.
    t.keys[i - 1].reset();
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetDevCapsW(UINT_PTR id, MIXERCAPSW* caps, UINT size) {
    if (!caps || size < sizeof(MIXERCAPSW)) return MMSYSERR_INVALPARAM;
    auto devices = Devices();
    if (id >= devices.size()) return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof *caps);
    Name(caps->szPname, MAXPNAMELEN, devices[id].name);
    caps->cDestinations = DWORD(devices[id].render.has_value()) + DWORD(devices[id].capture.has_value());
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoW(HMIXEROBJ mixer, MIXERLINEW* line, DWORD flags) {
    if (!line || line->cbStruct < sizeof(MIXERLINEW)) return MMSYSERR_INVALPARAM;
    auto d = DeviceOf(mixer);
    if (!d) return MMSYSERR_INVALHANDLE;
    const auto lines = Lines(*d);
    const Line* found = nullptr;
    for (const Line& l : lines) {
        const bool destination = l.id < 0x10000;
        switch (flags & 0xF) {
            case MIXER_GETLINEINFOF_DESTINATION:
                if (destination && l.destination == line->dwDestination) found = &l;
                break;
            case MIXER_GETLINEINFOF_SOURCE:
                if (!destination && l.destination == line->dwDestination && l.source == line->dwSource) found = &l;
                break;
            case MIXER_GETLINEINFOF_LINEID:
                if (l.id == line->dwLineID) found = &l;
                break;
            case MIXER_GETLINEINFOF_COMPONENTTYPE:
                if (l.componentType == line->dwComponentType) found = &l;
                break;
            default: return MMSYSERR_INVALFLAG;
        }
        if (found) break;
    }
    if (!found) return MIXERR_INVALLINE;
    FillLine(*found, line);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsW(HMIXEROBJ mixer, MIXERLINECONTROLSW* controls, DWORD flags) {
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSW) || !controls->pamxctrl ||
        controls->cbmxctrl < sizeof(MIXERCONTROLW))
        return MMSYSERR_INVALPARAM;
    auto d = DeviceOf(mixer);
    if (!d) return MMSYSERR_INVALHANDLE;
    const auto lines = Lines(*d);
    if ((flags & 0xF) == MIXER_GETLINECONTROLSF_ONEBYID) {
        Line l;
        Kind k;
        // The ID alone decides, whatever line the caller gave; the owning line's ID is written
        // back.
        if (!FindControl(*d, controls->dwControlID, l, k)) return MIXERR_INVALCONTROL;
        FillControl(l, k, controls->pamxctrl);
        controls->dwLineID = l.id;
        return MMSYSERR_NOERROR;
    }
    auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.id == controls->dwLineID; });
    if (line == lines.end()) return MIXERR_INVALLINE;
    if ((flags & 0xF) == MIXER_GETLINECONTROLSF_ALL) {
        // The count must match exactly, so a caller first needs cControls from the line info.
        // Wave-in, with no controls, fails here too.
        if (controls->cControls != line->controls.size() || line->controls.empty()) return MMSYSERR_INVALPARAM;
        // Entries lie cbmxctrl bytes apart, which may be more than this structure's size, so plain
        // array indexing would miss them.
        for (std::size_t i = 0; i < line->controls.size(); ++i)
            FillControl(*line, line->controls[i],
                        reinterpret_cast<MIXERCONTROLW*>(reinterpret_cast<char*>(controls->pamxctrl) + i * controls->cbmxctrl));
        return MMSYSERR_NOERROR;
    }
    if ((flags & 0xF) == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
        for (Kind k : line->controls)
            if (TypeOf(k) == controls->dwControlType) {
                FillControl(*line, k, controls->pamxctrl);
                return MMSYSERR_NOERROR;
            }
        return MIXERR_INVALCONTROL;
    }
    return MMSYSERR_INVALFLAG;
}

namespace {

MMRESULT Details(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags, bool set) {
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || details->cChannels != 1 ||
        details->cbDetails != sizeof(DWORD) || !details->paDetails)
        return MMSYSERR_INVALPARAM;
    if ((flags & 0xF) != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    auto d = DeviceOf(mixer);
    if (!d) return MMSYSERR_INVALHANDLE;
    Line l;
    Kind k;
    if (!FindControl(*d, details->dwControlID, l, k)) return MIXERR_INVALCONTROL;
    auto& b = win::audio::CurrentBackend();
    DWORD& value = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue;
    bool ok = false;
    if (k == kVolume) {
        if (set) {
            // Larger values are held to the top: 70000 is sent as 1.0.
            ok = b.SetVolumeScalar(l.endpoint, float(std::min(value, kMaxValue)) / float(kMaxValue));
        } else {
            UINT step = 0, count = 0;
            ok = b.GetVolumeSteps(l.endpoint, step, count);
            // Spreads the steps over 0 to 65535: step 5 of 11 gives 5 * 65535 / 10 = 32767.5,
            // rounded to 32768. A single step has no range to divide and reads as full volume.
            if (ok) value = count > 1 ? DWORD(std::lround(double(step) * kMaxValue / (count - 1))) : kMaxValue;
        }
    } else if (k == kMute) {
        bool m = false;
        // Any value but 0 counts as on when setting; a read gives exactly 0 or 1, and leaves the
        // caller's value alone on failure.
        ok = set ? b.SetMute(l.endpoint, value != 0) : b.GetMute(l.endpoint, m);
        if (ok && !set) value = m ? 1 : 0;
    } else {
        bool on = false;
        ok = set ? b.SetAutoGainControl(l.endpoint, value != 0) : b.GetAutoGainControl(l.endpoint, on);
        if (ok && !set) value = on ? 1 : 0;
    }
    return ok ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

}  // namespace

MMRESULT mixerGetControlDetailsW(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
    return Details(mixer, details, flags, false);
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
    return Details(mixer, details, flags, true);
}
