// Two processes drive one chip through their own facades at once: the HID
// mutex keeps every register transaction (read, then write back) whole.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "shared/device/usb_q4xx_mgr.h"
#include "tests/shared/device/device_fixture.h"

namespace {

using namespace velquin::test;
using USBQ4XX_MGR::CUsbQ4xxMgr;

constexpr int kRounds = 60;  // 2 x 60 x 4 reports fit the chip's log of 512

class TwoProcesses : public DeviceTest {};

TEST_F(TwoProcesses, ReadModifyWriteSequencesNeverInterleave) {
    PlugShape(5);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    auto child = [&](bool equaliser) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        char c = 0;
        if (read(start[0], &c, 1) != 1) _exit(3);
        CUsbQ4xxMgr m;
        const _REPORT_FORMAT f = _5BYTE_REPORT;
        for (int i = 0; i < kRounds; ++i) {
            const int r = equaliser ? (i % 2 ? m.EQ_Config_End(kVid, sim::kProductId5, &f)
                                             : m.EQ_Config(kVid, sim::kProductId5, &f))
                                    : m.LED_Set_Reg410Bit3(kVid, sim::kProductId5, 1 - i % 2, &f);
            if (r != 0) _exit(1);
        }
        _exit(0);
    };
    const pid_t a = child(true), b = child(false);
    const char go[2] = {'g', 'g'};
    ASSERT_EQ(write(start[1], go, 2), 2);
    for (pid_t p : {a, b}) {
        int status = 0;
        ASSERT_EQ(waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(start[0]);
    close(start[1]);

    // Each transaction is four reports: set address, input, set address, data.
    const auto log = machine.ReportLog(kVid, sim::kProductId5);
    ASSERT_EQ(log.size(), std::size_t(2 * kRounds * 4));
    int equaliser = 0, lighting = 0;
    for (std::size_t i = 0; i < log.size(); i += 4) {
        const auto& first = log[i].bytes;
        ASSERT_EQ(log[i].direction, 0);
        ASSERT_EQ(first[4], 0x10) << "transaction " << i / 4 << " does not start with its address";
        ASSERT_EQ(log[i + 1].direction, 1) << i;
        ASSERT_EQ(log[i + 2].bytes, first) << "another address came in between at report " << i + 2;
        ASSERT_EQ(log[i + 3].bytes[4], 0x20) << i + 3;
        const unsigned address = first[2] | first[3] << 8;
        if (address == 0x100) ++equaliser;
        else if (address == 0x410) ++lighting;
    }
    EXPECT_EQ(equaliser, kRounds);
    EXPECT_EQ(lighting, kRounds);
    // The last writes of each process stand.
    EXPECT_EQ(machine.ReadRegister(kVid, sim::kProductId5, 0x100), 0x00);
    EXPECT_EQ(machine.ReadRegister(kVid, sim::kProductId5, 0x410), 0x00);
}

}  // namespace
