// Loaded modules: the running program itself and the two system modules whose
// entry points the system's code looks up by name ("ntdll.dll" for
// RtlGetVersion, "kernel32" for the WOW64 redirection switch).
#pragma once

#include "platform/win/types.h"

using FARPROC = void (*)();

namespace win {
// The program's own module, as WinMain receives it and GetModuleHandleW(nullptr)
// returns it; FindResourceW and GetModuleFileNameW take it (or null) for the
// program's own resources and path.
HMODULE ProgramModule();
}  // namespace win

// Null names the program; "ntdll" and "kernel32" (letter case and ".dll"
// optional) the system modules; any other name gives null and
// ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(const char16_t* name);
// The entry points of the system modules that this layer implements; any other
// name gives null and ERROR_PROC_NOT_FOUND. Cast the result to the entry
// point's own type before the call.
FARPROC GetProcAddress(HMODULE module, const char* name);
