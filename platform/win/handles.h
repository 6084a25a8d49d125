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
