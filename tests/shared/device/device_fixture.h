// Tests of the device layer on the simulated machine: a fresh root per test,
// VELQUIN_DEVICE=sim, and the chip's report log decoded into register steps.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "shared/device/usb_hid_mgr.h"
#include "tests/support/sim_device.h"

namespace velquin::test {

inline constexpr WORD kVid = sim::kVendorId;

inline WORD ProductOf(int shape) {
    return shape == 4 ? sim::kProductId4 : shape == 8 ? sim::kProductId8 : sim::kProductId5;
}

inline _REPORT_FORMAT FormatOf(int shape) {
    return shape == 4 ? _4BYTE_REPORT : shape == 8 ? _8BYTE_REPORT : _5BYTE_REPORT;
}

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        s += b;
    }
    return s;
}

// The reports of the log as hex lines, ">" out and "<" in.
inline std::vector<std::string> RawLog(const sim::Machine& m, WORD vid, WORD pid) {
    std::vector<std::string> lines;
    for (const auto& r : m.ReportLog(vid, pid)) lines.push_back((r.direction ? "< " : "> ") + Hex(r.bytes));
    return lines;
}

// The log read as register steps of the chip's layout: "W 0100=04" a write,
// "R 0100=00" a read with what came back, "G ..." a pin
// report with its bytes after the ID, "E" the empty report.
inline std::vector<std::string> RegisterSteps(const sim::Machine& m, WORD vid, WORD pid, int shape) {
    std::vector<std::string> steps;
    unsigned address = 0;
    char b[64];
    for (const auto& r : m.ReportLog(vid, pid)) {
        const auto& x = r.bytes;
        if (r.direction == 1) {
            const unsigned v = shape == 4 ? x[1] : shape == 8 ? x[3] : x[2];
            std::snprintf(b, sizeof b, "R %04X=%02X", address, v);
            steps.push_back(b);
            continue;
        }
        bool allZero = true;
        for (std::size_t i = 1; i < x.size(); ++i) allZero = allZero && x[i] == 0;
        if (allZero) {
            steps.push_back("E");
            continue;
        }
        if (shape == 4) {
            if (x[3] == 0x90) address = x[1] | x[2] << 8;
            else if (x[3] == 0xA0) std::snprintf(b, sizeof b, "W %04X=%02X", address, x[1]), steps.push_back(b);
            else std::snprintf(b, sizeof b, "G %02X %02X %02X", x[1], x[2], x[3]), steps.push_back(b);
        } else if (shape == 8) {
            if (x[7] == 0x80 && x[3] == 0) address = x[1] | x[2] << 8;
            else if (x[7] == 0xB0 || (x[7] == 0x80 && x[3] >= 0x30))
                std::snprintf(b, sizeof b, "G %02X %02X %02X %02X", x[1], x[2], x[3], x[7]), steps.push_back(b);
            else {
                address = x[1] | x[2] << 8;
                const int n = x[7] & 0x7F;
                for (int i = 0; i < n && i < 4; ++i)
                    std::snprintf(b, sizeof b, "W %04X=%02X", address + i, x[3 + i]), steps.push_back(b);
            }
        } else {
            if (x[4] == 0x10) address = x[2] | x[3] << 8;
            else if (x[4] == 0x20) std::snprintf(b, sizeof b, "W %04X=%02X", address, x[2]), steps.push_back(b);
            else std::snprintf(b, sizeof b, "G %02X %02X %02X", x[2], x[3], x[4]), steps.push_back(b);
        }
    }
    return steps;
}

class DeviceTest : public SimDeviceTest {
protected:
    // Plugs the shape's device with a chip of the family and a clean log.
    void PlugShape(int shape, WORD chipId = sim::kDefaultChipId) {
        sim::PlugOptions o;
        o.shape = shape;
        o.chipId = chipId;
        ASSERT_TRUE(machine.Plug(kVid, ProductOf(shape), o));
    }
    void FailAt(WORD pid, std::uint32_t n) {
        sim::FaultSpec f;
        f.kind = sim::Fault::FailAt;
        f.n = n;
        ASSERT_TRUE(machine.InjectFault(kVid, pid, f));
    }
    void Fault(WORD pid, sim::Fault kind) {
        sim::FaultSpec f;
        f.kind = kind;
        ASSERT_TRUE(machine.InjectFault(kVid, pid, f));
    }
    sim::Counters Count(WORD pid) const { return machine.ReportCount(kVid, pid); }
    void ClearLog(WORD pid) { machine.ClearReportLog(kVid, pid); }
};

}  // namespace velquin::test
