#include "platform/sim/chip.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace sim {
namespace {

// Byte by byte: GCC 12 at -O3 takes a range insert into a vector that may be
// empty for an overflow (-Wstringop-overflow), which it is not.
void Put(std::vector<std::uint8_t>& d, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) d.push_back(b);
}

void PutUsagePage(std::vector<std::uint8_t>& d, std::uint16_t page) {
    if (page <= 0xFF) Put(d, {0x05, std::uint8_t(page)});
    else Put(d, {0x06, std::uint8_t(page & 0xFF), std::uint8_t(page >> 8)});
}

void PutUsage(std::vector<std::uint8_t>& d, std::uint16_t usage) {
    if (usage <= 0xFF) Put(d, {0x09, std::uint8_t(usage)});
    else Put(d, {0x0A, std::uint8_t(usage & 0xFF), std::uint8_t(usage >> 8)});
}

// A pin report: `values` and `modes` carry pins 0-7, `ext` (0x30 base) the
// value bits of pins 8 and 9 in bits 0-1 and their mode bits in bits 2-3.
void GpioReport(DeviceState& s, std::uint8_t values, std::uint8_t modes, std::uint8_t ext) {
    // The mode report is the value report with every value bit clear; such a
    // report leaves the levels alone (a value report clearing every pin at
    // once reads the same and is taken as a mode report).
    bool modeOnly = values == 0 && (ext & 0x03) == 0;
    s.gpioMode = std::uint16_t(modes | ((ext & 0x04) ? 0x100 : 0) | ((ext & 0x08) ? 0x200 : 0));
    if (!modeOnly) s.gpioValue = std::uint16_t(values | ((ext & 0x01) ? 0x100 : 0) | ((ext & 0x02) ? 0x200 : 0));
}

// Start of an I2C step: the master sends the data register(s) to the target
// address rebuilt from the control register and the start value.
void I2cStart(DeviceState& s, std::uint8_t start) {
    const std::uint8_t control = s.registers[kI2cControl];
    const bool byteMode = control & 0x04;
    std::uint8_t target = byteMode ? std::uint8_t(((control & 0x03) << 6) | (start & 0x3F))
                                   : std::uint8_t(((control & 0x01) << 7) | ((start & 0x3F) << 1));
    s.mcuLastSlave = s.registers[kI2cSlaveAddress];
    s.mcu[target] = s.registers[kI2cData1];
    s.mcuLastTarget = target;
    if (!byteMode) s.mcu[std::uint8_t(target + 1)] = s.registers[kI2cData2];
    ++s.mcuWrites;
    if (byteMode && target == kMcuSaveTarget && s.registers[kI2cData1] == 1) {
        std::memcpy(s.mcuSaved, s.mcu, sizeof s.mcu);
        ++s.mcuSaves;
    }
    s.i2cBusyLeft = s.i2cBusyReads;
}

void WriteRegister(DeviceState& s, std::uint16_t address, std::uint8_t value) {
    s.registers[address] = value;
    if (address == kI2cStartStatus && (value & 0xC0) == 0xC0) I2cStart(s, value);
}

std::uint8_t ReadRegister(DeviceState& s, std::uint16_t address) {
    if (address == kI2cStartStatus) {
        if (s.fault == std::uint8_t(Fault::I2cStuck)) return 0x80;
        if (s.i2cBusyLeft) {
            --s.i2cBusyLeft;
            return 0x80;
        }
        return 0x00;
    }
    return PeekRegister(s, address);
}

}  // namespace

bool ValidShape(int shape) { return shape == 4 || shape == 5 || shape == 8; }
std::uint8_t ShapeReportId(int shape) { return shape == 5 ? 0 : 1; }
std::size_t ShapeLength(int shape) { return std::size_t(shape); }

std::vector<std::uint8_t> ChipReportDescriptor(int shape, std::uint16_t usagePage, std::uint16_t usage) {
    std::vector<std::uint8_t> d;
    PutUsagePage(d, usagePage);
    PutUsage(d, usage);
    Put(d, {0xA1, 0x01});  // Collection (Application)
    if (ShapeReportId(shape)) Put(d, {0x85, ShapeReportId(shape)});
    const std::uint8_t count = std::uint8_t(ShapeLength(shape) - 1);
    Put(d, {
        0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
        0x09, 0x01,        // Usage (1)
        0x15, 0x00,        // Logical Minimum (0)
        0x26, 0xFF, 0x00,  // Logical Maximum (255)
        0x75, 0x08,        // Report Size (8)
        0x95, count,       // Report Count
        0x81, 0x02,        // Input (Data, Variable, Absolute)
        0x09, 0x02,        // Usage (2)
        0x91, 0x02,        // Output (Data, Variable, Absolute)
        0xC0,              // End Collection
    });
    return d;
}

void PowerUp(DeviceState& s) {
    std::memset(s.registers, 0, sizeof s.registers);
    s.registers[kChipIdHigh] = std::uint8_t(s.chipId >> 8);
    s.registers[kChipIdLow] = std::uint8_t(s.chipId & 0xFF);
    s.address = 0;
    s.gpioMode = s.gpioValue = 0;
    s.i2cBusyLeft = 0;
    std::memcpy(s.mcu, s.mcuSaved, sizeof s.mcu);
}

std::uint8_t PeekRegister(const DeviceState& s, std::uint16_t address) {
    if (s.fault == std::uint8_t(Fault::ChipId)) {
        if (address == kChipIdHigh) return std::uint8_t(s.faultChipId >> 8);
        if (address == kChipIdLow) return std::uint8_t(s.faultChipId & 0xFF);
    }
    if (address == kI2cStartStatus) return (s.fault == std::uint8_t(Fault::I2cStuck) || s.i2cBusyLeft) ? 0x80 : 0x00;
    return s.registers[address];
}

void ChipOutput(DeviceState& s, std::span<const std::uint8_t> r) {
    const std::size_t n = std::min(r.size(), ShapeLength(s.shape));
    std::uint8_t b[8] = {};
    std::memcpy(b, r.data(), std::min<std::size_t>(n, 8));
    switch (s.shape) {
        case 4:  // ID, lo, hi, 0x90 | ID, d0, 0x01, 0xA0 | ID, values, modes, 0xB0 + ext
            if (b[3] == 0x90) s.address = std::uint16_t(b[1] | (b[2] << 8));
            else if (b[3] == 0xA0) WriteRegister(s, s.address, b[1]);
            else if (b[3] >= 0xB0) GpioReport(s, b[1], b[2], std::uint8_t(b[3] - 0x80));
            break;
        case 5:  // 0, 0x60, lo, hi, 0x10 | 0, 0x60, d0, 0x01, 0x20 | 0, 0x60, values, modes, 0x30 + ext
            if (b[1] != 0x60) break;
            if (b[4] == 0x10) s.address = std::uint16_t(b[2] | (b[3] << 8));
            else if (b[4] == 0x20) WriteRegister(s, s.address, b[2]);
            else if (b[4] >= 0x30 && b[4] <= 0x3F) GpioReport(s, b[2], b[3], b[4]);
            break;
        case 8: {  // ID, lo, hi, d0..d3, 0x80 | n
            const std::uint8_t last = b[7];
            if (last == 0xB0) {
                GpioReport(s, b[1], b[2], b[3]);
            } else if (last == 0x80 && b[3] >= 0x30) {  // pin modes: ID, 0, modes, ext, 0, 0, 0, 0x80
                GpioReport(s, 0, b[2], std::uint8_t(b[3] & ~0x03));
            } else if (last & 0x80) {
                const std::uint16_t a = std::uint16_t(b[1] | (b[2] << 8));
                s.address = a;
                const int count = std::min(last & 0x7F, 4);
                for (int i = 0; i < count; ++i) WriteRegister(s, std::uint16_t(a + i), b[3 + i]);
            }
            break;
        }
        default:
            break;
    }
}

std::vector<std::uint8_t> ChipInput(DeviceState& s, std::uint8_t reportId) {
    std::vector<std::uint8_t> r(ShapeLength(s.shape), 0);
    r[0] = reportId;
    const std::uint16_t a = s.address;
    switch (s.shape) {
        case 4:
            r[1] = ReadRegister(s, a);
            break;
        case 5:
            r[1] = 0x60;
            r[2] = ReadRegister(s, a);
            break;
        case 8:
            r[1] = std::uint8_t(a & 0xFF);
            r[2] = std::uint8_t(a >> 8);
            // Only the addressed register is read; the next three ride along
            // without the side effect of a status read.
            r[3] = ReadRegister(s, a);
            for (int i = 1; i < 4; ++i) r[3 + i] = PeekRegister(s, std::uint16_t(a + i));
            r[7] = 0x84;
            break;
        default:
            break;
    }
    return r;
}

}  // namespace sim
