// Code-page conversion as the Win32 call does it. The system's ANSI code page
// (CP_ACP) is Windows-1252 here.
#pragma once

#include "platform/win/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
// Fail on invalid input instead of replacing it.
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// cbMultiByte -1: the input is zero-terminated and the terminator is converted
// too. cchWideChar 0: only the needed number of units is returned. Returns the
// number of units written, or 0 with ERROR_INSUFFICIENT_BUFFER or
// ERROR_INVALID_PARAMETER. Invalid UTF-8 becomes U+FFFD with flags 0; with
// MB_ERR_INVALID_CHARS it fails with ERROR_NO_UNICODE_TRANSLATION.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte,
                        char16_t* wide, int cchWideChar);
// The way back, flags 0 and no default character of the caller's. cchWideChar
// -1: zero-terminated, the terminator converted too. cbMultiByte 0: only the
// needed number of bytes is returned. A character that the ANSI code page
// lacks becomes "?" and sets *usedDefaultChar (CP_ACP only; for CP_UTF8 it
// must be null). Returns the number of bytes written, or 0 with
// ERROR_INSUFFICIENT_BUFFER or ERROR_INVALID_PARAMETER.
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* wide, int cchWideChar, char* multiByte,
                        int cbMultiByte, const char* defaultChar, BOOL* usedDefaultChar);
