/*
 * Runs the command-line tool as a separate process and compares its exact output and exit status,
 * while the test process works on the same simulated devices through HID, setup and `machine`
 * calls. State under the common system root joins the two, so a change made on one side must show
 * on the other, even through a handle opened earlier. The expected exit status is 0 for success, 1
 * for a device or block that is not there and 2 for a bad command line.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/events.h"
#include "platform/win/setupapi.h"
#include "tests/support/device_state.h"
#include "tests/support/sim_device.h"
#include "tests/support/sim_reports.h"

namespace {

using namespace velquin::test;

// A status of -1 means the tool gave no exit code: it could not be started, or it did not end by
// exiting.
struct Result {
    int status = -1;
    std::string out;
};

// Runs the built tool; the test's system root reaches it through the environment.
Result Tool(const std::string& args) {
    Result r;
    // The shell splits `args` at spaces, and an empty string runs the tool without arguments.
    // Error output is dropped, so `out` holds standard output alone.
    std::string cmd = std::string(VELQUIN_SIM_TOOL) + " " + args + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Waits for the tool to end, so its changes are complete when this function returns. The
    // output is read to its end first; a tool blocked on a full pipe would never exit.
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class SimTool : public SimDeviceTest {};

TEST_F(SimTool, PlugListUnplugReset) {
    // Without options a plug gives chip 0x8012, shape 5, usage 000C:0001 and the filter, as the
    // list below shows.
    EXPECT_EQ(Tool("plug E1E5 5105").out, "plugged E1E5:5105 chip=0x8012 shape=5\n");
    // Ids are hex in either case, with or without 0x, and are printed in upper case.
    EXPECT_EQ(Tool("plug 0xe1e5 0x5108 --shape 8 --chip 0x8033 --usage 0001:0080 --no-filter").out,
              "plugged E1E5:5108 chip=0x8033 shape=8\n");
    EXPECT_EQ(Tool("list").out,
              "E1E5:5105 present chip=0x8012 shape=5 usage=000C:0001 filter=yes fault=none out=0 in=0 failed=0 blocks=0\n"
              "E1E5:5108 present chip=0x8033 shape=8 usage=0001:0080 filter=no fault=none out=0 in=0 failed=0 blocks=0\n");
    // The test process sees what the tool plugged, through the HID calls.
    EXPECT_EQ(EnumerateHidPaths().size(), 2u);
    EXPECT_EQ(Tool("unplug e1e5 5105").out, "unplugged E1E5:5105\n");
    EXPECT_EQ(EnumerateHidPaths().size(), 1u);
    // An unplugged device stays in the list as absent until a reset. The 18 characters compared
    // end just after the state word.
    EXPECT_EQ(Tool("list").out.substr(0, 18), "E1E5:5105 absent c");
    EXPECT_EQ(Tool("reset").out, "reset\n");
    EXPECT_EQ(Tool("list").out, "");
    EXPECT_TRUE(EnumerateHidPaths().empty());
}

// A plugged device is a node of the machine's device tree, which the setup
// programs' device steps work on; its state outlives an unplug.
TEST_F(SimTool, APluggedDeviceIsANodeOfTheDeviceTree) {
    const std::u16string node = u"USB\\VID_E1E5&PID_5105&MI_00\\1";
    ASSERT_EQ(Tool("plug E1E5 5105").status, 0);
    // True asks for present devices only; false, used after the unplug, includes absent ones.
    EXPECT_EQ(win::SetupDeviceInstances(true), std::vector<std::u16string>{node});
    std::vector<std::u16string> ids;
    ASSERT_TRUE(win::ReadSetupDeviceList(node, u"HardwareID", ids));
    EXPECT_EQ(ids, std::vector<std::u16string>{u"USB\\VID_E1E5&PID_5105&REV_0100&MI_00"});
    EXPECT_TRUE(win::SetupDeviceEnabled(node));
    // Disabled before the unplug, so that the next plug, made by another process, can show that
    // the setting was kept.
    win::SetSetupDeviceEnabled(node, false);
    ASSERT_EQ(Tool("unplug E1E5 5105").status, 0);
    EXPECT_TRUE(win::SetupDeviceInstances(true).empty());
    EXPECT_EQ(win::SetupDeviceInstances(false), std::vector<std::u16string>{node});
    ASSERT_EQ(Tool("plug E1E5 5105").status, 0);
    EXPECT_EQ(win::SetupDeviceInstances(true), std::vector<std::u16string>{node});
    EXPECT_FALSE(win::SetupDeviceEnabled(node));
    // A disabled device has no interface to open until it is enabled.
    EXPECT_TRUE(EnumerateHidPaths().empty());
    EXPECT_EQ(OpenHid(0xE1E5, 0x5105), nullptr);
    win::SetSetupDeviceEnabled(node, true);
    EXPECT_EQ(EnumerateHidPaths().size(), 1u);
    HANDLE h = OpenHid(0xE1E5, 0x5105);
    EXPECT_NE(h, nullptr);
    if (h) CloseHandle(h);
}

// A setup program that disables the device and enables it again, as its
// filter steps do, makes its interfaces go and come: a running program
// hears a removal and an arrival, as from an unplug and a plug. A state
// change that leaves it as it was tells nothing.
TEST_F(SimTool, ASetupProgramThatDisablesAndEnablesTheDeviceIsHeardAsAPlug) {
    ASSERT_EQ(Tool("plug E1E5 5105").status, 0);
    // Made after the plug, so that the plug's own arrival is not among the events it hands out.
    sim::PlugEventReader reader;
    ASSERT_TRUE(reader.Ok());
    // With no class given and DIGCF_ALLCLASSES set, the list covers present devices of every
    // class; the one plugged device is therefore at index 0.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    SP_DEVINFO_DATA device{};
    // The setup API needs the structure's size filled in before the call.
    device.cbSize = sizeof(device);
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));
    auto change = [&](DWORD state, DWORD scope) { ChangeDeviceState(set, &device, state, scope); };
    // Takes the events that came since the last call, so each check covers just the step before
    // it. A check left out would push its events into the next one.
    auto heard = [&] {
        std::vector<std::string> out;
        for (const sim::PlugEvent& e : reader.ReadNew())
            out.push_back(std::string(e.arrival ? "arrival " : "removal ") + std::to_string(e.vendorId) + ":" +
                          std::to_string(e.productId));
        return out;
    };
    // The ids are joined in decimal, as in `heard`: 0xE1E5 and 0x5105 give "57829:20741".
    const std::string device5105 = std::to_string(0xE1E5) + ":" + std::to_string(0x5105);
    change(DICS_DISABLE, DICS_FLAG_CONFIGSPECIFIC);
    EXPECT_EQ(heard(), std::vector<std::string>{"removal " + device5105});
    EXPECT_TRUE(EnumerateHidPaths().empty());
    // Enabled in both scopes: the first leaves it disabled.
    change(DICS_ENABLE, DICS_FLAG_GLOBAL);
    EXPECT_TRUE(heard().empty());
    change(DICS_ENABLE, DICS_FLAG_CONFIGSPECIFIC);
    EXPECT_EQ(heard(), std::vector<std::string>{"arrival " + device5105});
    EXPECT_EQ(EnumerateHidPaths().size(), 1u);
    // The device is enabled already, so nothing changes and no event may follow.
    change(DICS_ENABLE, DICS_FLAG_CONFIGSPECIFIC);
    EXPECT_TRUE(heard().empty());
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SimTool, RegistersAndTheReportLogOfTrafficFromAnotherProcess) {
    ASSERT_EQ(Tool("plug E1E5 5108 --shape 8").status, 0);
    HANDLE h = OpenHid(0xE1E5, 0x5108);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(Send(h, {1, 0x29, 0x01, 0x5A, 0, 0, 0, 0x81}));
    ASSERT_TRUE(Send(h, ReadRequest(8, 0x7FF2)));
    // The answer has to be fetched: it is the "in 1" and the last line of the log below.
    ASSERT_TRUE(Receive(h, 8));
    CloseHandle(h);
    // Addresses are hex even without 0x, and one register is read when no count is given.
    EXPECT_EQ(Tool("reg E1E5 5108 0129").out, "0x0129 0x5A\n");
    EXPECT_EQ(Tool("reg E1E5 5108 7FF2 2").out, "0x7FF2 0x80\n0x7FF3 0x12\n");
    EXPECT_EQ(Tool("dump E1E5 5108 0120 012F").out, "0120: 00 00 00 00 00 00 00 00 00 5A 00 00 00 00 00 00\n");
    // Without a range only rows holding a nonzero byte are printed: the written 0x5A and the chip
    // ID.
    EXPECT_EQ(Tool("dump E1E5 5108").out,
              "0120: 00 00 00 00 00 00 00 00 00 5A 00 00 00 00 00 00\n"
              "7FF0: 00 00 80 12 00 00 00 00 00 00 00 00 00 00 00 00\n");
    // The request counts as sent, which makes two out. The answer carries four registers from
    // 0x7FF2, 80 12 00 00, and ends in 0x84 for that count. The counters outlast the closed
    // handle.
    EXPECT_EQ(Tool("reports E1E5 5108 --log").out,
              "out 2\nin 1\nfailed 0\nblocks 0\nblocks-failed 0\nopens 1\n"
              "out 01 29 01 5A 00 00 00 81\n"
              "out 01 F2 7F 00 00 00 00 80\n"
              "in  01 F2 7F 80 12 00 00 84\n");
    EXPECT_EQ(Tool("set E1E5 5108 0x200 0x10").out, "0x0200 0x10\n");
    EXPECT_EQ(machine.ReadRegister(0xE1E5, 0x5108, 0x200), 0x10);
}

TEST_F(SimTool, LastControlBlockPerCode) {
    ASSERT_EQ(Tool("plug E1E5 5105").status, 0);
    // Before any block was sent the tool still prints a line, but its exit status is 1.
    EXPECT_EQ(Tool("block E1E5 5105 7").out, "no block for code 7\n");
    EXPECT_EQ(Tool("block E1E5 5105 7").status, 1);
    DWORD error = 0;
    HANDLE h = win::NewHandle(win::OpenDevicePath(u"\\\\.\\Class#Kavex&E1E5&5105", GENERIC_READ | GENERIC_WRITE, error));
    ASSERT_NE(h, nullptr);
    // The first byte is the code under which the tool finds the block. Marking the last byte, 285,
    // shows that the whole length is kept.
    std::uint8_t block[286] = {7, 0, 1};
    block[285] = 0xEE;
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(h, 0x08232800, block, 286, block, 286, &returned, nullptr));
    CloseHandle(h);
    Result r = Tool("block E1E5 5105 7");
    EXPECT_EQ(r.status, 0);
    std::string want = "block 7 count=1\n000: 07 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    EXPECT_EQ(r.out.substr(0, want.size()), want);
    // 285 is 0x11D, so the mark is the 14th byte of row 110, which is also the last: 286 = 17 * 16
    // + 14.
    EXPECT_NE(r.out.find("\n110: 00 00 00 00 00 00 00 00 00 00 00 00 00 EE\n"), std::string::npos);
    // One heading and 18 rows, the last of them short.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 18);
}

// The filter driver attaches while the device stays plugged, and leaves again.
TEST_F(SimTool, TheFilterDriverComesAndGoesWithoutAPlug) {
    ASSERT_EQ(Tool("plug E1E5 5105 --no-filter").status, 0);
    // Opens the name anew on each call, since the question is whether it can be opened at that
    // moment. The handle's value is only compared with null after the close.
    auto opens = [] {
        DWORD error = 0;
        HANDLE h = win::NewHandle(win::OpenDevicePath(u"\\\\.\\Class#Kavex&E1E5&5105", GENERIC_READ | GENERIC_WRITE, error));
        if (h) CloseHandle(h);
        return h != nullptr;
    };
    EXPECT_FALSE(opens());
    EXPECT_EQ(Tool("filter E1E5 5105 on").out, "filter E1E5:5105 on\n");
    EXPECT_NE(Tool("list").out.find(" filter=yes "), std::string::npos);
    EXPECT_TRUE(opens());
    EXPECT_EQ(Tool("filter E1E5 5105 off").out, "filter E1E5:5105 off\n");
    EXPECT_FALSE(opens());
    // A word other than on or off is a bad command line, 2; a device that was never plugged is 1.
    EXPECT_EQ(Tool("filter E1E5 5105 maybe").status, 2);
    EXPECT_EQ(Tool("filter E1E5 9999 on").status, 1);
}

TEST_F(SimTool, FaultsReachTheDevice) {
    ASSERT_EQ(Tool("plug E1E5 5104 --shape 4").status, 0);
    EXPECT_EQ(Tool("fault E1E5 5104 chip-id 0x7F10").out, "fault E1E5:5104 chip-id 0x7F10\n");
    HANDLE h = OpenHid(0xE1E5, 0x5104);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadRegister(h, 4, 0x7FF2), 0x7F);
    EXPECT_EQ(ReadRegister(h, 4, 0x7FF3), 0x10);
    EXPECT_EQ(Tool("fault E1E5 5104 fail-at 2").out, "fault E1E5:5104 fail-at 2\n");
    // Each register read took one report out and one in, hence 2 and 2. The list shows how many
    // reports are left until the failure.
    EXPECT_NE(Tool("list").out.find(" fault=fail-at 2 out=2 in=2 "), std::string::npos);
    EXPECT_TRUE(Send(h, ReadRequest(4, 0x10)));
    EXPECT_NE(Tool("list").out.find(" fault=fail-at 1 "), std::string::npos);
    // Receives count down as well: the send took the fault from 2 to 1, and this is the report
    // that fails.
    EXPECT_FALSE(Receive(h, 4));
    EXPECT_NE(Tool("list").out.find(" fault=none "), std::string::npos);
    EXPECT_EQ(Tool("fault E1E5 5104 no-answer").status, 0);
    // Unlike fail-at, no-answer stays in force until it is cleared with none.
    EXPECT_FALSE(Send(h, ReadRequest(4, 0x10)));
    EXPECT_EQ(Tool("fault E1E5 5104 none").out, "fault E1E5:5104 none\n");
    EXPECT_TRUE(Send(h, ReadRequest(4, 0x10)));
    // Failed reports are counted in their direction too: two register reads and three sends give 5
    // out, two answers and the failed Receive 3 in.
    EXPECT_EQ(Tool("reports E1E5 5104").out, "out 5\nin 3\nfailed 2\nblocks 0\nblocks-failed 0\nopens 1\n");
    CloseHandle(h);
}

TEST_F(SimTool, PinsAndLightingController) {
    ASSERT_EQ(Tool("plug E1E5 5104 --shape 4").status, 0);
    EXPECT_EQ(Tool("i2c-busy E1E5 5104 3").out, "i2c-busy E1E5:5104 3\n");
    HANDLE h = OpenHid(0xE1E5, 0x5104);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(Send(h, {1, 0x00, 0x04, 0xBA}));
    // One report sets both halves: 0x04 is the mode of pin 2, and the 0x0A in 0xBA adds mode and
    // level of pin 9.
    EXPECT_EQ(Tool("gpio E1E5 5104").out, "mode 0x204\nvalue 0x200\n");
    // 0x0B must come last, as it starts the transfer with what the other registers hold by then.
    for (auto [a, v] : {std::pair{0x110, 0x50}, {0x08, 0x06}, {0x09, 0x03}, {0x0B, 0xE1}})
        ASSERT_TRUE(WriteRegister(h, 4, std::uint16_t(a), std::uint8_t(v)));
    // The first of three busy reads. The controller shows the byte below all the same, while two
    // are still to come.
    EXPECT_EQ(ReadRegister(h, 4, 0x0B), 0x80);
    EXPECT_EQ(Tool("mcu E1E5 5104").out,
              "slave 0x50\nwrites 1\nsaves 0\nA0: 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n");
    // No save command was sent, so no saved row is printed; slave and counters are the same in
    // both views.
    EXPECT_EQ(Tool("mcu E1E5 5104 --saved").out, "slave 0x50\nwrites 1\nsaves 0\n");
    CloseHandle(h);
}

TEST_F(SimTool, BadCommandLinesAndMissingDevices) {
    // The device is there, so a 2 below comes from the command line and not from a missing device.
    ASSERT_EQ(Tool("plug E1E5 5105").status, 0);
    // Among them are a shape other than 4, 5 or 8, an id that is not hex, the address 0x10000, one
    // past 16 bits, and a dump range that ends before it starts.
    const char* usage[] = {"", "bogus", "plug E1E5", "plug E1E5 5105 --shape 6", "plug G1E5 5105",
                           "plug E1E5 5105 --chip", "reg E1E5 5105", "reg E1E5 5105 10000",
                           "fault E1E5 5105 chip-id", "fault E1E5 5105 fail-at 0", "fault E1E5 5105 melt",
                           "dump E1E5 5105 0200 0100", "list extra", "reports E1E5 5105 --loud"};
    for (const char* args : usage) EXPECT_EQ(Tool(args).status, 2) << args;
    // Well-formed commands for a product that was never plugged: these get as far as the lookup
    // and exit with 1.
    for (const char* args : {"unplug E1E5 9999", "reg E1E5 9999 0", "block E1E5 9999 1", "fault E1E5 9999 none"})
        EXPECT_EQ(Tool(args).status, 1) << args;
}

}  // namespace
