#pragma once

#include <array>
#include <atomic>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "voice/ModSources.h"
#include "ModuleRouting.h"
#include "ParameterLayout.h"

// Destinations of a voice's modulator: 0 Off, then these.
namespace mod_destination
{
inline constexpr int pitch = 1, decay = 2, tone = 3, punch = 4, texture = 5;
}

// The slot (0..5) that a destination moves for an algorithm kind on voice
// position 0..2, or nothing when the algorithm offers no such control.
std::optional<int> modulationTargetSlot (int voice, int kind, int destination) noexcept;

// How far a full-depth modulator moves that slot, as a fraction of its range.
float modulationDepthScale (int kind, int destination) noexcept;

// One module's modulation state: the raw-value slots of its modulation IDs and
// whether each voice was modulated in the previous chunk.
struct ModuleModulation
{
    std::array<const std::atomic<float>*, moduleModulationIdCount> raw {};
    std::array<bool, edition::voicesPerModule> voiceModulated {};

    void bind (const juce::AudioProcessorValueTreeState& tree, ModulationIdTable ids);
    void reset() noexcept;

    float read (int voice, int slot) const noexcept
    {
        const auto* r = raw[(size_t) (modulationIdsPerVoice * voice + slot)];
        return r != nullptr ? r->load (std::memory_order_relaxed) : 0.0f;
    }

    // Runs the three voices' modulators over one render chunk and hands each
    // modulated voice its shifted parameters; restores the unmodulated
    // parameters of voices whose modulation has ended. active tells whether
    // some voice of the module was modulated in the previous chunk.
    void apply (ModuleRouting& routing, ModLfo* lfos, ModEnvelope* envelopes, double bpm, int length,
                bool& active) noexcept;
};
