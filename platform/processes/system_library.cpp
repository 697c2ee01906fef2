/*
 * Wraps the dynamic loader: dlopen binds every symbol at load and keeps them local to the library,
 * and dlsym looks up one function.
 */
#include "platform/processes/system_library.h"

#include <dlfcn.h>

namespace zeph::platform {

void* LoadSystemLibrary(const char* soname, std::string& error) {
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        // dlerror can return null, and then a message naming the soname is used instead.
        error = why != nullptr ? why : std::string("cannot load ") + soname;
    }
    return library;
}

void* SystemLibrarySymbol(void* library, const char* name) {
    return library != nullptr ? ::dlsym(library, name) : nullptr;
}

}  // namespace zeph::platform
