/*
 * Turns one module's bound parameter values into what its DrumModule takes. bind looks every voice
 * ID up in the tree once and keeps the raw atomics, so later reads are plain loads with no string
 * look-up. readVoiceParams places a voice's controls into the engine's slot layout, which
 * slotSources picks by algorithm kind and voice position. readModuleMix and applyModuleMix carry
 * volume, mute and velocity sensitivity. ModuleRouting ties these to one module pointer and its
 * notes: triggerNote queues hits and applyVoiceParams re-selects engines. Until bind has run every
 * entry is null, so each read falls back rather than failing.
 */
#include "ModuleRouting.h"

#include "EngineSelection.h"

#include <algorithm>

namespace
{
// A relaxed load is enough: only the value itself is read, with no ordering against other memory.
float rawOr (const std::atomic<float>* raw, float fallback) noexcept
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
}

// Positions in the module's voice ID table of the controls that fill a voice's
// slots; -1 leaves the slot at its constructed value.
using SlotSources = std::array<int, VoiceParams::slotCount>;

// Returns table positions, not values. Example: voice 1 (the second voice) with kind 0 gives base
// = perVoice, then {second, third, -1, -1, -1, -1}, so slots 2..5 keep their constructed values.
SlotSources slotSources (int voice, int kind) noexcept
{
    namespace s = voice_id_slot;
    const int base = s::perVoice * voice;
    const int freq = base + s::frequency, second = base + s::second, third = base + s::third,
              decay = base + s::decay, analogA = base + s::analogFirst, analogB = base + s::analogSecond;
    // Digital+ IDs come in consecutive pairs per voice from digitalPlusStart, so voice index 2
    // reads digitalPlusStart+4 and +5.
    const int plusA = s::digitalPlusStart + 2 * voice, plusB = plusA + 1;
    // second/third hold (punch, tone) on voice 1 and (tone, snappy) on voices 2 and 3.

    switch (kind)
    {
        case 0:
            return voice == 0 ? SlotSources { third, decay, -1, -1, -1, -1 }   // tone, decay
                              : SlotSources { second, third, -1, -1, -1, -1 }; // tone, snappy
        case 1:
        case 2:
        case 3:
        case 4:
            return { freq, second, third, decay, -1, -1 };
        case 5:
            // Voice 1: punch, attack, tone, drive. Voices 2/3: modes|spread, snappy, tone, snap|drive.
            return voice == 0 ? SlotSources { freq, second, analogA, third, analogB, decay }
                              : SlotSources { freq, analogA, third, second, analogB, decay };
        // For voices 2 and 3, swapping second and third puts tone in slot 2 as on voice 1, and
        // snappy in slot 1 where voice 1 has punch.
        case 6:
            return voice == 0 ? SlotSources { freq, second, third, decay, -1, -1 }
                              : SlotSources { freq, third, second, decay, -1, -1 };
        case 7:
            return voice == 0 ? SlotSources { freq, second, third, decay, plusA, plusB }
                              : SlotSources { freq, third, second, decay, plusA, plusB };
        // Every kind above 7, and any negative kind, lands here and takes analogB and the second
        // Digital+ control into slots 4 and 5.
        default:
            return voice == 0 ? SlotSources { freq, second, third, decay, analogB, plusB }
                              : SlotSources { freq, third, second, decay, analogB, plusB };
    }
}
} // namespace

// getRawParameterValue gives null for an ID the tree lacks; that null is kept and read as
// "missing" downstream.
void VoiceParameterValues::bind (const juce::AudioProcessorValueTreeState& tree, VoiceIdTable ids)
{
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = tree.getRawParameterValue (ids[i]);
}

uint16_t readParameterAsUint16 (const std::atomic<float>* raw) noexcept
{
    return raw != nullptr ? toUint16 (raw->load (std::memory_order_relaxed)) : VoiceParams::missingSlot;
}

uint16_t readParameterAsUint16 (const juce::AudioProcessorValueTreeState& tree, juce::StringRef id) noexcept
{
    return readParameterAsUint16 (tree.getRawParameterValue (id));
}

// The stored choice is truncated to an index, and algorithmKind maps that index to a kind.
int readVoiceAlgorithm (const VoiceParameterValues& values, int voice) noexcept
{
    const auto* raw = values.at (voice_id_slot::perVoice * voice + voice_id_slot::algorithm);
    if (raw == nullptr)
        return 1;
    return algorithmKind (static_cast<int> (raw->load (std::memory_order_relaxed)));
}

VoiceParams readVoiceParams (const VoiceParameterValues& values, int voice, int kind) noexcept
{
    VoiceParams params;
    // Only kinds 0 and 2 mark the params simple; every other kind, including unknown ones, leaves
    // the flag off.
    params.simple = (kind == 0 || kind == 2);
    const auto sources = slotSources (voice, kind);
    // A -1 source skips the slot, so it keeps the VoiceParams default instead of being set to
    // missingSlot.
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i] >= 0)
            params.slot[i] = readParameterAsUint16 (values.at (sources[i]));
    return params;
}

// The ID table is kept alongside the cached pointers; bind must run before any read, or every
// value stays null.
void ModuleRouting::bind (const juce::AudioProcessorValueTreeState& tree, VoiceIdTable ids)
{
    voiceIds = ids;
    values.bind (tree, ids);
}

ModuleMix readModuleMix (const VoiceParameterValues& values) noexcept
{
    namespace s = voice_id_slot;
    ModuleMix mix;
    for (int v = 0; v < edition::voicesPerModule; ++v)
    {
        const int base = s::perVoice * v;
        // A missing volume reads as 0 (silent), a missing mute as off, and a missing algorithm as
        // index 0.
        mix.volume[(size_t) v] = rawOr (values.at (base + s::volume), 0.0f);
        mix.mute[(size_t) v] = rawOr (values.at (base + s::mute), 0.0f) >= 0.5f;
        mix.algorithm[(size_t) v] = static_cast<int32_t> (rawOr (values.at (base + s::algorithm), 0.0f));
    }
    return mix;
}

void applyModuleMix (DrumModule& module, const ModuleMix& mix, float sensitivity, bool sensitivityOn) noexcept
{
    for (int v = 0; v < edition::voicesPerModule; ++v)
    {
        // The clamp matches the 0..2 range of the volume parameter, so an out-of-range raw value
        // cannot over-drive a voice.
        module.setVoiceVolume (v, std::clamp (mix.volume[(size_t) v], 0.0f, 2.0f));
        module.setVoiceMuted (v, mix.mute[(size_t) v]);
    }
    module.setVelocitySensitivityEnabled (sensitivityOn);
    module.setVelocitySensitivity (std::clamp (sensitivity, 0.0f, 1.0f));
}

int ModuleRouting::voiceForNote (int noteNumber) const noexcept
{
    // When two voices share a note, only the lower-numbered one is ever found.
    for (int v = 0; v < edition::voicesPerModule; ++v)
        if (note[(size_t) v] == noteNumber)
            return v;
    return -1;
}

bool ModuleRouting::triggerNote (int noteNumber, float velocity, int sampleOffset) noexcept
{
    const int v = voiceForNote (noteNumber);
    if (module == nullptr || v < 0)
        return false;
    module->enqueueTrigger (v, velocity, sampleOffset);
    return true;
}

void ModuleRouting::applyVoiceParams (int voice) noexcept
{
    if (module == nullptr)
        return;
    // Example: with no algorithm ID, kind stays 1, the voice gets its edition fallback engine, and
    // its slots are filled in the kind-1 layout.
    const auto* algorithm = values.at (voice_id_slot::perVoice * voice + voice_id_slot::algorithm);
    int kind = 1;
    if (algorithm == nullptr)
    {
        module->setVoiceEngine (voice, edition::fallbackEngineKindFor (voice));
    }
    else
    {
        // The 0 fallback is never used here, because the pointer has already been checked
        // non-null.
        kind = algorithmKind (static_cast<int> (rawOr (algorithm, 0.0f)));
        module->setVoiceEngine (voice, edition::engineKindFor (kind, voice));
    }
    module->setVoiceParams (voice, readVoiceParams (values, voice, kind));
}

void ModuleRouting::applyVoiceParams() noexcept
{
    for (int v = 0; v < edition::voicesPerModule; ++v)
        applyVoiceParams (v);
}
