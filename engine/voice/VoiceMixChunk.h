#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engines/DspBlocks.h"
#include "lanes/Lanes.h"

// What the module hands its mix step for one chunk, and the per-voice gain
// stage every mix step starts with. The mix step itself (which buses, at what
// levels) is the caller's, named to DrumModule::render.
namespace voice_mix
{
// The voices of a module, one entry each in a chunk (DrumModule::voiceCount
// is this number).
inline constexpr int voiceCount = 3;

// One chunk of the three voices. A null sample pointer marks a voice that is
// silent throughout the chunk. Volume and fade hold the voice's ramp values
// for each sample, or are null when the ramp stands still at volumeValue or
// fadeValue.
struct Chunk
{
    int index = 0; // first host sample
    int count = 0;
    std::array<const float*, voiceCount> sample {};
    std::array<const float*, voiceCount> volume {};
    std::array<const float*, voiceCount> fade {};
    std::array<float, voiceCount> volumeValue {};
    std::array<float, voiceCount> fadeValue {};
};

namespace detail
{
    // out = fade * (volume * sample) * level; returns the largest |out| seen,
    // starting from peak.
    template <bool rampVolume, bool rampFade>
    inline float gainVoice (const Chunk& c, int v, float level, float* out, float peak) noexcept
    {
        const float* s = c.sample[(size_t) v];
        const float* vol = c.volume[(size_t) v];
        const float* fade = c.fade[(size_t) v];
        const float volumeValue = c.volumeValue[(size_t) v], fadeValue = c.fadeValue[(size_t) v];
        const int n = c.count;

        lanes::Float4 top = lanes::splat (peak);
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const auto g = rampVolume ? lanes::load (vol + j) : lanes::splat (volumeValue);
            const auto f = rampFade ? lanes::load (fade + j) : lanes::splat (fadeValue);
            const auto y = f * (g * lanes::finiteOrZero (lanes::load (s + j))) * level;
            lanes::store (out + j, y);
            top = lanes::max (top, lanes::abs (y));
        }
        peak = lanes::horizontalMax (top);
        for (; j < n; ++j)
        {
            const float g = rampVolume ? vol[j] : volumeValue;
            const float f = rampFade ? fade[j] : fadeValue;
            out[j] = f * (g * dsp::finiteOrZero (s[j])) * level;
            peak = std::max (peak, std::fabs (out[j]));
        }
        return peak;
    }
} // namespace detail

// The gain stage of one voice: y = fade * (volume * sample) * level into out
// (count samples), its peak |y| folded into peak. A voice that is silent
// throughout the chunk gives a row of zeros; returns whether it sounded.
inline bool gainVoice (const Chunk& chunk, int v, float level, float* out, float& peak) noexcept
{
    if (chunk.sample[(size_t) v] == nullptr)
    {
        std::fill (out, out + chunk.count, 0.0f);
        return false;
    }
    const bool rampVolume = chunk.volume[(size_t) v] != nullptr, rampFade = chunk.fade[(size_t) v] != nullptr;
    if (rampVolume)
        peak = rampFade ? detail::gainVoice<true, true> (chunk, v, level, out, peak)
                        : detail::gainVoice<true, false> (chunk, v, level, out, peak);
    else
        peak = rampFade ? detail::gainVoice<false, true> (chunk, v, level, out, peak)
                        : detail::gainVoice<false, false> (chunk, v, level, out, peak);
    return true;
}

// The main bus's channel 0 and, when it has one, channel 1 (null otherwise).
inline void findMainChannels (juce::AudioBuffer<float>& mainBus, float* (&channels)[2]) noexcept
{
    const int count = mainBus.getNumChannels();
    channels[0] = count >= 1 ? mainBus.getWritePointer (0) : nullptr;
    channels[1] = count >= 2 ? mainBus.getWritePointer (1) : nullptr;
}

// out = finiteOrZero ((y1 + y0 + y2) * level), sample by sample.
inline void sumVoices (const float* y0, const float* y1, const float* y2, float level, float* out, int n) noexcept
{
    int j = 0;
    for (; j + 4 <= n; j += 4)
        lanes::store (out + j, lanes::finiteOrZero ((lanes::load (y1 + j) + lanes::load (y0 + j) + lanes::load (y2 + j))
                                                    * level));
    for (; j < n; ++j)
        out[j] = dsp::finiteOrZero ((y1[j] + y0[j] + y2[j]) * level);
}
} // namespace voice_mix
