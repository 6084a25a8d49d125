// The surround's filter-driver payloads, little-endian.
#pragma once

#include "shared/device/payload_writer.h"

namespace SURROUND_MGR {

inline constexpr std::size_t POSITION_BLOCK_SIZE = 68;
inline constexpr std::size_t ECHO_BLOCK_SIZE = 8;

// u32 0, the eight distances, the eight angles (radians), by speaker index.
PAYLOAD::_PAYLOAD Build_PositionBlock(const float distance[8], const float angle[8]);
// u32 0, then the echo value.
PAYLOAD::_PAYLOAD Build_EchoBlock(int echoValue);

}  // namespace SURROUND_MGR
