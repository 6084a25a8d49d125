/*
 * Offers DES in CBC mode through the CryptoAPI calls, with nettle doing the cipher work. A caller
 * acquires a provider, imports a plain key blob under it, then encrypts or decrypts in place with
 * the key handle. Handles are checked against the sets of live objects, which s_Lock guards,
 * before they are turned back into pointers. A key carries its chaining state from call to call
 * until a call with Final ends the message.
 */
#include "platform/win/crypt.h"

#include <nettle/cbc.h>
#include <nettle/des.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace {

struct Provider {};

// The iv starts as zeros and holds the last ciphertext block between calls. Encryption and
// decryption share it, so finish one message with Final before starting another on the same key.
struct Key {
    des_ctx ctx{};
    std::uint8_t iv[DES_BLOCK_SIZE] = {};
};

// Handles are the objects' addresses, known only while alive.
std::mutex s_Lock;
std::set<ULONG_PTR> s_Providers;
std::set<ULONG_PTR> s_Keys;

// Takes s_Lock itself, and std::mutex is not recursive: don't call it with the lock held.
bool Known(const std::set<ULONG_PTR>& live, ULONG_PTR handle) {
    std::lock_guard<std::mutex> lock(s_Lock);
    return live.count(handle) != 0;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

std::mutex s_HookLock;
std::function<DWORD(const char*)> s_FaultHook;

// Returns 0 for "no fault". The hook runs under s_HookLock, so it must not set another hook or
// make a call that asks for faults.
DWORD Fault(const char* call) {
    std::lock_guard<std::mutex> lock(s_HookLock);
    return s_FaultHook ? s_FaultHook(call) : 0;
}

// nettle's CBC functions hand the cipher an untyped context; this wrapper restores the type
// instead of casting the function pointer.
void EncryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
    des_encrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

void DecryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
    des_decrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR, LPCWSTR, DWORD dwProvType, DWORD) {
    if (const DWORD error = Fault("acquire")) return Fail(error);
    if (!phProv) return Fail(ERROR_INVALID_PARAMETER);
    if (dwProvType != PROV_RSA_FULL) return Fail(NTE_BAD_TYPE);
    // Provider has no members, but each live object still has its own non-null address, which is
    // all a handle needs.
    auto* provider = new (std::nothrow) Provider;
    if (!provider) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::lock_guard<std::mutex> lock(s_Lock);
    *phProv = reinterpret_cast<ULONG_PTR>(provider);
    s_Providers.insert(*phProv);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD) {
    std::lock_guard<std::mutex> lock(s_Lock);
    // Erasing comes first and decides: an unknown or already released handle is refused before
    // anything is deleted.
    if (!s_Providers.erase(hProv)) return Fail(ERROR_INVALID_HANDLE);
    delete reinterpret_cast<Provider*>(hProv);
    return TRUE;
}

// The blob is a BLOBHEADER, a DWORD key length and the key bytes. The provider must be live but is
// not recorded in the key, so releasing it leaves the key usable.
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY, DWORD, HCRYPTKEY* phKey) {
    if (const DWORD error = Fault("import")) return Fail(error);
    if (!Known(s_Providers, hProv)) return Fail(ERROR_INVALID_HANDLE);
    if (!pbData || !phKey) return Fail(ERROR_INVALID_PARAMETER);
    BLOBHEADER header{};
    DWORD keyLength = 0;
    if (dwDataLen < sizeof header + sizeof keyLength) return Fail(NTE_BAD_DATA);
    // Copied out rather than read through a cast, as the caller's bytes need not be aligned.
    std::memcpy(&header, pbData, sizeof header);
    std::memcpy(&keyLength, pbData + sizeof header, sizeof keyLength);
    if (header.bType != PLAINTEXTKEYBLOB) return Fail(NTE_BAD_TYPE);
    if (header.aiKeyAlg != CALG_DES) return Fail(NTE_BAD_ALGID);
    // The first length check covered only the two fixed fields; this one makes sure that the 8 key
    // bytes are there too. Extra bytes after them are ignored.
    if (keyLength != DES_KEY_SIZE || dwDataLen < sizeof header + sizeof keyLength + DES_KEY_SIZE)
        return Fail(NTE_BAD_DATA);
    auto* key = new (std::nothrow) Key;
    if (!key) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // nettle reports a weak key but schedules it all the same.
    des_set_key(&key->ctx, pbData + sizeof header + sizeof keyLength);
    std::lock_guard<std::mutex> lock(s_Lock);
    *phKey = reinterpret_cast<ULONG_PTR>(key);
    s_Keys.insert(*phKey);
    return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY hKey) {
    std::lock_guard<std::mutex> lock(s_Lock);
    if (!s_Keys.erase(hKey)) return Fail(ERROR_INVALID_HANDLE);
    delete reinterpret_cast<Key*>(hKey);
    return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH, BOOL Final, DWORD, BYTE* pbData, DWORD* pdwDataLen, DWORD dwBufLen) {
    if (!Known(s_Keys, hKey)) return Fail(ERROR_INVALID_HANDLE);
    if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
    auto* key = reinterpret_cast<Key*>(hKey);
    const DWORD length = *pdwDataLen;
    DWORD total = length;
    if (Final) {
        // Padding is added even to whole blocks: 5 bytes become 8, 8 become 16 and 0 become 8.
        total = (length / DES_BLOCK_SIZE + 1) * DES_BLOCK_SIZE;
    } else if (length % DES_BLOCK_SIZE != 0) {
        return Fail(NTE_BAD_DATA);
    }
    // Reports the size needed before data or iv change, so the caller can repeat the call with a
    // larger buffer.
    if (!pbData || dwBufLen < total) {
        *pdwDataLen = total;
        return Fail(ERROR_MORE_DATA);
    }
    const BYTE pad = BYTE(total - length);
    // Each padding byte holds the padding's length: 5 bytes get three bytes of 3. Without Final,
    // total equals length and nothing is written.
    std::memset(pbData + length, pad, pad);
    cbc_encrypt(&key->ctx, EncryptBlocks, DES_BLOCK_SIZE, key->iv, total, pbData, pbData);
    if (Final) std::memset(key->iv, 0, sizeof key->iv);
    *pdwDataLen = total;
    return TRUE;
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH, BOOL Final, DWORD, BYTE* pbData, DWORD* pdwDataLen) {
    if (!Known(s_Keys, hKey)) return Fail(ERROR_INVALID_HANDLE);
    if (!pdwDataLen || (!pbData && *pdwDataLen)) return Fail(ERROR_INVALID_PARAMETER);
    auto* key = reinterpret_cast<Key*>(hKey);
    const DWORD length = *pdwDataLen;
    // A final part has at least one block, since padding is never empty.
    if (length % DES_BLOCK_SIZE != 0 || (Final && length == 0)) return Fail(NTE_BAD_DATA);
    cbc_decrypt(&key->ctx, DecryptBlocks, DES_BLOCK_SIZE, key->iv, length, pbData, pbData);
    // Earlier parts keep their length and padding is not looked at, so the last block must come
    // with Final.
    if (!Final) return TRUE;
    // Reset before the padding checks, so the key starts afresh even when they fail.
    std::memset(key->iv, 0, sizeof key->iv);
    const BYTE pad = pbData[length - 1];
    if (pad < 1 || pad > DES_BLOCK_SIZE) return Fail(NTE_BAD_DATA);
    // For 8 bytes ending in 3, bytes 5 to 7 must all be 3, and the length becomes 5. On a mismatch
    // the length stays as it was, though the buffer is already decrypted.
    for (DWORD i = length - pad; i < length; ++i)
        if (pbData[i] != pad) return Fail(NTE_BAD_DATA);
    *pdwDataLen = length - pad;
    return TRUE;
}

// An empty function turns the faults off.
void win::SetCryptFaultHook(std::function<DWORD(const char* call)> hook) {
    std::lock_guard<std::mutex> lock(s_HookLock);
    s_FaultHook = std::move(hook);
}
