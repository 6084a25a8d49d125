// Storage for a long-lived object whose construction and destruction the
// program orders itself: the device facade must not start before the program
// (and a test) chose its system root. Only the address may be taken before
// Make.
#pragma once

#include <new>
#include <utility>

template <class T>
struct _GLOBAL_SLOT {
    alignas(T) unsigned char bytes[sizeof(T)];
    T& Ref() { return *reinterpret_cast<T*>(bytes); }
    template <class... Args>
    void Make(Args&&... args) {
        new (bytes) T(std::forward<Args>(args)...);
    }
    // The object is exactly a T: the qualified call names its own destructor.
    void Destroy() { Ref().T::~T(); }
};
