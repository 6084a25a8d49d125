// The second process of the shared-machine tests: a program of its own that
// opens the simulated machine itself, as the app and the tool do.
//   sim_writer BASE COUNT OFFSET
// waits until "$VELQUIN_SYSTEM_ROOT/go" exists (so that both processes write
// at once), writes register BASE+i = i+OFFSET through the HID calls for i <
// COUNT on device E1E5 of the 8-byte shape, then plugs the 4-byte one.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/sim_device.h"
#include "tests/support/sim_reports.h"

int main(int argc, char** argv) {
    using namespace velquin::test;
    const char* root = std::getenv("VELQUIN_SYSTEM_ROOT");
    if (argc != 4 || !root) return 2;
    const auto base = std::uint16_t(std::strtoul(argv[1], nullptr, 0));
    const int count = std::atoi(argv[2]);
    const int offset = std::atoi(argv[3]);
    HANDLE h = OpenHid(sim::kVendorId, sim::kProductId8);
    if (!h) return 3;
    std::ofstream(std::filesystem::path(root) / "writer-ready");
    while (!std::filesystem::exists(std::filesystem::path(root) / "go")) ::usleep(1000);
    for (int i = 0; i < count; ++i)
        if (!WriteRegister(h, 8, std::uint16_t(base + i), std::uint8_t(i + offset))) return 4;
    CloseHandle(h);
    return sim::Machine().Plug(sim::kVendorId, sim::kProductId4, {.shape = 4}) ? 0 : 5;
}
