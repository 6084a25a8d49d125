// CryptoAPI-shaped DES for the encrypted settings data: a verify-only
// context, a plaintext key blob and single-call encryption and decryption
// in CBC mode, with the provider's defaults (zero IV, PKCS #5 padding). Any
// 8-byte key imports, the weak all-zero key among them. Over nettle.
#pragma once

#include <functional>

#include "platform/win/types.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using ALG_ID = unsigned int;

inline constexpr DWORD PROV_RSA_FULL = 1;
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
inline constexpr BYTE PLAINTEXTKEYBLOB = 0x8;
inline constexpr BYTE CUR_BLOB_VERSION = 2;
inline constexpr ALG_ID CALG_DES = 0x6601;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;

struct BLOBHEADER {
    BYTE bType;
    BYTE bVersion;
    WORD reserved;
    ALG_ID aiKeyAlg;
};

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider, DWORD dwProvType,
                          DWORD dwFlags);
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);
// The blob: BLOBHEADER, the key's length (DWORD, 8) and the 8 key bytes.
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
                    HCRYPTKEY* phKey);
BOOL CryptDestroyKey(HCRYPTKEY hKey);
// In place. With Final the data is padded: a buffer of dwBufLen bytes below
// the padded length fails with ERROR_MORE_DATA and *pdwDataLen set to it.
// Without Final the length must be a multiple of 8. The chain restarts after
// a Final call.
BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen);
// In place; a length not a multiple of 8, or with Final a bad padding, fails
// with NTE_BAD_DATA. With Final *pdwDataLen becomes the unpadded length.
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen);

namespace win {
// Test hook: called at the calls "acquire" (CryptAcquireContextW) and
// "import" (CryptImportKey) before they do anything; a non-zero result fails
// the call with that error. An empty function removes the hook.
void SetCryptFaultHook(std::function<DWORD(const char* call)> hook);
}  // namespace win
