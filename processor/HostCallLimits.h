#pragma once

#include <cstddef>

// What the plug-in can run soundly and read of what a host sends, asked by
// our patch to the VST3 wrapper before it passes a host's call on: the
// wrapper refuses a set-up outside these limits (the previous set-up stays),
// reads no more of a host's state stream than a state can hold, no more of a
// block's events than the room it set aside for them, and no content scale
// the editor's window could not be drawn at.
namespace host_call_limits
{
// A sample rate the modules support and a largest block of 1 up to the
// modules' largest block size.
bool acceptsProcessSetup (double sampleRate, int maxSamplesPerBlock) noexcept;

// The largest component state worth reading: the largest state text the
// plug-in reads in its binary frame, plus room for the wrapper's own
// trailing data.
std::size_t largestStateBytes() noexcept;

// The most events of one process call that reach the plug-in: the wrapper
// sets aside room for this many when it is prepared, so that no block
// allocates on the audio thread; the host's events after these (in its own
// order) are left out. Far more notes than a block can mean: a drum voice
// struck 16,384 times in one block of the largest size still sounds on
// every fourth sample.
constexpr int maximumEventsPerBlock = 16384;

// The content scales the editor's view takes from a host (VST3's content
// scale support, which hosts use for a display's scale: 1 to 5 on Windows).
// At the largest, the larger editor is 9280 x 6080 pixels: with a display's
// own scale of 2 on top, its window still fits X's 16-bit sides and the
// software renderer's image (width x height x 4 bytes within an int); at the
// smallest, every window is still wider and taller than a pixel.
constexpr double smallestContentScale = 0.25, largestContentScale = 8.0;

// A finite scale from smallestContentScale to largestContentScale. The view
// refuses any other and keeps its scale.
bool acceptsContentScale (double factor) noexcept;
} // namespace host_call_limits
