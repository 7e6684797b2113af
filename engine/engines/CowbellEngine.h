#pragma once

// Cowbell: three detuned oscillators (sine/pulse/triangle blends, each smoothed
// by a low-pass) and filtered noise drive five modal resonators; five envelopes
// (stick, tone, ring, clang, body), a cubic drive and a rational saturator.
// Parameters (all 0..1): Tune, Shape, Tone, Decay, Drive, Shell. 48 kHz.

#include "DrumEngine.h"
#include "DspBlocks.h"
#include "MetalStages.h"
#include "MetalVoicing.h"
#include "ModalBank.h"

#include <cstdint>

class CowbellEngine : public RestsSilentWhenStopped<CowbellEngine>
{
public:
    static constexpr std::uint32_t noiseSeed = 0x434f5742u; // "COWB"
    static constexpr int resonatorCount = 5;
    static constexpr int oscillatorCount = 3;
    static constexpr int envelopeCount = 5;

    void reset() noexcept;
    void setParameters (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;
    void trigger (float level) noexcept;
    float render() noexcept;
    void stop() noexcept;

    // count samples, each exactly as render() would give them.
    void renderBlock (float* out, int count) noexcept;

    bool isActive() const noexcept { return active; }
    float parameter (int i) const noexcept { return p[i]; }
    float baseFrequencyHz() const noexcept { return baseFrequency; }
    float secondPartialRatioValue() const noexcept { return secondPartialRatio; }
    float oscillatorIncrement (int k) const noexcept { return oscIncrement[k]; }
    float envelopeLevel (int i) const noexcept { return envelope[i]; }
    std::uint32_t noiseState() const noexcept { return noise.state; }

private:
    void randomiseOnTrigger (float L) noexcept;
    void setupOscillators() noexcept;
    void setupResonators() noexcept;
    float resonate (float O, float R, float A, float band, float dark, const float* e) noexcept;
    struct Step;
    template <typename V>
    bool renderPiece (float* out, int count) noexcept;
    friend struct metal::PieceKernel<CowbellEngine>;
    float nextNoise() noexcept { return noise.nextSigned(); }

    float p[6] = { 0.5f, 0.5f, 0.5f, 0.45f, 0.5f, 0.5f };

    // The five resonators in two groups of four lanes; lanes 5..7 stay silent.
    metal::ModalBank<dsp::CowbellModalLimits, 8> resonators;

    // The three oscillators in one group of four lanes; lane 3 is idle (no
    // increment, no gain, no width).
    static constexpr int oscillatorLanes = 4;
    alignas (16) float oscPhase[oscillatorLanes] {};
    alignas (16) float oscIncrement[oscillatorLanes] {};
    alignas (16) float oscGain[oscillatorLanes] {};
    alignas (16) float oscLowPass[oscillatorLanes] {};
    alignas (16) float oscWidth[oscillatorLanes] {}; // pulse width, follows Tune

    dsp::DcBlocker dcFirst, dcSecond;

    dsp::Lcg32 noise { noiseSeed };
    bool active = false;

    float baseFrequency = 0.0f;
    float secondPartialRatio = 0.0f;
    float shortRingTime = 0.0f;
    float longRingTime = 0.0f;

    // e0 stick, e1 tone, e2 ring, e3 clang, e4 body. Padded to whole groups of
    // four; the spare lanes stay 0.
    static constexpr int envelopeLanes = 8;
    alignas (16) float envelope[envelopeLanes] {};
    alignas (16) float envelopeDecay[envelopeLanes] {};

    metal::NoiseFilters noiseFilters;
    float oscLowPassCoefficient = 0.0f;

    float blend = 0.0f; // sine towards pulse
    float brightness = 0.0f;
    float shell = 0.0f;
    float clang = 0.0f;
    float drive = 1.0f;
    float outputGain = 0.0f;

    // Per-sample mix levels that depend only on the parameters.
    struct MixLevels
    {
        float toneExcite = 0.0f;  // tone into the resonators
        float stickExcite = 0.0f; // stick into the resonators
        float clangExcite = 0.0f; // band noise into the resonators
        float tone = 0.0f, ring = 0.0f, clang = 0.0f, body = 0.0f, stick = 0.0f;
        float cubic = 0.0f; // the drive's cubic term
    } level;

    float r1 = 0.0f; // tuning
    float r2 = 0.0f; // second-partial detune
    float r3 = 0.0f; // stick level and strike position
    float r4 = 0.0f; // ring length
};
