#pragma once

#include <juce_core/juce_core.h>

// The per-user folders the plug-in writes to (presets, diagnostics log), shared
// by several plug-in instances and processes that may create them at the same
// moment.
namespace user_folders
{
// The per-user application-data folder (on Linux the XDG configuration
// folder), looked up once, or an empty File when there is none. It need not
// exist.
juce::File applicationDataFolder();

// Creates folder and any missing parent folders. True when it exists as a
// folder afterwards, also when another process created some of them first.
// The per-user application-data folder itself is created private to its
// owner (mode 0700 on Linux, as the XDG base directory rules ask); folders
// below it with the default mode.
bool createFolder (const juce::File& folder);
} // namespace user_folders
