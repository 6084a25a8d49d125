// The filter driver's 286-byte control blocks, as the simulated driver keeps
// them per feature code.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/device/usb_audio_mgr.h"
#include "tests/shared/device/device_fixture.h"

namespace {

using namespace velquin::test;
using namespace USBAUDIO_MGR;
using Block = std::array<std::uint8_t, sim::kBlockSize>;

// Each test starts with a shape-5 device plugged in, sends control blocks through CUsbAudioMgr and
// reads back what the simulated machine kept for that product and feature code. Return codes are
// checked together with the stored bytes, so a call that answers 0 but writes at a wrong offset
// still fails. Refused calls are told by a block count that stays 0.
class Audio : public DeviceTest {
protected:
    void SetUp() override { PlugShape(5); }
    Block Last(BYTE feature) const {
        auto b = machine.LastBlock(kVid, pid, feature);
        EXPECT_TRUE(b) << "no block for feature " << int(feature);
        // EXPECT_TRUE records the failure but does not stop the test, so a missing block becomes
        // one of zeros and the caller's comparisons still run on a valid array.
        return b ? *b : Block{};
    }
    // Every byte outside [from, to) is zero but bytes 0 and 1.
    static void ExpectZeroOutside(const Block& b, std::size_t from, std::size_t to) {
        for (std::size_t i = 2; i < b.size(); ++i) {
            if (i < from || i >= to) {
                EXPECT_EQ(b[i], 0) << "offset " << i;
            }
        }
    }

    CUsbAudioMgr audio;
    // Must be the product that PlugShape(5) plugs, or the calls find no device and Last finds no
    // block.
    const WORD pid = sim::kProductId5;
};

TEST_F(Audio, OnOffPutsTheValueAtOffsetTwo) {
    ASSERT_EQ(audio.SetOnOff(kVid, pid, 7, 1), 0);
    const Block b = Last(7);
    EXPECT_EQ(std::vector<BYTE>(b.begin(), b.begin() + 6), (std::vector<BYTE>{7, 0, 1, 0, 0, 0}));
    ExpectZeroOutside(b, 2, 3);
}

TEST_F(Audio, CommandAndParameterPayloadsLandInTheirAreas) {
    const BYTE command[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(audio.SetCommand(kVid, pid, 3, command, sizeof command), 0);
    Block b = Last(3);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], AUDIO_OP_COMMAND);
    EXPECT_EQ(std::memcmp(b.data() + 2, command, 8), 0);
    // The eight command bytes fill offsets 2 to 9, so the range ends at 10.
    ExpectZeroOutside(b, 2, 10);

    BYTE parameters[32];
    // The values run from 0x80 to 0x9F, none of them zero, so a lost byte cannot pass for the
    // block's zero fill.
    for (int i = 0; i < 32; ++i) parameters[i] = BYTE(0x80 + i);
    ASSERT_EQ(audio.SetParameters(kVid, pid, 4, parameters, sizeof parameters), 0);
    b = Last(4);
    EXPECT_EQ(b[1], AUDIO_OP_PARAMETERS);
    EXPECT_EQ(std::memcmp(b.data() + 134, parameters, 32), 0);
    ExpectZeroOutside(b, 134, 166);
}

TEST_F(Audio, FullAreasAreTakenAndLongerPayloadsRefused) {
    std::vector<BYTE> big(300, 0xEE);
    // The command area starts at 2, and 2 + 284 = 286, the whole block: byte 285 is the last of
    // the payload. The parameter area starts at 134, and 134 + 152 = 286 as well, with byte 133
    // just before it.
    ASSERT_EQ(audio.SetCommand(kVid, pid, 11, big.data(), 284), 0);
    EXPECT_EQ(Last(11)[285], 0xEE);
    ASSERT_EQ(audio.SetParameters(kVid, pid, 16, big.data(), 152), 0);
    EXPECT_EQ(Last(16)[285], 0xEE);
    EXPECT_EQ(Last(16)[133], 0);

    EXPECT_EQ(audio.SetCommand(kVid, pid, 1, big.data(), 285), AUDIO_ERROR_PAYLOAD_TOO_LONG);
    EXPECT_EQ(audio.SetParameters(kVid, pid, 2, big.data(), 153), AUDIO_ERROR_PAYLOAD_TOO_LONG);
    // In 32 bits 2 + 0xFFFFFFFF wraps to 1, so a length check that added the offset first would
    // let this through.
    EXPECT_EQ(audio.SetCommand(kVid, pid, 1, big.data(), 0xFFFFFFFFu), AUDIO_ERROR_PAYLOAD_TOO_LONG);
    // No accepted call in this test uses features 1 and 2, so a count of 0 shows the refusal came
    // before the driver got a block.
    EXPECT_EQ(machine.BlockCount(kVid, pid, 1), 0u);
    EXPECT_EQ(machine.BlockCount(kVid, pid, 2), 0u);
    // A device that is not there still answers -1 first.
    EXPECT_EQ(audio.SetCommand(kVid, 0x7777, 1, big.data(), 285), -1);
}

TEST_F(Audio, ScalarsLandAtTheirTypesOffsets) {
    const DWORD values[2] = {0x11223344, 0x55667788};
    ASSERT_EQ(audio.SetScalar(kVid, pid, 4, values), 0);
    Block b = Last(4);
    EXPECT_EQ(b[1], AUDIO_OP_SCALAR);
    DWORD a = 0, c = 0;
    // Copied out with memcpy because 146 and 162 are not multiples of four, so a DWORD read in
    // place could be misaligned.
    std::memcpy(&a, b.data() + 146, 4);
    std::memcpy(&c, b.data() + 162, 4);
    EXPECT_EQ(a, values[0]);
    EXPECT_EQ(c, values[1]);
    ASSERT_EQ(audio.SetScalar(kVid, pid, 14, values), 0);
    b = Last(14);
    std::memcpy(&a, b.data() + 6, 4);
    std::memcpy(&c, b.data() + 10, 4);
    EXPECT_EQ(a, values[0]);
    EXPECT_EQ(c, values[1]);
    const float surround = 0.75f;  // type 2 reads one value only
    ASSERT_EQ(audio.SetScalar(kVid, pid, 2, &surround), 0);
    b = Last(2);
    float got = 0;
    std::memcpy(&got, b.data() + 230, 4);
    EXPECT_EQ(got, surround);
    ExpectZeroOutside(b, 230, 234);
}

TEST_F(Audio, UnknownScalarTypeIsTwoAfterTheOpen) {
    const DWORD values[2] = {1, 2};
    // The same unknown type gives 2 on a plugged device and -1 on an absent one, which fixes the
    // order: open first, then look at the type.
    EXPECT_EQ(audio.SetScalar(kVid, pid, 3, values), 2);
    EXPECT_EQ(machine.BlockCount(kVid, pid, 3), 0u);
    EXPECT_EQ(audio.SetScalar(kVid, 0x7777, 3, values), -1);
}

TEST_F(Audio, RawBlockGetsTheDriversReply) {
    BYTE block[AUDIO_BLOCK_SIZE] = {};
    block[0] = 11;
    block[1] = 9;
    block[200] = 0x42;
    DWORD length = AUDIO_BLOCK_SIZE;
    ASSERT_EQ(audio.SendBlock(kVid, pid, block, &length), 0);
    EXPECT_EQ(Last(11)[200], 0x42);
    EXPECT_EQ(block[200], 0x42);  // the simulated driver answers with the block
}

TEST_F(Audio, MissingInterfaceAndFailedRequest) {
    // Plugged but without the filter driver, the device answers -1 just as product 0 does; a
    // request that fails after the open answers 1.
    ASSERT_TRUE(machine.Plug(kVid, sim::kProductId4, {.shape = 4, .filterDriver = false}));
    EXPECT_EQ(audio.SetOnOff(kVid, sim::kProductId4, 1, 1), -1);
    EXPECT_EQ(audio.SetOnOff(kVid, 0, 1, 1), -1);
    Fault(pid, sim::Fault::NoAnswer);
    EXPECT_EQ(audio.SetOnOff(kVid, pid, 1, 1), 1);
    const BYTE payload[4] = {};
    EXPECT_EQ(audio.SetCommand(kVid, pid, 1, payload, 4), 1);
    // The two requests under NoAnswer are counted for this product; the earlier -1 calls went to
    // other products.
    EXPECT_EQ(machine.ReportCount(kVid, pid).blocksFailed, 2u);
}

}  // namespace
