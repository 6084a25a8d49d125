// The registry: keys, typed values and the two registry views, kept in one
// SQLite database in the system root (registry.db) that every process of the
// simulated machine shares.
//
// As on Windows: key and value names are case-insensitive and keep the case they
// were created with; paths are separated by "\"; value data is bytes (a REG_SZ
// holds UTF-16LE text with the terminator the writer counted); sub-keys enumerate
// in alphabetical order (letters folded to upper case), values in the order they
// were first written; a handle to a key that was deleted answers
// ERROR_KEY_DELETED. Names fold ASCII letters only, like the rest of the layer.
//
// Views: our programs are 32-bit programs on 64-bit Windows. In the 32-bit view
// a path that passes from HKEY_LOCAL_MACHINE into SOFTWARE continues in
// SOFTWARE\WOW6432Node; every other key is shared by both views. A call without
// KEY_WOW64_32KEY or KEY_WOW64_64KEY uses win::kDefaultRegistryView.
// HKEY_CURRENT_USER and HKEY_CLASSES_ROOT are roots of their own, not views of
// HKEY_USERS and HKEY_LOCAL_MACHINE.
//
// A fresh registry already holds the keys every Windows has and the system
// touches: the Run and Uninstall keys of both views, the services key and the
// system account's ProfileList entry (in both views, which Windows shares).
//
// A handle keeps the rights it was opened with: reading values needs
// KEY_QUERY_VALUE, writing or deleting them KEY_SET_VALUE, listing sub-keys
// KEY_ENUMERATE_SUB_KEYS, else ERROR_ACCESS_DENIED. The roots grant everything.
// A key's access list is modelled as the rights it refuses to this user
// (win::SetRegistryKeyRefused, none by default): an open or create that asks
// for one of them fails with ERROR_ACCESS_DENIED, MAXIMUM_ALLOWED gets the rest.
//
// When the database cannot be used every call answers ERROR_REGISTRY_IO_FAILED
// and says why on stderr. Reads go on while another process holds the write
// lock, and in a database that may only be read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win/types.h"

using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;
struct SECURITY_ATTRIBUTES;
struct FILETIME;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u}))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u}))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u}))
#define HKEY_USERS (reinterpret_cast<HKEY>(std::uintptr_t{0x80000003u}))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(std::uintptr_t{0x80000005u}))

// Access rights. The generic rights inside them (READ_CONTROL 0x20000, the
// standard rights 0xF0000) are left to the headers of the objects that own them.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_WOW64_RES = 0x0300;
inline constexpr REGSAM KEY_READ = 0x00020019;       // read control, query, enumerate, notify
inline constexpr REGSAM KEY_WRITE = 0x00020006;      // read control, set value, create sub-key
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F; // standard rights and every key right

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// RegCreateKeyExW options and dispositions. A volatile key is kept like any
// other: the simulated machine never really restarts.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW flags.
inline constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
inline constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
inline constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
inline constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
inline constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
inline constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
inline constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
inline constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
inline constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
inline constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
inline constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;
inline constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;
inline constexpr DWORD RRF_NOEXPAND = 0x10000000;
inline constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

// Results that only the registry gives.
inline constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr DWORD ERROR_DATATYPE_MISMATCH = 1629;
inline constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

namespace win {

// The view of a call that names none: ours are 32-bit programs.
inline constexpr REGSAM kDefaultRegistryView = KEY_WOW64_32KEY;

// The database file of the current system root.
std::filesystem::path RegistryPath();

// The stored tree below root\path (no view redirection: name WOW6432Node
// yourself), as UTF-8 text in the .reg style: "[full\path]" per key, then one
// line per value: "name"=type:data. Sub-keys follow their parent in
// enumeration order. Empty when the key does not exist.
std::string RegistryDump(HKEY root, std::u16string_view path = {});

// The rights that the stored key root\path (no view redirection) refuses from
// now on, replacing what it refused before; 0 refuses nothing. A key that is
// not there: ERROR_FILE_NOT_FOUND.
LSTATUS SetRegistryKeyRefused(HKEY root, std::u16string_view path, REGSAM refused);

// How long the calling thread's registry calls wait for another process's
// write lock before they fail with ERROR_REGISTRY_IO_FAILED (5000 ms unless
// set). A window's thread waits briefly (kWindowRegistryWaitMs), so that no
// user action stalls behind a process that holds the database; a wait shorter
// than the 5000 ms also bounds the wait for another thread's call, which may
// itself be waiting for that process. Closing a key never waits.
inline constexpr int kWindowRegistryWaitMs = 40;
void SetRegistryWait(int milliseconds);
// As SetRegistryWait, but the calling thread's calls from now on share the
// wait: each waits only what the ones before it left of it, until
// SetRegistryWait sets a wait per call again.
void SetRegistryWaitBudget(int milliseconds);

}  // namespace win

// Opening. A null or empty sub-key gives a new handle to hKey itself
// (RegOpenKeyW: hKey itself). On failure *result is null.
LSTATUS RegOpenKeyExW(HKEY hKey, const char16_t* subKey, DWORD options, REGSAM desired,
                      PHKEY result);
LSTATUS RegOpenKeyW(HKEY hKey, const char16_t* subKey, PHKEY result);
// Creates every missing key of the path; the class goes to the last one when
// this call creates it.
// disposition (may be null): REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LSTATUS RegCreateKeyExW(HKEY hKey, const char16_t* subKey, DWORD reserved,
                        const char16_t* keyClass, DWORD options, REGSAM desired,
                        const SECURITY_ATTRIBUTES* security, PHKEY result,
                        DWORD* disposition);
LSTATUS RegCreateKeyW(HKEY hKey, const char16_t* subKey, PHKEY result);
LSTATUS RegCloseKey(HKEY hKey);
// Every write is committed when the call returns; this also folds the
// database's write-ahead log back into the file.
LSTATUS RegFlushKey(HKEY hKey);

// Values. A null or empty name is the key's default value. Data is given and
// returned in bytes: null data with a size pointer asks for the size; a buffer
// smaller than the data gives ERROR_MORE_DATA with the needed size.
LSTATUS RegQueryValueExW(HKEY hKey, const char16_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize);
// Reads a value of hKey or of its sub-key, restricted to the RRF_RT_* types:
// another type gives ERROR_UNSUPPORTED_TYPE. Strings come back terminated; a
// REG_EXPAND_SZ is expanded from the environment (%NAME%) and reported as
// REG_SZ unless RRF_NOEXPAND.
LSTATUS RegGetValueW(HKEY hKey, const char16_t* subKey, const char16_t* valueName, DWORD flags,
                     DWORD* type, void* data, DWORD* dataSize);
LSTATUS RegSetValueExW(HKEY hKey, const char16_t* valueName, DWORD reserved, DWORD type,
                       const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY hKey, const char16_t* valueName);
LSTATUS RegDeleteKeyValueW(HKEY hKey, const char16_t* subKey, const char16_t* valueName);

// Enumeration; sizes in characters: in, the buffer with room for the
// terminator; out, the name without it. Past the last item: ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD index, char16_t* name, DWORD* nameLength,
                      DWORD* reserved, char16_t* keyClass, DWORD* classLength,
                      FILETIME* lastWriteTime);
LSTATUS RegEnumKeyW(HKEY hKey, DWORD index, char16_t* name, DWORD nameLength);
LSTATUS RegEnumValueW(HKEY hKey, DWORD index, char16_t* valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS RegQueryInfoKeyW(HKEY hKey, char16_t* keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptorSize, FILETIME* lastWriteTime);

// Deleting. RegDeleteKeyW and RegDeleteKeyExW refuse a key that has sub-keys
// (ERROR_ACCESS_DENIED). RegDeleteTreeW removes the sub-key with everything
// below it, or, with a null sub-key, everything below hKey but hKey itself;
// SHDeleteKeyW removes the sub-key and its whole tree.
LSTATUS RegDeleteKeyW(HKEY hKey, const char16_t* subKey);
LSTATUS RegDeleteKeyExW(HKEY hKey, const char16_t* subKey, REGSAM desired, DWORD reserved);
LSTATUS RegDeleteTreeW(HKEY hKey, const char16_t* subKey);
LSTATUS SHDeleteKeyW(HKEY hKey, const char16_t* subKey);
