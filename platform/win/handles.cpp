/*
 * Turns handle values into shared references to objects through one locked table, and waits on
 * those objects. Creating a handle stores a reference, a lookup copies it out, and closing removes
 * the table's own, so an object still in use by another thread outlives its handle. The table's
 * lock covers only the map and the id counter; waits run after the lookup has released it.
 */
#include "platform/win/handles.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace win {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Only counts up, so a stale handle does not come to name a newer object.
    std::uintptr_t next = 1;
};

Table& TheTable() {
    static Table* t = new Table;  // outlives every static that still holds handles
    return *t;
}

// Handle values are multiples of 4, like the platform's; never 0 or -1.
std::uintptr_t Key(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h) / 4; }

}  // namespace

DWORD KernelObject::Wait(DWORD) { return WAIT_FAILED; }
int KernelObject::WakeDescriptor() { return -1; }

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    std::uintptr_t id = t.next++;
    t.objects.emplace(id, std::move(object));
    // Id 1 becomes handle 4. Key divides by 4 again and drops the remainder, so the low two bits
    // of a handle are ignored.
    return reinterpret_cast<HANDLE>(id * 4);
}

std::shared_ptr<KernelObject> FromHandle(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.objects.find(Key(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

}  // namespace win

BOOL CloseHandle(HANDLE handle) {
    std::shared_ptr<win::KernelObject> object;  // destroyed outside the table lock
    {
        win::Table& t = win::TheTable();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = handle && handle != INVALID_HANDLE_VALUE ? t.objects.find(win::Key(handle))
                                                          : t.objects.end();
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Moving the reference out first keeps the erase from running a destructor under the lock,
        // where one that closes another handle would deadlock.
        object = std::move(it->second);
        t.objects.erase(it);
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = win::FromHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    constexpr DWORD kMaximumObjects = 64;
    if (!handles || count == 0 || count > kMaximumObjects || waitAll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Holding these references keeps every object alive through the wait, even if its handle is
    // closed meanwhile. One bad handle fails the call before any waiting.
    std::vector<std::shared_ptr<win::KernelObject>> objects;
    for (DWORD i = 0; i < count; ++i) {
        objects.push_back(win::FromHandle(handles[i]));
        if (!objects.back()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    // An object without a descriptor is looked at again after this long.
    constexpr int kSliceMs = 20;
    using Clock = std::chrono::steady_clock;
    const bool infinite = milliseconds == INFINITE;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(infinite ? 0 : milliseconds);
    std::vector<pollfd> fds(count);
    for (;;) {
        // The descriptors first: one that an object makes readable after its
        // look below wakes the poll, so no change falls between the two.
        bool sliced = false;
        for (DWORD i = 0; i < count; ++i) {
            fds[i] = pollfd{objects[i]->WakeDescriptor(), POLLIN, 0};
            sliced = sliced || fds[i].fd < 0;
        }
        // Runs before the time check, so a timeout of 0 still looks at each object once.
        for (DWORD i = 0; i < count; ++i) {
            DWORD r = objects[i]->Wait(0);
            if (r == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
            if (r == WAIT_ABANDONED) return WAIT_ABANDONED_0 + i;
            if (r != WAIT_TIMEOUT) return WAIT_FAILED;
        }
        int timeout = -1;
        if (!infinite) {
            // Rounded up so that a remaining 0.4 ms polls for 1 ms rather than counting as
            // expired.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return WAIT_TIMEOUT;
            timeout = int(std::min<long long>(left, 0x7FFFFFFF));
        }
        // With 500 ms left, or no limit, the poll lasts 20 ms; with 5 ms left it stays 5.
        if (sliced && (timeout < 0 || timeout > kSliceMs)) timeout = kSliceMs;
        // poll skips negative descriptors. A signal just starts another round, with the time left
        // worked out afresh from end.
        if (::poll(fds.data(), count, timeout) < 0 && errno != EINTR) return WAIT_FAILED;
    }
}
