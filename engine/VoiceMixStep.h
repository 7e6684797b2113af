#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "BlockOps.h"
#include "DspBlocks.h"

// The module's mix step: how the three voices' host-rate samples reach the
// output buses. It is the one place that knows the levels and the buses; the
// module hands it the voices' samples with their volume and mute-fade values.
//
// This edition writes each voice at half level into its own stereo bus and adds
// the sum of the three half-level voices, halved again, into the main bus (a
// quarter of each voice). Both add to what the buses already hold.
namespace voice_mix
{
inline constexpr int voiceCount = 3;
inline constexpr float voiceLevel = 0.5f;
inline constexpr float mainLevel = 0.5f;

// Where one render call writes: channel pointers looked up once per call. A
// null channel receives nothing; a voice bus shorter than the main bus receives
// only the samples it has room for.
struct Targets
{
    float* main[2] {};
    float* voice[voiceCount][2] {};
    int voiceLength[voiceCount] {};
};

// One chunk of the three voices. A null sample pointer marks a voice that is
// silent throughout the chunk (it adds nothing anywhere). Volume and fade hold
// the voice's ramp values for each sample, or are null when the ramp stands
// still at volumeValue or fadeValue.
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
    // out = fade * (volume * sample) * voiceLevel; returns the largest |out|
    // seen, starting from peak.
    template <bool rampVolume, bool rampFade>
    inline float gainVoice (const Chunk& c, int v, float* out, float peak) noexcept
    {
        const float* s = c.sample[(size_t) v];
        const float* vol = c.volume[(size_t) v];
        const float* fade = c.fade[(size_t) v];
        const float volumeValue = c.volumeValue[(size_t) v], fadeValue = c.fadeValue[(size_t) v];
        const int n = c.count;

        block::Float4 top = block::splat (peak);
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            const auto g = rampVolume ? block::load (vol + j) : block::splat (volumeValue);
            const auto f = rampFade ? block::load (fade + j) : block::splat (fadeValue);
            const auto y = f * (g * block::finiteOrZero (block::load (s + j))) * voiceLevel;
            block::store (out + j, y);
            top = block::max (top, block::abs (y));
        }
        peak = block::horizontalMax (top);
        for (; j < n; ++j)
        {
            const float g = rampVolume ? vol[j] : volumeValue;
            const float f = rampFade ? fade[j] : fadeValue;
            out[j] = f * (g * dsp::finiteOrZero (s[j])) * voiceLevel;
            peak = std::max (peak, std::fabs (out[j]));
        }
        return peak;
    }
} // namespace detail

// scratch: room for voiceCount * chunk.count floats.
inline void mixChunk (const Targets& targets, const Chunk& chunk, std::array<float, voiceCount>& peak,
                      float* scratch) noexcept
{
    const int n = chunk.count;
    std::array<float*, voiceCount> y {};
    bool any = false;

    for (int v = 0; v < voiceCount; ++v)
    {
        y[(size_t) v] = scratch + v * n;
        float* out = y[(size_t) v];
        if (chunk.sample[(size_t) v] == nullptr)
        {
            std::memset (out, 0, sizeof (float) * (size_t) n);
            continue;
        }
        any = true;

        const bool rampVolume = chunk.volume[(size_t) v] != nullptr, rampFade = chunk.fade[(size_t) v] != nullptr;
        float& p = peak[(size_t) v];
        if (rampVolume)
            p = rampFade ? detail::gainVoice<true, true> (chunk, v, out, p) : detail::gainVoice<true, false> (chunk, v, out, p);
        else
            p = rampFade ? detail::gainVoice<false, true> (chunk, v, out, p) : detail::gainVoice<false, false> (chunk, v, out, p);

        // A voice bus gets channel 0, and channel 1 when it has one.
        const int room = std::min (n, targets.voiceLength[v] - chunk.index);
        for (float* channel : targets.voice[v])
            if (channel != nullptr && room > 0)
                block::add (channel + chunk.index, out, room);
    }

    if (! any)
        return;

    float* sum = scratch; // voice 0's row, read before it is overwritten
    const float* y0 = y[0];
    const float* y1 = y[1];
    const float* y2 = y[2];
    int j = 0;
    for (; j + 4 <= n; j += 4)
        block::store (sum + j, block::finiteOrZero ((block::load (y1 + j) + block::load (y0 + j) + block::load (y2 + j))
                                                    * mainLevel));
    for (; j < n; ++j)
        sum[j] = dsp::finiteOrZero ((y1[j] + y0[j] + y2[j]) * mainLevel);
    for (float* channel : targets.main)
        if (channel != nullptr)
            block::add (channel + chunk.index, sum, n);
}
} // namespace voice_mix
