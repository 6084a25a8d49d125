#include <string>
#include <vector>

#include "platform/win/debug.h"
#include "platform/win/handles.h"
#include "platform/win/registry.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/win/tokens.h"
#include "shared/install/install_mgr.h"

namespace INSTALL_MGR {

namespace {

// As long as a worker's registry call waits.
constexpr int kStartRegistryWaitMs = 5000;
constexpr char16_t kSetupLockName[] = u"Global\\JQX_Setup_{0B1E7C52-9A43-4D7E-8F2B-6C1D5A3E9F70}";

}  // namespace

HANDLE AcquireSetupLock() {
    HANDLE lock = CreateMutexW(nullptr, FALSE, kSetupLockName);
    if (!lock) return nullptr;
    // A run that was killed holds nothing any more: its lock counts as free.
    const DWORD wait = WaitForSingleObject(lock, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return lock;
    CloseHandle(lock);
    return nullptr;
}

void Log_Arguments(const std::vector<std::u16string>& arguments) {
    // Log_Line cuts a line at 256 characters.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        win::Log_Line(u"ParamStr(%d) = %s\n", int(i), arguments[i].c_str());
}

bool Has_IdeSwitch(const std::vector<std::u16string>& arguments) {
    bool ide = false;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (!arguments[i].empty() && win::ToUpperAscii(arguments[i]) == u"-IDE") ide = true;
    return ide;
}

bool IsElevatedProcess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return read && size == sizeof(elevation) && elevation.TokenIsElevated != 0;
}

// One wait for the whole start: a notice that waits for each call in turn
// would come only after several of them.
CStartRegistryWait::CStartRegistryWait() { win::SetRegistryWaitBudget(kStartRegistryWaitMs); }

CStartRegistryWait::~CStartRegistryWait() { win::SetRegistryWait(win::kWindowRegistryWaitMs); }

}  // namespace INSTALL_MGR
