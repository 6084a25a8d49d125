// The little-endian writers, checked on the bytes of the filter-driver
// payloads that the features build with them.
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

std::string Zeros(std::size_t bytes) { return std::string(bytes * 2, '0'); }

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

// The payloads of the features, each built as its feature lays it out.
TEST(PayloadWriter, FeaturePayloadsHaveTheirGoldenBytes) {
    struct Case {
        const char* what;
        _PAYLOAD (*build)();
        std::string bytes;
    } const cases[] = {
        {"sound field room 3",
         [] {
             _PAYLOAD p;
             PAYLOAD::Put_U32(p, 0);
             PAYLOAD::Put_U32(p, 3);
             return p;
         },
         "0000000003000000"},
        {"voice changer level -2",
         [] {
             _PAYLOAD p;
             PAYLOAD::Put_U32(p, 0);
             PAYLOAD::Put_S16(p, -2);
             PAYLOAD::Put_U32(p, 0);
             return p;
         },
         "00000000FEFF00000000"},
        {"automatic gain scalars 1.0 and 0.5",
         [] {
             _PAYLOAD p;
             PAYLOAD::Put_U32(p, 0);
             PAYLOAD::Put_F32(p, 1.0f);
             PAYLOAD::Put_F32(p, 0.5f);
             return p;
         },
         "000000000000803F0000003F"},
        {"noise cancellation parameters",
         [] {
             _PAYLOAD p;
             for (std::uint32_t w : {7u, 12u, 30u, 0u, 7u, 12u, 20u, 0u}) PAYLOAD::Put_U32(p, w);
             return p;
         },
         "070000000C0000001E00000000000000070000000C0000001400000000000000"},
        {"surround positions",
         [] {
             _PAYLOAD p;
             const float distance[8] = {1.7f};
             const float angle[8] = {0.0f, 3.14159274f};
             PAYLOAD::Put_U32(p, 0);
             PAYLOAD::Put_F32s(p, distance, 8);
             PAYLOAD::Put_F32s(p, angle, 8);
             return p;
         },
         Zeros(4) + "9A99D93F" + Zeros(28) + Zeros(4) + "DB0F4940" + Zeros(24)},
        {"software equaliser, five bands",
         [] {
             _PAYLOAD p;
             const float dB[] = {3.0f, -1.5f, 0.0f, 0.0f, 6.0f};
             PAYLOAD::Put_U32(p, 0);
             PAYLOAD::Put_F32s(p, dB, 32);
             return p;
         },
         Zeros(4) + "00004040" + "0000C0BF" + Zeros(8) + "0000C040" + Zeros(27 * 4)},
    };
    const std::size_t sizes[] = {8, 10, 12, 32, 68, 132};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const _PAYLOAD p = cases[i].build();
        EXPECT_EQ(p.size(), sizes[i]);
        EXPECT_EQ(Hex(p), cases[i].bytes);
    }
}

}  // namespace
