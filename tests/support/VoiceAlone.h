#pragma once

#include <vector>

#include "voice/DrumVoice.h"

// What one voice renders on its own at the internal rate: the calls a module
// makes for a voice that switches to `kind`, gets its parameters and a
// full-level trigger at its first sample.
inline std::vector<float> renderVoiceAlone (int voiceIndex, EngineKind kind, const VoiceParams& params, int n)
{
    DrumVoice voice (voiceIndex == 0 ? EngineKind::classicBass : EngineKind::classicSnareHat);
    voice.resetEngine();
    voice.setEngine (kind);
    voice.setParameters (params);
    voice.trigger (1.0f);
    std::vector<float> out ((size_t) n);
    voice.renderBlock (out.data(), n);
    return out;
}
