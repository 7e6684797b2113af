#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>

#include "voice/DrumModule.h"
#include "ParameterLayout.h"
#include "voice/VoiceParams.h"

// Each module's voices are one DrumModule's: one block of voice parameters, one
// note and one mixer slot per engine voice.
static_assert (edition::voicesPerModule == DrumModule::voiceCount);

// The raw-value slots of one module's voice parameters, looked up in the tree
// once so that the audio thread reads them without string look-ups. A null
// entry stands for an ID that the tree does not hold.
struct VoiceParameterValues
{
    std::array<const std::atomic<float>*, moduleVoiceIdCount> raw {};

    void bind (const juce::AudioProcessorValueTreeState& tree, VoiceIdTable ids);
    const std::atomic<float>* at (int position) const noexcept { return raw[(size_t) position]; }
};

// 0..1 raw value as a 16-bit slot, truncated; 32767 when the ID is missing.
uint16_t readParameterAsUint16 (const std::atomic<float>* raw) noexcept;
uint16_t readParameterAsUint16 (const juce::AudioProcessorValueTreeState& tree, juce::StringRef id) noexcept;

// Algorithm kind of voice 0..2; 1 ("Classic Expert") when its ID is missing.
int readVoiceAlgorithm (const VoiceParameterValues& values, int voice) noexcept;

// The voice's sound controls in the slot layout of its algorithm kind and
// voice position.
VoiceParams readVoiceParams (const VoiceParameterValues& values, int voice, int kind) noexcept;

// Per block and module: the voices' mixer values as read from the parameters.
struct ModuleMix
{
    std::array<float, edition::voicesPerModule> volume {};
    std::array<bool, edition::voicesPerModule> mute {};
    std::array<int32_t, edition::voicesPerModule> algorithm {};
};

// Volumes, mutes and algorithm indices of the module's three voices; a missing
// ID reads as 0.
ModuleMix readModuleMix (const VoiceParameterValues& values) noexcept;

// Hands the mixer values and the velocity sensitivity to the module.
void applyModuleMix (DrumModule& module, const ModuleMix& mix, float sensitivity, bool sensitivityOn) noexcept;

// Binds one drum module to its voice parameter IDs and its three MIDI notes.
struct ModuleRouting
{
    DrumModule* module = nullptr; // not owned; set by prepareToPlay
    VoiceIdTable voiceIds = moduleVoiceIds (0);
    std::array<int32_t, edition::voicesPerModule> note = edition::moduleNotes[0];
    VoiceParameterValues values;

    void bind (const juce::AudioProcessorValueTreeState& tree, VoiceIdTable ids);

    // The first voice (0..2) whose note matches, or -1.
    int voiceForNote (int noteNumber) const noexcept;

    // Queues a trigger for the first voice whose note matches; false when none
    // does or there is no module.
    bool triggerNote (int noteNumber, float velocity, int sampleOffset) noexcept;

    // Re-selects every voice's engine and hands the module fresh parameters.
    void applyVoiceParams() noexcept;

    // The same for one voice only.
    void applyVoiceParams (int voice) noexcept;
};
