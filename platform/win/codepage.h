// Code-page conversion as the Win32 call does it. The system's ANSI code page
// (CP_ACP) is Windows-1252 here.
#pragma once

#include "platform/win/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// cbMultiByte -1: the input is zero-terminated and the terminator is converted
// too. cchWideChar 0: only the needed number of units is returned. Returns the
// number of units written, or 0 with ERROR_INSUFFICIENT_BUFFER or
// ERROR_INVALID_PARAMETER. Invalid UTF-8 becomes U+FFFD (flags 0).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int cbMultiByte,
                        char16_t* wide, int cchWideChar);
