// Conversions between UTF-8, UTF-16 and 32-bit code points for the settings
// files. Each output pointer may be null: the function then only counts, so
// that a caller sizes its buffer with a first call and converts with a second.
// Results: 0 for success, else the failing step. No surrogate pairs are formed
// or split: a surrogate unit is a character of its own, and a character above
// U+FFFF is refused where 16-bit units are written.
#pragma once

#include <cstddef>
#include <cstdint>

void SwapBytes16(std::uint16_t* units, std::size_t count);
void SwapBytes32(std::uint32_t* units, std::size_t count);

// 0 and the length 1 to 6 of a sequence that begins with lead; 1 when lead
// cannot begin one (a continuation byte, FE, FF).
int Utf8_GetSequenceLength(std::uint8_t lead, int* length);

// Decodes the sequence at bytes, of which available bytes may be read. 0; 1 bad
// lead byte; 2 to 6 a bad or missing continuation byte in a sequence of that
// length. Without codePoint only the lead byte is tested. Overlong forms and
// surrogate values are accepted.
int Utf8_DecodeSequence(const std::uint8_t* bytes, std::size_t available, std::uint32_t* codePoint,
                        int* length);

// 0; 2 an invalid sequence.
int Utf8_DecodeCodePoints(const std::uint8_t* bytes, std::size_t count, std::uint32_t* codePoints,
                          std::size_t* outCount);

// 0; 1 a code point above 0xFFFF (tested only when writing).
int CodePointsToUtf16(const std::uint32_t* codePoints, std::size_t count, char16_t* units,
                      std::size_t* outCount);

// 0; 1 a bad lead byte; 2 no memory; 3 a bad continuation byte; 4 a code point
// above 0xFFFF (only when writing).
int Utf8ToUtf16(const std::uint8_t* bytes, std::size_t count, char16_t* units, std::size_t* outCount);

// 0; 1 a value above 0x7FFFFFFF. Writes the shortest form, up to six bytes.
int Utf8_EncodeCodePoint(std::uint32_t codePoint, std::uint8_t* bytes, int* length);
int Utf8_EncodeCodePoints(const std::uint32_t* codePoints, std::size_t count, std::uint8_t* bytes,
                          std::size_t* outCount);

// Each unit widened by itself; a surrogate pair stays two code points.
int Utf16ToCodePoints(const char16_t* units, std::size_t count, std::uint32_t* codePoints,
                      std::size_t* outCount);

// 0; 1 no memory; 2, 3 cannot happen for 16-bit input. A surrogate unit becomes
// a three-byte sequence of its own.
int Utf16ToUtf8(const char16_t* units, std::size_t count, std::uint8_t* bytes, std::size_t* outCount);
