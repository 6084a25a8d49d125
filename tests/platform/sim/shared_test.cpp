#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/sim_device.h"
#include "tests/support/sim_reports.h"

namespace {

using namespace velquin::test;

class SharedMachine : public SimDeviceTest {};

// Two processes drive one simulated device at once: every report of both is
// one whole step of the chip, none is lost.
TEST_F(SharedMachine, TwoProcessesSeeOneMachine) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId8, {.shape = 8}));
    constexpr int kWrites = 150;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        win::hid::ResetBackendSelection();
        HANDLE h = OpenHid(sim::kVendorId, sim::kProductId8);
        bool ok = h != nullptr;
        for (int i = 0; ok && i < kWrites; ++i) ok = WriteRegister(h, 8, std::uint16_t(0x3000 + i), std::uint8_t(i));
        // The child also plugs a device that the parent must see.
        ok = ok && sim::Machine().Plug(sim::kVendorId, sim::kProductId4, {.shape = 4});
        ::_exit(ok ? 0 : 1);
    }
    HANDLE h = OpenHid(sim::kVendorId, sim::kProductId8);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < kWrites; ++i) ASSERT_TRUE(WriteRegister(h, 8, std::uint16_t(0x4000 + i), std::uint8_t(i + 1)));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId8, std::uint16_t(0x3000 + i)), std::uint8_t(i));
        EXPECT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId8, std::uint16_t(0x4000 + i)), std::uint8_t(i + 1));
    }
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, sim::kProductId8).reportsOut, 2u * kWrites);
    EXPECT_EQ(EnumerateHidPaths().size(), 2u);
    EXPECT_NE(OpenHid(sim::kVendorId, sim::kProductId4), nullptr);
    CloseHandle(h);
}

// Each test's machine is its own: a root without devices shows none.
TEST_F(SharedMachine, AnotherRootIsAnotherMachine) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    EXPECT_EQ(EnumerateHidPaths().size(), 1u);
    {
        ScopedSystemRoot other;
        EXPECT_TRUE(EnumerateHidPaths().empty());
        EXPECT_TRUE(machine.List().empty());
    }
    EXPECT_EQ(EnumerateHidPaths().size(), 1u);
}

// A state file that is not ours (another version, cut short) is no device.
TEST_F(SharedMachine, ForeignStateFilesAreIgnored) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    std::filesystem::resize_file(sim::DeviceFilePath(sim::kVendorId, sim::kProductId5), 100);
    EXPECT_TRUE(EnumerateHidPaths().empty());
    EXPECT_TRUE(machine.List().empty());
    EXPECT_FALSE(machine.Unplug(sim::kVendorId, sim::kProductId5));
    // Plugging again starts the device afresh.
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    EXPECT_EQ(EnumerateHidPaths().size(), 1u);
    EXPECT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId5, 0x7FF2), 0x80);
}

}  // namespace
