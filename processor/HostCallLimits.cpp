#include "HostCallLimits.h"

#include "UntrustedXml.h"
#include "voice/DrumModule.h"

namespace
{
// The state's binary frame: "VC2!", the text's 32-bit length, and a zero
// byte after the text.
constexpr std::size_t stateFrameBytes = 9;
// The wrapper's trailing data (its private data, its size and its marker)
// takes well under a hundred bytes as the wrapper writes it; a stored state
// may carry far larger private data (it is refused when read, and the
// plug-in's part before it still restores), so the allowance is generous. A
// longer stream is read only this far: the plug-in then gets what was read.
constexpr std::size_t trailerAllowance = 16 * 1024 * 1024;
} // namespace

bool host_call_limits::acceptsProcessSetup (double sampleRate, int maxSamplesPerBlock) noexcept
{
    return DrumModule::supportsSampleRate (sampleRate) && maxSamplesPerBlock >= 1
           && maxSamplesPerBlock <= DrumModule::largestBlockSize;
}

std::size_t host_call_limits::largestStateBytes() noexcept
{
    return untrusted_xml::maximumStateTextBytes + stateFrameBytes + trailerAllowance;
}

bool host_call_limits::acceptsContentScale (double factor) noexcept
{
    // (A NaN fails both comparisons.)
    return factor >= smallestContentScale && factor <= largestContentScale;
}
