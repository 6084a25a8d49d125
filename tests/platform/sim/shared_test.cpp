#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>

#include "tests/support/desktop.h"
#include "tests/support/sim_device.h"
#include "tests/support/sim_reports.h"

namespace {

using namespace velquin::test;

class SharedMachine : public SimDeviceTest {};

// Two processes drive one simulated device at once, each with the machine
// opened on its own (a started program, not a fork sharing our open files):
// every report of both is one whole step of the chip, none is lost.
TEST_F(SharedMachine, TwoProcessesSeeOneMachine) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId8, {.shape = 8}));
    constexpr int kWrites = 4000;
    HANDLE h = OpenHid(sim::kVendorId, sim::kProductId8);
    ASSERT_NE(h, nullptr);
    Program writer;
    ASSERT_TRUE(writer.Start({SIM_WRITER, "0x3000", std::to_string(kWrites), "0"}, (Root() / "writer.err").string()));
    // Both start writing together, once the writer has its own handle.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Root() / "writer-ready") || writer.Exited(); }))
        << writer.Err();
    std::ofstream(Root() / "go");
    for (int i = 0; i < kWrites; ++i) ASSERT_TRUE(WriteRegister(h, 8, std::uint16_t(0x4000 + i), std::uint8_t(i + 1)));
    ASSERT_EQ(writer.WaitExit(), 0) << writer.Err();
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId8, std::uint16_t(0x3000 + i)), std::uint8_t(i));
        EXPECT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId8, std::uint16_t(0x4000 + i)), std::uint8_t(i + 1));
    }
    EXPECT_EQ(machine.ReportCount(sim::kVendorId, sim::kProductId8).reportsOut, 2u * kWrites);
    // The device the writer plugged is seen here.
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

// A process keeps each state file open between reports: a file removed since
// (another process's reset) is no device, and one made anew under the name
// (another process's plug) is the new device, not the held one.
TEST_F(SharedMachine, RemovedOrRemadeStateFileIsSeenByAHoldingProcess) {
    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    ASSERT_TRUE(machine.WriteRegister(sim::kVendorId, sim::kProductId5, 0x2000, 0x5A));
    ASSERT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId5, 0x2000), 0x5A);
    ASSERT_TRUE(machine.Endpoints(sim::kVendorId, sim::kProductId5).has_value());
    const auto path = sim::DeviceFilePath(sim::kVendorId, sim::kProductId5);
    std::filesystem::remove(path);
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".ep"));
    EXPECT_FALSE(machine.ReadRegister(sim::kVendorId, sim::kProductId5, 0x2000).has_value());
    EXPECT_FALSE(machine.Endpoints(sim::kVendorId, sim::kProductId5).has_value());
    EXPECT_TRUE(EnumerateHidPaths().empty());

    ASSERT_TRUE(machine.Plug(sim::kVendorId, sim::kProductId5, {}));
    ASSERT_TRUE(machine.WriteRegister(sim::kVendorId, sim::kProductId5, 0x2000, 0x33));
    // Another process replaces the file whole, with a register of its own.
    const auto copy = path.string() + ".new";
    std::filesystem::copy_file(path, copy);
    {
        std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(offsetof(sim::DeviceState, registers) + 0x2000));
        f.put(char(0x77));
    }
    std::filesystem::rename(copy, path);
    EXPECT_EQ(machine.ReadRegister(sim::kVendorId, sim::kProductId5, 0x2000), 0x77);
    EXPECT_EQ(EnumerateHidPaths().size(), 1u);
}

}  // namespace
