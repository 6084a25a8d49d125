#include "platform/win/handles.h"
#include "platform/win/registry.h"
#include "platform/win/sync.h"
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

// One wait for the whole start: a notice that waits for each call in turn
// would come only after several of them.
CStartRegistryWait::CStartRegistryWait() { win::SetRegistryWaitBudget(kStartRegistryWaitMs); }

CStartRegistryWait::~CStartRegistryWait() { win::SetRegistryWait(win::kWindowRegistryWaitMs); }

}  // namespace INSTALL_MGR
