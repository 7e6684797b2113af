#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The default name of a user preset is "User Preset " and the local date and
// time of its making, to the second. The expected text is formatted here
// with the C library's strftime, not by the code under test.
inline juce::String userPresetNameAt (juce::Time localTime)
{
    return "User Preset " + localTime.formatted ("%Y-%m-%d %H-%M-%S");
}

// Runs make() between two readings of the clock and checks that the name it
// returns is the default name of one second from the first reading to the
// last (a slow machine only widens the span).
template <typename Make>
::testing::AssertionResult namedAtASecondOfItsMaking (Make make)
{
    const auto before = juce::Time::getCurrentTime();
    const juce::String name = make();
    const auto after = juce::Time::getCurrentTime();

    juce::StringArray candidates;
    const auto first = before.toMilliseconds() / 1000, last = after.toMilliseconds() / 1000;
    for (auto second = first; second <= last; ++second)
    {
        candidates.add (userPresetNameAt (juce::Time (second * 1000)));
        if (name == candidates.strings.getLast())
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << name << "\" is none of: " << candidates.joinIntoString (", ");
}
