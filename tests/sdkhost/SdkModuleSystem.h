#pragma once

#include <string>

// What loading a VST3 module takes on each system, for Module::load: the
// library opened (the bundle's shared object on Linux, the DLL inside the
// bundle on Windows), its exports looked up and its entry function called
// (ModuleEntry with the library's handle on Linux, InitDll on Windows; the
// exit function, ModuleExit or ExitDll, takes nothing on both).
// SdkModuleLinux.cpp and SdkModuleWindows.cpp hold one system's each.
namespace sdkhost::moduleSystem
{
extern const char* const entryName;
extern const char* const exitName;

// The opened library, or null with `error` set.
void* open (const std::string& path, std::string& error);
// An exported function, or null.
void* find (void* library, const char* name);
// Calls the entry function (found under entryName) as this system's hosts do.
bool enter (void* library, void* entry);
} // namespace sdkhost::moduleSystem
