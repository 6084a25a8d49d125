/*
 * Appends fixed-width values to a byte vector, lowest byte first; the signed 32-bit and float
 * writers reinterpret their bits and rely on Put_U32 for the order.
 */
#include "shared/device/payload_writer.h"

#include <bit>

namespace PAYLOAD {

void Put_U32(_PAYLOAD& payload, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) payload.push_back(std::uint8_t(value >> shift));
}

void Put_S32(_PAYLOAD& payload, std::int32_t value) { Put_U32(payload, std::uint32_t(value)); }

void Put_S16(_PAYLOAD& payload, std::int32_t value) {
    // Going through unsigned makes the narrowing plain modulo 65536: -2 is stored as FE FF, and
    // 70000 wraps to 4464, stored as 70 11.
    const auto bits = std::uint16_t(std::uint32_t(value));
    payload.push_back(std::uint8_t(bits));
    payload.push_back(std::uint8_t(bits >> 8));
}

void Put_F32(_PAYLOAD& payload, float value) {
    static_assert(sizeof(float) == 4);
    Put_U32(payload, std::bit_cast<std::uint32_t>(value));
}

void Put_F32s(_PAYLOAD& payload, std::span<const float> values, std::size_t slots) {
    for (std::size_t i = 0; i < slots; ++i) Put_F32(payload, i < values.size() ? values[i] : 0.0f);
}

}  // namespace PAYLOAD
