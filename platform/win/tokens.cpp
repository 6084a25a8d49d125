/*
 * Emulates the token calls that the setup programs make for the administrator check and for the
 * shutdown privilege. A caller opens a token with the access bits it needs, looks up the
 * privilege's LUID and passes both to AdjustTokenPrivileges, which records the state on the Token
 * behind the handle. GetTokenInformation takes the same kind of handle but computes elevation
 * afresh from the user ID, the environment and the system root.
 */
#include "platform/win/tokens.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/win/files.h"
#include "platform/win/handles.h"

namespace {

// The access mask is fixed by the open and checked by each later call: a token opened with
// TOKEN_QUERY alone cannot have its privileges adjusted.
class Token final : public win::KernelObject {
public:
    explicit Token(DWORD access) : m_Access(access) {}
    DWORD m_Access;
    bool m_ShutdownEnabled = false;
};

// The pseudo handle of the own process, as the platform answers it.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD kShutdownLuid = 19;

bool OnSimulatedMachine() {
    const char* device = std::getenv("VELQUIN_DEVICE");
    return device && std::string_view(device) == "sim";
}

bool IsElevated() {
    if (::geteuid() == 0) return true;
    if (!OnSimulatedMachine()) return false;
    std::error_code ec;
    return !std::filesystem::exists(win::SystemRootPath() / "sim" / "unelevated", ec);
}

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token) {
    if (!token || process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = win::NewHandle(std::make_shared<Token>(access));
    return TRUE;
}

BOOL LookupPrivilegeValueW(const char16_t*, const char16_t* name, LUID* luid) {
    if (!name || !luid || std::u16string_view(name) != SE_SHUTDOWN_NAME) {
        SetLastError(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    *luid = LUID{kShutdownLuid, 0};
    return TRUE;
}

BOOL AdjustTokenPrivileges(HANDLE handle, BOOL disableAll, const TOKEN_PRIVILEGES* newState, DWORD,
                           TOKEN_PRIVILEGES*, DWORD* returnLength) {
    auto token = win::HandleAs<Token>(handle);
    if (!token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The two rights are separate bits, 0x0020 to adjust and 0x0008 to query, so a caller that
    // needs both opens the token with 0x0028.
    if (!(token->m_Access & TOKEN_ADJUST_PRIVILEGES)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (returnLength) *returnLength = 0;
    // This branch comes before the newState test, so newState may be null when everything is to be
    // disabled.
    if (disableAll) {
        token->m_ShutdownEnabled = false;
        return TRUE;
    }
    if (!newState) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // TOKEN_PRIVILEGES has room for one entry, so a PrivilegeCount of 3 still reads only
    // Privileges[0]. Another LUID leaves the flag as it was.
    for (DWORD i = 0; i < newState->PrivilegeCount && i < 1; ++i)
        if (newState->Privileges[i].Luid.LowPart == kShutdownLuid)
            token->m_ShutdownEnabled = (newState->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    SetLastError(0);
    return TRUE;
}

BOOL GetTokenInformation(HANDLE handle, TOKEN_INFORMATION_CLASS infoClass, void* information, DWORD length,
                         DWORD* returnLength) {
    auto token = win::HandleAs<Token>(handle);
    if (!token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(token->m_Access & TOKEN_QUERY) || infoClass != TokenElevation) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (returnLength) *returnLength = sizeof(TOKEN_ELEVATION);
    if (!information || length < sizeof(TOKEN_ELEVATION)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Filled locally and copied bytewise, so the caller's buffer needs no particular alignment.
    TOKEN_ELEVATION elevation;
    elevation.TokenIsElevated = IsElevated() ? 1 : 0;
    std::memcpy(information, &elevation, sizeof(elevation));
    return TRUE;
}
