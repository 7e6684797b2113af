#pragma once

#include <juce_core/juce_core.h>

// What each system's platform file looks up for the code all systems share
// (ApplicationDataFolder.cpp).
namespace platform::system_lookups
{
// The per-user application-data folder as the system names it now, without
// creating it; an empty File when there is none.
juce::File applicationDataFolder();
} // namespace platform::system_lookups
