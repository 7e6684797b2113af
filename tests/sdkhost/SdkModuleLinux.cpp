// Loading a VST3 module on Linux: the bundle's shared object through dlopen,
// ModuleEntry with its handle.

#include "SdkModuleSystem.h"

#include <dlfcn.h>

namespace sdkhost::moduleSystem
{
const char* const entryName = "ModuleEntry";
const char* const exitName = "ModuleExit";

void* open (const std::string& path, std::string& error)
{
    void* library = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = ::dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "?");
    }
    return library;
}

void* find (void* library, const char* name)
{
    return ::dlsym (library, name);
}

bool enter (void* library, void* entry)
{
    return reinterpret_cast<bool (*) (void*)> (entry) (library);
}
} // namespace sdkhost::moduleSystem
