// Load, read every key and save of a 5,000-line AppConfig-like file, with
// Qt's QSettings reading the same file as the yardstick; what a lookup costs
// in sections of growing length (ns_per_key stays flat), what the section
// names of a file of many sections cost (ns_per_section stays flat), and what a loaded
// 50 MB file holds (held_per_file_byte, at most 4).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/text.h"
#include "shared/settings/ini_mgr.h"

namespace fs = std::filesystem;

namespace {

// Writes input files under one temporary folder and times REGINI_MGR::CIniMgr on them, with
// QSettings running the same load-and-read pass. TheCorpus() makes the shared file, its key lists
// and the folder on first use; the section and memory benchmarks add files of their own to that
// folder. A manager built inside the timed loop has its load and teardown measured, while one
// loaded before the loop leaves just lookups, names or saves in the timing. Counters turn the time
// or the heap growth into a cost per key, section or file byte.
struct Corpus {
    fs::path folder;
    std::vector<fs::path> copies;  // QSettings caches a parsed file by name
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    std::vector<QString> qtKeys;
};

// The first caller builds the static, so each benchmark fetches it before its loop to keep the
// set-up out of the timing. The process id in the folder name keeps two runs at once apart.
const Corpus& TheCorpus() {
    static const Corpus corpus = [] {
        Corpus c;
        c.folder = fs::temp_directory_path() / ("velquin-settings-bench-" + std::to_string(::getpid()));
        fs::create_directories(c.folder);
        const char* features[] = {"AppMain", "Speaker", "PlayGain", "EQ", "Surround", "MIC",
                                  "AGC", "BOOST", "ENC", "SoundField", "Magician", "LED"};
        std::string text = "; AppConfig\r\n";
        int lines = 1;
        for (int round = 0; lines < 5000; ++round) {
            for (const char* f : features) {
                for (const char* kind : {"_Config", "_Setting", "_ValueMap"}) {
                    // Round 0 adds no number and later rounds do (AppMain_Config, then
                    // AppMain_Config1), so no section name comes twice.
                    const std::string section = std::string(f) + kind + (round ? std::to_string(round) : "");
                    text += "[" + section + "]\r\n";
                    ++lines;
                    for (int k = 0; k < 40 && lines < 5000; ++k, ++lines) {
                        std::string key, value;
                        if (std::string(kind) == "_ValueMap") {
                            char buf[64];
                            std::snprintf(buf, sizeof buf, "VID_%04X&PID_%04X", 0x1200 + k, 0x5600 + round);
                            key = buf;
                            value = "10,20,30,40,50," + std::to_string(k);
                        } else if (k % 4 == 0) {
                            key = "MODE" + std::to_string(k) + "_LED" + std::to_string(k % 7) + "_Color";
                            char buf[16];
                            std::snprintf(buf, sizeof buf, "0x%06X", k * 2741);
                            value = buf;
                        } else {
                            key = std::string(f) + "_Key" + std::to_string(k);
                            value = std::to_string(k * 37 % 101);
                        }
                        text += key + "=" + value + "\r\n";
                        // Both lists grow in step, so an index names the same key for either
                        // reader; QSettings takes section and key as one path joined by a slash.
                        c.keys.emplace_back(win::FromUtf8(section), win::FromUtf8(key));
                        c.qtKeys.push_back(QString::fromStdString(section + "/" + key));
                    }
                }
                if (lines >= 5000) break;
            }
        }
        for (int i = 0; i < 64; ++i) {
            fs::path p = c.folder / ("AppConfig-" + std::to_string(i) + ".ini");
            // The temporary stream closes at the end of the statement, so the file is complete
            // before a benchmark opens it.
            std::ofstream(p, std::ios::binary) << text;
            c.copies.push_back(p);
        }
        return c;
    }();
    return corpus;
}

void BM_CIniMgr_LoadAndReadAll(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    const std::u16string name = win::FromUtf8(c.copies[0].string());
    std::size_t n = 0;
    for (auto _ : state) {
        REGINI_MGR::CIniMgr ini;
        // SkipWithError records the failure but does not leave a range-based loop; the reads below
        // still run.
        if (ini.Load_File(name) != 0) state.SkipWithError("load failed");
        // Summing the lengths gives the reads a result that DoNotOptimize can keep alive after the
        // loop.
        for (const auto& [section, key] : c.keys) n += ini.Read_Value(section, key).size();
    }
    benchmark::DoNotOptimize(n);
    state.counters["keys"] = static_cast<double>(c.keys.size());
}
BENCHMARK(BM_CIniMgr_LoadAndReadAll)->Unit(benchmark::kMillisecond);

void BM_QSettings_LoadAndReadAll(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    std::size_t i = 0, n = 0;
    for (auto _ : state) {
        // Steps through the 64 copies and wraps round, so a pass does not open the name that the
        // pass before it parsed.
        QSettings s(QString::fromStdString(c.copies[i++ % c.copies.size()].string()), QSettings::IniFormat);
        for (const QString& key : c.qtKeys) n += s.value(key).toString().size();
    }
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_QSettings_LoadAndReadAll)->Unit(benchmark::kMillisecond);

void BM_CIniMgr_Load(benchmark::State& state) {
    const std::u16string name = win::FromUtf8(TheCorpus().copies[0].string());
    for (auto _ : state) {
        REGINI_MGR::CIniMgr ini;
        benchmark::DoNotOptimize(ini.Load_File(name));
    }
}
BENCHMARK(BM_CIniMgr_Load)->Unit(benchmark::kMillisecond);

// Saves an unchanged manager again and again. It works on copies[1], apart from copies[0], which
// the CIniMgr load benchmarks read.
void BM_CIniMgr_Save(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    REGINI_MGR::CIniMgr ini;
    ini.Load_File(win::FromUtf8(c.copies[1].string()));
    for (auto _ : state)
        if (ini.Save_File() != 0) state.SkipWithError("save failed");
}
BENCHMARK(BM_CIniMgr_Save)->Unit(benchmark::kMillisecond);

// A device list's section of N keys read as the importer reads it: the keys,
// then each value by its key.
void BM_CIniMgr_SectionLookups(benchmark::State& state) {
    const auto keys = static_cast<std::size_t>(state.range(0));
    const fs::path file = TheCorpus().folder / ("Section-" + std::to_string(keys) + ".ini");
    {
        std::string text = "[AUDIO_VID_PID]\r\n";
        for (std::size_t i = 0; i < keys; ++i)
            text += "Device" + std::to_string(i) + "=USB\\VID_E1E5&PID_" + std::to_string(i % 10000) + ",entry\r\n";
        std::ofstream(file, std::ios::binary) << text;
    }
    REGINI_MGR::CIniMgr ini;
    if (ini.Load_File(win::FromUtf8(file.string())) != 0) state.SkipWithError("load failed");
    std::vector<std::u16string> names;
    // The key names are fetched outside the loop, so the timing covers the Read_Value calls, one
    // per key in each pass.
    ini.Get_SectionKeys(u"AUDIO_VID_PID", names);
    std::size_t n = 0;
    for (auto _ : state)
        for (const std::u16string& key : names) n += ini.Read_Value(u"AUDIO_VID_PID", key).size();
    benchmark::DoNotOptimize(n);
    // Shown as "…s": nanoseconds per key.
    state.counters["ns_per_key"] = benchmark::Counter(static_cast<double>(keys) * 1e-9,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_CIniMgr_SectionLookups)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The section names of a file of N sections, as velquin-ship-settings asks
// them of a user's file; the load of the same file beside it. ns_per_section
// stays flat while the names cost one pass.
fs::path SectionsFile(std::size_t sections) {
    const fs::path file = TheCorpus().folder / ("Sections-" + std::to_string(sections) + ".ini");
    std::string text;
    for (std::size_t i = 0; i < sections; ++i) text += "[Section" + std::to_string(i) + "]\r\nKey=1\r\n";
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// The inverted rate is the time of one pass divided by N * 1e-9, which is nanoseconds per section.
// With 20,000 sections and a pass of 4 ms: 0.004 / 0.00002 = 200.
void SectionCounter(benchmark::State& state) {
    state.counters["ns_per_section"] = benchmark::Counter(static_cast<double>(state.range(0)) * 1e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_CIniMgr_SectionNames(benchmark::State& state) {
    const auto sections = static_cast<std::size_t>(state.range(0));
    REGINI_MGR::CIniMgr ini;
    if (ini.Load_File(win::FromUtf8(SectionsFile(sections).string())) != 0) state.SkipWithError("load failed");
    for (auto _ : state) {
        const std::vector<std::u16string> names = ini.Get_SectionNames();
        if (names.size() != sections) state.SkipWithError("names missing");
        benchmark::DoNotOptimize(names.data());
    }
    SectionCounter(state);
}
BENCHMARK(BM_CIniMgr_SectionNames)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_CIniMgr_LoadSections(benchmark::State& state) {
    const std::u16string name = win::FromUtf8(SectionsFile(static_cast<std::size_t>(state.range(0))).string());
    for (auto _ : state) {
        REGINI_MGR::CIniMgr ini;
        benchmark::DoNotOptimize(ini.Load_File(name));
    }
    SectionCounter(state);
}
BENCHMARK(BM_CIniMgr_LoadSections)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Adds the bytes in use in malloc's arenas to those in blocks it mapped separately. Large
// allocations, such as a 50 MB value, usually land in the second figure, so leaving it out would
// hide them.
std::size_t HeapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What a loaded 50 MB file holds: a million lines, or one value of 50 MB.
void HeldMemory(benchmark::State& state, const std::string& text, const char* name) {
    const fs::path file = TheCorpus().folder / name;
    std::ofstream(file, std::ios::binary) << text;
    const std::u16string path = win::FromUtf8(file.string());
    double held = 0;
    for (auto _ : state) {
        // Read before the manager exists and again while it is still alive. The caller's text is
        // on the heap both times and cancels out. The subtraction is unsigned, so the second
        // reading must not be the lower one.
        const std::size_t before = HeapInUse();
        REGINI_MGR::CIniMgr ini;
        if (ini.Load_File(path) != 0) state.SkipWithError("load failed");
        held = static_cast<double>(HeapInUse() - before);
    }
    fs::remove(file);
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["held_per_file_byte"] = held / static_cast<double>(text.size());
}

void BM_CIniMgr_HeldMemory_MillionLines(benchmark::State& state) {
    std::string text;
    // This is 54,525,952 bytes, room for the 50,000,000 at which the loop stops and the line that
    // crosses it, so the text does not reallocate while it grows.
    text.reserve(52u << 20);
    for (int i = 0; text.size() < 50'000'000; ++i) {
        if (i % 1000 == 0) text += "[Section" + std::to_string(i / 1000) + "]\r\n";
        text += "Key_" + std::to_string(i) + "=value of line " + std::to_string(i) + ", and more\r\n";
    }
    HeldMemory(state, text, "MillionLines.ini");
}
// One pass is enough for a heap figure, and a fixed count stops the library from repeating the 50
// MB load to settle its timing.
BENCHMARK(BM_CIniMgr_HeldMemory_MillionLines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CIniMgr_HeldMemory_OneValue(benchmark::State& state) {
    HeldMemory(state, "[S]\r\nbig=" + std::string(50'000'000, 'v') + "\r\n", "OneValue.ini");
}
BENCHMARK(BM_CIniMgr_HeldMemory_OneValue)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
