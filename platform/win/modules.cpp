/*
 * Answers module lookups with fixed handle values and a short list of functions linked into the
 * program, so nothing is loaded. A handle from GetModuleHandleW serves as a tag that
 * GetProcAddress and GetModuleFileNameW compare with the known ones. The path functions ask Linux
 * for the program's file or the working directory and pass it through win::UnmapPath before
 * copying it out.
 */
#include "platform/win/modules.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win/files.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text.h"

namespace {

// Fixed values, like the platform's load addresses; never dereferenced.
HMODULE const kProgram = reinterpret_cast<HMODULE>(std::uintptr_t{0x00400000});
HMODULE const kNtdll = reinterpret_cast<HMODULE>(std::uintptr_t{0x77000000});
HMODULE const kKernel32 = reinterpret_cast<HMODULE>(std::uintptr_t{0x76000000});

bool IsModuleName(std::u16string_view name, std::u16string_view module) {
    if (win::EqualsNoCase(name, module)) return true;
    std::u16string withDll(module);
    withDll.append(u".dll");
    return win::EqualsNoCase(name, withDll);
}

template <class F>
FARPROC Entry(F* f) {
    return reinterpret_cast<FARPROC>(f);
}

}  // namespace

namespace win {
HMODULE ProgramModule() { return kProgram; }
}  // namespace win

HMODULE GetModuleHandleW(const char16_t* name) {
    if (!name) return kProgram;
    if (IsModuleName(name, u"ntdll")) return kNtdll;
    if (IsModuleName(name, u"kernel32")) return kKernel32;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    // On Windows a value up to 0xFFFF is an ordinal and not a pointer to text, so it must not
    // reach strcmp.
    if (name && reinterpret_cast<std::uintptr_t>(name) > 0xFFFF) {
        if (module == kNtdll && std::strcmp(name, "RtlGetVersion") == 0) return Entry(&RtlGetVersion);
        if (module == kKernel32) {
            if (std::strcmp(name, "Wow64DisableWow64FsRedirection") == 0)
                return Entry(&Wow64DisableWow64FsRedirection);
            if (std::strcmp(name, "Wow64RevertWow64FsRedirection") == 0)
                return Entry(&Wow64RevertWow64FsRedirection);
            if (std::strcmp(name, "IsWow64Process") == 0) return Entry(&IsWow64Process);
            if (std::strcmp(name, "GetNativeSystemInfo") == 0) return Entry(&GetNativeSystemInfo);
        }
    }
    // A known module without the name and an unknown module give different errors; for the
    // program's own module no name is found.
    SetLastError(module == kNtdll || module == kKernel32 || module == kProgram ? ERROR_PROC_NOT_FOUND
                                                                               : ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size) {
    // Null and the program's handle both name the running file; the system modules have no path to
    // give.
    if (module && module != kProgram) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        SetLastError(win::ErrnoToWin32(ec.value()));
        return 0;
    }
    std::u16string path = win::UnmapPath(exe);
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A path of exactly `size` characters doesn't fit either, for want of room for the null. With
    // size 10 the buffer gets 9 characters and a null, and 10 is returned; a complete copy returns
    // less than `size`.
    if (path.size() >= size) {
        std::copy_n(path.begin(), size - 1, buffer);
        buffer[size - 1] = u'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = u'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, char16_t* buffer) {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) {
        SetLastError(win::ErrnoToWin32(ec.value()));
        return 0;
    }
    return win::CopyPathOut(win::UnmapPath(here), buffer, bufferLength);
}
