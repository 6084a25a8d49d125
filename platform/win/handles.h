// Kernel handles: every HANDLE names a KernelObject in one process-wide table.
// Files, devices, pipes, events, mutexes, semaphores, threads and processes all
// derive from KernelObject; CloseHandle drops the table's reference.
#pragma once

#include <memory>

#include "platform/win/types.h"

namespace win {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits until the object is signalled: WAIT_OBJECT_0, WAIT_ABANDONED,
    // WAIT_TIMEOUT or WAIT_FAILED (objects that cannot be waited on).
    virtual DWORD Wait(DWORD milliseconds);
    // For a wait on several objects: a descriptor that becomes readable when
    // the object may have become signalled, or -1 when it has none (the wait
    // then looks at it again every few milliseconds). Whether it is signalled
    // is still Wait(0)'s to say: a readable descriptor only wakes the wait.
    virtual int WakeDescriptor();
};

HANDLE NewHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FromHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> HandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FromHandle(handle));
}

}  // namespace win

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits until one of the objects is signalled (bWaitAll FALSE only):
// WAIT_OBJECT_0 + its index (the lowest one signalled), WAIT_TIMEOUT, or
// WAIT_FAILED. The objects with a wake descriptor are waited for in the
// kernel, without waking before one of them changes.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
