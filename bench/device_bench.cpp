// The device facade on the simulated chip: a register write and read-back
// round trip, and the chip-identity probe, per report shape. The probe of the
// 8-byte shape runs after the 5- and 4-byte probes have failed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/sim/machine.h"
#include "platform/win/hid_backend.h"
#include "shared/device/usb_q4xx_mgr.h"

namespace {

// A machine of its own for the whole run, removed at exit, with one device of
// each shape plugged.
struct BenchMachine {
    BenchMachine() {
        char pattern[] = "/tmp/velquin-device-bench-XXXXXX";
        path = mkdtemp(pattern);
        setenv("VELQUIN_SYSTEM_ROOT", path.c_str(), 1);
        setenv("VELQUIN_DEVICE", "sim", 1);
        win::hid::ResetBackendSelection();
        sim::Machine m;
        for (int shape : {4, 5, 8}) {
            sim::PlugOptions o;
            o.shape = shape;
            m.Plug(sim::kVendorId, Product(shape), o);
        }
    }
    ~BenchMachine() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    static WORD Product(int shape) {
        return shape == 4 ? sim::kProductId4 : shape == 8 ? sim::kProductId8 : sim::kProductId5;
    }
    std::string path;
};
BenchMachine g_Machine;

USBQ4XX_MGR::CUsbQ4xxMgr& Facade() {
    static USBQ4XX_MGR::CUsbQ4xxMgr facade;
    return facade;
}

}  // namespace

static void BM_RegisterRoundTrip(benchmark::State& state) {
    const int shape = int(state.range(0));
    const WORD pid = BenchMachine::Product(shape);
    WORD chip = 0;
    _REPORT_FORMAT f{};
    if (Facade().GetChipInformation(sim::kVendorId, pid, &chip, &f) != 0) {
        state.SkipWithError("no chip");
        return;
    }
    BYTE value = 0;
    for (auto _ : state) {
        // One register read and its write back, under the HID lock.
        if (Facade().LED_Set_Reg410Bit3(sim::kVendorId, pid, value++ & 1, &f) != 0) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
}
BENCHMARK(BM_RegisterRoundTrip)->Arg(4)->Arg(5)->Arg(8)->Unit(benchmark::kMicrosecond);

static void BM_ChipIdentityProbe(benchmark::State& state) {
    const WORD pid = BenchMachine::Product(int(state.range(0)));
    for (auto _ : state) {
        WORD chip = 0;
        _REPORT_FORMAT f{};
        if (Facade().GetChipInformation(sim::kVendorId, pid, &chip, &f) != 0) {
            state.SkipWithError("no chip");
            break;
        }
        benchmark::DoNotOptimize(chip);
    }
}
BENCHMARK(BM_ChipIdentityProbe)->Arg(5)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
