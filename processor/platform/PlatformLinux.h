#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

// Pieces of the Linux platform layer that tests reach directly.
namespace platform::linux_only
{
// The arguments of a NUL-separated command line (as /proc/self/cmdline holds
// it) without the first one, the program. Every argument, the last included,
// ends with a NUL; a last argument without one is taken as it is.
juce::StringArray argumentsOfCommandLine (const juce::MemoryBlock& commandLine);

// Writes every byte to an open descriptor, retrying short and interrupted
// writes; false as soon as a write fails.
bool writeAll (int fileDescriptor, const void* data, std::size_t size);
} // namespace platform::linux_only
