// Little-endian payloads for the filter driver's command block: each writer
// appends one value to the payload, so a feature builds its block field by
// field in the order the driver reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace PAYLOAD {

using _PAYLOAD = std::vector<std::uint8_t>;

void Put_U32(_PAYLOAD& payload, std::uint32_t value);
// Two's complement, so a negative value keeps its bit pattern.
void Put_S32(_PAYLOAD& payload, std::int32_t value);
// The low 16 bits of the value, two's complement.
void Put_S16(_PAYLOAD& payload, std::int32_t value);
// IEEE 754 single precision.
void Put_F32(_PAYLOAD& payload, float value);
// The values in order, then zero floats up to slots values in all; values
// past slots are not written.
void Put_F32s(_PAYLOAD& payload, std::span<const float> values, std::size_t slots);

}  // namespace PAYLOAD
