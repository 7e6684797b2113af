#pragma once

#include <array>
#include <cstring>

#include <juce_audio_basics/juce_audio_basics.h>

#include "voice/VoiceMixChunk.h"

// The two-module edition's mix step: how a module's three voices reach the
// output buses. Each voice goes at half level into its own stereo bus, and the
// sum of the three half-level voices, halved again, into the main bus (a
// quarter of each voice); both add to what the buses already hold, since the
// two modules share the main bus.
namespace voice_mix
{
struct EditionMix
{
    static constexpr float voiceLevel = 0.5f;
    static constexpr float mainLevel = 0.5f;

    // Where one render call writes: channel pointers looked up once per call. A
    // null channel receives nothing; a voice bus shorter than the main bus receives
    // only the samples it has room for.
    struct Targets
    {
        float* main[2] {};
        float* voice[voiceCount][2] {};
        int voiceLength[voiceCount] {};
    };

    // The main bus and the module's voice buses (entries may be null; a bus may
    // have no channels).
    static Targets makeTargets (juce::AudioBuffer<float>& mainBus,
                                const std::array<juce::AudioBuffer<float>*, voiceCount>& voiceBuses) noexcept
    {
        Targets t;
        findMainChannels (mainBus, t.main);

        for (int v = 0; v < voiceCount; ++v)
        {
            auto* bus = voiceBuses[(size_t) v];
            if (bus == nullptr)
                continue;
            const int channels = bus->getNumChannels();
            if (channels >= 1)
                t.voice[v][0] = bus->getWritePointer (0);
            if (channels >= 2)
                t.voice[v][1] = bus->getWritePointer (1);
            t.voiceLength[v] = bus->getNumSamples();
        }
        return t;
    }

    // scratch: room for voiceCount * chunk.count floats. peak: each voice's
    // largest half-level sample.
    static void mixChunk (const Targets& targets, const Chunk& chunk, std::array<float, voiceCount>& peak,
                          float* scratch) noexcept
    {
        const int n = chunk.count;
        std::array<float*, voiceCount> y {};
        bool any = false;

        for (int v = 0; v < voiceCount; ++v)
        {
            y[(size_t) v] = scratch + v * n;
            if (! gainVoice (chunk, v, voiceLevel, y[(size_t) v], peak[(size_t) v]))
                continue;
            any = true;

            // A voice bus gets channel 0, and channel 1 when it has one.
            const int room = std::min (n, targets.voiceLength[v] - chunk.index);
            for (float* channel : targets.voice[v])
                if (channel != nullptr && room > 0)
                    lanes::add (channel + chunk.index, y[(size_t) v], room);
        }

        if (! any)
            return;

        float* sum = scratch; // voice 0's row, read before it is overwritten
        sumVoices (y[0], y[1], y[2], mainLevel, sum, n);
        for (float* channel : targets.main)
            if (channel != nullptr)
                lanes::add (channel + chunk.index, sum, n);
    }
};
} // namespace voice_mix
