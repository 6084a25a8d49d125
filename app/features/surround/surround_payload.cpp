/*
 * Serialises the surround's two driver payloads, each opening with a zero u32: the position block
 * takes 4 + 8 * 4 + 8 * 4 = 68 bytes, the echo block 4 + 4 = 8.
 */
#include "app/features/surround/surround_payload.h"

namespace SURROUND_MGR {

PAYLOAD::_PAYLOAD Build_PositionBlock(const float distance[8], const float angle[8]) {
    PAYLOAD::_PAYLOAD block;
    block.reserve(POSITION_BLOCK_SIZE);
    PAYLOAD::Put_U32(block, 0);
    PAYLOAD::Put_F32s(block, std::span<const float>(distance, 8), 8);
    PAYLOAD::Put_F32s(block, std::span<const float>(angle, 8), 8);
    return block;
}

PAYLOAD::_PAYLOAD Build_EchoBlock(int echoValue) {
    PAYLOAD::_PAYLOAD block;
    block.reserve(ECHO_BLOCK_SIZE);
    PAYLOAD::Put_U32(block, 0);
    PAYLOAD::Put_S32(block, echoValue);
    return block;
}

}  // namespace SURROUND_MGR
