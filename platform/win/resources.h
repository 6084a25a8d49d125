// Program resources: files embedded into the executable at build time
// (velquin_embed_resources in cmake/Resources.cmake), found by type and id.
//
// A type or a name is an integer id (MAKEINTRESOURCEW) or a text; texts are
// compared without regard to letter case, and "#123" stands for the id 123, as
// on the platform. The bytes stay in the loaded program: LoadResource and
// LockResource give a pointer into it, valid for the program's life.
//
// Version information: the VERSION resource (type RT_VERSION, id 1) holds a
// VS_VERSIONINFO block with the fixed file information and, where the build
// gives them, a string table and its translation.
// GetFileVersionInfoSizeW/GetFileVersionInfoW read it from the named file, the
// running program or another of our executables (its "velquin_rsrc" section).
#pragma once

#include <cstdint>

#include "platform/win/types.h"

#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
#define RT_RCDATA MAKEINTRESOURCEW(10)
// A program's icon ("MAINICON"): here the bytes of its icon file.
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)

// Module null or the program's own (win::ProgramModule); other modules carry no
// resources (ERROR_RESOURCE_DATA_NOT_FOUND). A missing type gives null and
// ERROR_RESOURCE_TYPE_NOT_FOUND, a missing name of a present type
// ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceW(HMODULE module, const char16_t* name, const char16_t* type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
// Nothing to free: FALSE, as the platform answers today.
BOOL FreeResource(HGLOBAL data);

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// 0 with ERROR_FILE_NOT_FOUND for a missing file, 0 with
// ERROR_RESOURCE_TYPE_NOT_FOUND for a file without version information.
DWORD GetFileVersionInfoSizeW(const char16_t* fileName, DWORD* handle);
// Copies the version block, cut to `length` when it is longer.
BOOL GetFileVersionInfoW(const char16_t* fileName, DWORD handle, DWORD length, void* data);
// "\" gives the VS_FIXEDFILEINFO of the block;
// "\StringFileInfo\040904E4\CompanyName" a text of the table 040904E4, its
// length counting characters and the terminating zero;
// "\VarFileInfo\Translation" the table's language and code page (4 bytes).
// The parts of the path ignore letter case; a missing one gives FALSE.
BOOL VerQueryValueW(const void* block, const char16_t* subBlock, void** buffer, UINT* length);
