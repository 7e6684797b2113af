/*
 * Maps a voice modulator's destination to the parameter slot it moves for each algorithm kind, and
 * to how far a full-depth swing moves it. ModuleModulation::apply runs per render chunk: it reads
 * each voice's modulator settings from the atomics that bind attached (read gives 0 while
 * unbound), runs that voice's envelope or LFO, and writes the shifted slot into the module. It
 * keeps voiceModulated across chunks, together with the caller's active flag, so that voices whose
 * modulation stops get their plain parameters back.
 */
#include "VoiceModulation.h"

#include <cmath>

// The rows of both tables are keyed by algorithm, not by choice index: the two
// editions list "Clap" and the Wood algorithms in different orders, and each
// row follows its algorithm.
std::optional<int> modulationTargetSlot (int voice, int kind, int destination) noexcept
{
    const bool simple = isSimpleAlgorithm (kind);
    switch (destination)
    {
        case mod_destination::pitch:
            return 0;
        case mod_destination::decay:
            // Decay lands in slot 1 for simple kinds, slot 5 for Analog Expert kinds, and slot 3
            // otherwise.
            return simple ? 1 : (isAnalogExpertAlgorithm (kind) ? 5 : 3);
        case mod_destination::tone:
            // Tested before the simple check, so a kind that is both takes slot 2.
            if (isClapAlgorithm (kind) || isRideAlgorithm (kind) || isCowbellAlgorithm (kind) || isCymbalAlgorithm (kind))
                return 2;
            if (simple)
                return 0;
            if (isAnalogExpertAlgorithm (kind))
                return 3;
            // Kind 3 on voice 1 or 2 is caught here, before the Digital Plus, Toms and Wood test
            // that follows.
            if (kind == 3 && voice > 0)
                return 1;
            if (isDigitalPlusAlgorithm (kind) || isTomsAlgorithm (kind) || isWoodAlgorithm (kind))
                return 2;
            return voice == 0 ? 2 : 1; // kinds 1, 3, 4: tone sits in slot 1 of the snare/hat layout
        case mod_destination::punch:
            // Voice 0 always takes punch in slot 1, whatever its kind.
            return (simple || isTomsAlgorithm (kind) || isPercussionAlgorithm (kind) || voice == 0) ? 1 : 2;
        case mod_destination::texture:
            if (isPercussionAlgorithm (kind) || isAnalogExpertAlgorithm (kind))
                return 4;
            if (isDigitalPlusExpertAlgorithm (kind))
                return 5;
            return std::nullopt;
        // Destination 0 (Off) and anything above 5 move no slot.
        default:
            return std::nullopt;
    }
}

float modulationDepthScale (int kind, int destination) noexcept
{
    const bool cowbell = isCowbellAlgorithm (kind), rideOrCymbal = isRideAlgorithm (kind) || isCymbalAlgorithm (kind),
               clap = isClapAlgorithm (kind), toms = isTomsAlgorithm (kind), wood = isWoodAlgorithm (kind);
    switch (destination)
    {
        // Pitch and decay use the same scale for every kind.
        case mod_destination::pitch: return 0.72f;
        case mod_destination::decay: return 0.85f;
        case mod_destination::tone:
            if (cowbell)
                return 0.84f;
            if (rideOrCymbal)
                return 0.86f;
            if (toms || clap)
                return 0.82f;
            if (wood)
                return 0.84f;
            return 0.74f;
        case mod_destination::punch:
            if (cowbell)
                return 0.86f;
            if (rideOrCymbal)
                return 0.88f;
            if (clap)
                return 0.84f;
            if (wood)
                return 0.88f;
            return 0.78f;
        case mod_destination::texture:
            if (cowbell)
                return 0.90f;
            if (rideOrCymbal)
                return 0.92f;
            if (clap)
                return 0.90f;
            if (wood)
                return 0.92f;
            if (isDigitalPlusExpertAlgorithm (kind))
                return 0.88f;
            return 0.76f;
        default:
            // An unknown destination scales to 0, so it causes no shift.
            return 0.0f;
    }
}

void ModuleModulation::bind (const juce::AudioProcessorValueTreeState& tree, ModulationIdTable ids)
{
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = tree.getRawParameterValue (ids[i]);
}

void ModuleModulation::reset() noexcept
{
    voiceModulated = {};
}

void ModuleModulation::apply (ModuleRouting& routing, ModLfo* lfos, ModEnvelope* envelopes, double bpm, int length,
                              bool& active) noexcept
{
    namespace m = modulation_id_slot;
    // Without a module, nothing changes: neither voiceModulated nor active is updated.
    if (routing.module == nullptr)
        return;

    bool modulated = false;
    std::array<bool, edition::voicesPerModule> modulatedNow {};

    for (int i = 0; i < edition::voicesPerModule; ++i)
    {
        float value = 0.0f, rawDepth = 0.0f;
        int destination = 0;

        // A mode value of 0.5 or more selects the envelope; in that case the voice's LFO is not
        // run for this chunk.
        if (read (i, m::modType) >= 0.5f)
        {
            EnvelopeSettings s;
            s.envelopeMode = true;
            s.attackMs = read (i, m::envAttack);
            s.decayMs = read (i, m::envDecay);
            s.depth = rawDepth = read (i, m::envDepth);
            s.destination = destination = static_cast<int> (read (i, m::envDestination));
            value = envelopes[i].process (s, length);
        }
        else
        {
            LfoSettings s;
            s.enabled = read (i, m::lfoEnable) >= 0.5f;
            s.sync = read (i, m::lfoSync) >= 0.5f;
            s.rateHz = read (i, m::lfoRate);
            s.depth = rawDepth = read (i, m::lfoDepth);
            s.shape = static_cast<int32_t> (read (i, m::lfoShape));
            s.division = static_cast<int32_t> (read (i, m::lfoDivision));
            s.destination = destination = static_cast<int> (read (i, m::lfoDestination));
            s.bpm = bpm;
            value = lfos[i].process (s, length);
        }

        // A voice skipped here counts as unmodulated in this chunk, so the code below restores it
        // if it was modulated before.
        if (std::fabs (rawDepth) <= 0.000001f || destination < 1 || destination > 5 || value == 0.0f)
            continue;

        const int kind = readVoiceAlgorithm (routing.values, i);
        const auto slot = modulationTargetSlot (i, kind, destination);
        if (! slot)
            continue;

        // The parameters are read afresh from routing.values on each chunk, so the shifts never
        // pile up from chunk to chunk.
        auto params = readVoiceParams (routing.values, i, kind);
        // Example: slot 32768 gives 0.50001. Tone on a default kind has scale 0.74, and a value of
        // 0.5 adds 0.37. The stored result is lround(32768 + 24247.95) = 57016.
        float x = static_cast<float> (params.slot[(size_t) *slot]) / 65535.0f
                  + modulationDepthScale (kind, destination) * value;
        // A NaN from the modulator becomes 0, and every other result is held to the slot's full
        // range.
        x = std::isnan (x) ? 0.0f : std::clamp (x, 0.0f, 1.0f);
        params.slot[(size_t) *slot] = static_cast<uint16_t> (std::lroundf (x * 65535.0f));
        routing.module->setVoiceParams (i, params);
        modulatedNow[(size_t) i] = true;
        modulated = true;
    }

    if (modulated)
    {
        // A voice whose modulation ended while another voice of the module is
        // still modulated gets its own unmodulated parameters back at once,
        // instead of staying at the last modulated value.
        for (int i = 0; i < edition::voicesPerModule; ++i)
            if (voiceModulated[(size_t) i] && ! modulatedNow[(size_t) i])
                routing.applyVoiceParams (i);
        active = true;
    }
    else if (active)
    {
        // Runs once when the last modulated voice stops: all voices are restored, and clearing
        // active keeps the restore from repeating.
        routing.applyVoiceParams();
        active = false;
    }
    voiceModulated = modulatedNow;
}
