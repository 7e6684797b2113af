// The audio thread's entry: MIDI to voice triggers, chunked rendering of the
// modules with their voice modulation, the edition's main-bus step (the
// two-module send-to-main ramp) and the output gain, and the
// monitor values the editor polls. Nothing here locks, logs or allocates.

#include "KorvaldaAudioProcessor.h"

#include <cmath>

#include "DiagnosticsLog.h"
#include "VoiceMixStep.h"

namespace
{
constexpr float velocityScale = 0.007874016f; // 1/127

float rawOr (const std::atomic<float>* raw, float fallback) noexcept
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
}
} // namespace

double KorvaldaAudioProcessor::getHostTempo() const noexcept
{
    if (auto* playHead = getPlayHead())
        if (auto position = playHead->getPosition())
            if (auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    return *bpm;
    return 120.0;
}

bool KorvaldaAudioProcessor::applyPendingVoiceParams() noexcept
{
    if (! settingsDirty.exchange (false))
        return false;
    applyVoiceParamsNow();
    return true;
}

void KorvaldaAudioProcessor::applyVoiceParamsNow() noexcept
{
    for (auto& routing : routings)
        routing.applyVoiceParams();
}

void KorvaldaAudioProcessor::applyModulation (int moduleIndex, int length) noexcept
{
    const auto m = (size_t) moduleIndex;
    const auto first = m * edition::voicesPerModule;
    modulation[m].apply (routings[m], &lfos[first], &envelopes[first], getHostTempo(), length, modulationActive[m]);
}

void KorvaldaAudioProcessor::resetLfoOnNote (int moduleIndex, int voiceIndex) noexcept
{
    if (voiceIndex < 0 || voiceIndex >= edition::voicesPerModule)
        return;
    const auto* reset = modulation[(size_t) moduleIndex].raw[(size_t) (modulationIdsPerVoice * voiceIndex
                                                                       + modulation_id_slot::lfoReset)];
    if (reset != nullptr && reset->load (std::memory_order_relaxed) >= 0.5f)
        lfos[(size_t) (moduleIndex * edition::voicesPerModule + voiceIndex)].resetPhase();
}

void KorvaldaAudioProcessor::triggerModEnvelope (int moduleIndex, int voiceIndex) noexcept
{
    if (voiceIndex >= 0 && voiceIndex < edition::voicesPerModule)
        envelopes[(size_t) (moduleIndex * edition::voicesPerModule + voiceIndex)].trigger();
}

void KorvaldaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    DiagnosticsLog::markFirstProcessBlock();
    buffer.clear();

    if (! prepared.load())
        return;
    for (const auto& module : modules)
        if (! module.isPrepared())
            return;

    // Globals, once per block.
    outputGainTarget = rawOr (outputGainValue, 0.0f);
    readMainBusStage();
    const float sensitivity = rawOr (velocitySensitivityValue, 0.0f);
    const bool sensitivityOn = rawOr (velocitySensitivityEnabledValue, 0.0f) >= 0.5f;

    // Mixer values of every module, then the algorithm indices for the editor.
    std::array<ModuleMix, moduleCount> mixes;
    for (int m = 0; m < moduleCount; ++m)
        mixes[(size_t) m] = readModuleMix (routings[(size_t) m].values);
    for (int m = 0; m < moduleCount; ++m)
        applyModuleMix (modules[(size_t) m], mixes[(size_t) m], sensitivity, sensitivityOn);
    for (int m = 0; m < moduleCount; ++m)
        for (int v = 0; v < edition::voicesPerModule; ++v)
            voiceAlgorithmIndex[(size_t) (m * edition::voicesPerModule + v)].store (mixes[(size_t) m].algorithm[(size_t) v],
                                                                                    std::memory_order_relaxed);

    const int n = buffer.getNumSamples();
    for (auto& module : modules)
        module.beginBlock (n);

    // Note-ons become triggers at their offsets. Notes have no release, so
    // note-offs (and note-ons of velocity 0) are ignored like every other event.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes < 3 || (data[0] & 0xf0) != 0x90 || data[2] == 0)
            continue;
        const int note = data[1];
        const float velocity = static_cast<float> (data[2]) * velocityScale;
        for (int m = 0; m < moduleCount; ++m)
        {
            auto& routing = routings[(size_t) m];
            if (! routing.triggerNote (note, velocity, metadata.samplePosition))
                continue;
            // The modulator restarts act before the block's first chunk is
            // modulated; the trigger itself sounds at its offset.
            const int v = routing.voiceForNote (note);
            resetLfoOnNote (m, v);
            triggerModEnvelope (m, v);
        }
    }

    if (resetRequested.exchange (false))
        for (auto& module : modules)
            module.crossfadeAllVoices();

    applyPendingVoiceParams();

    try
    {
        auto mainBus = getBusBuffer (buffer, false, 0);
        // Views of the edition's voice buses (bus 1 on), one per voice; none
        // in the single-module edition, whose one bus is the main bus.
        std::array<juce::AudioBuffer<float>, edition::outputBusCount - 1> voiceBus;
        for (int b = 0; b < (int) voiceBus.size(); ++b)
            voiceBus[(size_t) b] = b + 1 < getBusCount (false) ? getBusBuffer (buffer, false, b + 1)
                                                               : juce::AudioBuffer<float>();
        auto voiceBusOf = [&voiceBus] (int voice) -> juce::AudioBuffer<float>* {
            return voice < (int) voiceBus.size() ? &voiceBus[(size_t) voice] : nullptr;
        };

        for (int start = 0; start < n;)
        {
            const int length = std::min (n - start, edition::renderChunkLength);
            for (int m = 0; m < moduleCount; ++m)
            {
                applyModulation (m, length);
                DrumModule::VoiceBuses buses {};
                for (int v = 0; v < DrumModule::voiceCount; ++v)
                    buses[(size_t) v] = voiceBusOf (m * edition::voicesPerModule + v);
                modules[(size_t) m].render<voice_mix::EditionMix> (mainBus, start, length, buses);
            }
            start += length;
        }

        applyMainBusStage (mainBus);
        outputGainSmoother.setTargetValue (outputGainTarget);
        outputGainSmoother.applyGain (buffer, n);

        for (int m = 0; m < moduleCount; ++m)
            for (int v = 0; v < edition::voicesPerModule; ++v)
            {
                const auto index = (size_t) (m * edition::voicesPerModule + v);
                voicePeakLevel[index].store (modules[(size_t) m].getVoicePeak (v), std::memory_order_relaxed);
                voiceTriggerCount[index].store (modules[(size_t) m].getQueuedTriggerCount (v), std::memory_order_relaxed);
            }
    }
    catch (...)
    {
        buffer.clear();
    }
}
