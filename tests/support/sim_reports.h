// Register reports of the chip's three layouts, built byte by byte for tests
// that drive the simulated chip through the HID calls.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/hid.h"

namespace velquin::test {

using Report = std::vector<std::uint8_t>;

// The shape is the report's length in bytes: 8, 4, or otherwise 5. Writing 0x56 to 0x1234 takes
// one report in shape 8, {1, 34, 12, 56, 0, 0, 0, 81} in hexadecimal, but two in the others, the
// address before the value.
inline std::vector<Report> WriteReports(int shape, std::uint16_t a, std::uint8_t v) {
    const std::uint8_t lo = a & 0xFF, hi = a >> 8;
    if (shape == 8) return {{1, lo, hi, v, 0, 0, 0, 0x81}};
    if (shape == 4) return {{1, lo, hi, 0x90}, {1, v, 0x01, 0xA0}};
    return {{0, 0x60, lo, hi, 0x10}, {0, 0x60, v, 0x01, 0x20}};
}

// In shapes 4 and 5 this equals the first report of a write; in shape 8 the last byte tells them
// apart.
inline Report ReadRequest(int shape, std::uint16_t a) {
    const std::uint8_t lo = a & 0xFF, hi = a >> 8;
    if (shape == 8) return {1, lo, hi, 0, 0, 0, 0, 0x80};
    if (shape == 4) return {1, lo, hi, 0x90};
    return {0, 0x60, lo, hi, 0x10};
}

inline bool Send(HANDLE h, Report r) { return HidD_SetOutputReport(h, r.data(), ULONG(r.size())); }

inline std::optional<Report> Receive(HANDLE h, int shape) {
    Report r(std::size_t(shape), 0);
    // The call expects the report ID in the first byte.
    r[0] = shape == 5 ? 0 : 1;
    if (!HidD_GetInputReport(h, r.data(), ULONG(r.size()))) return std::nullopt;
    return r;
}

// Stops at the first failure, so the address may have gone out without its value.
inline bool WriteRegister(HANDLE h, int shape, std::uint16_t a, std::uint8_t v) {
    for (auto& r : WriteReports(shape, a, v))
        if (!Send(h, r)) return false;
    return true;
}

inline std::optional<std::uint8_t> ReadRegister(HANDLE h, int shape, std::uint16_t a) {
    if (!Send(h, ReadRequest(shape, a))) return std::nullopt;
    auto r = Receive(h, shape);
    if (!r) return std::nullopt;
    // The value's place in the answer depends on the layout.
    return (*r)[shape == 4 ? 1 : shape == 8 ? 3 : 2];
}

}  // namespace velquin::test
