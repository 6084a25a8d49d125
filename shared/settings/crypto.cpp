/*
 * Decodes Base64 text and encrypts or decrypts bytes with DES through the Windows CryptoAPI.
 * DecryptDeviceIdString chains the two, from text to cipher bytes to plain bytes. Both DES
 * functions make a DesKey for the call, pass its status on when it fails, and work in a private
 * copy of the input. The caller's buffer is therefore written after the cipher step has succeeded,
 * and it may be the input buffer itself.
 */
#include "shared/settings/crypto.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/win/crypt.h"

namespace {

// A provider context and a DES key made of at most the first 8 bytes of the
// key, filled up with zero bytes; both released at the end of the scope.
// Status: 0 both made; 1 no provider context; 2 the key did not import.
class DesKey {
public:
    DesKey(const char* key, BYTE keyLength) {
        // Follows the layout CryptImportKey expects for a plain key: an 8-byte header, a 4-byte
        // length, then the key bytes, 20 bytes in all. The order and sizes of the fields must not
        // change.
        struct {
            BLOBHEADER header;
            DWORD length;
            BYTE bytes[8];
        } blob{{PLAINTEXTKEYBLOB, CUR_BLOB_VERSION, 0, CALG_DES}, 8, {}};
        // A 5-byte key leaves the last three bytes zero; of a 12-byte key the last four are
        // ignored.
        if (key) std::memcpy(blob.bytes, key, keyLength < 8 ? keyLength : 8);
        // CRYPT_VERIFYCONTEXT asks for a temporary context, so no key container is created or
        // opened for the user.
        if (!CryptAcquireContextW(&m_Provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
            m_Provider = 0;
            m_Status = 1;
            return;
        }
        if (!CryptImportKey(m_Provider, reinterpret_cast<const BYTE*>(&blob), DWORD(sizeof blob), 0, 0, &m_Key)) {
            m_Key = 0;
            m_Status = 2;
        }
    }
    ~DesKey() {
        // The key belongs to the provider context, so it goes first.
        if (m_Key) CryptDestroyKey(m_Key);
        if (m_Provider) CryptReleaseContext(m_Provider, 0);
    }
    DesKey(const DesKey&) = delete;
    DesKey& operator=(const DesKey&) = delete;

    HCRYPTKEY Get() const { return m_Key; }
    int Status() const { return m_Status; }

private:
    HCRYPTPROV m_Provider = 0;
    HCRYPTKEY m_Key = 0;
    int m_Status = 0;
};

}  // namespace

int Base64DecodeChar(char c, int* value) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') v = 64;
    else return 1;
    *value = v;
    return 0;
}

int Base64Decode(const char* text, int textLength, BYTE* out, int* outLength) {
    if (textLength <= 0 || textLength % 4 != 0) return 1;
    const int groups = textLength / 4;
    // One byte more than the largest result is required: 8 characters give at most 6 bytes but
    // need a capacity of 7.
    if (*outLength <= 3 * groups) return 2;
    int written = 0;
    for (int g = 0; g < groups; ++g) {
        int c[4];
        for (int i = 0; i < 4; ++i)
            if (Base64DecodeChar(text[4 * g + i], &c[i]) != 0) return 3;
        // Four 6-bit values make three bytes, and the casts drop the bits above 8. "TWFu" has the
        // values 19, 22, 5, 46 and gives 77, 97, 110.
        out[written++] = static_cast<BYTE>((c[0] << 2) | (c[1] >> 4));
        const bool last = g == groups - 1;
        // Padding ends the output early in the last group: "TQ==" gives one byte, and a single "="
        // at the end gives two.
        if (last && text[4 * g + 2] == '=') break;
        out[written++] = static_cast<BYTE>((c[1] << 4) | (c[2] >> 2));
        if (last && text[4 * g + 3] == '=') break;
        out[written++] = static_cast<BYTE>((c[2] << 6) | c[3]);
    }
    *outLength = written;
    return 0;
}

int DesEncrypt(const BYTE* in, int inLength, BYTE* out, int* outLength, const char* key,
               BYTE keyLength) {
    if (inLength < 0) return 4;
    DesKey des(key, keyLength);
    if (des.Status() != 0) return des.Status();
    // Padding adds 1 to 8 bytes, so a full block grows as well: 5 bytes become 8, and 8 become 16.
    const int total = (inLength / 8 + 1) * 8;
    if (*outLength < total) return 3;
    std::vector<BYTE> block;
    try {
        block.resize(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        return 4;
    }
    if (inLength > 0) std::memcpy(block.data(), in, static_cast<std::size_t>(inLength));
    DWORD length = DWORD(inLength);
    // Encrypts in place, which is why the block already has the padded size. TRUE marks the final
    // piece and makes the call add the padding.
    if (!CryptEncrypt(des.Get(), 0, TRUE, 0, block.data(), &length, DWORD(block.size()))) return 4;
    std::memcpy(out, block.data(), block.size());
    *outLength = total;
    return 0;
}

int DesDecrypt(const BYTE* in, int inLength, BYTE* out, int* outLength, const char* key,
               BYTE keyLength) {
    if (inLength < 0 || inLength % 8 != 0) return -1;
    DesKey des(key, keyLength);
    if (des.Status() != 0) return des.Status();
    std::vector<BYTE> block;
    try {
        block.assign(in, in + inLength);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    int plain = 0;
    // Empty input skips the cipher call and succeeds with a length of 0.
    if (inLength > 0) {
        // The padding is checked by the decryption.
        DWORD length = DWORD(inLength);
        if (!CryptDecrypt(des.Get(), 0, TRUE, 0, block.data(), &length)) return 3;
        // The length now excludes the padding: 16 cipher bytes give 8 to 15 plain bytes.
        plain = int(length);
    }
    // The capacity is measured against the cipher length, so 16 cipher bytes need room for 16 even
    // if 10 come out.
    if (*outLength < inLength) return 4;
    if (plain > 0) std::memcpy(out, block.data(), static_cast<std::size_t>(plain));
    *outLength = plain;
    return 0;
}

int DecryptDeviceIdString(const char* text, int textLength, BYTE* out, int* outLength,
                          const char* key, BYTE keyLength) {
    std::vector<BYTE> decoded;
    try {
        // As many bytes as characters always meets the capacity rule of Base64Decode, since 4 a
        // group is above 3 a group. A length of 0 or less gives an empty buffer, and the decoder
        // then refuses the text.
        decoded.assign(static_cast<std::size_t>(textLength > 0 ? textLength : 0), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    int decodedLength = textLength;
    if (Base64Decode(text, textLength, decoded.data(), &decodedLength) != 0) return 1;
    // Bytes after the plain text stay zero, so it ends in a zero byte whenever the capacity
    // exceeds its length.
    if (*outLength > 0) std::memset(out, 0, static_cast<std::size_t>(*outLength));
    // Every DES failure becomes 2, a too small output buffer included.
    if (DesDecrypt(decoded.data(), decodedLength, out, outLength, key, keyLength) != 0) return 2;
    return 0;
}
