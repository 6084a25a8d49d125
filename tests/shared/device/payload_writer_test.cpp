// The little-endian writers of the filter-driver payloads, on their bytes.
// What each feature builds with them is checked on the blocks the simulated
// driver receives, in the feature's own tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/device/payload_writer.h"

namespace {

using PAYLOAD::_PAYLOAD;

std::string Hex(const _PAYLOAD& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(PayloadWriter, SingleValuesAreLittleEndian) {
    struct Case {
        const char* what;
        void (*write)(_PAYLOAD&);
        const char* bytes;
    } const cases[] = {
        {"u32", [](_PAYLOAD& p) { PAYLOAD::Put_U32(p, 0x12345678u); }, "78563412"},
        {"u32 max", [](_PAYLOAD& p) { PAYLOAD::Put_U32(p, 0xFFFFFFFFu); }, "FFFFFFFF"},
        {"s32 negative", [](_PAYLOAD& p) { PAYLOAD::Put_S32(p, -2); }, "FEFFFFFF"},
        {"s16", [](_PAYLOAD& p) { PAYLOAD::Put_S16(p, 0x1234); }, "3412"},
        {"s16 negative", [](_PAYLOAD& p) { PAYLOAD::Put_S16(p, -3); }, "FDFF"},
        {"s16 keeps the low bits", [](_PAYLOAD& p) { PAYLOAD::Put_S16(p, 0x12345); }, "4523"},
        {"f32 one", [](_PAYLOAD& p) { PAYLOAD::Put_F32(p, 1.0f); }, "0000803F"},
        {"f32 negative", [](_PAYLOAD& p) { PAYLOAD::Put_F32(p, -2.5f); }, "000020C0"},
        {"f32s padded", [](_PAYLOAD& p) {
             const float v[] = {1.0f};
             PAYLOAD::Put_F32s(p, v, 2);
         }, "0000803F00000000"},
        {"f32s cut", [](_PAYLOAD& p) {
             const float v[] = {1.0f, 2.0f, 3.0f};
             PAYLOAD::Put_F32s(p, v, 2);
         }, "0000803F00000040"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        _PAYLOAD p{0xAA};  // a writer appends; what is there stays
        c.write(p);
        EXPECT_EQ(Hex(p), std::string("AA") + c.bytes);
    }
}

}  // namespace
