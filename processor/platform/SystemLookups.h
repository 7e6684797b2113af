#pragma once

#include "Platform.h"

#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

// What each system's platform file looks up for the code all systems share
// (ApplicationDataFolder.cpp, LocalTime.cpp).
namespace platform::system_lookups
{
// The per-user application-data folder as the system names it now, without
// creating it; an empty File when there is none.
juce::File applicationDataFolder();

// The local calendar time of a whole second since 1970 UTC and the local
// offset from UTC in force then (its millisecond 0); none when the system
// cannot tell.
std::optional<LocalTime> localTimeOfSecond (std::int64_t secondsSinceEpoch);
} // namespace platform::system_lookups
