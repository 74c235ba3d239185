/*
 * Opens shared libraries by name at run time and looks functions up in them in the order given,
 * remembering whether any library or function was missing.
 */
#include "platform/foundation/SharedLibrary.h"

#include <dlfcn.h>

namespace foundation {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> sonames) {
    for (const char* soname : sonames) {
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle)
            m_handles.push_back(handle);
        else
            m_missing = true;
    }
}

void* SharedLibrary::find(const char* name) {
    for (void* handle : m_handles)
        if (void* function = ::dlsym(handle, name)) return function;
    m_missing = true;
    return nullptr;
}

bool SharedLibrary::complete() const {
    // A list without names has nothing missing, yet is not complete either.
    return !m_handles.empty() && !m_missing;
}

} // namespace foundation
