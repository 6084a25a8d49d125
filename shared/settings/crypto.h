// Base64 decoding and DES for the encrypted settings data. DES runs in CBC mode
// with an all-zero IV and PKCS #5 padding; of the key at most the first 8 bytes
// are used and a shorter key is filled up with zero bytes. An output buffer
// comes with its capacity in *outLength, which holds the number of bytes written
// after success only. Results: 0 for success, else the failing step.
#pragma once

#include "platform/win/types.h"

// 0 and the value 0 to 64 ("=" is 64); 1 when c is outside the alphabet.
int Base64DecodeChar(char c, int* value);

// 0; 1 length not a positive multiple of 4; 2 capacity not above 3 bytes a
// group; 3 a character outside the alphabet.
int Base64Decode(const char* text, int textLength, BYTE* out, int* outLength);

// Always writes (inLength / 8 + 1) * 8 bytes. 0; 3 capacity too small; 4 the
// encryption failed.
int DesEncrypt(const BYTE* in, int inLength, BYTE* out, int* outLength, const char* key,
               BYTE keyLength);

// 0; -1 inLength not a multiple of 8; 3 bad padding; 4 capacity below inLength.
int DesDecrypt(const BYTE* in, int inLength, BYTE* out, int* outLength, const char* key,
               BYTE keyLength);

// Base64 text of a DES-encrypted device ID to its plain bytes, under the
// device-list key that the caller holds. The output is zeroed over its whole
// capacity first. 0; -1 no memory; 1 not valid Base64; 2 decryption failed.
int DecryptDeviceIdString(const char* text, int textLength, BYTE* out, int* outLength,
                          const char* key, BYTE keyLength);
