// The CryptoAPI-shaped DES: the provider's defaults (CBC, zero IV, PKCS #5
// padding), the plaintext key blob, the weak all-zero key, and the failures
// the settings code reacts to.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/crypt.h"
#include "platform/win/types.h"

namespace {

using Bytes = std::vector<BYTE>;

// Lays out a key blob as the import call reads it: the header, a DWORD with the key length, then
// the key bytes. The length field is written as given while the key stays eight bytes, so a test
// can make a blob whose stated length disagrees with its content.
Bytes Blob(const std::array<BYTE, 8>& key, BYTE type = PLAINTEXTKEYBLOB, ALG_ID alg = CALG_DES, DWORD length = 8) {
    Bytes blob(sizeof(BLOBHEADER) + sizeof(DWORD) + 8);
    const BLOBHEADER header{type, CUR_BLOB_VERSION, 0, alg};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, &length, sizeof length);
    std::memcpy(blob.data() + sizeof header + sizeof length, key.data(), key.size());
    return blob;
}

constexpr std::array<BYTE, 8> kKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr std::array<BYTE, 8> kZeroKey = {};

// Gives each test its own provider and keeps the key handles made by Import, so that TearDown can
// release both.
class CryptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CryptAcquireContextW(&m_Provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    }
    void TearDown() override {
        // Keys go before the provider they were imported into.
        for (HCRYPTKEY key : m_Keys) EXPECT_TRUE(CryptDestroyKey(key));
        EXPECT_TRUE(CryptReleaseContext(m_Provider, 0));
    }
    // The handle belongs to the fixture from here on. A test must not destroy it, because a second
    // CryptDestroyKey fails and TearDown expects success. A failed import gives 0 and is not kept.
    HCRYPTKEY Import(const std::array<BYTE, 8>& key) {
        const Bytes blob = Blob(key);
        HCRYPTKEY handle = 0;
        EXPECT_TRUE(CryptImportKey(m_Provider, blob.data(), DWORD(blob.size()), 0, 0, &handle));
        if (handle) m_Keys.push_back(handle);
        return handle;
    }
    // The plain bytes encrypted in one final call, in a buffer just big enough.
    static Bytes Encrypt(HCRYPTKEY key, const std::string& plain) {
        Bytes data(plain.begin(), plain.end());
        // Padding adds one to eight bytes: 7 bytes give 7 / 8 + 1 = 1 block, but 8 bytes give 2
        // blocks, the second all padding.
        data.resize((plain.size() / 8 + 1) * 8);
        // Goes in as the plain length and comes back as the padded one.
        DWORD length = DWORD(plain.size());
        EXPECT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, DWORD(data.size())));
        EXPECT_EQ(length, data.size());
        return data;
    }

    HCRYPTPROV m_Provider = 0;
    std::vector<HCRYPTKEY> m_Keys;
};

TEST_F(CryptTest, TheFirstBlockIsPlainDesWithTheZeroIv) {
    // The classic DES example: key 0123456789ABCDEF, "Now is t".
    const Bytes cipher = Encrypt(Import(kKey), "Now is t");
    ASSERT_EQ(cipher.size(), 16u);
    // The first block is combined with the IV by XOR, and a zero IV changes nothing, so these
    // eight bytes equal a bare DES block.
    const Bytes first(cipher.begin(), cipher.begin() + 8);
    EXPECT_EQ(first, (Bytes{0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15}));
}

TEST_F(CryptTest, EveryLengthPadsToTheNextWholeBlockAndDecryptsBack) {
    const HCRYPTKEY key = Import(kKey);
    for (const std::string plain : {"", "a", "seven!!", "exactly8", "nine bytes", "sixteen bytes!!!"}) {
        SCOPED_TRACE(plain);
        Bytes data = Encrypt(key, plain);
        EXPECT_EQ(data.size(), (plain.size() / 8 + 1) * 8);
        // Goes in as the cipher length and comes back without the padding, so for the empty text
        // it falls from 8 to 0.
        DWORD length = DWORD(data.size());
        ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, data.data(), &length));
        EXPECT_EQ(std::string(data.begin(), data.begin() + length), plain);
    }
}

TEST_F(CryptTest, TheChainStartsAfreshAfterEachFinalCall) {
    const HCRYPTKEY key = Import(kKey);
    // Both calls use one key handle. If the chain went on from the last cipher block, the second
    // result would differ.
    EXPECT_EQ(Encrypt(key, "the same text"), Encrypt(key, "the same text"));
}

TEST_F(CryptTest, TheWeakAllZeroKeyImportsAndWorks) {
    const HCRYPTKEY zero = Import(kZeroKey);
    ASSERT_NE(zero, 0u);
    Bytes data = Encrypt(zero, "settings");
    EXPECT_NE(data, Encrypt(Import(kKey), "settings"));
    DWORD length = DWORD(data.size());
    ASSERT_TRUE(CryptDecrypt(zero, 0, TRUE, 0, data.data(), &length));
    EXPECT_EQ(std::string(data.begin(), data.begin() + length), "settings");
}

TEST_F(CryptTest, AShortBufferAsksForThePaddedLength) {
    const HCRYPTKEY key = Import(kKey);
    Bytes data(8, 'x');
    // Eight plain bytes need 16 with their padding, so the eight-byte buffer is one block short.
    DWORD length = 8;
    SetLastError(0);
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, 8));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(data, Bytes(8, 'x')) << "nothing is written";
}

TEST_F(CryptTest, BadDataFailsTheDecryption) {
    const HCRYPTKEY key = Import(kKey);
    struct Case {
        const char* name;
        Bytes data;
    };
    // The eight letters fill the first block, so bytes 8 to 15 hold padding alone and a change to
    // byte 15 leaves the text block as it was.
    Bytes wrongPad = Encrypt(key, "abcdefgh");
    wrongPad[15] ^= 0x5A;  // the padding block decrypts to garbage
    const Case cases[] = {
        {"not whole blocks", Bytes(12, 1)},
        {"empty", Bytes{}},
        {"bad padding", wrongPad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decryption works in place, so it gets a copy of the constant case.
        Bytes data = c.data;
        DWORD length = DWORD(data.size());
        // Cleared first, so the code read below must come from this call.
        SetLastError(0);
        EXPECT_FALSE(CryptDecrypt(key, 0, TRUE, 0, data.data(), &length));
        EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    }
}

TEST_F(CryptTest, OnlyAPlainDesBlobOfEightBytesImports) {
    struct Case {
        const char* name;
        Bytes blob;
        DWORD error;
    };
    // The first three cases spoil one field of a good blob. The last is shorter than the header
    // and its type byte is wrong too, yet it must report bad data: the size is checked before the
    // type.
    const Case cases[] = {
        {"another blob type", Blob(kKey, 0x1), NTE_BAD_TYPE},
        {"another algorithm", Blob(kKey, PLAINTEXTKEYBLOB, 0x6603), NTE_BAD_ALGID},
        {"another key length", Blob(kKey, PLAINTEXTKEYBLOB, CALG_DES, 16), NTE_BAD_DATA},
        {"cut short", Bytes(6, 0), NTE_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HCRYPTKEY handle = 0;
        SetLastError(0);
        EXPECT_FALSE(CryptImportKey(m_Provider, c.blob.data(), DWORD(c.blob.size()), 0, 0, &handle));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(handle, 0u);
    }
}

TEST_F(CryptTest, ReleasedHandlesAreRefused) {
    const Bytes blob = Blob(kKey);
    // Imported without the fixture's Import, because the test destroys this key itself and
    // TearDown would try it again.
    HCRYPTKEY key = 0;
    ASSERT_TRUE(CryptImportKey(m_Provider, blob.data(), DWORD(blob.size()), 0, 0, &key));
    ASSERT_TRUE(CryptDestroyKey(key));
    // Room for the eight bytes and their padding, so only the handle can be the reason for the
    // failure.
    Bytes data(16, 0);
    DWORD length = 8;
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, 16));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CryptDestroyKey(key));
    // A second provider, since the fixture's own must stay open until TearDown.
    HCRYPTPROV other = 0;
    ASSERT_TRUE(CryptAcquireContextW(&other, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    ASSERT_TRUE(CryptReleaseContext(other, 0));
    EXPECT_FALSE(CryptImportKey(other, blob.data(), DWORD(blob.size()), 0, 0, &key));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
