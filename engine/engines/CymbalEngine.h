#pragma once

// Crash cymbal: a leaner sibling of the ride. Six triangle-like oscillators and
// filtered noise excite eight modal resonators tuned to the crash's partial
// ratios; five envelopes (stick attack, attack body, wash, air, high shimmer).
// Parameters (all 0..1): Tune, Shape, Tone, Decay, Metal, Air. 48 kHz.

#include "DrumEngine.h"
#include "DspBlocks.h"
#include "MetalStages.h"
#include "MetalVoicing.h"
#include "ModalBank.h"

#include <cstdint>

class CymbalEngine : public RestsSilentWhenStopped<CymbalEngine>
{
public:
    static constexpr std::uint32_t noiseSeed = 0x52494445u; // same generator seed as the ride
    static constexpr int envelopeCount = metal::sharedEnvelopeCount;

    void reset() noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;
    void stop() noexcept;

    // count samples, each exactly as render() would give them.
    void renderBlock (float* out, int count) noexcept;

    bool isActive() const noexcept { return active; }
    float parameter (int i) const noexcept { return p[i]; }
    float modeFrequency (int i) const noexcept { return modes.frequency[i]; }
    float envelopeLevel (int i) const noexcept { return envelope[i]; }
    float bodyFrequency() const noexcept { return bodyBaseFrequency; }
    float oscillatorIncrement (int k) const noexcept { return oscIncrement[k]; }
    const metal::Voicing& voicing() const noexcept { return macro; }
    std::uint32_t noiseState() const noexcept { return noise.state; }

private:
    void randomiseOnTrigger (float L) noexcept;
    void setupModes() noexcept;
    void setupOscillators() noexcept;
    struct Step;
    template <typename V>
    bool renderPiece (float* out, int count) noexcept;
    friend struct metal::PieceKernel<CymbalEngine>;
    float nextNoise() noexcept { return noise.nextSigned(); }

    float p[6] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

    metal::ModeBank modes;

    // The oscillators run as two groups of four lanes; lanes 6 and 7 idle
    // (no increment, no gain).
    static constexpr int oscillatorLanes = 8;
    alignas (16) float oscPhase[oscillatorLanes] {};
    alignas (16) float oscIncrement[oscillatorLanes] {};
    alignas (16) float oscGain[oscillatorLanes] {};

    dsp::DcBlocker dcFirst, dcSecond;

    dsp::Lcg32 noise { noiseSeed };
    bool active = false;

    float bodyBaseFrequency = 0.0f;
    float decayScale = 0.0f;
    float washSeconds = 0.0f;

    // Padded to whole groups of four; the spare lanes stay 0.
    static constexpr int envelopeLanes = 8;
    alignas (16) float envelope[envelopeLanes] {};
    alignas (16) float envelopeDecay[envelopeLanes] {};

    metal::NoiseFilters noiseFilters;

    metal::Voicing macro;
    metal::StrokeOffsets offsets;
};
