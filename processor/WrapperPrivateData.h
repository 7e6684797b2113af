#pragma once

#include <cstddef>
#include <optional>

namespace juce
{
class AudioProcessor;
}

// The VST3 wrapper appends private data of its own to the plug-in's state: a
// binary value tree "JUCEPrivateData" holding the host-visible Bypass flag.
// That data comes back from whatever the host stored, so the wrapper hands it
// to these two functions (our patch to the wrapper calls them) instead of
// reading it with the framework's value-tree reader, which recurses once per
// nested tree and reserves whatever counts the data names.
namespace wrapper_private_data
{
// The Bypass flag of private data of exactly the shape the wrapper writes:
// one tree of that type without children, whose properties have names that
// are UTF-8 text and plain values (int, bool, double, int64, a string of
// printable ASCII) each announcing the size its type has; a missing Bypass
// property reads as false. Nothing for anything else: the
// bypass then stays as it is. Linear in the size, no recursion, no
// allocation.
std::optional<bool> readBypass (const void* data, std::size_t size) noexcept;

// Whether the plug-in accepted the last state block it was given: the
// wrapper applies its private data only then, so that a refused state
// changes nothing.
bool acceptedLastState (juce::AudioProcessor& processor) noexcept;
} // namespace wrapper_private_data
