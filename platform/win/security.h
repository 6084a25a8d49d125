// Security attributes and descriptors, as far as the pipe layer needs them.
//
// A descriptor is built from its text form (SDDL). Linux has no access lists
// on sockets, so a pipe maps its list onto a file mode and a peer check
// (pipes.h): what the descriptor grants is kept as who it names.
#pragma once

#include "platform/win/types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength = 0;
    LPVOID lpSecurityDescriptor = nullptr;
    BOOL bInheritHandle = FALSE;
};
using PSECURITY_DESCRIPTOR = void*;
using HLOCAL = void*;

inline constexpr DWORD SDDL_REVISION_1 = 1;

// Accepts a discretionary list only: "D:" with the flags P, AI, AR, then
// "(A;;rights;;;trustee)" and "(D;;rights;;;trustee)" entries. Rights are
// GA GR GW GX, FA FR FW, or a number ("0x..."); trustees are the two-letter
// accounts (OW owner rights, CO creator owner, BA administrators, SY local
// system, WD everyone, AU authenticated users, BU users). Anything else fails
// with ERROR_INVALID_PARAMETER. Free the result with LocalFree.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(const char16_t* text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          ULONG* size);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success, as the platform answers.
HLOCAL LocalFree(HLOCAL memory);
inline constexpr UINT LMEM_FIXED = 0;
inline constexpr UINT LMEM_ZEROINIT = 0x40;

namespace win {

// What a descriptor admits on Linux: the account that owns the object (and
// root, which Linux never refuses), or every account.
struct SecurityPolicy {
    bool owner = false;   // the owner is granted access
    bool anyone = false;  // an account other than owner, administrators and system is granted access
};

// The policy of a descriptor made by ConvertStringSecurityDescriptorToSecurityDescriptorW;
// false when `descriptor` is not one.
bool PolicyOf(PSECURITY_DESCRIPTOR descriptor, SecurityPolicy& policy);

}  // namespace win
