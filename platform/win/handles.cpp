#include "platform/win/handles.h"

#include <mutex>
#include <unordered_map>

namespace win {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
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

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    Table& t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    std::uintptr_t id = t.next++;
    t.objects.emplace(id, std::move(object));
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
