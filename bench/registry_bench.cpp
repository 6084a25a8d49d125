#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/win/registry.h"

#include <sqlite3.h>

namespace {

// A machine of its own for the whole run, removed at exit.
struct BenchRoot {
    BenchRoot() {
        char pattern[] = "/tmp/velquin-registry-bench-XXXXXX";
        path = mkdtemp(pattern);
        setenv("VELQUIN_SYSTEM_ROOT", path.c_str(), 1);
    }
    ~BenchRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};
BenchRoot g_Root;

HKEY GroupKey() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group", 0, nullptr,
                    REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
}

const char16_t kEntry[] = u"VID_1234&PID_5678,Zm9vYmFyYmF6cXV4";

// Another process's hold on the write lock, as sqlite3's BEGIN EXCLUSIVE
// keeps it; false when it could not be taken.
struct OtherHold {
    OtherHold() {
        sqlite3_open_v2(win::RegistryPath().string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        held = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~OtherHold() {
        if (held) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    sqlite3* db = nullptr;
    bool held = false;
};

}  // namespace

// One committed value write, as the device-ID writer does per entry.
static void BM_SetValue(benchmark::State& state) {
    HKEY key = GroupKey();
    for (auto _ : state)
        benchmark::DoNotOptimize(RegSetValueExW(key, u"1", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(kEntry),
                                                sizeof kEntry));
    RegCloseKey(key);
}
BENCHMARK(BM_SetValue);

// One value read into the 2048-byte buffer of the device-ID reader.
static void BM_QueryValue(benchmark::State& state) {
    HKEY key = GroupKey();
    RegSetValueExW(key, u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(kEntry), sizeof kEntry);
    BYTE buffer[2048];
    for (auto _ : state) {
        DWORD size = sizeof buffer;
        benchmark::DoNotOptimize(RegQueryValueExW(key, u"1", nullptr, nullptr, buffer, &size));
    }
    RegCloseKey(key);
}
BENCHMARK(BM_QueryValue);

// Opening a four-level path in the 32-bit view and closing it again.
static void BM_OpenClose(benchmark::State& state) {
    RegCloseKey(GroupKey());
    for (auto _ : state) {
        HKEY key;
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\JQX AUDIO DeviceId Group", 0,
                      KEY_READ | KEY_WOW64_32KEY, &key);
        RegCloseKey(key);
    }
}
BENCHMARK(BM_OpenClose);

// A window's thread while another process holds the write lock (sqlite3's
// BEGIN EXCLUSIVE): a read goes on, a write gives up after the thread's
// wait. Both must stay well under the 100 ms a user action may wait.
static void BM_WindowThreadWhileHeld(benchmark::State& state) {
    HKEY key = GroupKey();
    RegSetValueExW(key, u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(kEntry), sizeof kEntry);
    OtherHold other;
    if (!other.held) {
        state.SkipWithError("the lock could not be taken");
        return;
    }
    win::SetRegistryWait(win::kWindowRegistryWaitMs);
    const bool write = state.range(0) != 0;
    BYTE buffer[2048];
    for (auto _ : state) {
        if (write) {
            benchmark::DoNotOptimize(
                RegSetValueExW(key, u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(kEntry), sizeof kEntry));
        } else {
            DWORD size = sizeof buffer;
            benchmark::DoNotOptimize(RegQueryValueExW(key, u"1", nullptr, nullptr, buffer, &size));
        }
    }
    win::SetRegistryWait(5000);
    RegCloseKey(key);
}
BENCHMARK(BM_WindowThreadWhileHeld)->Arg(0)->Arg(1)->ArgName("write")->Unit(benchmark::kMillisecond);

// A setup program's start while another process holds the write lock: its
// writes before the window (the device record, the device-ID group) share
// one wait of 5000 ms, so the busy notice comes after about 5 s however many
// of them there are (Arg: the number of writes).
static void BM_StartWritesWhileHeld(benchmark::State& state) {
    HKEY key = GroupKey();
    OtherHold other;
    if (!other.held) {
        state.SkipWithError("the lock could not be taken");
        return;
    }
    for (auto _ : state) {
        win::SetRegistryWaitBudget(5000);
        for (int64_t n = 0; n < state.range(0); ++n)
            benchmark::DoNotOptimize(
                RegSetValueExW(key, u"1", 0, REG_SZ, reinterpret_cast<const BYTE*>(kEntry), sizeof kEntry));
    }
    win::SetRegistryWait(5000);
    RegCloseKey(key);
}
BENCHMARK(BM_StartWritesWhileHeld)->Arg(1)->Arg(3)->ArgName("writes")->Iterations(1)->Unit(benchmark::kSecond);
