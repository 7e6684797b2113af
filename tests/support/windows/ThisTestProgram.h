#pragma once

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <juce_core/juce_core.h>

// Starts this test program again, to run one of its disabled tests as a
// process of its own (given on the command line written as Windows programs
// quote one). CTest's sharding variables are not handed on: in the child they
// would leave that one test to another shard.
inline bool startThisTestProgram (juce::ChildProcess& child, const juce::String& arguments)
{
    ::SetEnvironmentVariableW (L"GTEST_TOTAL_SHARDS", nullptr);
    ::SetEnvironmentVariableW (L"GTEST_SHARD_INDEX", nullptr);
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    return child.start ("\"" + program + "\" --gtest_also_run_disabled_tests " + arguments);
}
