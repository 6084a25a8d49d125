/*
 * Answers the question whether the process runs elevated, through Win32-shaped token calls on a
 * POSIX system. OpenProcessToken keeps the requested access mask in an object behind a handle.
 * GetTokenInformation resolves that handle, checks the mask and works out the elevation at that
 * moment, not when the token was opened. Both calls set the last error on success as well as on
 * failure.
 */
#include "platform/win/token.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/win/files.h"
#include "platform/win/handles.h"

namespace {

struct AccessToken : win::KernelObject {
    DWORD access = 0;
};

bool RunsElevated() {
    if (::geteuid() == 0) return true;
    const char* device = std::getenv("VELQUIN_DEVICE");
    // The null test comes first because a string_view must not be built from a null pointer.
    if (!device || std::string_view(device) != "sim") return false;
    std::error_code ec;
    return !std::filesystem::exists(win::SystemRootPath() / "sim" / "unelevated", ec);
}

}  // namespace

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token) {
    if (!token) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto object = std::make_shared<AccessToken>();
    object->access = desiredAccess;
    *token = win::NewHandle(object);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength) {
    auto object = win::HandleAs<AccessToken>(token);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(object->access & TOKEN_QUERY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (infoClass != TokenElevation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Set before the buffer test, so a caller can pass a null buffer, learn the size (4 bytes, one
    // DWORD) and call again.
    if (returnLength) *returnLength = sizeof(TOKEN_ELEVATION);
    if (!information || length < sizeof(TOKEN_ELEVATION)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    static_cast<TOKEN_ELEVATION*>(information)->TokenIsElevated = RunsElevated() ? 1 : 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
