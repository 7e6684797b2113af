#pragma once

#include <cstddef>

// What the plug-in can run soundly and read of what a host sends, asked by
// our patch to the VST3 wrapper before it passes a host's call on: the
// wrapper refuses a set-up outside these limits (the previous set-up stays),
// and reads no more of a host's state stream than a state can hold.
namespace host_call_limits
{
// A sample rate the modules support and a largest block of 1 up to the
// modules' largest block size.
bool acceptsProcessSetup (double sampleRate, int maxSamplesPerBlock) noexcept;

// The largest component state worth reading: the largest state text the
// plug-in reads in its binary frame, plus room for the wrapper's own
// trailing data.
std::size_t largestStateBytes() noexcept;
} // namespace host_call_limits
