// Loading a VST3 module on Windows: the DLL inside the bundle
// (Name.vst3/Contents/x86_64-win/Name.vst3) through LoadLibraryW, from a
// UTF-8 path as on Linux; InitDll takes nothing.

#include "SdkModuleSystem.h"

#include <windows.h>

namespace sdkhost::moduleSystem
{
const char* const entryName = "InitDll";
const char* const exitName = "ExitDll";

void* open (const std::string& path, std::string& error)
{
    const int length = ::MultiByteToWideChar (CP_UTF8, 0, path.data(), (int) path.size(), nullptr, 0);
    std::wstring widePath (length > 0 ? (size_t) length : 0, L'\0');
    if (length > 0)
        ::MultiByteToWideChar (CP_UTF8, 0, path.data(), (int) path.size(), widePath.data(), length);
    HMODULE library = ::LoadLibraryW (widePath.c_str());
    if (library == nullptr)
        error = "cannot load " + path + ": error " + std::to_string ((unsigned long) ::GetLastError());
    return reinterpret_cast<void*> (library);
}

void* find (void* library, const char* name)
{
    return reinterpret_cast<void*> (::GetProcAddress (static_cast<HMODULE> (library), name));
}

bool enter (void*, void* entry)
{
    return reinterpret_cast<bool (*)()> (entry)();
}
} // namespace sdkhost::moduleSystem
