#include "platform/sim/endpoints.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/sim/state.h"
#include "platform/win/audio_backend.h"
#include "platform/win/files.h"
#include "platform/win/text.h"

namespace sim {
namespace {

constexpr char kMagic[8] = {'V', 'Q', 'S', 'I', 'M', 'E', 'P', '1'};

struct RawSide {
    std::uint8_t present, muted, reserved[2];
    std::uint32_t steps, step;
};
struct RawEndpoints {
    char magic[8];
    RawSide speaker, mic;
    std::uint8_t agcPresent, agc, reserved[2];
    std::uint32_t boost, signal;
};

std::string EndpointFile(std::uint16_t v, std::uint16_t p) {
    char name[32];
    std::snprintf(name, sizeof name, "/sim/devices/%04X-%04X.ep", v, p);
    // As text: the path class's parsing costs more than the read itself.
    return win::SystemRootPath().native() + name;
}

EndpointSide FromRaw(const RawSide& r) {
    EndpointSide s;
    s.present = r.present != 0;
    s.muted = r.muted != 0;
    s.steps = std::max<std::uint32_t>(1, r.steps);
    s.step = std::min(r.step, s.steps - 1);
    return s;
}

RawSide ToRaw(const EndpointSide& s) {
    RawSide r{};
    r.present = s.present;
    r.muted = s.muted;
    r.steps = std::max<std::uint32_t>(1, s.steps);
    r.step = std::min(s.step, r.steps - 1);
    return r;
}

// Each endpoint file stays open in the process between reads, as the state
// files do: the volume polls read it twice a second. A file removed since (no
// link left to the open one) is opened again by name.
struct HeldFile {
    std::mutex lock;  // flock does not exclude threads sharing one descriptor
    int fd = -1;
    void Drop() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

HeldFile& HeldOf(const std::string& path) {
    static std::mutex lock;
    static auto* files = new std::map<std::string, std::unique_ptr<HeldFile>>;
    std::lock_guard<std::mutex> g(lock);
    std::unique_ptr<HeldFile>& f = (*files)[path];
    if (!f) {
        // A process that meets many machines (a test program, one root per
        // case) would hold a descriptor for each: the idle ones are let go.
        constexpr std::size_t kHeldMax = 16;
        if (files->size() > kHeldMax)
            for (auto& [other, held] : *files)
                if (held && held->lock.try_lock()) {
                    held->Drop();
                    held->lock.unlock();
                }
        f = std::make_unique<HeldFile>();
    }
    return *f;
}

class Locked {
public:
    Locked(const std::string& path, bool create) : m_Held(HeldOf(path)), m_Hold(m_Held.lock) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_Held.fd < 0) m_Held.fd = OpenStateFile(path, create);
            if (m_Held.fd < 0) return;
            struct stat st {};
            if (!LockStateFile(m_Held.fd) || ::fstat(m_Held.fd, &st) != 0) {
                m_Held.Drop();
                return;
            }
            if (st.st_nlink > 0) {
                m_Fd = m_Held.fd;
                return;
            }
            ::flock(m_Held.fd, LOCK_UN);
            m_Held.Drop();
        }
    }
    ~Locked() {
        if (m_Fd >= 0) ::flock(m_Fd, LOCK_UN);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    int Fd() const { return m_Fd; }

private:
    HeldFile& m_Held;
    std::unique_lock<std::mutex> m_Hold;
    int m_Fd = -1;
};

bool Load(int fd, EndpointValues& values) {
    RawEndpoints raw{};
    if (::pread(fd, &raw, sizeof raw, 0) != ssize_t(sizeof raw) || std::memcmp(raw.magic, kMagic, 8) != 0)
        return false;
    values.speaker = FromRaw(raw.speaker);
    values.mic = FromRaw(raw.mic);
    values.agcPresent = raw.agcPresent != 0;
    values.agc = raw.agc != 0;
    values.boost = std::min<std::uint32_t>(raw.boost, 3);
    values.signal = std::min<std::uint32_t>(raw.signal, 127);
    return true;
}

bool Store(int fd, const EndpointValues& values) {
    RawEndpoints raw{};
    std::memcpy(raw.magic, kMagic, 8);
    raw.speaker = ToRaw(values.speaker);
    raw.mic = ToRaw(values.mic);
    raw.agcPresent = values.agcPresent;
    raw.agc = values.agc;
    raw.boost = std::min<std::uint32_t>(values.boost, 3);
    raw.signal = std::min<std::uint32_t>(values.signal, 127);
    return ::pwrite(fd, &raw, sizeof raw, 0) == ssize_t(sizeof raw) && ::ftruncate(fd, sizeof raw) == 0;
}

std::optional<std::uint32_t> Number(const std::string& text, std::uint32_t max) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + std::uint32_t(c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

std::optional<bool> Flag(const std::string& text) {
    if (text == "1" || text == "on" || text == "yes") return true;
    if (text == "0" || text == "off" || text == "no") return false;
    return std::nullopt;
}

// ---- the audio backend over these files ----

struct Key {
    std::uint16_t v = 0, p = 0;
    win::audio::Flow flow = win::audio::Flow::Render;
};

std::string MakeKey(std::uint16_t v, std::uint16_t p, win::audio::Flow flow) {
    char text[40];
    std::snprintf(text, sizeof text, "sim:%04X:%04X:%s", v, p, flow == win::audio::Flow::Render ? "render" : "capture");
    return text;
}

// The four hex digits MakeKey writes; -1 for anything else.
int Hex4(std::string_view text) {
    int value = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

bool ParseKey(const std::string& key, Key& k) {
    // The keys MakeKey writes, read without the scanner: the polls parse
    // several a tick. Any other text is left to it.
    if (key.size() > 14 && key.compare(0, 4, "sim:") == 0 && key[8] == ':' && key[13] == ':') {
        const int v = Hex4(std::string_view(key).substr(4, 4)), p = Hex4(std::string_view(key).substr(9, 4));
        const std::string_view tail = std::string_view(key).substr(14);
        if (v >= 0 && p >= 0 && (tail == "render" || tail == "capture")) {
            k.v = std::uint16_t(v);
            k.p = std::uint16_t(p);
            k.flow = tail == "render" ? win::audio::Flow::Render : win::audio::Flow::Capture;
            return true;
        }
    }
    unsigned v = 0, p = 0;
    char tail[16] = {};
    if (std::sscanf(key.c_str(), "sim:%4X:%4X:%15s", &v, &p, tail) != 3) return false;
    k.v = std::uint16_t(v);
    k.p = std::uint16_t(p);
    if (std::string_view(tail) == "render") k.flow = win::audio::Flow::Render;
    else if (std::string_view(tail) == "capture") k.flow = win::audio::Flow::Capture;
    else return false;
    return true;
}

bool DevicePresent(std::uint16_t v, std::uint16_t p) {
    auto f = DeviceFile::Open(v, p);
    return f && f->State().present;
}

// What the audio side sees of the machine: each device file's presence and
// endpoint values. The volume polls ask for it several times a tick, so it is
// read again only once the devices folder saw a change: every writer makes
// one (the endpoint files are written; a plug or unplug, which changes the
// mapped state file unseen, appends to the plug records beside it; a plug
// makes and a reset removes files), and inotify tells of it. The
// watch is made before the files are read, so a change while they are read
// is seen at the next look. Without a watch (no folder yet, no inotify left)
// every look reads the files.
struct SeenDevice {
    std::uint16_t v = 0, p = 0;
    bool present = false;
    std::optional<EndpointValues> values;
};

std::atomic<unsigned> g_Forks{0};

class MachineView {
public:
    MachineView() {
        // A forked child shares the parent's watch: reading it would take the
        // parent's events. The child makes its own.
        ::pthread_atfork(nullptr, nullptr, [] { ++g_Forks; });
    }

    // `use` runs under the view's lock with the devices as they are now.
    template <class Use>
    auto With(Use use) {
        std::lock_guard<std::mutex> g(m_Lock);
        if (!Unchanged()) {
            m_Devices.clear();
            for (auto [v, p] : ListDeviceFiles())
                m_Devices.push_back({v, p, DevicePresent(v, p), ReadEndpoints(v, p)});
            m_Valid = m_Watch >= 0;
        }
        return use(static_cast<const std::vector<SeenDevice>&>(m_Devices));
    }

private:
    // Under m_Lock: true when nothing changed since the last read.
    bool Unchanged() {
        std::string root = win::SystemRootPath().native();
        if (root != m_Root || m_Forks != g_Forks.load()) {
            Close();
            m_Root = std::move(root);
        }
        if (m_Watch < 0 && !Open()) return false;
        if (Drain()) m_Valid = false;
        return m_Valid;
    }

    bool Open() {
        m_Forks = g_Forks.load();
        m_Valid = false;
        m_Watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_Watch < 0) return false;
        constexpr std::uint32_t kMask = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (::inotify_add_watch(m_Watch, (m_Root + "/sim/devices").c_str(), kMask) < 0) {
            Close();
            return false;
        }
        return true;
    }

    void Close() {
        if (m_Watch >= 0) ::close(m_Watch);
        m_Watch = -1;
        m_Valid = false;
    }

    // Takes every event queued; true when there was one. A folder removed or
    // moved (or a lost queue) ends the watch: the next look makes it again.
    bool Drain() {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (;;) {
            ssize_t n = ::read(m_Watch, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return changed;
            if (n <= 0) {
                Close();
                return true;
            }
            changed = true;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) {
                    Close();
                    return true;
                }
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

    std::mutex m_Lock;
    std::string m_Root;
    int m_Watch = -1;
    unsigned m_Forks = 0;
    bool m_Valid = false;
    std::vector<SeenDevice> m_Devices;
};

MachineView& View() {
    static auto* view = new MachineView;
    return *view;
}

// The endpoint's values when it is active: device present, endpoint there.
std::optional<EndpointValues> Active(const Key& k) {
    return View().With([&](const std::vector<SeenDevice>& devices) -> std::optional<EndpointValues> {
        for (const SeenDevice& d : devices) {
            if (d.v != k.v || d.p != k.p) continue;
            if (!d.present || !d.values) return std::nullopt;
            const EndpointSide& side = k.flow == win::audio::Flow::Render ? d.values->speaker : d.values->mic;
            if (!side.present) return std::nullopt;
            return d.values;
        }
        return std::nullopt;
    });
}

// The present devices whose endpoint of that direction is there, ascending.
std::vector<std::pair<std::uint16_t, std::uint16_t>> ActiveDevices(win::audio::Flow flow) {
    return View().With([&](const std::vector<SeenDevice>& devices) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
        for (const SeenDevice& d : devices)
            if (d.present && d.values &&
                (flow == win::audio::Flow::Render ? d.values->speaker : d.values->mic).present)
                out.emplace_back(d.v, d.p);
        return out;
    });
}

bool Change(const std::string& key, const std::function<bool(EndpointValues&, EndpointSide&)>& change) {
    Key k;
    if (!ParseKey(key, k) || !Active(k)) return false;
    bool ok = false;
    UpdateEndpoints(k.v, k.p, [&](EndpointValues& values) {
        EndpointSide& side = k.flow == win::audio::Flow::Render ? values.speaker : values.mic;
        if (side.present) ok = change(values, side);
    });
    return ok;
}

// A square wave around silence with the endpoint's signal level, so the mean
// distance from 128 is exactly the level; muted, it is silence.
class SimCapture : public win::audio::CaptureStream {
public:
    SimCapture(std::uint16_t v, std::uint16_t p, DWORD rate) : m_V(v), m_P(p), m_Rate(rate) {}
    bool Read(std::uint8_t* samples, std::size_t count) override {
        // Paced as a real device: the samples come as time passes.
        m_Due += std::chrono::microseconds(std::int64_t(count) * 1000000 / std::max<DWORD>(1, m_Rate));
        std::this_thread::sleep_until(m_Due);
        auto values = Active(Key{m_V, m_P, win::audio::Flow::Capture});
        if (!values) return false;  // unplugged
        int level = values->mic.muted ? 0 : int(values->signal);
        for (std::size_t i = 0; i < count; ++i) samples[i] = std::uint8_t(128 + ((m_Phase++ & 1) ? -level : level));
        return true;
    }

private:
    std::uint16_t m_V, m_P;
    DWORD m_Rate;
    std::uint64_t m_Phase = 0;
    std::chrono::steady_clock::time_point m_Due = std::chrono::steady_clock::now();
};

// An endpoint's names follow from its device and direction alone: made once,
// as the polls list the endpoints several times a tick.
win::audio::EndpointInfo Describe(std::uint16_t v, std::uint16_t p, win::audio::Flow flow) {
    static std::mutex lock;
    static auto* made = new std::map<std::tuple<std::uint16_t, std::uint16_t, int>, win::audio::EndpointInfo>;
    std::lock_guard<std::mutex> g(lock);
    auto [it, fresh] = made->try_emplace({v, p, int(flow)});
    win::audio::EndpointInfo& e = it->second;
    if (fresh) {
        e.key = MakeKey(v, p, flow);
        e.deviceName = win::Format(u"Velquin Sim Audio %.4X:%.4X", v, p);
        e.deviceKey = win::ToUtf8(e.deviceName);
        e.friendlyName = (flow == win::audio::Flow::Render ? u"Speakers (" : u"Microphone (") + e.deviceName + u")";
        e.interfacePath = win::Format(u"\\\\?\\USB#VID_%.4X&PID_%.4X&MI_00#sim%.4X%.4X#", v, p, v, p)
                              .append(u"{6994ad04-93ef-11d0-a3cc-00a0c9223196}");
    }
    return e;
}

class SimAudio : public win::audio::Backend {
public:
    const char* Name() const override { return "sim"; }

    std::vector<win::audio::EndpointInfo> Endpoints(win::audio::Flow flow) override {
        std::vector<win::audio::EndpointInfo> out;
        for (auto [v, p] : ActiveDevices(flow)) out.push_back(Describe(v, p, flow));
        return out;
    }

    bool GetVolumeSteps(const std::string& key, UINT& step, UINT& count) override {
        Key k;
        if (!ParseKey(key, k)) return false;
        auto values = Active(k);
        if (!values) return false;
        const EndpointSide& side = k.flow == win::audio::Flow::Render ? values->speaker : values->mic;
        step = side.step;
        count = side.steps;
        return true;
    }
    bool SetVolumeScalar(const std::string& key, float level) override {
        return Change(key, [level](EndpointValues&, EndpointSide& side) {
            side.step = std::uint32_t(std::lround(double(level) * double(side.steps - 1)));
            return true;
        });
    }
    bool GetMute(const std::string& key, bool& muted) override {
        Key k;
        if (!ParseKey(key, k)) return false;
        auto values = Active(k);
        if (!values) return false;
        muted = (k.flow == win::audio::Flow::Render ? values->speaker : values->mic).muted;
        return true;
    }
    bool SetMute(const std::string& key, bool muted) override {
        return Change(key, [muted](EndpointValues&, EndpointSide& side) {
            side.muted = muted;
            return true;
        });
    }
    bool HasAutoGainControl(const std::string& key) override {
        Key k;
        if (!ParseKey(key, k) || k.flow != win::audio::Flow::Capture) return false;
        auto values = Active(k);
        return values && values->agcPresent;
    }
    bool GetAutoGainControl(const std::string& key, bool& on) override {
        Key k;
        if (!ParseKey(key, k) || k.flow != win::audio::Flow::Capture) return false;
        auto values = Active(k);
        if (!values || !values->agcPresent) return false;
        on = values->agc;
        return true;
    }
    bool SetAutoGainControl(const std::string& key, bool on) override {
        Key k;
        if (!ParseKey(key, k) || k.flow != win::audio::Flow::Capture) return false;
        return Change(key, [on](EndpointValues& values, EndpointSide&) {
            if (!values.agcPresent) return false;
            values.agc = on;
            return true;
        });
    }
    // The preferred recording device is the first present device with a microphone.
    std::unique_ptr<win::audio::CaptureStream> OpenDefaultCapture(DWORD rate, WORD bits) override {
        if (bits != 8) return nullptr;
        auto devices = ActiveDevices(win::audio::Flow::Capture);
        if (devices.empty()) return nullptr;
        return std::make_unique<SimCapture>(devices.front().first, devices.front().second, rate);
    }
};

}  // namespace

std::optional<EndpointValues> ReadEndpoints(std::uint16_t v, std::uint16_t p) {
    Locked f(EndpointFile(v, p), false);
    if (f.Fd() < 0) return std::nullopt;
    EndpointValues values;
    if (!Load(f.Fd(), values)) return std::nullopt;
    return values;
}

bool UpdateEndpoints(std::uint16_t v, std::uint16_t p, const std::function<void(EndpointValues&)>& change,
                     bool create) {
    Locked f(EndpointFile(v, p), create);
    if (f.Fd() < 0) return false;
    EndpointValues values;
    if (!Load(f.Fd(), values)) {
        if (!create) return false;
        values = EndpointValues{};  // a new or broken file starts from the defaults
    }
    change(values);
    return Store(f.Fd(), values);
}

std::uint32_t StepPercent(const EndpointSide& side) {
    if (side.steps <= 1) return 100;
    return std::min(side.step, side.steps - 1) * 100 / (side.steps - 1);
}

std::uint32_t PercentStep(const EndpointSide& side, std::uint32_t percent) {
    if (side.steps <= 1) return 0;
    return std::uint32_t(std::lround(std::min<std::uint32_t>(percent, 100) * double(side.steps - 1) / 100.0));
}

bool SetEndpointValue(EndpointValues& values, const std::string& name, const std::string& text,
                      std::string* allowed) {
    auto refuse = [allowed](std::string what) {
        if (allowed) *allowed = std::move(what);
        return false;
    };
    auto number = [&](std::uint32_t max, std::uint32_t min = 0) -> std::optional<std::uint32_t> {
        auto n = Number(text, max);
        if (n && *n >= min) return n;
        refuse("must be " + std::to_string(min) + " to " + std::to_string(max));
        return std::nullopt;
    };
    auto flag = [&]() -> std::optional<bool> {
        auto f = Flag(text);
        if (!f) refuse("must be 0 or 1 (or off, on, no, yes)");
        return f;
    };
    auto sideOf = [&](const std::string& prefix) -> EndpointSide* {
        if (prefix == "speaker") return &values.speaker;
        if (prefix == "mic") return &values.mic;
        return nullptr;
    };
    const std::string names =
        "no such value (speaker-volume, mic-volume, speaker-step, mic-step, speaker-steps, mic-steps, speaker-mute, "
        "mic-mute, speaker-present, mic-present, mic-agc, mic-agc-present, mic-boost, mic-signal)";
    auto dash = name.find('-');
    if (dash == std::string::npos) return refuse(names);
    const std::string what = name.substr(dash + 1);
    if (EndpointSide* side = sideOf(name.substr(0, dash))) {
        if (what == "volume") {
            auto n = number(100);
            if (!n) return false;
            side->step = PercentStep(*side, *n);
        } else if (what == "step") {
            auto n = number(side->steps - 1);
            if (!n) return false;
            side->step = *n;
        } else if (what == "steps") {
            auto n = number(100000, 1);
            if (!n) return false;
            // The level stays where it was, as near as the new steps allow.
            std::uint32_t percent = StepPercent(*side);
            side->steps = *n;
            side->step = PercentStep(*side, percent);
        } else if (what == "mute") {
            auto f = flag();
            if (!f) return false;
            side->muted = *f;
        } else if (what == "present") {
            auto f = flag();
            if (!f) return false;
            side->present = *f;
        } else {
            side = nullptr;  // one of the microphone's own values below
        }
        if (side) return true;
    }
    if (name == "mic-agc") {
        auto f = flag();
        if (!f) return false;
        values.agc = *f;
    } else if (name == "mic-agc-present") {
        auto f = flag();
        if (!f) return false;
        values.agcPresent = *f;
    } else if (name == "mic-boost") {
        auto n = number(3);
        if (!n) return false;
        values.boost = *n;
    } else if (name == "mic-signal") {
        auto n = number(127);
        if (!n) return false;
        values.signal = *n;
    } else {
        return refuse(names);
    }
    return true;
}

std::string EndpointText(const EndpointValues& values) {
    std::string out;
    char line[96];
    for (auto [name, side] : {std::pair<const char*, const EndpointSide*>{"speaker", &values.speaker},
                              std::pair<const char*, const EndpointSide*>{"mic", &values.mic}}) {
        std::snprintf(line, sizeof line, "%s-present %d\n%s-volume %u\n%s-step %u\n%s-steps %u\n%s-mute %d\n", name,
                      int(side->present), name, StepPercent(*side), name, side->step, name, side->steps, name,
                      int(side->muted));
        out += line;
    }
    std::snprintf(line, sizeof line, "mic-agc-present %d\nmic-agc %d\nmic-boost %u\nmic-signal %u\n",
                  int(values.agcPresent), int(values.agc), values.boost, values.signal);
    out += line;
    return out;
}

void RegisterAudioBackend() {
    static SimAudio* backend = new SimAudio;
    win::audio::RegisterSimulatedBackend([]() -> win::audio::Backend& { return *backend; });
}

}  // namespace sim
