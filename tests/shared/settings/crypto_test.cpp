/*
 * Pins the exact result codes, lengths and output bytes of Base64 decoding, of DES-CBC encryption
 * and decryption, and of the call that chains decoding and decryption. The length argument goes in
 * as the capacity of the output and comes back as the number of bytes produced, so a test sets it
 * again before it relies on the capacity. The last test makes the crypto provider fail through a
 * hook, which has to be cleared before anything else encrypts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/crypt.h"
#include "settings_test_util.h"
#include "shared/settings/crypto.h"

namespace {

std::vector<BYTE> Encrypt(const std::string& plain, const char* key, BYTE keyLength) {
    const std::string out = settings_test::Encrypt(plain, key, keyLength);
    return {out.begin(), out.end()};
}

std::string Hex(const std::vector<BYTE>& bytes) {
    std::string s;
    char buf[3];
    for (BYTE b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

TEST(Base64Decode, PaddingDecidesTheLastGroup) {
    // The length is judged before the characters: "QU JD" has five and gives 1, while "QU J" is a
    // whole group of four and gives 3 for its space. Each = takes one byte off the last group, so
    // eight characters ending in == decode to 2 * 3 - 2 = 4 bytes.
    struct Case {
        std::string text;
        int result;
        std::string want;
    } cases[] = {
        {"QUJDRA==", 0, "ABCD"},
        {"QUJDREU=", 0, "ABCDE"},
        {"QUJDREVG", 0, "ABCDEF"},
        {"", 1, ""},
        {"QUJ", 1, ""},
        {"QU JD", 1, ""},
        {"QU J", 3, ""},
        {"QUJ\n", 3, ""},
        {"QUJ\xC3", 3, ""},
    };
    for (auto& c : cases) {
        BYTE out[16];
        int length = sizeof out;
        EXPECT_EQ(Base64Decode(c.text.data(), static_cast<int>(c.text.size()), out, &length), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.want);
        } else {
            EXPECT_EQ(length, int(sizeof out)) << "length changed on failure";
        }
    }
}

TEST(Base64Decode, NeedsOneByteMoreThanThreeAGroup) {
    BYTE out[7];
    // Two groups decode to 6 bytes, but the capacity asked for is 2 * 3 + 1 = 7. The extra byte is
    // not part of the length that comes back.
    int length = 6;
    EXPECT_EQ(Base64Decode("QUJDREVG", 8, out, &length), 2);
    length = 7;
    EXPECT_EQ(Base64Decode("QUJDREVG", 8, out, &length), 0);
    EXPECT_EQ(length, 6);
}

TEST(DesEncrypt, AlwaysAddsOneToEightBytesOfPadding) {
    // The size is (in / 8 + 1) * 8: 13 bytes gain 3 and make 16, while 16 already fill their
    // blocks and gain a whole block more.
    for (auto [in, want] : {std::pair{0, 8}, {7, 8}, {8, 16}, {13, 16}, {16, 24}}) {
        EXPECT_EQ(Encrypt(std::string(static_cast<std::size_t>(in), 'x'), "key", 3).size(), std::size_t(want)) << in;
    }
}

TEST(DesEncrypt, MatchesKnownCiphertextsAndUsesOnlyEightKeyBytes) {
    // Made with openssl enc -des-cbc -iv 0 (legacy provider).
    EXPECT_EQ(Hex(Encrypt("", nullptr, 0)), "7e422822773666c0");
    EXPECT_EQ(Hex(Encrypt("VID_1234&PID_5678", "Velquin1", 8)), Hex(Encrypt("VID_1234&PID_5678", "Velquin1xyz", 11)));
    const char key3[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(Hex(Encrypt("hello", "abc", 3)), Hex(Encrypt("hello", key3, 8)));
    // DES ignores the lowest bit of each key byte, so the keys must differ higher up: c is 0x63
    // and d is 0x64. With b (0x62) and c the ciphertexts would be equal.
    EXPECT_NE(Hex(Encrypt("hello", "abc", 3)), Hex(Encrypt("hello", "abd", 3)));
}

TEST(DesEncrypt, TooSmallOutputIsRefusedUntouched) {
    BYTE in[13] = {};
    BYTE out[16];
    // The filler shows up any byte written before the refusal. 13 bytes pad to 16, so the capacity
    // of 15 is one short.
    std::memset(out, 0xAA, sizeof out);
    int length = 15;
    EXPECT_EQ(DesEncrypt(in, 13, out, &length, "k", 1), 3);
    EXPECT_EQ(length, 15);
    for (BYTE b : out) EXPECT_EQ(b, 0xAA);
}

TEST(DesDecrypt, RoundTripsAndChecksLengthPaddingAndCapacity) {
    const std::string plain = "VID_1234&PID_5678";
    auto cipher = Encrypt(plain, "Velquin1", 8);
    std::vector<BYTE> out(cipher.size());
    int length = static_cast<int>(out.size());
    ASSERT_EQ(DesDecrypt(cipher.data(), static_cast<int>(cipher.size()), out.data(), &length, "Velquin1", 8), 0);
    EXPECT_EQ(std::string(out.begin(), out.begin() + length), plain);

    // Capacity counts against the ciphertext length, not the plaintext.
    length = static_cast<int>(cipher.size()) - 1;
    EXPECT_EQ(DesDecrypt(cipher.data(), static_cast<int>(cipher.size()), out.data(), &length, "Velquin1", 8), 4);

    length = 64;
    // 12 bytes are not a whole number of 8-byte blocks and give -1. No bytes at all count as whole
    // blocks and succeed with length 0.
    EXPECT_EQ(DesDecrypt(cipher.data(), 12, out.data(), &length, "Velquin1", 8), -1);
    EXPECT_EQ(DesDecrypt(cipher.data(), 0, out.data(), &length, "Velquin1", 8), 0);
    EXPECT_EQ(length, 0);

    // A wrong key almost always leaves bad padding; count the ones that do.
    int refused = 0;
    for (char k = 'A'; k <= 'Z'; ++k) {
        // Neighbours such as B and C differ only in the bit that DES ignores, so the 26 letters
        // make 14 different keys.
        const char key[2] = {k, 0};
        length = 64;
        int r = DesDecrypt(cipher.data(), static_cast<int>(cipher.size()), out.data(), &length, key, 1);
        EXPECT_TRUE(r == 0 || r == 3);
        refused += r == 3;
    }
    EXPECT_GE(refused, 20);
}

TEST(DesDecrypt, EveryPaddingByteIsChecked) {
    // One block whose plaintext ends in 01 02 (not valid: the last byte says 2
    // bytes of value 2).
    BYTE block[8] = {1, 2, 3, 4, 5, 6, 1, 2};
    // Encrypt 8 bytes, keep the first block only: its plaintext is block.
    std::vector<BYTE> cipher(16);
    int length = 16;
    // Eight bytes fill a block, so the padding adds a second and the call needs 16. In CBC the
    // first block decrypts without the second, so passing it alone makes the test's own last bytes
    // be judged as padding.
    ASSERT_EQ(DesEncrypt(block, 8, cipher.data(), &length, "k", 1), 0);
    BYTE out[8];
    length = 8;
    EXPECT_EQ(DesDecrypt(cipher.data(), 8, out, &length, "k", 1), 3);
    block[6] = 2;
    // The assignment yields length itself, so the capacity is back at 16 when its address is
    // taken. With 02 02 at the end the padding is valid and 8 - 2 = 6 bytes remain.
    ASSERT_EQ(DesEncrypt(block, 8, cipher.data(), &(length = 16), "k", 1), 0);
    length = 8;
    EXPECT_EQ(DesDecrypt(cipher.data(), 8, out, &length, "k", 1), 0);
    EXPECT_EQ(length, 6);
}

TEST(DecryptDeviceIdString, DecodesThenDecrypts) {
    // "VID_1234&PID_5678" under "Velquin1", made with
    // printf VID_1234&PID_5678 | openssl enc -des-cbc -K 56656c7175696e31 -iv 0 | base64
    const std::string text = "BCLkDTuDm3coCfGe0tQEzDzdn6NoxQLZ";
    BYTE out[64];
    // Without the filler, a zero found behind the text could have been there before the call.
    std::memset(out, 0xAA, sizeof out);
    int length = sizeof out;
    ASSERT_EQ(DecryptDeviceIdString(text.data(), static_cast<int>(text.size()), out, &length, "Velquin1", 8), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "VID_1234&PID_5678");
    EXPECT_EQ(out[length], 0) << "output zeroed first";

    length = sizeof out;
    EXPECT_EQ(DecryptDeviceIdString("abc", 3, out, &length, "Velquin1", 8), 1);
    EXPECT_EQ(DecryptDeviceIdString("QUJDREVG", 8, out, &length, "Velquin1", 8), 2);  // 6 bytes: not a block
    // Bad padding comes out as 2, like the partial block above; 1 is left for text that does not
    // decode.
    EXPECT_EQ(DecryptDeviceIdString(text.data(), static_cast<int>(text.size()), out, &length, "Wrongkey", 8), 2);
}

// A provider that cannot be had gives 1, a key it does not take 2, before
// any other check, and the output and its length stay as they were.
TEST(DesEncrypt, ProviderAndKeyFailuresGiveTheirOwnResults) {
    // The destructor clears the hook however the test is left, so that the failure does not reach
    // later tests.
    struct Reset {
        ~Reset() { win::SetCryptFaultHook({}); }
    } reset;
    const std::string plain = "VID_1234&PID_5678";
    // Encrypted before the hook is set, since this call needs the provider and the key too.
    const std::vector<BYTE> cipher = Encrypt(plain, "Velquin1", 8);
    for (const auto& [call, result] : {std::pair{"acquire", 1}, std::pair{"import", 2}}) {
        SCOPED_TRACE(call);
        // The hook is given the name of the step about to run. Any value but 0 makes that step
        // fail; 0 lets it go on.
        win::SetCryptFaultHook([call = std::string(call)](const char* at) -> DWORD {
            return call == at ? NTE_BAD_KEY : 0;
        });
        BYTE out[32];
        std::memset(out, 0xAA, sizeof out);
        int length = sizeof out;
        EXPECT_EQ(DesEncrypt(reinterpret_cast<const BYTE*>(plain.data()), int(plain.size()), out, &length, "Velquin1", 8),
                  result);
        EXPECT_EQ(DesDecrypt(cipher.data(), int(cipher.size()), out, &length, "Velquin1", 8), result);
        // Empty input succeeds when the provider works, so this shows that provider and key come
        // before the shortcut for no data.
        EXPECT_EQ(DesDecrypt(cipher.data(), 0, out, &length, "Velquin1", 8), result);
        EXPECT_EQ(length, int(sizeof out));
        for (BYTE b : out) EXPECT_EQ(b, 0xAA);
        EXPECT_EQ(DesDecrypt(cipher.data(), 12, out, &length, "Velquin1", 8), -1) << "the length is checked first";
        const std::string text = "BCLkDTuDm3coCfGe0tQEzDzdn6NoxQLZ";
        EXPECT_EQ(DecryptDeviceIdString(text.data(), int(text.size()), out, &length, "Velquin1", 8), 2);
    }
    // A failure must not be remembered: with the hook gone, the same ciphertext decrypts again.
    win::SetCryptFaultHook({});
    int length = 32;
    BYTE out[32];
    EXPECT_EQ(DesDecrypt(cipher.data(), int(cipher.size()), out, &length, "Velquin1", 8), 0);
}

}  // namespace
