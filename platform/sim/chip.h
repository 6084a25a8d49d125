// The simulated Q4xx chip: its HID report descriptor per report shape, its
// answers to the register, GPIO and I2C-master reports, and the lighting
// controller on its I2C bus. Plain functions over a DeviceState.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sim/state.h"

namespace sim {

// Register addresses the chip gives a meaning to.
inline constexpr std::uint16_t kChipIdHigh = 0x7FF2;
inline constexpr std::uint16_t kChipIdLow = 0x7FF3;
inline constexpr std::uint16_t kI2cControl = 0x08;
inline constexpr std::uint16_t kI2cData1 = 0x09;
inline constexpr std::uint16_t kI2cData2 = 0x0A;
inline constexpr std::uint16_t kI2cStartStatus = 0x0B;
inline constexpr std::uint16_t kI2cSlaveSelect = 0x100;
inline constexpr std::uint16_t kI2cSlaveAddress = 0x110;
// The lighting controller's save command: target 0xF7, data 1.
inline constexpr std::uint8_t kMcuSaveTarget = 0xF7;

bool ValidShape(int shape);
std::uint8_t ShapeReportId(int shape);  // 0 for the 5-byte shape, else 1
// Report length, report-ID byte included.
std::size_t ShapeLength(int shape);

// A vendor collection under the given top-level usage: one input and one
// output value field of 8-bit bytes, with report ID 1 for the 4- and 8-byte
// shapes and none for the 5-byte shape.
std::vector<std::uint8_t> ChipReportDescriptor(int shape, std::uint16_t usagePage, std::uint16_t usage);

// Power-on state: registers zero but the chip ID, pointer and pins cleared,
// the lighting controller loaded from what it saved.
void PowerUp(DeviceState& s);

// One output report (ID byte first, the shape's length) as the chip takes it.
void ChipOutput(DeviceState& s, std::span<const std::uint8_t> report);
// The chip's input report for `reportId`, the shape's length.
std::vector<std::uint8_t> ChipInput(DeviceState& s, std::uint8_t reportId);

// A register as the host would read it (chip-ID fault and I2C status
// included), without the side effect of a status read.
std::uint8_t PeekRegister(const DeviceState& s, std::uint16_t address);

}  // namespace sim
