// Reads the virtual-function slots of an object, to check the vtable layout
// hosts call through. Itanium C++ ABI (g++ and clang on Linux): the object's
// own vptr sits at offset 0 when it has no non-virtual base, and points at
// its first virtual-function slot.
#pragma once

#include <dlfcn.h>

#include <string>

namespace nbtest {

// The address held in virtual slot `index` of `object`'s own vtable.
inline void* vtableSlot(const void* object, int index) {
    void* const* vtable = *static_cast<void* const* const*>(object);
    return vtable[index];
}

// The address of an exported function, as the dynamic linker resolves it.
inline void* exportedFunction(const std::string& mangledName) {
    return dlsym(RTLD_DEFAULT, mangledName.c_str());
}

}  // namespace nbtest
