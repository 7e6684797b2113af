#pragma once

#include <algorithm>
#include <array>
#include <cmath>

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
// silent throughout the chunk (it adds nothing anywhere); otherwise volume and
// fade hold the voice's ramp values for each sample.
struct Chunk
{
    int index = 0; // first host sample
    int count = 0;
    std::array<const float*, voiceCount> sample {};
    std::array<const float*, voiceCount> volume {};
    std::array<const float*, voiceCount> fade {};
};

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
        const float* s = chunk.sample[(size_t) v];
        if (s == nullptr)
        {
            std::fill (out, out + n, 0.0f);
            continue;
        }
        any = true;

        const float* vol = chunk.volume[(size_t) v];
        const float* fade = chunk.fade[(size_t) v];
        float p = peak[(size_t) v];
        for (int j = 0; j < n; ++j)
        {
            out[j] = fade[j] * (vol[j] * dsp::finiteOrZero (s[j])) * voiceLevel;
            p = std::max (p, std::fabs (out[j]));
        }
        peak[(size_t) v] = p;

        // A voice bus gets channel 0, and channel 1 when it has one.
        const int room = std::min (n, targets.voiceLength[v] - chunk.index);
        for (float* channel : targets.voice[v])
            if (channel != nullptr)
                for (int j = 0; j < room; ++j)
                    channel[chunk.index + j] += out[j];
    }

    if (! any)
        return;

    float* sum = scratch; // voice 0's row, read before it is overwritten
    const float* y0 = y[0];
    const float* y1 = y[1];
    const float* y2 = y[2];
    for (int j = 0; j < n; ++j)
        sum[j] = dsp::finiteOrZero ((y1[j] + y0[j] + y2[j]) * mainLevel);
    for (float* channel : targets.main)
        if (channel != nullptr)
            for (int j = 0; j < n; ++j)
                channel[chunk.index + j] += sum[j];
}
} // namespace voice_mix
