// The real audio backend: each ALSA sound card is one device with a render
// endpoint (its playback volume and switch) and a capture endpoint (its capture
// volume and switch), listed when its simple mixer has those controls. A USB
// card carries its vendor and product ID (/proc/asound/cardN/usbid) in the
// interface path, so the system's search by USB path finds it.
#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/audio_backend.h"
#include "platform/win/lazy_library.h"
#include "platform/win/text.h"

namespace win::audio {
namespace {

// Ends every interface path that Endpoints builds, for USB cards and others alike.
constexpr char16_t kAudioInterfaceGuidText[] = u"{6994ad04-93ef-11d0-a3cc-00a0c9223196}";

// libasound is opened when the real backend is first asked for: a program
// on the simulated device never loads it, and one without it has no endpoints.
#define VELQUIN_ASOUND_CALLS(X) \
    X(snd_card_get_name) \
    X(snd_card_next) \
    X(snd_mixer_attach) \
    X(snd_mixer_close) \
    X(snd_mixer_elem_next) \
    X(snd_mixer_first_elem) \
    X(snd_mixer_handle_events) \
    X(snd_mixer_load) \
    X(snd_mixer_open) \
    X(snd_mixer_poll_descriptors) \
    X(snd_mixer_poll_descriptors_count) \
    X(snd_mixer_poll_descriptors_revents) \
    X(snd_mixer_selem_get_capture_switch) \
    X(snd_mixer_selem_get_capture_volume) \
    X(snd_mixer_selem_get_capture_volume_range) \
    X(snd_mixer_selem_get_name) \
    X(snd_mixer_selem_get_playback_switch) \
    X(snd_mixer_selem_get_playback_volume) \
    X(snd_mixer_selem_get_playback_volume_range) \
    X(snd_mixer_selem_has_capture_switch) \
    X(snd_mixer_selem_has_capture_volume) \
    X(snd_mixer_selem_has_playback_switch) \
    X(snd_mixer_selem_has_playback_volume) \
    X(snd_mixer_selem_is_active) \
    X(snd_mixer_selem_register) \
    X(snd_mixer_selem_set_capture_switch_all) \
    X(snd_mixer_selem_set_capture_volume_all) \
    X(snd_mixer_selem_set_playback_switch_all) \
    X(snd_mixer_selem_set_playback_volume_all) \
    X(snd_pcm_close) \
    X(snd_pcm_open) \
    X(snd_pcm_readi) \
    X(snd_pcm_recover) \
    X(snd_pcm_set_params)
// The calls below go through this table's members, so a further libasound function has to be added
// to the list above before it can be used.
VELQUIN_LAZY_TABLE(AsoundCalls, "libasound.so.2", VELQUIN_ASOUND_CALLS)
// Only the backend below calls it, and it is made only once the table is.
const AsoundCalls& Asound() { return *LoadAsoundCalls(); }

// Owns one card's open mixer. A null m marks a card that could not be opened: Volume, Agc and
// Refresh check for it, while Find expects the caller to have done so.
struct Mixer {
    snd_mixer_t* m = nullptr;
    explicit Mixer(int card) {
        std::string name = "hw:" + std::to_string(card);
        if (Asound().snd_mixer_open(&m, 0) < 0) {
            m = nullptr;
            return;
        }
        // The order matters: the mixer is attached to the card, the simple element class is
        // registered, and only then does loading fill in the elements. If a step fails the handle
        // is closed here and set to null, so the destructor does not close it again.
        if (Asound().snd_mixer_attach(m, name.c_str()) < 0 ||
            Asound().snd_mixer_selem_register(m, nullptr, nullptr) < 0 || Asound().snd_mixer_load(m) < 0) {
            Asound().snd_mixer_close(m);
            m = nullptr;
        }
    }
    ~Mixer() {
        if (m) Asound().snd_mixer_close(m);
    }
    // A copy would close the same handle twice.
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Matches the exact name and passes over inactive elements.
    snd_mixer_elem_t* Find(const char* name) const {
        for (snd_mixer_elem_t* e = Asound().snd_mixer_first_elem(m); e; e = Asound().snd_mixer_elem_next(e))
            if (Asound().snd_mixer_selem_is_active(e) && std::string_view(Asound().snd_mixer_selem_get_name(e)) == name)
                return e;
        return nullptr;
    }
    // The element that carries the volume of one direction.
    snd_mixer_elem_t* Volume(Flow flow) const {
        if (!m) return nullptr;
        // Tried from left to right: a card with both "PCM" and "Master" is driven through "PCM". A
        // listed name without a volume in the wanted direction is skipped.
        static const char* const kRender[] = {"PCM", "Speaker", "Headphone", "Master"};
        static const char* const kCapture[] = {"Mic", "Capture"};
        auto has = [flow](snd_mixer_elem_t* e) {
            return flow == Flow::Render ? Asound().snd_mixer_selem_has_playback_volume(e)
                                        : Asound().snd_mixer_selem_has_capture_volume(e);
        };
        if (flow == Flow::Render) {
            for (const char* n : kRender)
                if (auto* e = Find(n); e && has(e)) return e;
        } else {
            for (const char* n : kCapture)
                if (auto* e = Find(n); e && has(e)) return e;
        }
        // No usual name fits, so the first active element with a volume in this direction is
        // taken, whatever it is called.
        for (snd_mixer_elem_t* e = Asound().snd_mixer_first_elem(m); e; e = Asound().snd_mixer_elem_next(e))
            if (Asound().snd_mixer_selem_is_active(e) && has(e)) return e;
        return nullptr;
    }
    // Found by its exact name only; unlike Volume, there is no fallback.
    snd_mixer_elem_t* Agc() const { return m ? Find("Auto Gain Control") : nullptr; }

    // Takes the card's pending events, so the elements hold what the card
    // has now; false when the card went away (or never opened).
    bool Refresh() {
        if (!m) return false;
        const int n = Asound().snd_mixer_poll_descriptors_count(m);
        // A mixer with no descriptors has nothing to report and counts as current; a negative
        // count is an error.
        if (n <= 0) return n == 0;
        std::vector<pollfd> fds(static_cast<std::size_t>(n));
        if (Asound().snd_mixer_poll_descriptors(m, fds.data(), unsigned(n)) < 0) return false;
        // Never waits: a read of a mixer without events would block.
        if (::poll(fds.data(), nfds_t(n), 0) < 0) return errno == EINTR;
        // ALSA turns the raw poll results into the mixer's own events; the flags in fds are not to
        // be read directly.
        unsigned short revents = 0;
        if (Asound().snd_mixer_poll_descriptors_revents(m, fds.data(), unsigned(n), &revents) < 0) return false;
        // A false here makes MixerUse close this mixer and open the card again.
        if (revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        // Without POLLIN nothing is pending and the loaded values still hold. Otherwise handling
        // the events brings the elements up to date.
        return !(revents & POLLIN) || Asound().snd_mixer_handle_events(m) >= 0;
    }
};

// The volume polls read a card's mixer twice a second: each card's mixer
// stays open between calls, brought up to date from its events before each
// use, and is opened again once its card went away. One call at a time.
class MixerUse {
public:
    // Takes the one lock that serves all cards and keeps it until this object goes. The mutex is
    // not recursive, so a thread that makes a second MixerUse while it holds one blocks forever.
    explicit MixerUse(int card) : m_Hold(Lock()) {
        static auto* mixers = new std::map<int, std::unique_ptr<Mixer>>;
        std::unique_ptr<Mixer>& slot = (*mixers)[card];
        // The old mixer is closed before the card is opened again. One that never opened also
        // fails Refresh, so such a card is tried afresh on each use.
        if (slot && !slot->Refresh()) slot.reset();
        if (!slot) slot = std::make_unique<Mixer>(card);
        m_Mixer = slot.get();
    }
    // Use the pointer only while this object lives: the next use may replace the mixer behind it.
    Mixer* operator->() const { return m_Mixer; }

private:
    static std::mutex& Lock() {
        static auto* lock = new std::mutex;
        return *lock;
    }
    std::lock_guard<std::mutex> m_Hold;
    Mixer* m_Mixer = nullptr;
};

// Takes apart the keys that Endpoints builds; change both together. With "alsa:2:capture" the
// second colon is at index 6, the number read from index 5 is 2 and the rest is "capture". The
// caller may use card and flow only when the result is true.
bool ParseKey(const std::string& key, int& card, Flow& flow) {
    // "alsa:N:render" / "alsa:N:capture"
    if (key.rfind("alsa:", 0) != 0) return false;
    auto colon = key.find(':', 5);
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    long n = std::strtol(key.c_str() + 5, &end, 10);
    // The number must end exactly at the colon, so "alsa:2x:render" is refused.
    if (end != key.c_str() + colon || n < 0) return false;
    std::string tail = key.substr(colon + 1);
    if (tail == "render") flow = Flow::Render;
    else if (tail == "capture") flow = Flow::Capture;
    else return false;
    card = int(n);
    return true;
}

// The mixer element that carries one kind of control of an endpoint.
enum class Element { Volume, AutoGain };

// Runs work(element, flow) on the element of the endpoint that key names,
// with the card's mixer held; false when the key names no endpoint of this
// backend or the card has no such element. Automatic gain is a capture
// control.
template <class Work>
bool OnElement(const std::string& key, Element kind, Work&& work) {
    int card;
    Flow flow;
    if (!ParseKey(key, card, flow)) return false;
    // Decided before the mixer is touched, so a render key does not open a card for nothing.
    if (kind == Element::AutoGain && flow != Flow::Capture) return false;
    // Lives until the return, so work runs under the lock. For that reason work must not call
    // OnElement or make another MixerUse.
    MixerUse mixer(card);
    snd_mixer_elem_t* e = kind == Element::Volume ? mixer->Volume(flow) : mixer->Agc();
    return e && work(e, flow);
}

// Owns the open PCM handle and closes it when the stream is deleted.
class AlsaCapture : public CaptureStream {
public:
    explicit AlsaCapture(snd_pcm_t* pcm) : m_Pcm(pcm) {}
    ~AlsaCapture() override { Asound().snd_pcm_close(m_Pcm); }
    bool Read(std::uint8_t* samples, std::size_t count) override {
        while (count > 0) {
            snd_pcm_sframes_t n = Asound().snd_pcm_readi(m_Pcm, samples, count);
            if (n < 0) {
                // An overrun, a suspend or an interrupted call can be recovered from, and the read
                // is then tried again from the same place. Any other error ends the read.
                if (Asound().snd_pcm_recover(m_Pcm, int(n), 1) < 0) return false;
                continue;
            }
            samples += n;
            count -= std::size_t(n);
        }
        return true;
    }

private:
    snd_pcm_t* m_Pcm;
};

// Holds no state: each call finds the card and direction in the key again, so a key kept by a
// caller stays usable for as long as the card does.
class Alsa : public Backend {
public:
    const char* Name() const override { return "alsa"; }

    std::vector<EndpointInfo> Endpoints(Flow flow) override {
        std::vector<EndpointInfo> out;
        // A value of -1 asks for the first card, and snd_card_next sets it back to -1 after the
        // last.
        int card = -1;
        while (Asound().snd_card_next(&card) == 0 && card >= 0) {
            // Held for one turn of the loop, so other threads can get at the mixers between cards.
            MixerUse mixer(card);
            // The volume alone decides. A card with a volume but no switch is still listed, and
            // GetMute and SetMute then fail for it.
            if (!mixer->Volume(flow)) continue;
            char* name = nullptr;
            std::u16string product = u"Audio Device";
            if (Asound().snd_card_get_name(card, &name) == 0 && name) {
                product = FromUtf8(name);
                // ALSA allocates the name and leaves it to the caller to free.
                std::free(name);
            }
            EndpointInfo e;
            e.key = "alsa:" + std::to_string(card) + (flow == Flow::Render ? ":render" : ":capture");
            // Without the direction, so the render and capture endpoints of one card share it.
            e.deviceKey = "alsa:" + std::to_string(card);
            e.deviceName = product;
            e.friendlyName = (flow == Flow::Render ? u"Speakers (" : u"Microphone (") + product + u")";
            // A card that is not on USB has no such file; reading then fails and the other path
            // form is used.
            std::ifstream usbid("/proc/asound/card" + std::to_string(card) + "/usbid");
            std::string id;
            // With the ID "1234:00ab" on card 1, the path begins
            // \\?\USB#VID_1234&PID_00AB&MI_00#alsa-card1# and the interface GUID follows.
            WORD v = 0, p = 0;
            if (std::getline(usbid, id) && ParseUsbId(id, v, p))
                e.interfacePath = Format(u"\\\\?\\USB#VID_%.4X&PID_%.4X&MI_00#alsa-card%d#", v, p, card);
            else
                e.interfacePath = Format(u"\\\\?\\SWD#ALSA#card%d#", card);
            e.interfacePath.append(kAudioInterfaceGuidText);
            out.push_back(std::move(e));
        }
        return out;
    }

    // Maps the card's own range onto steps from zero: with a range of 0 to 87 and a current value
    // of 44, count is 88 and step is 44. The front left channel stands for all of them.
    bool GetVolumeSteps(const std::string& key, UINT& step, UINT& count) override {
        return OnElement(key, Element::Volume, [&](snd_mixer_elem_t* e, Flow flow) {
            long min = 0, max = 0, cur = 0;
            if (flow == Flow::Render) {
                Asound().snd_mixer_selem_get_playback_volume_range(e, &min, &max);
                if (Asound().snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &cur) < 0) return false;
            } else {
                Asound().snd_mixer_selem_get_capture_volume_range(e, &min, &max);
                if (Asound().snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &cur) < 0) return false;
            }
            // Must come before the clamp, which needs min to be no greater than max.
            if (max < min) return false;
            count = UINT(max - min + 1);
            // Clamped so that step stays below count even when the card reports a value outside
            // its range.
            step = UINT(std::clamp(cur, min, max) - min);
            return true;
        });
    }

    bool SetVolumeScalar(const std::string& key, float level) override {
        return OnElement(key, Element::Volume, [&](snd_mixer_elem_t* e, Flow flow) {
            long min = 0, max = 0;
            if (flow == Flow::Render) Asound().snd_mixer_selem_get_playback_volume_range(e, &min, &max);
            else Asound().snd_mixer_selem_get_capture_volume_range(e, &min, &max);
            // The level is taken to lie between 0 and 1, which EndpointVolume checks first. In a
            // range of 0 to 87, a level of 0.5 gives 43.5 and is rounded to 44.
            long value = min + std::lround(double(level) * double(max - min));
            return (flow == Flow::Render ? Asound().snd_mixer_selem_set_playback_volume_all(e, value)
                                         : Asound().snd_mixer_selem_set_capture_volume_all(e, value)) >= 0;
        });
    }

    // Fails, rather than reporting "not muted", when the element has no switch for the direction.
    bool GetMute(const std::string& key, bool& muted) override {
        return OnElement(key, Element::Volume, [&](snd_mixer_elem_t* e, Flow flow) {
            int on = 1;
            if (flow == Flow::Render) {
                if (!Asound().snd_mixer_selem_has_playback_switch(e)) return false;
                if (Asound().snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) return false;
            } else {
                if (!Asound().snd_mixer_selem_has_capture_switch(e)) return false;
                if (Asound().snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) return false;
            }
            muted = on == 0;  // the switch is on while sound passes
            return true;
        });
    }

    bool SetMute(const std::string& key, bool muted) override {
        return OnElement(key, Element::Volume, [&](snd_mixer_elem_t* e, Flow flow) {
            // The switch is the opposite of mute, hence the negation. Every channel is set, though
            // GetMute reads only the front left one.
            if (flow == Flow::Render)
                return Asound().snd_mixer_selem_has_playback_switch(e) &&
                       Asound().snd_mixer_selem_set_playback_switch_all(e, !muted) >= 0;
            return Asound().snd_mixer_selem_has_capture_switch(e) &&
                   Asound().snd_mixer_selem_set_capture_switch_all(e, !muted) >= 0;
        });
    }

    // An element with the right name but no switch does not count. Some carry the switch on the
    // playback side although the control acts on capture, so both sides are accepted.
    bool HasAutoGainControl(const std::string& key) override {
        return OnElement(key, Element::AutoGain, [](snd_mixer_elem_t* e, Flow) {
            return Asound().snd_mixer_selem_has_capture_switch(e) || Asound().snd_mixer_selem_has_playback_switch(e);
        });
    }

    bool GetAutoGainControl(const std::string& key, bool& on) override {
        return OnElement(key, Element::AutoGain, [&](snd_mixer_elem_t* e, Flow) {
            int v = 0;
            // The capture switch is preferred when there are both. SetAutoGainControl chooses in
            // the same way, so what is read is what was written.
            int r = Asound().snd_mixer_selem_has_capture_switch(e)
                        ? Asound().snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &v)
                        : Asound().snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &v);
            if (r < 0) return false;
            on = v != 0;
            return true;
        });
    }

    bool SetAutoGainControl(const std::string& key, bool on) override {
        return OnElement(key, Element::AutoGain, [&](snd_mixer_elem_t* e, Flow) {
            return (Asound().snd_mixer_selem_has_capture_switch(e)
                        ? Asound().snd_mixer_selem_set_capture_switch_all(e, on)
                        : Asound().snd_mixer_selem_set_playback_switch_all(e, on)) >= 0;
        });
    }

    // Opens the default device as one channel of 8-bit unsigned or 16-bit little-endian samples.
    // Resampling is allowed, so the device need not support the rate itself.
    std::unique_ptr<CaptureStream> OpenDefaultCapture(DWORD rate, WORD bits) override {
        if (bits != 8 && bits != 16) return nullptr;
        snd_pcm_t* pcm = nullptr;
        if (Asound().snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, 0) < 0) return nullptr;
        // 500 ms of latency at most; the meter only needs a steady flow.
        if (Asound().snd_pcm_set_params(pcm, bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                               SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 500000) < 0) {
            // No stream object owns the handle yet, so it has to be closed here.
            Asound().snd_pcm_close(pcm);
            return nullptr;
        }
        return std::make_unique<AlsaCapture>(pcm);
    }
};

// Stands in when libasound cannot be loaded, or when the simulated device is asked for but none is
// registered. It lists nothing and fails each request, so callers need no null check.
class NoEndpoints : public Backend {
public:
    const char* Name() const override { return "none"; }
    std::vector<EndpointInfo> Endpoints(Flow) override { return {}; }
    bool GetVolumeSteps(const std::string&, UINT&, UINT&) override { return false; }
    bool SetVolumeScalar(const std::string&, float) override { return false; }
    bool GetMute(const std::string&, bool&) override { return false; }
    bool SetMute(const std::string&, bool) override { return false; }
    bool HasAutoGainControl(const std::string&) override { return false; }
    bool GetAutoGainControl(const std::string&, bool&) override { return false; }
    bool SetAutoGainControl(const std::string&, bool) override { return false; }
    std::unique_ptr<CaptureStream> OpenDefaultCapture(DWORD, WORD) override { return nullptr; }
};

// Where the simulated device registers itself; the lock guards the function, not the backend it
// returns.
struct Selection {
    std::mutex lock;
    std::function<Backend&()> simulated;
};
Selection& TheSelection() {
    static auto* s = new Selection;
    return *s;
}

}  // namespace

// Accepts exactly nine characters, four hex digits on each side of a colon. The outputs are
// written only on success.
bool ParseUsbId(const std::string& text, WORD& vendorId, WORD& productId) {
    if (text.size() != 9 || text[4] != ':') return false;
    auto v = ParseInteger(FromUtf8(text.substr(0, 4)), 16);
    auto p = ParseInteger(FromUtf8(text.substr(5, 4)), 16);
    // A sign might take the place of a digit, so negative results are refused. Four hex digits
    // reach 65535 at most, which fits a WORD.
    if (!v || !p || *v < 0 || *p < 0) return false;
    vendorId = WORD(*v);
    productId = WORD(*p);
    return true;
}

void RegisterSimulatedBackend(std::function<Backend&()> backend) {
    Selection& s = TheSelection();
    std::lock_guard g(s.lock);
    s.simulated = std::move(backend);
}

Backend& AlsaBackend() {
    // Chosen once, on the first call, and kept for the life of the process: a libasound installed
    // later is not noticed.
    static Backend* const b = LoadAsoundCalls() ? static_cast<Backend*>(new Alsa) : new NoEndpoints;
    return *b;
}

Backend& CurrentBackend() {
    // Read on every call, so objects that ask for the backend each time follow a change of the
    // variable.
    const char* v = std::getenv("VELQUIN_DEVICE");
    if (v && std::string_view(v) == "sim") {
        Selection& s = TheSelection();
        std::function<Backend&()> sim;
        {
            // The function is copied under the lock but called after its release, so it may itself
            // register a backend without blocking on the same mutex.
            std::lock_guard g(s.lock);
            sim = s.simulated;
        }
        if (sim) return sim();
        // Asking for the simulated device never falls back to the real cards.
        static auto* none = new NoEndpoints;
        return *none;
    }
    return AlsaBackend();
}

}  // namespace win::audio
