#pragma once

#include <array>
#include <cstring>

#include <juce_audio_basics/juce_audio_basics.h>

#include "voice/VoiceMixChunk.h"

// The single-module edition's mix step: the module's three voices at full
// level (volume and mute fade only), and half their sum stored into the one
// output, channel 0 and, when it has one, channel 1. The module's frame is
// the whole output at that index, so it replaces what the bus held. There
// are no voice buses.
namespace voice_mix
{
struct EditionMix
{
    static constexpr float mainLevel = 0.5f;

    struct Targets
    {
        float* main[2] {};
    };

    // The output bus; this edition has no voice buses, so the ones given are null
    // and ignored.
    static Targets makeTargets (juce::AudioBuffer<float>& mainBus,
                                const std::array<juce::AudioBuffer<float>*, voiceCount>&) noexcept
    {
        Targets t;
        findMainChannels (mainBus, t.main);
        return t;
    }

    // scratch: room for voiceCount * chunk.count floats. peak: each voice's
    // largest full-level sample, the level its activity light reads.
    static void mixChunk (const Targets& targets, const Chunk& chunk, std::array<float, voiceCount>& peak,
                          float* scratch) noexcept
    {
        const int n = chunk.count;
        std::array<float*, voiceCount> y {};
        bool any = false;
        for (int v = 0; v < voiceCount; ++v)
        {
            y[(size_t) v] = scratch + v * n;
            any = gainVoice (chunk, v, 1.0f, y[(size_t) v], peak[(size_t) v]) || any;
        }

        float* sum = scratch; // voice 0's row, read before it is overwritten
        if (any)
            sumVoices (y[0], y[1], y[2], mainLevel, sum, n);
        for (float* channel : targets.main)
            if (channel != nullptr)
            {
                if (any)
                    std::memcpy (channel + chunk.index, sum, sizeof (float) * (size_t) n);
                else
                    std::fill (channel + chunk.index, channel + chunk.index + n, 0.0f);
            }
    }
};
} // namespace voice_mix
