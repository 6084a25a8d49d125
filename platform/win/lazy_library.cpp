/*
 * Opens the library once, even with several threads, and looks names up in it.
 */
#include "platform/win/lazy_library.h"

#include <dlfcn.h>

namespace win {

void* LazyLibrary::Symbol(const char* name) {
    std::call_once(m_Once, [this] { m_Handle = ::dlopen(m_Soname, RTLD_NOW | RTLD_LOCAL); });
    return m_Handle ? ::dlsym(m_Handle, name) : nullptr;
}

}  // namespace win
